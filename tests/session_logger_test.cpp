#include <gtest/gtest.h>

#include <algorithm>
#include <memory>

#include "records/shared_session_logger.h"
#include "test_support.h"

#ifdef __linux__
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

namespace lumen {
namespace {

using namespace std::chrono;
using testing_support::read_file;
using testing_support::TempDir;
#ifdef __linux__
using testing_support::FileSizeLimit;
#endif

const std::string kHeader =
    "game,status,started_at,ended_at,duration_seconds,language,levels_cleared,correct_actions,"
    "wrong_actions,hints_used,restarts,score\r\n";

LocalTime at(int y, unsigned mo, unsigned d, int h, int mi, int s, int micros = 0) {
  return local_days{year{y} / month{mo} / day{d}} + hours{h} + minutes{mi} + seconds{s} +
         microseconds{micros};
}

// A logger in a fresh directory with a clock the test sets.
class SessionLoggerTest : public ::testing::Test {
 protected:
  TempDir dir;
  LocalTime now = at(2025, 5, 1, 9, 30, 5, 400000);
  SessionLogger logger{"orchard_44_sustained_attention", dir.path() / "session_logs",
                       [this] { return now; }};

  std::string log() const { return read_file(logger.log_path()); }
};

TEST_F(SessionLoggerTest, WritesTheHeaderThenOneRowPerSession) {
  logger.start();
  logger.increment("correct_actions", 50);
  logger.increment("wrong_actions", 3);
  logger.set_metric("score", 4);
  now = at(2025, 5, 1, 9, 52, 10, 200000);
  logger.finish("completed");
  EXPECT_EQ(log(), kHeader +
                       "orchard_44_sustained_attention,completed,2025-05-01T09:30:05,"
                       "2025-05-01T09:52:10,1324,ko,0,50,3,0,0,4\r\n");
  EXPECT_FALSE(logger.active);
  EXPECT_TRUE(logger.metrics.empty());

  logger.start();
  logger.finish("stopped");
  EXPECT_EQ(log().find(kHeader, 1), std::string::npos);
  EXPECT_TRUE(log().ends_with(
      "orchard_44_sustained_attention,stopped,2025-05-01T09:52:10,2025-05-01T09:52:10,0,ko,"
      "0,0,0,0,0,0\r\n"));
  EXPECT_EQ(logger.log_path().filename(), "orchard_44_sustained_attention_sessions.csv");
}

TEST_F(SessionLoggerTest, DurationIsTheExactDifferenceTruncated) {
  struct Case {
    LocalTime start, end;
    std::string started, ended, duration;
  };
  const Case cases[] = {
      {at(2025, 1, 1, 10, 0, 0, 900000), at(2025, 1, 1, 10, 0, 2, 100000), "2025-01-01T10:00:00",
       "2025-01-01T10:00:02", "1"},
      {at(2025, 1, 1, 10, 0, 1, 0), at(2025, 1, 1, 10, 0, 0, 500000), "2025-01-01T10:00:01",
       "2025-01-01T10:00:00", "0"},  // clock set back by half a second
      {at(2025, 1, 1, 10, 0, 5, 0), at(2025, 1, 1, 10, 0, 2, 0), "2025-01-01T10:00:05",
       "2025-01-01T10:00:02", "-3"},
      // Across midnight and the year: each time keeps its own date.
      {at(2024, 12, 31, 23, 59, 59, 999999), at(2025, 1, 1, 0, 0, 1, 0), "2024-12-31T23:59:59",
       "2025-01-01T00:00:01", "1"},
  };
  for (const Case& c : cases) {
    now = c.start;
    logger.start();
    const auto fields = logger.row("stopped", c.end);
    ASSERT_EQ(fields.size(), 12u);
    EXPECT_EQ(fields[2], c.started);
    EXPECT_EQ(fields[3], c.ended);
    EXPECT_EQ(fields[4], c.duration) << c.started << " to " << c.ended;
  }
}

TEST_F(SessionLoggerTest, AnExistingEmptyFileGetsNoHeader) {
  std::filesystem::create_directories(logger.log_dir);
  { std::ofstream touch(logger.log_path()); }
  logger.start();
  logger.finish("stopped");
  EXPECT_TRUE(log().starts_with("orchard_44_sustained_attention,stopped,"));
}

TEST_F(SessionLoggerTest, CountsOnlyWhileOpenAndWritesOnlyTheSixCounters) {
  logger.increment("correct_actions");  // idle: ignored
  logger.finish("stopped");             // idle: writes nothing
  EXPECT_FALSE(std::filesystem::exists(logger.log_path()));
  logger.start("ko");
  logger.increment("hint", 5);
  logger.set_metadata("player", "a,b");
  logger.increment("correct_actions");
  logger.increment("correct_actions", 2);
  EXPECT_EQ(*logger.metrics.find("hint"), 5);
  logger.finish("stopped");
  EXPECT_TRUE(log().ends_with(",ko,0,3,0,0,0,0\r\n"));
}

TEST_F(SessionLoggerTest, StartingAgainDropsTheOpenSession) {
  logger.start();
  logger.increment("wrong_actions", 9);
  logger.start();
  logger.finish("stopped");
  EXPECT_TRUE(log().ends_with(",0,0,0,0,0,0\r\n"));
  const std::string text = log();
  EXPECT_EQ(std::count(text.begin(), text.end(), '\n'), 2);  // the header and one row
}

TEST(CsvRecord, QuotesOnlyWhereNeeded) {
  EXPECT_EQ(csv_record({"a", "b c", "", "한글"}), "a,b c,,한글\r\n");
  EXPECT_EQ(csv_record({"x,y", "say \"hi\"", "l1\nl2", "r\r"}),
            "\"x,y\",\"say \"\"hi\"\"\",\"l1\nl2\",\"r\r\"\r\n");
}

TEST(LocalTimeText, FourDigitYearAndTwoDigitParts) {
  EXPECT_EQ(format_local_time(at(987, 3, 4, 5, 6, 7, 999999)), "0987-03-04T05:06:07");
  const std::string now = format_local_time(local_now());
  EXPECT_EQ(now.size(), 19u);
  EXPECT_EQ(now[10], 'T');
}

// A failing folder or file: the session still counts, its row is fixed at the
// finish and waits; rows reach the file later, oldest first, none merged,
// none twice.
TEST_F(SessionLoggerTest, RowsWaitWhileTheFolderFailsThenFollowInOrder) {
  std::filesystem::create_directories(dir.path());
  { std::ofstream blocker(logger.log_dir); }  // a file where the directory should be
  int notified = 0;
  logger.on_row_written = [&] { ++notified; };

  EXPECT_THROW(logger.start(), SessionLogError);
  EXPECT_TRUE(logger.active);  // opened and counting all the same
  logger.increment("correct_actions", 7);
  now = at(2025, 5, 1, 9, 31, 0);
  EXPECT_THROW(logger.finish("completed"), SessionLogError);
  EXPECT_FALSE(logger.active);  // closed: the next session is a row of its own
  EXPECT_EQ(logger.waiting_rows(), 1u);

  EXPECT_THROW(logger.start(), SessionLogError);
  logger.increment("wrong_actions", 2);
  now = at(2025, 5, 1, 9, 40, 0);
  EXPECT_THROW(logger.finish("stopped"), SessionLogError);
  EXPECT_EQ(logger.waiting_rows(), 2u);
  EXPECT_EQ(notified, 0);

  std::filesystem::remove(logger.log_dir);  // the folder can be made now
  logger.start();
  logger.set_metric("score", 3);
  now = at(2025, 5, 1, 9, 50, 0);
  logger.finish("stopped");
  EXPECT_EQ(logger.waiting_rows(), 0u);
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(log(), kHeader +
                       "orchard_44_sustained_attention,completed,2025-05-01T09:30:05,"
                       "2025-05-01T09:31:00,54,ko,0,7,0,0,0,0\r\n"
                       "orchard_44_sustained_attention,stopped,2025-05-01T09:31:00,"
                       "2025-05-01T09:40:00,540,ko,0,0,2,0,0,0\r\n"
                       "orchard_44_sustained_attention,stopped,2025-05-01T09:40:00,"
                       "2025-05-01T09:50:00,600,ko,0,0,0,0,0,3\r\n");
  logger.write_waiting();  // nothing waits: nothing is written again
  EXPECT_EQ(notified, 1);
}

TEST_F(SessionLoggerTest, AFileThatCannotBeOpenedKeepsItsRowForTheNextFinish) {
  logger.start();
  logger.increment("correct_actions", 7);
  std::filesystem::create_directories(logger.log_path());  // the file's name is taken
  EXPECT_THROW(logger.finish("completed"), SessionLogError);
  EXPECT_FALSE(logger.active);

  std::filesystem::remove(logger.log_path());
  logger.write_waiting();
  EXPECT_EQ(log(), kHeader +
                       "orchard_44_sustained_attention,completed,2025-05-01T09:30:05,"
                       "2025-05-01T09:30:05,0,ko,0,7,0,0,0,0\r\n");
}

#ifdef __linux__

TEST_F(SessionLoggerTest, AFullDiskLeavesTheFileAsItWasAndTheRowWaits) {
  logger.start();
  logger.finish("completed");
  const std::string before = log();
  logger.start();
  logger.increment("correct_actions", 3);
  {
    FileSizeLimit full(before.size() + 20);  // room for part of the row only
    EXPECT_THROW(logger.finish("stopped"), SessionLogError);
  }
  EXPECT_FALSE(logger.active);
  EXPECT_EQ(logger.waiting_rows(), 1u);
  EXPECT_EQ(log(), before);
  logger.write_waiting();
  EXPECT_EQ(log(), before +
                       "orchard_44_sustained_attention,stopped,2025-05-01T09:30:05,"
                       "2025-05-01T09:30:05,0,ko,0,3,0,0,0,0\r\n");
}
#endif

const std::string kFirstRow =
    "orchard_44_sustained_attention,stopped,2025-05-01T09:30:05,2025-05-01T09:30:05,0,ko,0,4,"
    "0,0,0,0\r\n";

// The names in a folder, sorted.
std::vector<std::string> names_in(const std::filesystem::path& folder) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(folder)) {
    names.push_back(entry.path().filename().string());
  }
  std::sort(names.begin(), names.end());
  return names;
}

