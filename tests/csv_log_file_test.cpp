// Appending whole records under a lock, and moving a fallback file's records
// into the log exactly once.
#include "records/csv_log_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <fstream>
#include <optional>
#include <sstream>
#include <string>
#include <thread>

#include "records/csv_log_file_internal.h"
#include "test_support.h"

#ifdef __linux__
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <sys/wait.h>
#include <unistd.h>

#include <csignal>
#endif

namespace lumen {
namespace {

using testing_support::read_file;
using testing_support::TempDir;
#ifdef __linux__
using testing_support::FileSizeLimit;
#endif

const std::string kHeader = "a,b\r\n";

void write_file(const std::filesystem::path& path, const std::string& text) {
  std::ofstream out(path, std::ios::binary | std::ios::trunc);
  out << text;
}

TEST(AppendRecords, ANewFileStartsWithTheHeaderAnOldOneDoesNot) {
  TempDir dir;
  const auto path = dir.path() / "log.csv";
  append_records(path, kHeader, "1,2\r\n");
  append_records(path, kHeader, "3,4\r\n5,6\r\n");
  EXPECT_EQ(read_file(path), kHeader + "1,2\r\n3,4\r\n5,6\r\n");
  // No private drafts are left beside it.
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path()))
    ++files;
  EXPECT_EQ(files, 1);
}

// A last line cut off by a write cut short or by a crash is ended before the
// next records: it stays one bad line, and the records stay whole.
TEST(AppendRecords, ATornLastLineIsEndedBeforeTheNextRecords) {
  struct Case {
    std::string name, before, after;
  };
  const std::string nuls(6, '\0');
  const Case cases[] = {
      {"whole", kHeader + "1,2\r\n", kHeader + "1,2\r\n5,6\r\n"},
      {"cut inside a record", kHeader + "1,2\r\n3,", kHeader + "1,2\r\n3,\r\n5,6\r\n"},
      {"cut between CR and LF", kHeader + "1,2\r\n3,4\r", kHeader + "1,2\r\n3,4\r\n5,6\r\n"},
      {"NUL bytes after a whole record", kHeader + "1,2\r\n" + nuls,
       kHeader + "1,2\r\n" + nuls + "\r\n5,6\r\n"},
      {"NUL bytes after part of a record", kHeader + "1,2\r\n3," + nuls,
       kHeader + "1,2\r\n3," + nuls + "\r\n5,6\r\n"},
      {"cut inside the header", "a,", "a,\r\n5,6\r\n"},
      {"a lone LF from another program", kHeader + "1,2\n", kHeader + "1,2\n5,6\r\n"},
      {"empty", "", "5,6\r\n"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto path = dir.path() / "log.csv";
    write_file(path, c.before);
    append_records(path, kHeader, "5,6\r\n");
    EXPECT_EQ(read_file(path), c.after);
  }
}

// A move of a fallback file cut short at each step is finished by the next
// move, and no record reaches the log twice.
TEST(MoveFallbackRecords, InterruptedMovesFinishWithoutDuplicates) {
  const std::string old_rows = "1,old\r\n";
  // A move's records: two rows, so that a power cut can leave one of them.
  const std::string first = "2,earlier\r\n";
  const std::string second = "2,again\r\n";
  const std::string earlier = first + second;
  const std::string later = "3,later\r\n";
  const std::string torn = old_rows + "4,cut of";
  struct Case {
    std::string name;
    std::string log_before;                 // the log's text (after the header) before the move
    std::optional<std::string> claimed_at;  // a claimed fallback is left behind, named
                                            // with the offset after this text
    bool fresh;                             // a fallback file with later records waits too
    std::string log_after;
  };
  const Case cases[] = {
      {"nothing claimed", old_rows, std::nullopt, true, old_rows + later},
      {"claimed, not yet written", old_rows, old_rows, false, old_rows + earlier},
      {"claimed and written, not yet removed", old_rows + earlier, old_rows, false,
       old_rows + earlier},
      {"claimed and written, then more", old_rows + earlier, old_rows, true,
       old_rows + earlier + later},
      {"claimed, not written, then more", old_rows, old_rows, true, old_rows + earlier + later},
      // A log whose last line was cut off: the records go after its line end.
      {"torn log, nothing claimed", torn, std::nullopt, true, torn + "\r\n" + later},
      {"torn log, claimed, not yet written", torn, torn + "\r\n", false, torn + "\r\n" + earlier},
      {"torn log, claimed and written, not yet removed", torn + "\r\n" + earlier, torn + "\r\n",
       false, torn + "\r\n" + earlier},
      // A power cut while the records were appended: what reached the disk
      // was the first row, or the first and part of the second. Rows that
      // are there whole are not written again.
      {"claimed, written in part: a whole row", old_rows + first, old_rows, false,
       old_rows + earlier},
      {"claimed, written in part: a row and a half", old_rows + first + "2,ag", old_rows, false,
       old_rows + first + "2,ag\r\n" + second},
      {"claimed, written in part, then more", old_rows + first, old_rows, true,
       old_rows + earlier + later},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    TempDir dir;
    const auto log = dir.path() / "log.csv";
    const auto fallback_dir = dir.path() / "unsaved";
    const auto fallback = fallback_dir / "log.csv";
    std::filesystem::create_directories(fallback_dir);
    write_file(log, kHeader + c.log_before);
    if (c.claimed_at) {
      const std::size_t offset = kHeader.size() + c.claimed_at->size();
      write_file(fallback_dir / ("log.csv.moving-" + std::to_string(offset)), kHeader + earlier);
    }
    if (c.fresh) write_file(fallback, kHeader + later);
    move_fallback_records(fallback, log, kHeader);
    EXPECT_EQ(read_file(log), kHeader + c.log_after);
    EXPECT_TRUE(std::filesystem::is_empty(fallback_dir));
    // Moving again finds nothing.
    EXPECT_EQ(move_fallback_records(fallback, log, kHeader), 0u);
  }
}

#ifdef __linux__
// Runs `body` in a child process that the alarm ends after `seconds`: a body
// that hangs fails instead of holding the tests up. Returns whether it ended
// by itself and returned true.
template <typename Body>
bool ends_in_a_child(unsigned seconds, Body body) {
  const pid_t child = fork();
  if (child < 0) return false;
  if (child == 0) {
    alarm(seconds);
    bool ok = false;
    try {
      ok = body();
    } catch (...) {
    }
    _exit(ok ? 0 : 1);
  }
  int status = 0;
  if (waitpid(child, &status, 0) != child) return false;
  return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}
#endif

// A fallback named the same as its log is passed over. Were it taken for one,
// once the log exists its flush would move the log's rows into the log
// itself, the move waiting for the lock it holds on the log: it would never
// end.
TEST(CsvAppender, AFallbackThatIsTheLogItselfIsNotUsed) {
  TempDir dir;
  CsvAppender appender(dir.path() / "x" / "log.csv", {"a", "b"});
  appender.fallback_path = appender.path;
  appender.add({"1", "2"});
  EXPECT_EQ(appender.flush(), 1u);
  EXPECT_EQ(read_file(appender.path), kHeader + "1,2\r\n");
#ifdef __linux__
  // Again, the log there now: in a child process, so a hang ends in a failure.
  EXPECT_TRUE(ends_in_a_child(30, [&] {
    appender.add({"3", "4"});
    return appender.flush() == 1u;
  })) << "the second flush failed or never ended";
  EXPECT_EQ(read_file(appender.path), kHeader + "1,2\r\n3,4\r\n");
  int files = 0;
  for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(dir.path() / "x"))
    ++files;
  EXPECT_EQ(files, 1);
#endif
}

