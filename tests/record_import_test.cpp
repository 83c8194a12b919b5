// Another device's records taken in once: the rule for each kind of file,
// good and bad, the logs only ever appended to; the folder read at the start;
// a game appending while an import runs.
#include "record_import.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "csv_log_file.h"
#include "game.h"
#include "input_events.h"
#include "log_folder.h"
#include "log_import.h"
#include "media.h"
#include "progress_report.h"
#include "shared_session_logger.h"
#include "test_support.h"
#include "zip_reader.h"

#ifdef __linux__
#include <fcntl.h>
#include <sys/file.h>
#include <sys/inotify.h>
#include <unistd.h>

#include <chrono>
#include <future>
#endif

namespace orchard {
namespace {

namespace fs = std::filesystem;
using lumen::ImportRefusal;
using testing_support::read_file;
using testing_support::TempDir;

const std::string kKey = "orchard_44_sustained_attention";
const std::string kSessionHeader =
    "game,status,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,"
    "wrong_actions,hints_used,restarts,score";
const std::string kPictureHeader =
    "game,session_started_at,level,position,picture,target,pressed,outcome,response_ms,shown_ms,"
    "session_id";
const std::string kOldPictureHeader =
    "game,session_started_at,level,position,picture,target,pressed,outcome,response_ms,shown_ms";

std::string session(std::string_view started, std::string_view game = kKey) {
  return std::string(game) + ",completed," + std::string(started) + "," +
         std::string(started.substr(0, 14)) + "20:00,1200,ko,20,50,2,0,0,50";
}

std::string picture(std::string_view started, int position, bool with_id = true,
                    std::string_view picture_name = "apple") {
  std::string row = std::string(kKey) + "," + std::string(started) + ",1," +
                    std::to_string(position) + "," + std::string(picture_name) +
                    ",1,1,hit,-12,1250";
  if (with_id) row += "," + std::string(started) + ".123456";
  return row;
}

// Lines joined with `eol`, each ended by it.
std::string lines(const std::vector<std::string>& rows, std::string_view eol = "\r\n") {
  std::string text;
  for (const auto& r : rows) text += r + std::string(eol);
  return text;
}

void write_file(const fs::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

// A zip archive of stored entries, written the way any zip tool does.
std::string stored_zip(const std::vector<std::pair<std::string, std::string>>& entries) {
  auto u16 = [](std::string& o, unsigned v) {
    o += static_cast<char>(v & 0xFF);
    o += static_cast<char>((v >> 8) & 0xFF);
  };
  auto u32 = [&](std::string& o, std::uint32_t v) {
    u16(o, v & 0xFFFF);
    u16(o, v >> 16);
  };
  std::string body, dir;
  for (const auto& [name, data] : entries) {
    const std::uint32_t crc = lumen::crc32(data);
    const auto at = static_cast<std::uint32_t>(body.size());
    u32(body, 0x04034b50);
    u16(body, 20), u16(body, 0), u16(body, 0), u16(body, 0), u16(body, 0);
    u32(body, crc), u32(body, static_cast<std::uint32_t>(data.size()));
    u32(body, static_cast<std::uint32_t>(data.size()));
    u16(body, static_cast<unsigned>(name.size())), u16(body, 0);
    body += name + data;
    u32(dir, 0x02014b50);
    u16(dir, 20), u16(dir, 20), u16(dir, 0), u16(dir, 0), u16(dir, 0), u16(dir, 0);
    u32(dir, crc), u32(dir, static_cast<std::uint32_t>(data.size()));
    u32(dir, static_cast<std::uint32_t>(data.size()));
    u16(dir, static_cast<unsigned>(name.size())), u16(dir, 0), u16(dir, 0), u16(dir, 0),
        u16(dir, 0);
    u32(dir, 0), u32(dir, at);
    dir += name;
  }
  std::string end;
  u32(end, 0x06054b50);
  u16(end, 0), u16(end, 0);
  u16(end, static_cast<unsigned>(entries.size())), u16(end, static_cast<unsigned>(entries.size()));
  u32(end, static_cast<std::uint32_t>(dir.size())),
      u32(end, static_cast<std::uint32_t>(body.size()));
  u16(end, 0);
  return body + dir + end;
}

std::string name(std::string_view kind) { return lumen::log_file_name(kKey, kind); }

// A log folder that holds two sessions and the first one's pictures.
struct Logs {
  TempDir dir;
  fs::path sessions = lumen::log_file_path(dir.path(), kKey, "sessions");
  fs::path pictures = lumen::log_file_path(dir.path(), kKey, "pictures");
  fs::path origins = lumen::origins_path(dir.path(), kKey);
  std::string sessions_before =
      lines({kSessionHeader, session("2026-01-01T10:00:00"), session("2026-01-02T10:00:00")});
  std::string pictures_before =
      lines({kPictureHeader, picture("2026-01-01T10:00:00", 1), picture("2026-01-01T10:00:00", 2)});
  Logs() {
    write_file(sessions, sessions_before);
    write_file(pictures, pictures_before);
  }
  lumen::ImportSetup setup() const { return import_setup(dir.path(), kKey); }
};

struct Expect {
  ImportRefusal refusal = ImportRefusal::None;
  std::size_t sessions_added = 0, sessions_there = 0, rows_added = 0, rows_there = 0, skipped = 0;
};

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
  const auto origins = lumen::read_origins(logs.dir.path(), kKey);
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
  EXPECT_NE(page.find("\"origins\": {\"" + std::string(kKey) + ",completed,2026-03-01T10:00:00"),
            std::string::npos);
  EXPECT_NE(page.find("\"importHint\": "), std::string::npos);
  // A new import (the next start) reads them back: nothing twice.
  lumen::RecordImport next(logs.setup());
  expect_outcome(next.take(zip), {ImportRefusal::None, 0, 2, 0, 6, 0});
  EXPECT_EQ(lumen::read_origins(logs.dir.path(), kKey).size(), 3u);
}

#ifdef __linux__
// The opens and reads of a file while it lives, seen through inotify.
class OpenWatch {
 public:
  explicit OpenWatch(const fs::path& file) : fd_(inotify_init1(IN_NONBLOCK | IN_CLOEXEC)) {
    if (fd_ >= 0) watching_ = inotify_add_watch(fd_, file.c_str(), IN_OPEN | IN_ACCESS) >= 0;
  }
  ~OpenWatch() {
    if (fd_ >= 0) close(fd_);
  }
  OpenWatch(const OpenWatch&) = delete;
  OpenWatch& operator=(const OpenWatch&) = delete;
  bool watching() const { return watching_; }
  // Whether the file was opened or read since the watch began.
  bool touched() const {
    alignas(inotify_event) char events[4096];
    return read(fd_, events, sizeof events) > 0;
  }