// A row that cannot be written goes to the fallback file at once; the rows
// kept there reach the log as soon as it can be written, also when the run
// ends.
TEST_F(SessionLoggerTest, ARowThatCannotBeWrittenIsKeptInTheFallbackAtOnce) {
  const auto fallback_dir = dir.path() / "unsaved";
  logger.fallback_dir = fallback_dir;
  const auto kept = fallback_dir / logger.log_path().filename();
  int notified = 0;
  logger.on_row_written = [&] { ++notified; };
  std::filesystem::create_directories(logger.log_path());  // the file's name is taken
  logger.start();
  logger.increment("correct_actions", 4);
  try {
    logger.finish("stopped");
    ADD_FAILURE() << "the row was written";
  } catch (const SessionLogError& e) {
    EXPECT_NE(std::string(e.what()).find("kept in " + path_text(kept)), std::string::npos)
        << e.what();
  }
  EXPECT_EQ(logger.waiting_rows(), 0u);
  EXPECT_EQ(read_file(kept), kHeader + kFirstRow);
  EXPECT_FALSE(logger.settle().has_value());  // still failing: kept, and said so already
  EXPECT_EQ(read_file(kept), kHeader + kFirstRow);
  EXPECT_EQ(notified, 0);

  std::filesystem::remove(logger.log_path());  // writable by the end of the run
  EXPECT_FALSE(logger.settle().has_value());
  EXPECT_EQ(log(), kHeader + kFirstRow);
  EXPECT_EQ(notified, 1);
  EXPECT_EQ(names_in(fallback_dir), std::vector<std::string>{"log_folder.txt"});
  EXPECT_FALSE(logger.settle().has_value());
  EXPECT_EQ(log(), kHeader + kFirstRow);
}

