// The real program, run as a process: its banner and its exit status.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <string>

#include "test_support.h"

namespace {

using testing_support::read_file;
using testing_support::TempDir;

struct Outcome {
  int status = -1;
  std::string out;
};

Outcome run_program(const std::string& env, const std::string& wrapper,
                    const std::string& program = ORCHARD_PROGRAM) {
  TempDir dir;
  const auto out = dir.path() / "out.txt";
  const std::string command =
      env + " " + wrapper + " '" + program + "' > '" + out.string() + "' 2> /dev/null";
  const int raw = std::system(command.c_str());
  return {WIFEXITED(raw) ? WEXITSTATUS(raw) : -1, read_file(out)};
}

const std::string kBanner = std::string(60, '=') +
                            "\n그림 파수꾼\n정해진 그림이 나올 때만 눌러 보세요.\n" +
                            std::string(60, '=') + "\n현재 플랫폼: Linux\n";

TEST(Program, ExitsZeroWhenNoWindowCanOpen) {
  const Outcome run = run_program("SDL_VIDEODRIVER=no_such_driver", "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kBanner);
}

TEST(Program, ATerminationSignalEndsItCleanly) {
  const Outcome run = run_program("SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software",
                                  "timeout --preserve-status --signal=TERM 2");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kBanner);
}

TEST(Program, RunsWithoutItsAssetsFolder) {
  // A copy of the program alone in a folder: no pictures, no font files.
  TempDir alone;
  const auto copy = alone.path() / "orchard_44";
  std::filesystem::copy_file(ORCHARD_PROGRAM, copy);
  const Outcome run = run_program("SDL_VIDEODRIVER=dummy SDL_RENDER_DRIVER=software",
                                  "timeout --preserve-status --signal=TERM 2", copy.string());
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kBanner);
}

}  // namespace
