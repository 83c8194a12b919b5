// The records' table of cases (fixtures/records/cases.json), through the
// desktop's import into a log folder and through the batch the browser's
// records module runs (here natively; web/tests/records-cases.test.mjs runs
// the same table against the WebAssembly build under node).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <string>
#include <vector>

#include "log_folder.h"
#include "log_import.h"
#include "log_import_batch.h"
#include "record_import.h"
#include "record_rules.h"
#include "test_support.h"

namespace orchard {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;

const fs::path kFixtures = fs::path(ORCHARD_TEST_FIXTURES) / "records";

struct Answer {
  std::string refusal;
  std::size_t sessions_added = 0, sessions_there = 0, rows_added = 0, rows_there = 0, skipped = 0;
  bool operator==(const Answer&) const = default;
};

std::ostream& operator<<(std::ostream& out, const Answer& a) {
  return out << "{refusal '" << a.refusal << "', sessions " << a.sessions_added << " added "
             << a.sessions_there << " there, rows " << a.rows_added << " added " << a.rows_there
             << " there, " << a.skipped << " skipped}";
}

Answer expected(const nlohmann::json& step) {
  Answer a;
  a.refusal = step.value("refusal", "");
  a.sessions_added = step.value("sessions_added", 0u);
  a.sessions_there = step.value("sessions_there", 0u);
  a.rows_added = step.value("rows_added", 0u);
  a.rows_there = step.value("rows_there", 0u);
  a.skipped = step.value("skipped", 0u);
  return a;
}

nlohmann::json cases() {
  std::ifstream in(kFixtures / "cases.json");
  return nlohmann::json::parse(in)["cases"];
}

// The step's file: the fixture, or a sparse file of the size it names.
fs::path file_of(const nlohmann::json& step, const TempDir& dir) {
  if (!step.contains("sparse")) return kFixtures / step["file"].get<std::string>();
  const fs::path made = dir.path() / step["file"].get<std::string>();
  std::ofstream(made).close();
  fs::resize_file(made, step["sparse"].get<std::uintmax_t>());
  return made;
}

std::string refusal_name(lumen::LogRefusal why) {
  return why == lumen::LogRefusal::None ? "" : std::string(lumen::refusal_key(why));
}

TEST(RecordsCases, TheDesktopImportAnswersAsTheTableSays) {
  for (const nlohmann::json& c : cases()) {
    SCOPED_TRACE(c["name"].get<std::string>());
    TempDir dir;
    fs::copy_file(kFixtures / "base-sessions.csv",
                  lumen::log_file_path(dir.path(), LOG_GAME_KEY, "sessions"));
    fs::copy_file(kFixtures / "base-pictures.csv",
                  lumen::log_file_path(dir.path(), LOG_GAME_KEY, "pictures"));
    lumen::RecordImport import(import_setup(dir.path(), LOG_GAME_KEY));
    for (const nlohmann::json& step : c["steps"]) {
      const lumen::ImportOutcome out = import.take(file_of(step, dir));
      const Answer got{refusal_name(out.refusal),
                       out.sessions_added,
                       out.sessions_there,
                       out.rows_added,
                       out.rows_there,
                       out.skipped};
      EXPECT_EQ(got, expected(step)) << step["file"] << ": " << out.detail;
    }
  }
}

TEST(RecordsCases, TheBrowsersBatchAnswersAsTheTableSays) {
  for (const nlohmann::json& c : cases()) {
    SCOPED_TRACE(c["name"].get<std::string>());
    TempDir dir;
    // The store: the chunks' texts by log.
    std::vector<std::pair<std::string, std::string>> store{
        {"sessions", read_file(kFixtures / "base-sessions.csv")},
        {"pictures", read_file(kFixtures / "base-pictures.csv")}};
    for (const nlohmann::json& step : c["steps"]) {
      lumen::ImportBatch batch(record_rules(LOG_GAME_KEY), "");
      for (const auto& [kind, text] : store) batch.known(kind, text);
      batch.begin_file(lumen::file_source(file_of(step, dir)));
      while (!batch.step(64 * 1024)) {
      }
      Answer got{
          refusal_name(batch.file_outcome().refusal), 0, 0, 0, 0, batch.file_outcome().skipped};
      for (const std::string& group : batch.groups()) {
        for (const lumen::ImportBatch::Chunk& chunk : batch.take_group(group)) {
          (chunk.kind == "sessions" ? got.sessions_added : got.rows_added) += chunk.rows;
          store.emplace_back(chunk.kind, chunk.text);
        }
      }
      got.sessions_there = batch.counts().sessions_there;
      got.rows_there = batch.counts().rows_there;
      EXPECT_EQ(got, expected(step)) << step["file"] << ": " << batch.file_outcome().detail;
    }
  }
}

}  // namespace
}  // namespace orchard