#ifdef __linux__
// The program is killed after a row could not be written: the next run writes
// the row, once.
TEST_F(SessionLoggerTest, ARowKeptBeforeACrashReachesTheLogOnce) {
  const auto fallback_dir = dir.path() / "unsaved";
  std::filesystem::create_directories(logger.log_path());  // the file's name is taken
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    logger.fallback_dir = fallback_dir;
    logger.start();
    logger.increment("correct_actions", 4);
    try {
      logger.finish("stopped");
    } catch (const SessionLogError&) {
    }
    kill(getpid(), SIGKILL);  // no settling, no destructors
    _exit(1);
  }
  int status = 0;
  ASSERT_EQ(waitpid(child, &status, 0), child);
  ASSERT_TRUE(WIFSIGNALED(status) && WTERMSIG(status) == SIGKILL);

  std::filesystem::remove(logger.log_path());
  for (int run = 0; run < 2; ++run) {
    now = at(2025, 5, 2, 10, 0, run);
    SessionLogger next{"orchard_44_sustained_attention", logger.log_dir, [this] { return now; }};
    next.fallback_dir = fallback_dir;
    next.start();
    next.finish("completed");
    EXPECT_FALSE(next.settle().has_value());
  }
  EXPECT_EQ(log(), kHeader + kFirstRow +
                       "orchard_44_sustained_attention,completed,2025-05-02T10:00:00,"
                       "2025-05-02T10:00:00,0,ko,0,0,0,0,0,0\r\n"
                       "orchard_44_sustained_attention,completed,2025-05-02T10:00:01,"
                       "2025-05-02T10:00:01,0,ko,0,0,0,0,0,0\r\n");
}
#endif