#ifdef __linux__

// The file's append-only attribute (chattr +a) while it lives: appending goes
// on, cutting the file back fails. Setting it needs CAP_LINUX_IMMUTABLE and a
// file system that has it.
class AppendOnly {
 public:
  explicit AppendOnly(const std::filesystem::path& path) : fd_(::open(path.c_str(), O_RDONLY)) {
    if (fd_ >= 0 && ioctl(fd_, FS_IOC_GETFLAGS, &flags_) == 0) {
      int with = flags_ | FS_APPEND_FL;
      set_ = ioctl(fd_, FS_IOC_SETFLAGS, &with) == 0;
    }
  }
  ~AppendOnly() {
    if (set_) ioctl(fd_, FS_IOC_SETFLAGS, &flags_);
    if (fd_ >= 0) close(fd_);
  }
  bool set() const { return set_; }

 private:
  int fd_;
  int flags_ = 0;
  bool set_ = false;
};

// Whether a process waits for the flock of the file `st` names: the kernel's
// table of locks lists each waiter after "->".
bool someone_waits_for_the_lock(const struct stat& st) {
  char file[64];
  std::snprintf(file, sizeof file, "%02x:%02x:%lu", major(st.st_dev), minor(st.st_dev),
                static_cast<unsigned long>(st.st_ino));
  std::ifstream locks("/proc/locks");
  for (std::string line; std::getline(locks, line);) {
    std::istringstream fields(line);
    std::string id, arrow, kind, mode, access, pid, where;
    fields >> id >> arrow >> kind >> mode >> access >> pid >> where;
    if (arrow == "->" && kind == "FLOCK" && where == file) return true;
  }
  return false;
}

