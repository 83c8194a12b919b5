// lumen's runner on the desktop (lumen::run_game) with a game of the test's
// own: what the game is made with (its command line, the log place decided
// for the build tree, no page), the report and the records intake wired to
// its rows and its window, the order of the end, and the statuses of a game
// that plays, refuses its command line or cannot start.
#include "shell/game_runner.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <functional>
#include <iostream>
#include <memory>
#include <mutex>
#include <optional>
#include <sstream>
#include <stdexcept>
#include <string>
#include <vector>

#include "core/executable_dir.h"
#include "records/log_folder.h"
#include "test_support.h"

namespace {

using testing_support::TempDir;

// What happened, in order, from any thread.
struct Notes {
  std::mutex mutex;
  std::vector<std::string> lines;
  void add(std::string line) {
    const std::lock_guard lock(mutex);
    lines.push_back(std::move(line));
  }
  bool has(const std::string& line) {
    const std::lock_guard lock(mutex);
    return std::find(lines.begin(), lines.end(), line) != lines.end();
  }
  std::ptrdiff_t at(const std::string& line) {
    const std::lock_guard lock(mutex);
    return std::find(lines.begin(), lines.end(), line) - lines.begin();
  }
};

class NotingIntake : public lumen::RecordsIntake {
 public:
  explicit NotingIntake(Notes& notes) : notes_(notes) {}
  void request() override { notes_.add("intake asked"); }
  void drop(const std::filesystem::path& file) override { notes_.add("dropped " + file.string()); }
  void stop() noexcept override { notes_.add("intake stopped"); }

 private:
  Notes& notes_;
};

// Three passes: at the second a row reaches its file and a file is dropped on
// the window; the third is the one the window's close request ends.
class ThreePasses : public lumen::SeriesGame {
 public:
  explicit ThreePasses(Notes& notes) : notes_(notes) {}

  bool events() override { return ++passes_ < 3; }
  void update() override {
    if (passes_ != 2) return;
    rows_written_();
    dropped_("other.csv");
  }
  void draw() override {}
  void finish() override {
    notes_.add("finish");
    rows_written_();  // the open session's "stopped" row
  }
  bool page_changed() override { return false; }
  lumen::PageState page_state() override { return {}; }
  bool take_action(std::string_view) override { return false; }
  double steady_ms() override { return 0; }
  bool round_open() override { return false; }
  void exclude_time(double, double) override {}
  void stop() override {}
  const std::string& activity() override { return activity_; }
  lumen::RoundMark round_mark() override { return {}; }
  lumen::SessionLogger& session_log() override { return logger_; }
  std::vector<lumen::JournalFile> log_files() override { return {}; }
  std::optional<lumen::OpenRound> open_round(double) override { return std::nullopt; }
  void on_rows_written(std::function<void()> written) override {
    rows_written_ = std::move(written);
  }
  std::unique_ptr<lumen::BackgroundWriter> report(std::ostream&) override {
    // The report outlives the game: it holds nothing of it.
    return std::make_unique<lumen::BackgroundWriter>(
        [&notes = notes_] { notes.add("report written"); });
  }
  std::unique_ptr<lumen::RecordsIntake> records_intake(std::ostream&,
                                                       std::function<void()>) override {
    return std::make_unique<NotingIntake>(notes_);
  }
  void on_file_dropped(std::function<void(const std::filesystem::path&)> dropped) override {
    dropped_ = std::move(dropped);
  }

 private:
  Notes& notes_;
  int passes_ = 0;
  std::function<void()> rows_written_ = [] {};
  std::function<void(const std::filesystem::path&)> dropped_ = [](const auto&) {};
  std::string activity_;
  lumen::SessionLogger logger_{"three_passes", std::filesystem::path("unused")};
};

// The user's data directory in a folder of the test's own while it lives.
class DataHome {
 public:
  DataHome() {
    if (const char* before = std::getenv("XDG_DATA_HOME")) before_ = before;
    setenv("XDG_DATA_HOME", dir_.path().c_str(), 1);
  }
  ~DataHome() {
    if (before_) {
      setenv("XDG_DATA_HOME", before_->c_str(), 1);
    } else {
      unsetenv("XDG_DATA_HOME");
    }
  }
  std::filesystem::path path() const { return dir_.path(); }

 private:
  TempDir dir_;
  std::optional<std::string> before_;
};

constexpr lumen::GameIdentity kIdentity{"three_passes", "three_passes_program", 60, "[--fast]"};

TEST(GameRunner, ADesktopRunWiresTheReportAndTheIntakeAndEndsInOrder) {
  const DataHome data;
  Notes notes;
  std::optional<lumen::GameStart> made_with;
  char program[] = "three_passes_program";
  char option[] = "--fast";
  char* argv[] = {program, option, nullptr};
  const int status = lumen::run_game(2, argv, kIdentity, [&](lumen::GameStart start) {
    made_with = start;
    notes.add("made");
    return std::make_unique<ThreePasses>(notes);
  });
  EXPECT_EQ(status, 0);

  ASSERT_TRUE(made_with);
  EXPECT_EQ(made_with->args, (std::vector<std::string_view>{"--fast"}));
  EXPECT_EQ(made_with->page, nullptr);
  // The build tree keeps the logs beside the program, the fallback in the
  // game's own folder of the user's data directory.
  EXPECT_EQ(made_with->log_folders.log_dir, lumen::executable_dir() / lumen::LOG_FOLDER_NAME);
  ASSERT_TRUE(made_with->log_folders.fallback_dir);
  EXPECT_TRUE(made_with->log_folders.fallback_dir->string().starts_with(
      (data.path() / "three_passes_program").string()))
      << *made_with->log_folders.fallback_dir;

  EXPECT_LT(notes.at("made"), notes.at("intake asked"));
  EXPECT_TRUE(notes.has("dropped other.csv"));
  EXPECT_LT(notes.at("finish"), notes.at("intake stopped"));
  // The row the end wrote reached the report before the run ended: a write
  // began after it (on the writer's thread, whenever it came).
  const std::lock_guard lock(notes.mutex);
  const auto end = std::find(notes.lines.begin(), notes.lines.end(), "finish");
  EXPECT_NE(std::find(end, notes.lines.end(), "report written"), notes.lines.end());
}

TEST(GameRunner, AGameThatRefusesItsCommandLineOrCannotStartEndsWithoutPlaying) {
  struct Case {
    const char* name;
    std::function<void()> fails;
    int status;
    const char* said;
  };
  const Case cases[] = {
      {"refused", [] { throw lumen::CommandLineRefused("no"); }, 2,
       "usage: three_passes_program [--fast]\n"},
      {"cannot start", [] { throw std::runtime_error("no window"); }, 0,
       "three_passes_program: no window\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const DataHome data;
    std::ostringstream err;
    std::streambuf* const before = std::cerr.rdbuf(err.rdbuf());
    char program[] = "three_passes_program";
    char* argv[] = {program, nullptr};
    const int status = lumen::run_game(1, argv, kIdentity,
                                       [&](lumen::GameStart) -> std::unique_ptr<lumen::SeriesGame> {
                                         c.fails();
                                         return nullptr;
                                       });
    std::cerr.rdbuf(before);
    EXPECT_EQ(status, c.status);
    EXPECT_EQ(err.str(), c.said);
  }
}

}  // namespace
