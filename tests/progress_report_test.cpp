#include "progress_report.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>

#include "constants.h"
#include "log_import.h"
#include "records/log_folder.h"
#include "records/shared_session_logger.h"
#include "test_support.h"

namespace orchard {
namespace {

using testing_support::read_file;
using testing_support::TempDir;

constexpr std::string_view kGame = "orchard_44_sustained_attention";

void write_file(const std::filesystem::path& path, std::string_view text) {
  std::ofstream out(path, std::ios::binary);
  out.write(text.data(), static_cast<std::streamsize>(text.size()));
}

// The page's data begins with the game: its key, title, the report's texts
// and its level count.
std::string game_fields() {
  return std::string("{\"game\": \"") + std::string(kGame) +
         R"(", "title": "\uadf8\ub9bc \ud30c\uc218\uafbc", "texts": )" + report_texts_json() +
         R"(, "levels": )" + std::to_string(TOTAL_LEVELS);
}

// What a page written for a log folder ends with: where that folder's
// folder for other devices' records is.
std::string hint_field(const std::filesystem::path& dir) {
  return ", \"importHint\": " + script_safe_json_string(import_hint()) + ", \"importFolder\": " +
         script_safe_json_string(lumen::path_text(lumen::import_dir(dir))) + "}";
}

// The JSON text the page carries between its data element's tags.
std::string data_of(const std::string& page) {
  const std::string open = "<script type=\"application/json\" id=\"report-data\">";
  const auto from = page.find(open);
  if (from == std::string::npos) return {};
  const auto start = from + open.size();
  return page.substr(start, page.find("</script>", start) - start);
}

TEST(ProgressReport, LogTextCannotLeaveItsScriptElement) {
  struct Case {
    std::string text, escaped;
  };
  const Case cases[] = {
      {"</script><script>alert(1)</script>",
       R"(\u003c/script\u003e\u003cscript\u003ealert(1)\u003c/script\u003e)"},
      {"<!--<script>", R"(\u003c!--\u003cscript\u003e)"},
      {"a & b", R"(a \u0026 b)"},
      {"\"quoted\",\\back", R"(\"quoted\",\\back)"},
      {"line\xe2\x80\xa8sep\xe2\x80\xa9par", R"(line\u2028sep\u2029par)"},
      {"\r\n", R"(\r\n)"},
      {"\xff\xfe<", R"(\ufffd\ufffd\u003c)"},  // not UTF-8
  };
  for (const Case& c : cases) {
    // The text as the session log, and as a picture's name in a row of the
    // latest session (a quoted field, so it may hold anything).
    std::string quoted = "\"";
    for (char ch : c.text) quoted += ch == '"' ? std::string("\"\"") : std::string(1, ch);
    quoted += '"';
    const std::string pictures =
        std::string(kGame) + ",2025-06-01T10:00:00,1,1," + quoted + ",1,1,hit,512,1250,\r\n";
    const std::string page = progress_report_page(kGame, c.text, pictures);
    const std::string data = data_of(page);
    EXPECT_TRUE(
        data.starts_with(game_fields() + ", \"sessions\": \"" + c.escaped + "\", \"pictures\": \""))
        << c.text;
    // The row was read: the latest session's rows and its digest are in the page.
    EXPECT_NE(
        data.find(
            R"(,1,1,hit,512,1250,\r\n", "digests": [["","2025-06-01T10:00:00",1,0,0,0,1,[512]]], "skippedPictures": 0})"),
        std::string::npos)
        << data;
    // Nothing in the data can open or close an element or a comment, and it
    // is pure ASCII, so no line separator ends a script line either.
    for (char ch : data) {
      EXPECT_NE(ch, '<');
      EXPECT_NE(ch, '>');
      EXPECT_LT(static_cast<unsigned char>(ch), 0x80u);
    }
  }
}

TEST(ProgressReport, PageAllowsNoNetworkAndOnlyItsOwnScriptAndStyle) {
  const std::string page = progress_report_page(kGame, "", "");
  const std::string meta = "<meta http-equiv=\"Content-Security-Policy\" content=\"";
  const auto csp = page.find(meta);
  ASSERT_NE(csp, std::string::npos);
  const auto from = csp + meta.size();
  const std::string policy = page.substr(from, page.find('"', from) - from);
  EXPECT_LT(csp, page.find("<style>"));
  EXPECT_LT(csp, page.find("<script"));
  EXPECT_NE(policy.find("default-src 'none'"), std::string::npos) << policy;
  EXPECT_NE(policy.find("script-src 'sha256-"), std::string::npos) << policy;
  EXPECT_NE(policy.find("style-src 'sha256-"), std::string::npos) << policy;
  for (const char* open : {"unsafe", "http", "*", "connect-src", "data:"})
    EXPECT_EQ(policy.find(open), std::string::npos) << open << " in " << policy;
  // Self-contained: nothing is loaded from another file.
  for (const char* link : {"src=", "href=", "@import", "url("})
    EXPECT_EQ(page.find(link), std::string::npos) << link;
}

