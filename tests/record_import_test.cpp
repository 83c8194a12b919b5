// Another device's records taken in once: the rule for each kind of file,
// good and bad, the logs only ever appended to; a file too large or that
// cannot be read; a game appending while an import runs.
#include "records/record_import.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "log_import.h"
#include "progress_report.h"
#include "record_import_support.h"
#include "records/csv_log_file.h"
#include "records/log_folder.h"
#include "records/zip_reader.h"
#include "test_support.h"

namespace orchard {
namespace {

namespace fs = std::filesystem;
using lumen::ImportRefusal;
using record_import_support::kKey;
using record_import_support::kPictureHeader;
using record_import_support::kSessionHeader;
using record_import_support::lines;
using record_import_support::Logs;
using record_import_support::picture;
using record_import_support::session;
using record_import_support::stored_zip;
using record_import_support::write_file;
#ifdef __linux__
using record_import_support::OpenWatch;
#endif
using testing_support::read_file;

// The older form, ten columns without session_id. The import takes it too and fills the last
// column with an empty value.
const std::string kOldPictureHeader =
    "game,session_started_at,level,position,picture,target,pressed,outcome,response_ms,shown_ms";

// The file name the log itself would have. The zip cases use it for their entries, except where an
// entry is renamed on purpose to show that its content decides.
std::string name(std::string_view kind) { return lumen::log_file_name(kKey, kind); }

// The cases fill this by position: refusal, sessions added, sessions already there, picture rows
// added, picture rows already there, skipped. {None, 0, 0, 2, 1} means two new picture rows and
// one known. An empty {} is an accepted file that adds nothing.
struct Expect {
  ImportRefusal refusal = ImportRefusal::None;
  std::size_t sessions_added = 0, sessions_there = 0, rows_added = 0, rows_there = 0, skipped = 0;
};

// Uses EXPECT throughout, so one wrong count does not hide the others. The detail text is printed
// when the refusal differs, as it tells why the import decided so.
void expect_outcome(const lumen::ImportOutcome& got, const Expect& want) {
  EXPECT_EQ(got.refusal, want.refusal) << got.detail;
  EXPECT_EQ(got.sessions_added, want.sessions_added);
  EXPECT_EQ(got.sessions_there, want.sessions_there);
  EXPECT_EQ(got.rows_added, want.rows_added);
  EXPECT_EQ(got.rows_there, want.rows_there);
  EXPECT_EQ(got.skipped, want.skipped);
}

// Every kind of file the rule names: what it adds, and that the logs are
// only appended to (their old bytes stay a prefix), or, refused, unchanged.
TEST(RecordImport, EachKindOfFileFollowsTheRule) {
  const std::string bom = "\xEF\xBB\xBF";
  const std::string new_sessions =
      lines({kSessionHeader, session("2026-01-02T10:00:00"), session("2026-02-01T10:00:00")});
  struct Case {
    std::string name;
    std::string file;  // the file's bytes
    Expect expect;
    std::vector<std::string> sessions_added, pictures_added;  // rows appended, in order
  };
  const Case cases[] = {
      {"sessions, CR LF",
       new_sessions,
       {ImportRefusal::None, 1, 1},
       {session("2026-02-01T10:00:00")},
       {}},
      {"sessions, LF and a BOM",
       bom + lines({kSessionHeader, session("2026-01-02T10:00:00"), session("2026-02-01T10:00:00")},
                   "\n"),
       {ImportRefusal::None, 1, 1},
       {session("2026-02-01T10:00:00")},
       {}},
      {"pictures, 11 columns",
       lines({kPictureHeader, picture("2026-01-01T10:00:00", 2), picture("2026-02-01T10:00:00", 1),
              picture("2026-02-01T10:00:00", 2)}),
       {ImportRefusal::None, 0, 0, 2, 1},
       {},
       {picture("2026-02-01T10:00:00", 1), picture("2026-02-01T10:00:00", 2)}},
      // A row's identity is its session, level and position: the same place
      // written with another picture is the row already there.
      {"pictures, the same place again",
       lines({kPictureHeader, picture("2026-01-01T10:00:00", 1, true, "cup")}),
       {ImportRefusal::None, 0, 0, 0, 1},
       {},
       {}},
      {"pictures, 10 columns, LF",
       lines({kOldPictureHeader, picture("2025-05-01T10:00:00", 1, false),
              picture("2025-05-01T10:00:00", 1, false)},
             "\n"),
       {ImportRefusal::None, 0, 0, 1, 1},
       {},
       {picture("2025-05-01T10:00:00", 1, false) + ","}},
      {"a torn file: its whole rows are taken",
       lines({kSessionHeader, session("2026-02-01T10:00:00")}) +
           session("2026-02-02T10:00:00").substr(0, 40),
       {ImportRefusal::None, 1, 0, 0, 0, 1},
       {session("2026-02-01T10:00:00")},
       {}},
      {"bad rows are counted, the rest taken",
       lines({kSessionHeader, session("2026-02-01T10:00:00"), session("2026-02-31T10:00:00"),
              session("2026-02-03T10:00:00") + ",extra",
              kKey + std::string(
                         ",finished,2026-02-04T10:00:00,2026-02-04T10:20:00,1,ko,1,1,1,1,1,1")}),
       {ImportRefusal::None, 1, 0, 0, 0, 3},
       {session("2026-02-01T10:00:00")},
       {}},
      {"a header alone", lines({kSessionHeader}), {}, {}, {}},
      {"another game's CSV", "name,score\r\nkim,3\r\n", {ImportRefusal::NotALog}, {}, {}},
      {"another game of the series",
       lines({kSessionHeader, session("2026-02-01T10:00:00", "other_game")}),
       {ImportRefusal::OtherGame},
       {},
       {}},
      {"a PNG picture",
       std::string("\x89PNG\r\n\x1a\n\0\0\0\rIHDR", 16) + std::string(300, '\x7f'),
       {ImportRefusal::NotALog},
       {},
       {}},
      {"a long line without an end", std::string(200000, 'x'), {ImportRefusal::NotALog}, {}, {}},
      {"an empty file", "", {ImportRefusal::Empty}, {}, {}},
      {"a formula cell",
       lines({kSessionHeader, session("2026-02-01T10:00:00"),
              kKey + std::string(",completed,2026-02-02T10:00:00,"
                                 "2026-02-02T10:20:00,1200,"
                                 "\"=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\","
                                 "20,50,2,0,0,50")}),
       {ImportRefusal::Formula},
       {},
       {}},
      {"a formula cell in a torn row",
       lines({kPictureHeader, picture("2026-02-01T10:00:00", 1)}) + kKey + ",@SUM(A1",
       {ImportRefusal::Formula},
       {},
       {}},
      {"a backup zip, stored",
       stored_zip({{"backup.json",
                    "{\"game\": \"orchard_44_sustained_attention\", \"device\": \"iPad \\u00b7 "
                    "Safari\", \"made_at\": \"2026-12-17T10:00:00\"}"},
                   {"renamed (1).csv", new_sessions},
                   {name("pictures"), lines({kPictureHeader, picture("2026-02-01T10:00:00", 1)})},
                   {"notes.txt", "hello"}}),
       {ImportRefusal::None, 1, 1, 1, 0},
       {session("2026-02-01T10:00:00")},
       {picture("2026-02-01T10:00:00", 1)}},
      {"a zip without the logs",
       stored_zip({{"notes.txt", "hello"}}),
       {ImportRefusal::NoLogsInZip},
       {},
       {}},
      {"a zip with a formula cell",
       stored_zip({{name("sessions"), new_sessions},
                   {name("pictures"),
                    lines({kPictureHeader, picture("2026-02-01T10:00:00", 1, true, "+cmd")})}}),
       {ImportRefusal::Formula},
       {},
       {}},
      {"a zip cut short",
       stored_zip({{name("sessions"), new_sessions}}).substr(0, 150),
       {ImportRefusal::Torn},
       {},
       {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Logs logs;
    const fs::path file = logs.dir.path() / "incoming";
    write_file(file, c.file);
    lumen::RecordImport import(logs.setup());
    expect_outcome(import.take(file), c.expect);
    const std::string sessions = read_file(logs.sessions);
    const std::string pictures = read_file(logs.pictures);
    ASSERT_TRUE(sessions.starts_with(logs.sessions_before));
    ASSERT_TRUE(pictures.starts_with(logs.pictures_before));
    EXPECT_EQ(sessions.substr(logs.sessions_before.size()), lines(c.sessions_added));
    EXPECT_EQ(pictures.substr(logs.pictures_before.size()), lines(c.pictures_added));
    if (c.expect.refusal != ImportRefusal::None) {
      EXPECT_FALSE(fs::exists(logs.origins));
    }
    // The same file again adds nothing.
    const lumen::ImportOutcome again = import.take(file);
    EXPECT_EQ(again.sessions_added + again.rows_added, 0u);
    EXPECT_EQ(read_file(logs.sessions), sessions);
    EXPECT_EQ(read_file(logs.pictures), pictures);
  }
}

// Sessions taken in keep their device: the backup's, or "" from CSV files.
TEST(RecordImport, SessionsTakenInKeepTheirDevice) {
  Logs logs;
  const fs::path zip = logs.dir.path() / "backup.zip";
  fs::copy_file(fs::path(ORCHARD_TEST_FIXTURES) / "backup-deflate.zip", zip);
  const fs::path csv = logs.dir.path() / "more.csv";
  write_file(csv, lines({kSessionHeader, session("2026-04-01T10:00:00")}));

  lumen::RecordImport import(logs.setup());
  // The fixture (Python's zipfile, deflated): two sessions and their pictures.
  expect_outcome(import.take(zip), {ImportRefusal::None, 2, 0, 6, 0});
  expect_outcome(import.take(csv), {ImportRefusal::None, 1, 0, 0, 0});
  // Each origin is a pair: the session's whole row as it stands in the log, then the name of the
  // device.
  const auto origins = lumen::read_origins(logs.dir.path(), kKey);
  // Two sessions from the zip and one from the CSV file. It stops the test here because the checks
  // below index all three.
  ASSERT_EQ(origins.size(), 3u);
  EXPECT_EQ(origins[0].first,
            std::string(kKey) +
                ",completed,2026-03-01T10:00:00,2026-03-01T10:20:00,1200,ko,20,50,2,0,0,50");
  EXPECT_EQ(origins[0].second, "iPad · Safari");
  EXPECT_EQ(origins[1].second, "iPad · Safari");
  EXPECT_EQ(origins[2].first, session("2026-04-01T10:00:00"));
  EXPECT_EQ(origins[2].second, "");
  // The report's data carries them, and where the folder is.
  const std::string page =
      progress_report_page(kKey, read_file(logs.sessions), read_file(logs.pictures),
                           ReportExtras{origins, import_hint(), "folder"});
  // The page holds the origins as an object whose keys are session rows. The zip's first session
  // comes first, so it follows the opening brace directly.
  EXPECT_NE(page.find("\"origins\": {\"" + std::string(kKey) + ",completed,2026-03-01T10:00:00"),
            std::string::npos);
  EXPECT_NE(page.find("\"importHint\": "), std::string::npos);
  // A new import (the next start) reads them back: nothing twice.
  lumen::RecordImport next(logs.setup());
  expect_outcome(next.take(zip), {ImportRefusal::None, 0, 2, 0, 6, 0});
  // Sessions that were already there do not get a second origin.
  EXPECT_EQ(lumen::read_origins(logs.dir.path(), kKey).size(), 3u);
}

// Files too large are refused before they are read: a sparse file one byte
// past the limit, never even opened, and a zip entry that says it is larger
// (its data, one byte, would not read as that).
TEST(RecordImport, ALargeFileIsRefusedUnread) {
  Logs logs;
  const fs::path big = logs.dir.path() / "big.csv";
  write_file(big, lines({kSessionHeader, session("2026-02-01T10:00:00")}));
  fs::resize_file(big, lumen::IMPORT_SIZE_LIMIT + 1);
  lumen::RecordImport import(logs.setup());
  {
#ifdef __linux__
    const OpenWatch watch(big);
    ASSERT_TRUE(watch.watching()) << "cannot watch the file's opens";
#endif
    expect_outcome(import.take(big), {ImportRefusal::TooLarge});
#ifdef __linux__
    EXPECT_FALSE(watch.touched()) << "the file was opened";
#endif
  }

  std::string zip = stored_zip({{name("sessions"), "x"}});
  // The directory's uncompressed size of the entry: 400 MiB.
  const std::size_t dir_at = zip.rfind(std::string("PK\x01\x02", 4));
  const std::uint32_t huge = 400u << 20;
  for (int i = 0; i < 4; ++i) zip[dir_at + 24 + i] = static_cast<char>((huge >> (8 * i)) & 0xFF);
  const fs::path bomb = logs.dir.path() / "bomb.zip";
  write_file(bomb, zip);
  expect_outcome(import.take(bomb), {ImportRefusal::TooLarge});
  EXPECT_EQ(read_file(logs.sessions), logs.sessions_before);
}

// Files that cannot be read, and logs that cannot be opened: a real failing
// open each time, and nothing changes.
TEST(RecordImport, FailingOpensChangeNothing) {
  {
    Logs logs;
    lumen::RecordImport import(logs.setup());
    // A folder where a file was named.
    expect_outcome(import.take(logs.dir.path()), {ImportRefusal::Unreadable});
    expect_outcome(import.take(logs.dir.path() / "gone.csv"), {ImportRefusal::Unreadable});
  }
  // One log is a folder, which cannot be opened to read or to append: a file
  // of either log's rows, or a backup of both, waits, and neither the other
  // log nor the origins change.
  const std::string sessions = lines({kSessionHeader, session("2026-02-01T10:00:00")});
  const std::string pictures = lines({kPictureHeader, picture("2026-02-01T10:00:00", 1)});
  const std::string backup = stored_zip(
      {{"backup.json", "{\"game\": \"orchard_44_sustained_attention\", \"device\": \"iPad\"}"},
       {name("sessions"), sessions},
       {name("pictures"), pictures}});
  struct Case {
    std::string name;
    bool sessions_blocked;  // else the pictures log is the folder
    std::string file;
  };
  const Case cases[] = {
      {"the sessions log, a file of sessions", true, sessions},
      {"the sessions log, a file of pictures", true, pictures},
      {"the sessions log, a backup", true, backup},
      {"the pictures log, a file of sessions", false, sessions},
      {"the pictures log, a file of pictures", false, pictures},
      {"the pictures log, a backup", false, backup},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    Logs logs;
    const fs::path blocked = c.sessions_blocked ? logs.sessions : logs.pictures;
    const fs::path other = c.sessions_blocked ? logs.pictures : logs.sessions;
    const std::string other_before =
        c.sessions_blocked ? logs.pictures_before : logs.sessions_before;
    fs::remove(blocked);
    fs::create_directory(blocked);
    const fs::path file = logs.dir.path() / "in";
    write_file(file, c.file);
    lumen::RecordImport import(logs.setup());
    const lumen::ImportOutcome out = import.take(file);
    EXPECT_EQ(out.refusal, ImportRefusal::NotWritten) << out.detail;
    EXPECT_EQ(out.sessions_added + out.rows_added + out.origins_added, 0u);
    EXPECT_EQ(read_file(other), other_before);
    EXPECT_TRUE(fs::is_directory(blocked));
    EXPECT_FALSE(fs::exists(logs.origins));
  }
}

// The game appends its own rows while an import runs, through the same lock:
// every row once, each whole.
TEST(RecordImport, TheGamesRowsAndAnImportDoNotMix) {
  Logs logs;
  std::vector<std::string> rows{kPictureHeader};
  // 20 levels of 500 positions give 10,000 places in one session, no two alike, so none may be
  // taken for a row already there.
  for (int level = 1; level <= 20; ++level) {
    for (int p = 1; p <= 500; ++p) {
      rows.push_back(std::string(kKey) + ",2026-03-01T10:00:00," + std::to_string(level) + "," +
                     std::to_string(p) + ",apple,0,0,pass,,1250,2026-03-01T10:00:00.000001");
    }
  }
  const fs::path file = logs.dir.path() / "in.csv";
  write_file(file, lines(rows));
  // Small pieces make the import append many times, which gives the game's rows many points to
  // land between.
  lumen::RecordImport import(logs.setup());
  import.piece_size = 4096;
  // Appends 200 rows one at a time, each from a session in 2027 so that they can be told from the
  // imported ones of 2026. The thread uses logs by reference and so must be joined before logs
  // goes away.
  std::thread game([&] {
    for (int i = 0; i < 200; ++i)
      lumen::append_records(logs.pictures, "", lines({picture("2027-01-01T10:00:00", i + 1)}));
  });
  const lumen::ImportOutcome out = import.take(file);
  // Joined before the log is read, so that all of the game's rows are in it.
  game.join();
  // The outcome counts the import's own rows and not those the game appended meanwhile.
  EXPECT_EQ(out.rows_added, 10000u);
  const std::string text = read_file(logs.pictures);
  ASSERT_TRUE(text.starts_with(logs.pictures_before));
  std::size_t game_rows = 0, imported = 0, other = 0;
  std::istringstream in(text.substr(logs.pictures_before.size()));
  for (std::string line; std::getline(in, line);) {
    // getline splits at LF and leaves the CR on the line.
    if (line.ends_with("\r")) line.pop_back();
    // The commas on both sides tie the match to the start column: in the id the same time is
    // followed by a dot. An imported row is a little over 100 characters long, so one cut to 80 or
    // fewer falls into other, as does a fragment without its start.
    if (line.find(",2027-01-01T10:00:00,") != std::string::npos)
      ++game_rows;
    else if (line.find(",2026-03-01T10:00:00,") != std::string::npos && line.size() > 80)
      ++imported;
    else
      ++other;
  }
  EXPECT_EQ(game_rows, 200u);
  EXPECT_EQ(imported, 10000u);
  EXPECT_EQ(other, 0u);
}

}  // namespace
}  // namespace orchard
