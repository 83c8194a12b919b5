// Appending whole records under a lock, and moving a fallback file's records
// into the log exactly once.
#include "csv_log_file.h"

#include <gtest/gtest.h>

#include <atomic>
#include <optional>
#include <string>
#include <thread>

#include "csv_log_file_internal.h"
#include "test_support.h"

#ifdef __linux__
#include <fcntl.h>
#include <linux/fs.h>
#include <sys/file.h>
#include <sys/ioctl.h>
#include <sys/resource.h>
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

TEST(CsvAppender, AFallbackThatIsTheLogItselfIsNotUsed) {
  TempDir dir;
  CsvAppender appender(dir.path() / "x" / "log.csv", {"a", "b"});
  appender.fallback_path = appender.path;
  appender.add({"1", "2"});
  EXPECT_EQ(appender.flush(), 1u);
  EXPECT_EQ(read_file(appender.path), kHeader + "1,2\r\n");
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

// Another process appends while this one's write fails: its rows survive,
// because the failed write waits for the lock and cuts back only to the size
// it measured under it.
TEST(AppendRecords, AFailedWriteKeepsWhatAnotherProcessAppended) {
  TempDir dir;
  const auto path = dir.path() / "log.csv";
  append_records(path, kHeader, "0,first\r\n");
  const std::string theirs = "1,theirs\r\n2,theirs\r\n";
  int ready[2];
  ASSERT_EQ(pipe(ready), 0);
  const pid_t child = fork();
  ASSERT_GE(child, 0);
  if (child == 0) {
    // The other writer: holds the lock, appends one row, lingers, appends another.
    const int fd = ::open(path.c_str(), O_WRONLY | O_APPEND);
    if (fd < 0 || flock(fd, LOCK_EX) != 0) _exit(1);
    if (::write(ready[1], "x", 1) != 1) _exit(1);
    if (::write(fd, theirs.data(), 10) != 10) _exit(1);
    usleep(200 * 1000);
    if (::write(fd, theirs.data() + 10, 10) != 10) _exit(1);
    flock(fd, LOCK_UN);
    _exit(0);
  }
  char byte = 0;
  ASSERT_EQ(read(ready[0], &byte, 1), 1);
  {
    // Our write may put only a few bytes past the other writer's rows.
    FileSizeLimit limit(kHeader.size() + 10 + theirs.size() + 4);
    EXPECT_THROW(append_records(path, kHeader, "3,ours and rather long\r\n"), LogWriteError);
  }
  int status = 0;
  waitpid(child, &status, 0);
  EXPECT_EQ(status, 0);
  close(ready[0]);
  close(ready[1]);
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