TEST(ProgressReport, WritesBothLogsOfTheFolderIntoThePageAndReplacesItWhole) {
  TempDir dir;
  const lumen::SessionLogger logger{std::string(kGame), dir.path()};
  write_file(logger.log_path(), "game,status\r\nx,<b>\r\n");
  write_progress_report(dir.path(), kGame);
  const auto page_path = dir.path() / progress_report_name();
  EXPECT_TRUE(page_path.filename().u8string() == u8"기록 보기.html");
  const std::string header =
      R"(game,session_started_at,level,position,picture,target,pressed,outcome,response_ms,shown_ms,session_id\r\n)";
  EXPECT_EQ(data_of(read_file(page_path)),
            game_fields() + R"(, "sessions": "game,status\r\nx,\u003cb\u003e\r\n", "pictures": ")" +
                header + R"(", "digests": [], "skippedPictures": 0)" + hint_field(dir.path()));

  write_file(pictures_log_path(dir.path(), kGame),
             "p\r\n" + std::string(kGame) + ",2025-06-01T10:00:00,3,1,컵,0,0,pass,,1250\r\n");
  EXPECT_EQ(pictures_log_path(dir.path(), kGame).filename(),
            "orchard_44_sustained_attention_pictures.csv");
  write_progress_report(dir.path(), kGame);
  EXPECT_TRUE(
      data_of(read_file(page_path))
          .ends_with(
              R"(_attention,2025-06-01T10:00:00,3,1,\ucef5,0,0,pass,,1250,\r\n", )"
              R"("digests": [["","2025-06-01T10:00:00",0,0,0,1,3,[]]], "skippedPictures": 1)" +
              hint_field(dir.path())))
      << data_of(read_file(page_path));

  // Only the two logs and the page are left: no temporary file.
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 3);
}

TEST(ProgressReport, AFailureIsOneLineAndNeverReachesPlay) {
  TempDir dir;
  // A folder where the page should be: it cannot be replaced.
  std::filesystem::create_directories(dir.path() / progress_report_name() / "kept");
  std::ostringstream err;
  EXPECT_FALSE(update_progress_report(dir.path(), kGame, err));
  const std::string said = err.str();
  EXPECT_TRUE(said.starts_with("progress report: ")) << said;
  EXPECT_EQ(std::count(said.begin(), said.end(), '\n'), 1) << said;
  EXPECT_TRUE(std::filesystem::is_directory(dir.path() / progress_report_name() / "kept"));
  int files = 0;
  for (const auto& entry : std::filesystem::directory_iterator(dir.path())) {
    (void)entry;
    ++files;
  }
  EXPECT_EQ(files, 1) << "the temporary file is gone";

  // Hooked to the logger as the desktop entry does: the row is written, the
  // session closes, nothing is thrown, and the writer's thread says it once.
  lumen::SessionLogger logger{std::string(kGame), dir.path()};
  std::ostringstream hook_err;
  {
    ReportWriter writer(logger.log_dir, logger.game_key, hook_err);
    logger.on_row_written = [&] { writer.request(); };
    logger.start();
    EXPECT_NO_THROW(logger.finish("stopped"));
    EXPECT_FALSE(logger.active);
    EXPECT_NE(read_file(logger.log_path()).find(",stopped,"), std::string::npos);
  }
  logger.on_row_written = nullptr;
  const std::string hook_said = hook_err.str();
  EXPECT_TRUE(hook_said.starts_with("progress report: ")) << hook_said;
  EXPECT_EQ(std::count(hook_said.begin(), hook_said.end(), '\n'), 1) << hook_said;

  // A folder that does not exist.
  std::ostringstream missing;
  EXPECT_FALSE(update_progress_report(dir.path() / "missing", kGame, missing));
  EXPECT_FALSE(missing.str().empty());
}

TEST(ProgressReport, TheWriterLeavesTheNewestPageWhenItFinishes) {
  TempDir dir;
  lumen::SessionLogger logger{std::string(kGame), dir.path()};
  std::ostringstream err;
  ReportWriter writer(logger.log_dir, logger.game_key, err);
  logger.on_row_written = [&] { writer.request(); };
  for (const char* status : {"stopped", "completed"}) {
    logger.start();
    logger.finish(status);
  }
  writer.finish();
  EXPECT_EQ(err.str(), "");
  const std::string data = data_of(read_file(dir.path() / progress_report_name()));
  EXPECT_NE(data.find(",completed,"), std::string::npos) << data;
  EXPECT_NE(data.find(",stopped,"), std::string::npos) << data;
}

}  // namespace
}  // namespace orchard