// Rows kept in the fallback and rows that wait here because the fallback
// failed too reach the log oldest first.
TEST_F(SessionLoggerTest, RowsKeepTheirOrderWhileTheFallbackFailsToo) {
  const auto fallback_dir = dir.path() / "unsaved";
  const auto aside = dir.path() / "unsaved.aside";
  logger.fallback_dir = fallback_dir;
  std::filesystem::create_directories(logger.log_path());  // the file's name is taken
  auto session = [&](int minute) {
    now = at(2025, 5, 1, 9, minute, 0);
    logger.start();
    now = at(2025, 5, 1, 9, minute, 30);
    logger.finish("stopped");
  };
  auto row = [](int minute) {
    const std::string m = (minute < 10 ? "0" : "") + std::to_string(minute);
    return "orchard_44_sustained_attention,stopped,2025-05-01T09:" + m + ":00,2025-05-01T09:" + m +
           ":30,30,ko,0,0,0,0,0,0\r\n";
  };
  EXPECT_THROW(session(1), SessionLogError);
  EXPECT_THROW(session(2), SessionLogError);
  EXPECT_EQ(logger.waiting_rows(), 0u);  // both kept
  // The fallback's folder is replaced by a file: the next row waits here.
  std::filesystem::rename(fallback_dir, aside);
  { std::ofstream blocker(fallback_dir); }
  EXPECT_THROW(session(3), SessionLogError);
  EXPECT_EQ(logger.waiting_rows(), 1u);
  std::filesystem::remove(fallback_dir);
  std::filesystem::rename(aside, fallback_dir);

  std::filesystem::remove(logger.log_path());
  session(4);
  EXPECT_EQ(log(), kHeader + row(1) + row(2) + row(3) + row(4));
  EXPECT_EQ(logger.waiting_rows(), 0u);
  EXPECT_FALSE(std::filesystem::exists(fallback_dir / logger.log_path().filename()));
}

// Rows kept for a copy of the game whose folder was then moved are found by
// the next copy that runs; a copy that is still in its place keeps its own.
TEST(SessionLogFallback, RowsOfAMovedCopyAreFound) {
  struct Case {
    std::string name;
    bool rename_copy;  // copy_a is renamed copy_b before the next run
    bool older_build;  // the rows were kept by a build that left no note in the folder
    std::string next;  // the folder of the copy that runs next
    bool taken;        // copy_a's row reaches that copy's log
  };
  const Case cases[] = {
      {"the copy's folder renamed", true, false, "copy_b", true},
      {"another copy beside it", false, false, "copy_b", false},
      {"the same copy, rows kept by an older build", false, true, "copy_a", true},
      {"a renamed copy, rows kept by an older build", true, true, "copy_b", false},
  };
  const std::string next_row =
      "orchard_44_sustained_attention,completed,2025-05-02T10:00:00,2025-05-02T10:00:00,0,ko,0,"
      "0,0,0,0,0\r\n";
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto base = dir.path() / "unsaved_session_logs";
    LocalTime now = at(2025, 5, 1, 9, 30, 5);
    auto copy = [&](const std::string& folder) {
      auto logger = std::make_unique<SessionLogger>("orchard_44_sustained_attention",
                                                    dir.path() / folder / "session_logs",
                                                    [&now] { return now; });
      logger->fallback_dir = fallback_dir_for(base, logger->log_dir);
      return logger;
    };
    auto a = copy("copy_a");
    const auto a_kept = *a->fallback_dir / a->log_path().filename();
    std::filesystem::create_directories(a->log_path());  // the file's name is taken
    a->start();
    a->increment("correct_actions", 4);
    EXPECT_THROW(a->finish("stopped"), SessionLogError);
    a.reset();
    ASSERT_EQ(read_file(a_kept), kHeader + kFirstRow);
    if (c.older_build) std::filesystem::remove(a_kept.parent_path() / "log_folder.txt");
    if (c.rename_copy) std::filesystem::rename(dir.path() / "copy_a", dir.path() / "copy_b");

    now = at(2025, 5, 2, 10, 0, 0);
    auto next = copy(c.next);
    if (std::filesystem::is_directory(next->log_path())) std::filesystem::remove(next->log_path());
    next->start();
    next->finish("completed");
    EXPECT_EQ(read_file(next->log_path()), kHeader + (c.taken ? kFirstRow : "") + next_row);
    // Not taken: still kept, for copy_a.
    EXPECT_EQ(read_file(a_kept), c.taken ? "" : kHeader + kFirstRow);
  }
}

