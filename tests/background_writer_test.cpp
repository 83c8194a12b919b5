// The shared writer of one file: its thread, and the file replaced whole.
#include "core/background_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <condition_variable>
#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "records/csv_log_file.h"
#include "records/replace_file.h"
#include "test_support.h"

namespace lumen {
namespace {

using testing_support::read_file;
using testing_support::TempDir;

// The file is written on the writer's own thread: asking never waits for a
// write under way, the asks made meanwhile make one more write, and finishing
// writes what was asked last.
TEST(BackgroundWriter, NeverHoldsUpTheOneThatAsks) {
  std::mutex m;
  std::condition_variable cv;
  bool release = false;
  int started = 0;
  BackgroundWriter writer([&] {
    std::unique_lock lock(m);
    ++started;
    cv.notify_all();
    cv.wait(lock, [&] { return release; });
  });
  writer.request();
  {
    std::unique_lock lock(m);
    cv.wait(lock, [&] { return started == 1; });
  }
  // The first write is held: these return all the same.
  for (int i = 0; i < 5; ++i) writer.request();
  {
    std::lock_guard lock(m);
    release = true;
  }
  cv.notify_all();
  writer.finish();
  EXPECT_EQ(writer.written(), 2u);
  EXPECT_EQ(started, 2);
  // Once finished, a request writes on the caller's thread.
  writer.request();
  EXPECT_EQ(writer.written(), 3u);
}

// The names in a folder.
std::vector<std::string> names_in(const std::filesystem::path& dir) {
  std::vector<std::string> names;
  for (const auto& entry : std::filesystem::directory_iterator(dir))
    names.push_back(path_text(entry.path().filename()));
  std::sort(names.begin(), names.end());
  return names;
}

// The file is made or replaced whole; when it cannot be, the old one stays as
// it was and no temporary file is left.
TEST(ReplaceFile, ReplacesWholeOrLeavesTheOldFile) {
  struct Case {
    std::string_view what;
    std::string_view old_text;  // none when empty
    bool folder_in_the_way;
    std::string_view expected;  // the file's content after; empty when it fails
  };
  const Case cases[] = {
      {"a new file", "", false, "new page"},
      {"a longer file replaced", "the old page, longer than the new", false, "new page"},
      {"a folder where the file should be", "", true, ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    TempDir dir;
    const std::filesystem::path path = dir.path() / std::filesystem::path(u8"기록 보기.html");
    if (!c.old_text.empty()) std::ofstream(path, std::ios::binary) << c.old_text;
    if (c.folder_in_the_way) std::filesystem::create_directories(path / "kept");
    if (c.expected.empty()) {
      EXPECT_THROW(replace_file(path, "new page"), LogWriteError);
    } else {
      replace_file(path, "new page");
      EXPECT_EQ(read_file(path), c.expected);
    }
    if (c.folder_in_the_way) {
      EXPECT_TRUE(std::filesystem::is_directory(path / "kept"));
    }
    EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"기록 보기.html"});
  }

  TempDir dir;
  try {
    replace_file(dir.path() / "missing" / "page.html", "new page");
    ADD_FAILURE() << "a file written into a folder that does not exist";
  } catch (const LogWriteError& e) {
    EXPECT_TRUE(std::string(e.what()).starts_with("cannot write ")) << e.what();
  }
  EXPECT_TRUE(names_in(dir.path()).empty());
}

#ifdef __linux__
// The disk fills up in the middle of the new file: the old one is whole.
TEST(ReplaceFile, ADiskThatFillsUpLeavesTheOldFileWhole) {
  TempDir dir;
  const std::filesystem::path path = dir.path() / "page.html";
  const std::string old_text(100, 'o');
  std::ofstream(path, std::ios::binary) << old_text;
  {
    testing_support::FileSizeLimit limit(150);
    EXPECT_THROW(replace_file(path, std::string(1000, 'n')), LogWriteError);
  }
  EXPECT_EQ(read_file(path), old_text);
  EXPECT_EQ(names_in(dir.path()), std::vector<std::string>{"page.html"});
}
#endif

}  // namespace
}  // namespace lumen
