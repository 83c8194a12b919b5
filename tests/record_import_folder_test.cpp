// Records waiting in the import folder: taken in at the start and moved
// aside, the result said in the folder; files dropped on the window copied
// in; the importer's thread stopped when the game ends, beside another
// copy's import; drafts of copies cut short removed.
#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <optional>
#include <sstream>
#include <string>
#include <vector>

#include "game.h"
#include "log_import.h"
#include "media/input_events.h"
#include "media/media.h"
#include "record_import_support.h"
#include "records/csv_log_file.h"
#include "records/log_folder.h"
#include "records/record_import.h"
#include "test_support.h"

#ifdef __linux__
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <chrono>
#include <future>
#include <thread>
#endif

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
using record_import_support::write_file;
#ifdef __linux__
using record_import_support::OpenWatch;
#endif
using testing_support::read_file;
using testing_support::TempDir;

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
  EXPECT_TRUE(fs::exists(lumen::import_dir_entry(logs.dir.path(), lumen::imported_folder_name()) /
                         "기록 내려받기 (1).csv"));
  EXPECT_TRUE(fs::exists(
      lumen::import_dir_entry(logs.dir.path(), lumen::not_imported_folder_name()) / "photo.png"));
  std::vector<std::string> left;
  for (const auto& e : fs::directory_iterator(folder))
    if (e.is_regular_file()) left.push_back(lumen::path_text(e.path().filename()));
  EXPECT_EQ(left, std::vector<std::string>{std::string(lumen::import_result_name())});
  const std::string said =
      read_file(lumen::import_dir_entry(logs.dir.path(), lumen::import_result_name()));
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
  EXPECT_TRUE(fs::exists(lumen::import_dir_entry(logs.dir.path(), lumen::imported_folder_name()) /
                         "dropped.csv"));
  const std::string again =
      read_file(lumen::import_dir_entry(logs.dir.path(), lumen::import_result_name()));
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
            std::vector<std::string>{std::string(lumen::import_result_name())});
  const std::string said =
      read_file(lumen::import_dir_entry(logs.dir.path(), lumen::import_result_name()));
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