#ifdef __linux__
// Two copies that run at once both find the rows of a moved copy: one of them
// takes them, once.
TEST(SessionLogFallback, TwoCopiesTakeAMovedCopysRowsOnce) {
  for (int round = 0; round < 5; ++round) {
    TempDir dir;
    const auto base = dir.path() / "unsaved_session_logs";
    const LocalTime now = at(2025, 5, 1, 9, 30, 5);
    auto copy = [&](const std::string& folder) {
      auto logger = std::make_unique<SessionLogger>("orchard_44_sustained_attention",
                                                    dir.path() / folder / "session_logs",
                                                    [now] { return now; });
      logger->fallback_dir = fallback_dir_for(base, logger->log_dir);
      return logger;
    };
    auto a = copy("copy_a");
    std::filesystem::create_directories(a->log_path());
    a->start();
    a->increment("correct_actions", 4);
    EXPECT_THROW(a->finish("stopped"), SessionLogError);
    a.reset();
    std::filesystem::remove_all(dir.path() / "copy_a");

    pid_t children[2];
    for (int i = 0; i < 2; ++i) {
      children[i] = fork();
      ASSERT_GE(children[i], 0);
      if (children[i] == 0) {
        auto next = copy(i == 0 ? "copy_b" : "copy_c");
        next->start();
        next->finish("completed");
        _exit(next->settle() ? 1 : 0);
      }
    }
    for (pid_t child : children) {
      int status = 0;
      ASSERT_EQ(waitpid(child, &status, 0), child);
      EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0);
    }
    const std::string logs = read_file(dir.path() / "copy_b" / "session_logs" /
                                       "orchard_44_sustained_attention_sessions.csv") +
                             read_file(dir.path() / "copy_c" / "session_logs" /
                                       "orchard_44_sustained_attention_sessions.csv");
    std::size_t found = 0;
    for (auto at = logs.find(kFirstRow); at != std::string::npos; at = logs.find(kFirstRow, at + 1))
      ++found;
    EXPECT_EQ(found, 1u) << logs;
  }
}
#endif

TEST_F(SessionLoggerTest, SettlingWithNowhereToKeepTheRowsSaysSo) {
  std::filesystem::create_directories(logger.log_path());
  logger.start();
  EXPECT_THROW(logger.finish("stopped"), SessionLogError);
  EXPECT_THROW(logger.settle(), SessionLogError);  // no fallback folder given
  EXPECT_EQ(logger.waiting_rows(), 1u);
  // Given one by the end of the run, the row is kept there.
  logger.fallback_dir = dir.path() / "unsaved";
  const auto kept = logger.settle();
  ASSERT_TRUE(kept.has_value());
  EXPECT_EQ(*kept, dir.path() / "unsaved" / logger.log_path().filename());
  EXPECT_TRUE(read_file(*kept).starts_with(kHeader + "orchard_44_sustained_attention,stopped,"));
  EXPECT_EQ(logger.waiting_rows(), 0u);
}

TEST(SessionLogFileNames, DerivedFromTheGameKey) {
  EXPECT_EQ(log_file_name("orchard_44_sustained_attention", SESSIONS_KIND),
            "orchard_44_sustained_attention_sessions.csv");
}

}  // namespace
}  // namespace lumen