// Another process appends while this one's write fails: its rows survive,
// because the failed write waits for the lock and cuts back only to the size
// it measured under it. The other writer holds the lock with one row written
// when the write starts, and writes its second row once the write waits for
// the lock: a write that went on without the lock would end before that.
TEST(AppendRecords, AFailedWriteKeepsWhatAnotherProcessAppended) {
  if (!std::ifstream("/proc/locks")) GTEST_SKIP() << "no /proc/locks to see a write wait";
  TempDir dir;
  const auto path = dir.path() / "log.csv";
  append_records(path, kHeader, "0,first\r\n");
  const std::string theirs = "1,theirs\r\n2,theirs\r\n";
  // The other writer.
  const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
  ASSERT_GE(fd, 0);
  ASSERT_EQ(flock(fd, LOCK_EX), 0);
  ASSERT_EQ(::write(fd, theirs.data(), 10), 10);
  struct stat st {};
  ASSERT_EQ(fstat(fd, &st), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The failing write: it may put only a few bytes past the other writer's rows.
    close(fd);
    FileSizeLimit limit(kHeader.size() + 10 + theirs.size() + 4);
    try {
      append_records(path, kHeader, "3,ours and rather long\r\n");
    } catch (const LogWriteError&) {
      _exit(0);
    }
    _exit(1);
  }
  // Until the write waits for the lock, or has ended without it (the
  // deadline only ends a write stuck elsewhere).
  bool waits = false, ended = false;
  int status = 0;
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(60);
  while (!waits && !ended && std::chrono::steady_clock::now() < deadline) {
    ended = waitpid(child, &status, WNOHANG) == child;
    waits = !ended && someone_waits_for_the_lock(st);
    if (!waits && !ended) usleep(1000);
  }
  EXPECT_TRUE(waits) << (ended ? "the write went on while another process held the lock"
                               : "the write never waited for the lock");
  EXPECT_EQ(::write(fd, theirs.data() + 10, 10), 10);
  flock(fd, LOCK_UN);
  close(fd);
  if (!ended) waitpid(child, &status, 0);
  EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << "the write did not fail";
  EXPECT_EQ(read_file(path), kHeader + "0,first\r\n" + theirs);
}

// A write cut short whose cut back fails too: the message says so, and the
// fragment left behind stays a line of its own when the record is written.
TEST(AppendRecords, ACutBackThatFailsIsReportedAndItsFragmentStaysOneLine) {
  TempDir dir;
  const auto path = dir.path() / "log.csv";
  append_records(path, kHeader, "1,first\r\n");
  const std::string before = read_file(path);
  AppendOnly attribute(path);
  if (!attribute.set()) GTEST_SKIP() << "cannot make a file append-only here";
  std::string message;
  {
    FileSizeLimit limit(before.size() + 4);
    try {
      append_records(path, kHeader, "2,second\r\n");
      ADD_FAILURE() << "the write did not fail";
    } catch (const LogWriteError& e) {
      message = e.what();
    }
  }
  EXPECT_NE(
      message.find("cutting it back to its " + std::to_string(before.size()) + " bytes failed too"),
      std::string::npos)
      << message;
  EXPECT_EQ(read_file(path), before + "2,se");
  append_records(path, kHeader, "2,second\r\n");
  EXPECT_EQ(read_file(path), before + "2,se\r\n2,second\r\n");
}
#endif

#ifdef __linux__
// Two starts at once make the same new log in a folder without hard links
// (FAT, some network shares): one of them names it, the other finds it
// taken, and neither replaces the other's file. Also where the system lacks
// a rename that keeps an existing name.
TEST(CreateFile, TwoStartsAtOnceNeverReplaceEachOthersNewFile) {
  using log_files::naming_calls;
  struct Case {
    std::string name;
    int (*rename_noreplace)(const char*, const char*);
  };
  const Case cases[] = {
      {"no hard links", naming_calls.rename_noreplace},
      {"no hard links, no rename that keeps a name",
       [](const char*, const char*) {
         errno = EINVAL;
         return -1;
       }},
  };
  struct Restore {
    log_files::NamingCalls real = naming_calls;
    ~Restore() { naming_calls = real; }
  } restore;
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    naming_calls.link = [](const char*, const char*) {
      errno = EPERM;  // what FAT answers
      return -1;
    };
    naming_calls.rename_noreplace = c.rename_noreplace;
    TempDir dir;
    int doubled = 0;
    for (int round = 0; round < 300; ++round) {
      const auto path = dir.path() / ("log" + std::to_string(round) + ".csv");
      std::atomic<int> ready{0};
      bool made[2] = {false, false};
      auto start = [&](int who) {
        ++ready;
        while (ready.load() < 2) {
        }
        made[who] = log_files::create_file(path, who == 0 ? "first\r\n" : "second\r\n");
      };
      std::thread a(start, 0), b(start, 1);
      a.join();
      b.join();
      if (made[0] && made[1]) ++doubled;
      ASSERT_TRUE(made[0] || made[1]);
      // The file is the one whose start said it made it.
      EXPECT_EQ(read_file(path), made[0] ? "first\r\n" : "second\r\n");
    }
    EXPECT_EQ(doubled, 0);
  }
}
#endif

}  // namespace
}  // namespace lumen