 private:
  int fd_;
  bool watching_ = false;
};
#endif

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
  for (int level = 1; level <= 20; ++level) {
    for (int p = 1; p <= 500; ++p) {
      rows.push_back(std::string(kKey) + ",2026-03-01T10:00:00," + std::to_string(level) + "," +
                     std::to_string(p) + ",apple,0,0,pass,,1250,2026-03-01T10:00:00.000001");
    }
  }
  const fs::path file = logs.dir.path() / "in.csv";
  write_file(file, lines(rows));
  lumen::RecordImport import(logs.setup());
  import.piece_size = 4096;
  std::thread game([&] {
    for (int i = 0; i < 200; ++i)
      lumen::append_records(logs.pictures, "", lines({picture("2027-01-01T10:00:00", i + 1)}));
  });
  const lumen::ImportOutcome out = import.take(file);
  game.join();
  EXPECT_EQ(out.rows_added, 10000u);
  const std::string text = read_file(logs.pictures);
  ASSERT_TRUE(text.starts_with(logs.pictures_before));
  std::size_t game_rows = 0, imported = 0, other = 0;
  std::istringstream in(text.substr(logs.pictures_before.size()));
  for (std::string line; std::getline(in, line);) {
    if (line.ends_with("\r")) line.pop_back();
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

// The start: what waits in the folder is taken in and moved aside, the
// result said in the folder's text file.
TEST(RecordImport, TheFolderIsTakenInAtTheStartAndEmptied) {
  Logs logs;
  const fs::path folder = lumen::import_dir(logs.dir.path());
  std::stringstream err;
  {
    // The folder is made when missing.
    RecordImporter importer(logs.dir.path(), std::string(kKey), err, {});
    importer.request();
    importer.finish();
  }
  ASSERT_TRUE(fs::is_directory(folder));
  EXPECT_EQ(err.str(), "");

  write_file(folder / "기록 내려받기 (1).csv",
             lines({kSessionHeader, session("2026-02-01T10:00:00")}));
  write_file(folder / "photo.png", std::string("\x89PNG\r\n\x1a\n", 8));
  int imported = 0;
  {
    RecordImporter importer(logs.dir.path(), std::string(kKey), err, [&] { ++imported; });
    importer.request();
    importer.finish();
  }
  EXPECT_EQ(imported, 1);
  EXPECT_TRUE(fs::exists(lumen::import_dir_entry(logs.dir.path(), lumen::IMPORTED_FOLDER_NAME) /
                         "기록 내려받기 (1).csv"));
  EXPECT_TRUE(fs::exists(lumen::import_dir_entry(logs.dir.path(), lumen::NOT_IMPORTED_FOLDER_NAME) /
                         "photo.png"));
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.is_regular_file()) left.push_back(lumen::path_text(e.path().filename()));
  EXPECT_EQ(left, std::vector<std::string>{std::string(lumen::IMPORT_RESULT_NAME)});
  const std::string said =
      read_file(lumen::import_dir_entry(logs.dir.path(), lumen::IMPORT_RESULT_NAME));
  EXPECT_NE(said.find("기록 1회를 새로 가져왔습니다."), std::string::npos) << said;
  EXPECT_NE(said.find("photo.png: 가져오지 못했습니다. 이 게임의 기록 파일이 아닙니다."),
            std::string::npos)
      << said;
  const std::string line = err.str();
  EXPECT_NE(line.find("새 기록 1회"), std::string::npos) << line;
  EXPECT_EQ(std::count(line.begin(), line.end(), '\n'), 1) << line;

  // A file dropped on the window is copied in and taken; its own stays.
  const fs::path dropped = logs.dir.path() / "dropped.csv";
  write_file(dropped, lines({kSessionHeader, session("2026-02-01T10:00:00")}));
  {
    RecordImporter importer(logs.dir.path(), std::string(kKey), err, {});
    importer.drop(dropped);
    importer.finish();
  }
  EXPECT_TRUE(fs::exists(dropped));
  EXPECT_TRUE(fs::exists(lumen::import_dir_entry(logs.dir.path(), lumen::IMPORTED_FOLDER_NAME) /
                         "dropped.csv"));
  const std::string again =
      read_file(lumen::import_dir_entry(logs.dir.path(), lumen::IMPORT_RESULT_NAME));
  EXPECT_NE(again.find("dropped.csv: 새로 가져온 기록은 없습니다. 1회는 이미 있던 기록입니다."),
            std::string::npos)
      << again;
}

// An import asked to stop (the game ending) stops between pieces: what it
// appended stays, its file and those after it wait, and the next start adds
// the rest, nothing twice.
TEST(RecordImport, AnImportAskedToStopLeavesTheRestForTheNextStart) {
  Logs logs;
  std::vector<std::string> rows{kPictureHeader};
  for (int level = 1; level <= 20; ++level) {
    for (int p = 1; p <= 100; ++p) {
      rows.push_back(std::string(kKey) + ",2026-03-01T10:00:00," + std::to_string(level) + "," +
                     std::to_string(p) + ",apple,0,0,pass,,1250,2026-03-01T10:00:00.000001");
    }
  }
  const fs::path folder = lumen::import_dir(logs.dir.path());
  fs::create_directories(folder);
  write_file(folder / "a.csv", lines(rows));
  write_file(folder / "b.csv", lines({kSessionHeader, session("2026-03-01T10:00:00")}));

  // Stopped once the first file's first piece is in.
  lumen::ImportSetup setup = logs.setup();
  setup.stop = [&logs] { return fs::file_size(logs.pictures) > logs.pictures_before.size(); };
  const lumen::FolderImport first = lumen::import_waiting_files(setup);
  ASSERT_EQ(first.files.size(), 1u);
  EXPECT_EQ(first.files[0].second.refusal, ImportRefusal::Stopped);
  EXPECT_TRUE(fs::exists(folder / "a.csv"));
  EXPECT_TRUE(fs::exists(folder / "b.csv"));
  const std::string cut = read_file(logs.pictures);
  EXPECT_TRUE(cut.starts_with(logs.pictures_before));
  EXPECT_GT(cut.size(), logs.pictures_before.size()) << "stopped before its first piece";
  EXPECT_LT(cut.size(), logs.pictures_before.size() + lines(rows).size()) << "never stopped";

  // The next start takes the rest of both.
  const lumen::FolderImport next = lumen::import_waiting_files(logs.setup());
  ASSERT_EQ(next.files.size(), 2u);
  EXPECT_FALSE(next.files[0].second.refused()) << next.files[0].second.detail;
  EXPECT_EQ(next.files[0].second.rows_added + next.files[0].second.rows_there, 2000u);
  EXPECT_EQ(next.files[1].second.sessions_added, 1u);
  EXPECT_FALSE(fs::exists(folder / "a.csv"));
  const std::string whole = read_file(logs.pictures);
  EXPECT_TRUE(whole.starts_with(cut));
  std::size_t imported = 0;
  std::istringstream in(whole.substr(logs.pictures_before.size()));
  for (std::string line; std::getline(in, line);)
    imported += line.find(",2026-03-01T10:00:00,") != std::string::npos;
  EXPECT_EQ(imported, 2000u);
}

// A file waiting in a log folder that cannot be written stays for the next start.
TEST(RecordImport, AFileThatCouldNotBeWrittenWaits) {
  Logs logs;
  fs::remove(logs.sessions);
  fs::create_directory(logs.sessions);
  const fs::path waiting = lumen::import_dir(logs.dir.path()) / "sessions.csv";
  fs::create_directories(waiting.parent_path());
  write_file(waiting, lines({kSessionHeader, session("2026-02-01T10:00:00")}));
  const lumen::FolderImport result = lumen::import_waiting_files(logs.setup());
  ASSERT_EQ(result.files.size(), 1u);
  EXPECT_EQ(result.files[0].second.refusal, ImportRefusal::NotWritten);
  EXPECT_TRUE(fs::exists(waiting));
}

// A file dropped on the window reaches the game's hook as its path: through
// SDL's queue, the media layer and the game's handlers.
TEST(RecordImport, ADroppedFileReachesTheGame) {
  TempDir dir;
  GameOptions options;
  options.log_dir = dir.path() / "session_logs";
  options.display = DisplaySettings::for_size({1440, 900});
  Game game(options);
  std::vector<fs::path> got;
  game.on_file_dropped = [&](const fs::path& path) { got.push_back(path); };
  lumen::media::poll_events();
  ASSERT_TRUE(lumen::media::push_event(lumen::InputEvent::file_drop("/tmp/기록 (1).zip")));
  ASSERT_TRUE(lumen::media::push_event(lumen::InputEvent::key_down(lumen::Key::I)));
  EXPECT_TRUE(game.handle_events());
  ASSERT_EQ(got.size(), 1u);
  EXPECT_EQ(lumen::path_text(got[0]), "/tmp/기록 (1).zip");
  EXPECT_EQ(game.state(), GAME_STATES.LICENSE);  // the key after it is handled too
}

#ifdef __linux__
// The regular files in the import folder and the folders below it, by name.
std::vector<std::string> files_in_import_folder(const fs::path& log_dir) {
  std::vector<std::string> names;
  for (const auto& e : fs::recursive_directory_iterator(lumen::import_dir(log_dir)))
    if (e.is_regular_file()) names.push_back(lumen::path_text(e.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

// A file held under its lock through a file description of its own, as
// another program holds it: the import lock during that program's import,
// a draft while that program copies into the folder.
class HeldElsewhere {
 public:
  explicit HeldElsewhere(const fs::path& file) : fd_(::open(file.c_str(), O_RDWR)) {
    held_ = fd_ >= 0 && flock(fd_, LOCK_EX) == 0;
  }
  ~HeldElsewhere() { let_go(); }
  HeldElsewhere(const HeldElsewhere&) = delete;
  HeldElsewhere& operator=(const HeldElsewhere&) = delete;
  bool held() const { return held_; }
  void let_go() {
    if (fd_ >= 0) close(fd_);
    fd_ = -1;
  }

 private:
  int fd_;
  bool held_ = false;
};

// A game that ends while another copy's import holds the import lock does not
// wait for that import: its importer's stop ends with the lock still held,
// taking nothing, and the file waits for the next start.
TEST(RecordImport, AnImporterStopsWhileAnotherImportHoldsTheLock) {
  Logs logs;
  const fs::path folder = lumen::import_dir(logs.dir.path());
  fs::create_directories(folder);
  const fs::path waiting = folder / "more.csv";
  write_file(waiting, lines({kSessionHeader, session("2026-02-01T10:00:00")}));
  const fs::path lock = lumen::import_lock_path(logs.dir.path(), kKey);
  write_file(lock, "");
  HeldElsewhere other_import(lock);
  ASSERT_TRUE(other_import.held());
  const OpenWatch watch(lock);
  ASSERT_TRUE(watch.watching()) << "cannot watch the lock's opens";
  std::stringstream err;
  RecordImporter importer(logs.dir.path(), std::string(kKey), err, {});
  importer.request();
  // Once the import has come to the lock (the deadlines end only a hang).
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!watch.touched() && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  std::promise<void> stopped;
  std::future<void> stop_ended = stopped.get_future();
  std::thread closing([&] {
    importer.stop();
    stopped.set_value();
  });
  const bool ended_while_held =
      stop_ended.wait_for(std::chrono::seconds(60)) == std::future_status::ready;
  other_import.let_go();
  closing.join();
  EXPECT_TRUE(ended_while_held) << "stop waited for the other import's lock";
  EXPECT_TRUE(fs::exists(waiting));
  EXPECT_EQ(read_file(logs.sessions), logs.sessions_before);
  EXPECT_EQ(err.str(), "");

  // The next start takes it.
  {
    RecordImporter next(logs.dir.path(), std::string(kKey), err, {});
    next.request();
    next.finish();
  }
  EXPECT_FALSE(fs::exists(waiting));
  EXPECT_EQ(read_file(logs.sessions),
            logs.sessions_before + lines({session("2026-02-01T10:00:00")}));
}

// A dropped file too large for the import is not copied: the result file and
// the console line say it was refused, under its name.
TEST(RecordImport, ADroppedFileTooLargeIsNotCopied) {
  Logs logs;
  const fs::path big = logs.dir.path() / "큰 기록.csv";
  write_file(big, lines({kSessionHeader, session("2026-02-01T10:00:00")}));
  fs::resize_file(big, lumen::IMPORT_SIZE_LIMIT + 1);
  std::stringstream err;
  {
    RecordImporter importer(logs.dir.path(), std::string(kKey), err, {});
    importer.drop(big);
    importer.finish();
  }
  EXPECT_EQ(files_in_import_folder(logs.dir.path()),
            std::vector<std::string>{std::string(lumen::IMPORT_RESULT_NAME)});
  const std::string said =
      read_file(lumen::import_dir_entry(logs.dir.path(), lumen::IMPORT_RESULT_NAME));
  EXPECT_NE(said.find("- 큰 기록.csv: 가져오지 못했습니다. 파일이 너무 큽니다. 300MB가 넘는 파일은 "
                      "가져오지 않습니다.\r\n"),
            std::string::npos)
      << said;
  EXPECT_NE(err.str().find("가져오지 못한 파일 1개"), std::string::npos) << err.str();
  EXPECT_EQ(read_file(logs.sessions), logs.sessions_before);
}

// A copy into the folder that fails part way (the disk full) removes its
// draft, so nothing of it stays to hold the disk.
TEST(RecordImport, ACopyThatFailsLeavesNoDraft) {
  Logs logs;
  std::vector<std::string> rows{kSessionHeader};
  for (int day = 1; day <= 28; ++day) {
    for (int hour = 10; hour < 20; ++hour) {
      rows.push_back(session("2026-02-" + std::string(day < 10 ? "0" : "") + std::to_string(day) +
                             "T" + std::to_string(hour) + ":00:00"));
    }
  }
  const std::string text = lines(rows);
  const fs::path dropped = logs.dir.path() / "dropped.csv";
  write_file(dropped, text);
  fs::create_directories(lumen::import_dir(logs.dir.path()));
  {
    testing_support::FileSizeLimit limit(text.size() / 2);
    EXPECT_THROW(lumen::put_in_import_folder(logs.dir.path(), dropped), std::runtime_error);
  }
  EXPECT_EQ(files_in_import_folder(logs.dir.path()), std::vector<std::string>{});
  // With room again, the copy is whole.
  const std::optional<fs::path> copy = lumen::put_in_import_folder(logs.dir.path(), dropped);
  ASSERT_TRUE(copy);
  EXPECT_EQ(read_file(*copy), text);
  EXPECT_EQ(files_in_import_folder(logs.dir.path()), std::vector<std::string>{"dropped.csv"});
}

// Drafts that copies cut short by a crash left are removed by the next
// import; one that another program still writes stays, and a copy made
// meanwhile of a file of the same name writes a draft of its own.
TEST(RecordImport, DraftsACrashLeftAreRemovedOnesBeingWrittenStay) {
  Logs logs;
  const fs::path folder = lumen::import_dir(logs.dir.path());
  fs::create_directories(folder);
  write_file(folder / ".copying-left.csv", "half of a co");
  write_file(folder / ".copying-2-left.csv", "another ha");
  const fs::path live = folder / ".copying-sessions.csv";
  write_file(live, "being writ");
  HeldElsewhere copying(live);
  ASSERT_TRUE(copying.held());

  const lumen::FolderImport nothing = lumen::import_waiting_files(logs.setup());
  EXPECT_TRUE(nothing.empty());
  EXPECT_EQ(files_in_import_folder(logs.dir.path()),
            std::vector<std::string>{".copying-sessions.csv"});
  EXPECT_EQ(read_file(live), "being writ");

  const fs::path dropped = logs.dir.path() / "sessions.csv";
  write_file(dropped, lines({kSessionHeader, session("2026-02-01T10:00:00")}));
  EXPECT_EQ(lumen::put_in_import_folder(logs.dir.path(), dropped), folder / "sessions.csv");
  EXPECT_EQ(read_file(live), "being writ");
  const lumen::FolderImport taken = lumen::import_waiting_files(logs.setup());
  ASSERT_EQ(taken.files.size(), 1u);
  EXPECT_EQ(taken.files[0].second.sessions_added, 1u);
  EXPECT_TRUE(fs::exists(live));

  // Once that program is gone, its draft goes too.
  copying.let_go();
  lumen::import_waiting_files(logs.setup());
  EXPECT_FALSE(fs::exists(live));
}
#endif

}  // namespace
}  // namespace orchard
