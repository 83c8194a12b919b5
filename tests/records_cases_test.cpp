// The records' table of cases (fixtures/records/cases.json), through the
// desktop's import into a log folder and through the batch the browser's
// records module runs (here natively; web/tests/records-cases.test.mjs runs
// the same table against the WebAssembly build under node).
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <map>
#include <nlohmann/json.hpp>
#include <optional>
#include <string>
#include <vector>

#include "log_import.h"
#include "record_rules.h"
#include "records/log_folder.h"
#include "records/log_import_batch.h"
#include "records/record_import.h"
#include "records/record_import_folder.h"
#include "test_support.h"

namespace orchard {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;

// Each case in the table is a list of steps, and a step hands over one file and states the answer
// expected for it. Helpers bring the table's expectation and the import's outcome into the same
// form, an Answer or JSON, so that they compare directly. What was taken in carries over from step
// to step within a case: one test keeps it in log files on disk, another in a list of texts given
// to a new batch each time. The last test leaves the table aside and imports a folder of waiting
// files.
const fs::path kFixtures = fs::path(ORCHARD_TEST_FIXTURES) / "records";

// The defaulted comparison covers every field, so a step passes only when the refusal and all five
// counts agree.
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

// A key the step leaves out reads as zero, or as an empty refusal. A step with only rows_added 3
// thus expects no refusal, no sessions and nothing skipped.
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

// Returned by value: the copied array outlives the parsed document, so a test can loop straight
// over the call.
nlohmann::json cases() {
  std::ifstream in(kFixtures / "cases.json");
  return nlohmann::json::parse(in)["cases"];
}

// The step's file: the fixture, or a sparse file of the size it names.
fs::path file_of(const nlohmann::json& step, const TempDir& dir) {
  if (!step.contains("sparse")) return kFixtures / step["file"].get<std::string>();
  const fs::path made = dir.path() / step["file"].get<std::string>();
  // resize_file needs an existing file, so an empty one is made and closed first. The part it adds
  // reads as zeros, which gives a huge file without a huge fixture.
  std::ofstream(made).close();
  fs::resize_file(made, step["sparse"].get<std::uintmax_t>());
  return made;
}

// None becomes the empty string, to equal what expected() gives for a step without a refusal.
std::string refusal_name(lumen::LogRefusal why) {
  return why == lumen::LogRefusal::None ? "" : std::string(lumen::refusal_key(why));
}

// A person as the records module gives them: {id, name, mark}, and the folder.
nlohmann::json person_json(const lumen::PersonNote& p) {
  // Without a mark the key stays, holding null; JSON equality tells that from a missing key, so
  // the table has to write the null out.
  return {{"id", p.id}, {"name", p.name}, {"mark", p.mark ? nlohmann::json(*p.mark) : nullptr}};
}

nlohmann::json people_json(const std::vector<lumen::ListedPerson>& people) {
  // A default json is null, which does not equal the empty array a step without people is compared
  // with.
  nlohmann::json out = nlohmann::json::array();
  for (const lumen::ListedPerson& p : people) {
    nlohmann::json row = person_json(p.person);
    row["folder"] = p.folder;
    out.push_back(std::move(row));
  }
  return out;
}

TEST(RecordsCases, TheDesktopImportAnswersAsTheTableSays) {
  for (const nlohmann::json& c : cases()) {
    SCOPED_TRACE(c["name"].get<std::string>());
    TempDir dir;
    fs::copy_file(kFixtures / "base-sessions.csv",
                  lumen::log_file_path(dir.path(), LOG_GAME_KEY, "sessions"));
    fs::copy_file(kFixtures / "base-pictures.csv",
                  lumen::log_file_path(dir.path(), LOG_GAME_KEY, "pictures"));
    // One import object serves the whole case, over the base logs copied in above, so a later step
    // meets what earlier ones added.
    lumen::RecordImport import(import_setup(dir.path(), LOG_GAME_KEY));
    for (const nlohmann::json& step : c["steps"]) {
      // Later steps of the same case run here without that folder's rows, so their expected
      // numbers must hold with and without them.
      if (step.contains("folder")) continue;  // one person's folder: the browser's alone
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
      // The batch is new for each step; what earlier steps brought in reaches it only through
      // known().
      lumen::ImportBatch batch(record_rules(LOG_GAME_KEY), "");
      for (const auto& [kind, text] : store) batch.known(kind, text);
      if (step.contains("folder"))
        batch.begin_folder(lumen::file_source(file_of(step, dir)), step["folder"]);
      else
        batch.begin_file(lumen::file_source(file_of(step, dir)));
      // Called until it returns true; the outcome, people and groups are read only after that.
      while (!batch.step(64 * 1024)) {
      }
      const std::optional<lumen::PersonNote>& person = batch.file_outcome().person;
      EXPECT_EQ(person ? person_json(*person) : nlohmann::json(nullptr),
                step.value("person", nlohmann::json(nullptr)))
          << step["file"];
      EXPECT_EQ(people_json(batch.people()), step.value("people", nlohmann::json::array()))
          << step["file"];
      // The refusal and skipped count come from the file's outcome; the four zeros are filled in
      // below.
      Answer got{
          refusal_name(batch.file_outcome().refusal), 0, 0, 0, 0, batch.file_outcome().skipped};
      for (const std::string& group : batch.groups()) {
        for (const lumen::ImportBatch::Chunk& chunk : batch.take_group(group)) {
          (chunk.kind == "sessions" ? got.sessions_added : got.rows_added) += chunk.rows;
          // The chunk joins the store for the next step's batch. If a step yields one sessions
          // chunk of 2 rows and one pictures chunk of 30, sessions_added is 2, rows_added is 30
          // and the store grows by two entries.
          store.emplace_back(chunk.kind, chunk.text);
        }
      }
      got.sessions_there = batch.counts().sessions_there;
      got.rows_there = batch.counts().rows_there;
      EXPECT_EQ(got, expected(step)) << step["file"] << ": " << batch.file_outcome().detail;
    }
  }
}

// The logs' folder moved whole into 가져올 기록, as a Windows player is told
// to: its origins file gives the sessions their devices, and its own result
// file is known for what it is.
TEST(RecordsCases, TheDesktopTakesTheOriginsAndResultFilesMovedWithTheLogs) {
  TempDir dir;
  const fs::path folder = lumen::import_dir(dir.path());
  fs::create_directories(folder);
  fs::copy_file(kFixtures / "origins.csv", folder / "a origins.csv");
  fs::copy_file(kFixtures / "sessions.csv", folder / "b sessions.csv");
  lumen::FolderImport earlier;
  // One default outcome is enough for import_result_text to write a real result file.
  earlier.files.emplace_back(folder / "x.csv", lumen::ImportOutcome{});
  // The temporary stream closes at the end of this statement, so the text is on disk before the
  // import runs.
  std::ofstream(folder / "c 가져오기 결과.txt", std::ios::binary)
      << import_result_text(earlier, "2026-12-01 09:30");

  const lumen::FolderImport result =
      lumen::import_waiting_files(import_setup(dir.path(), LOG_GAME_KEY));
  // Fatal on failure, because files[1] and files[2] are indexed below; the a, b and c prefixes
  // match the order expected there.
  ASSERT_EQ(result.files.size(), 3u);
  for (const auto& [file, out] : result.files) EXPECT_FALSE(out.refused()) << file << out.detail;
  EXPECT_EQ(result.files[1].second.sessions_added, 2u);
  EXPECT_TRUE(result.files[2].second.own_result);
  const std::string said = import_result_text(result, "2026-12-02 10:00");
  EXPECT_NE(said.find("c 가져오기 결과.txt: 이전에 기록을 가져온 결과를 적은 파일입니다."),
            std::string::npos)
      << said;
  const auto origins = lumen::read_origins(dir.path(), LOG_GAME_KEY);
  std::map<std::string, std::string> device(origins.begin(), origins.end());
  std::ifstream sessions(kFixtures / "sessions.csv");
  std::string header, first, second;
  std::getline(sessions, header), std::getline(sessions, first), std::getline(sessions, second);
  // getline drops only the LF. The origins are looked up by the whole session row without its line
  // end, so a CR left on would miss the entry.
  first.pop_back(), second.pop_back();  // CR
  EXPECT_EQ(device[first], "Windows PC") << "the device its origins file names";
  EXPECT_EQ(device[second], "") << "brought in, from a device the files do not name";
}

}  // namespace
}  // namespace orchard
