// The real program, run as a process: its banner, its window, what it looks
// for, and its exit status.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <optional>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "test_support.h"

extern char** environ;

namespace {

namespace fs = std::filesystem;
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

// The program started with `folder` as its working folder, its standard
// output and error in out.txt and err.txt there, on SDL's dummy video driver,
// which saves every frame its window presents as a picture in the working
// folder (SDL_VIDEO_DUMMY_SAVE_FRAMES). Traced, it runs under strace, which
// writes every file it looks for to trace.txt there.
class Started {
 public:
  Started(const fs::path& program, const fs::path& folder, bool traced)
      : folder_(folder), traced_(traced) {
    std::vector<std::string> args;
    if (traced) {
      args = {"strace", "--follow-forks", "--quiet=all", "--trace=%file",
              "--output=" + (folder / "trace.txt").string()};
    }
    args.push_back(program.string());
    std::vector<std::string> env{"SDL_VIDEODRIVER=dummy", "SDL_RENDER_DRIVER=software",
                                 "SDL_VIDEO_DUMMY_SAVE_FRAMES=1"};
    // LeakSanitizer cannot work under ptrace: in a sanitized build the
    // untraced runs are the ones checked for leaks.
    bool sanitizer_options = false;
    for (char** p = environ; *p != nullptr; ++p) {
      std::string var = *p;
      if (var.starts_with("SDL_")) continue;
      if (traced && var.starts_with("ASAN_OPTIONS=")) {
        var += ":detect_leaks=0";
        sanitizer_options = true;
      }
      env.push_back(var);
    }
    if (traced && !sanitizer_options) env.emplace_back("ASAN_OPTIONS=detect_leaks=0");
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
    posix_spawn_file_actions_addopen(&actions, 1, (folder / "out.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    posix_spawn_file_actions_addopen(&actions, 2, (folder / "err.txt").c_str(),
                                     O_WRONLY | O_CREAT | O_TRUNC, 0644);
    std::vector<char*> argv = pointers(args);
    std::vector<char*> envp = pointers(env);
    {
      // A saved frame is cut short at 1 MiB (its being there is what counts),
      // so a slow machine fills no disk before the signal comes.
      testing_support::FileSizeLimit limit(1 << 20);
      if (posix_spawnp(&pid_, argv[0], &actions, nullptr, argv.data(), envp.data()) != 0) {
        pid_ = -1;
      }
    }
    posix_spawn_file_actions_destroy(&actions);
  }

  ~Started() {
    if (pid_ <= 0 || status_) return;
    if (const auto program = program_pid()) kill(*program, SIGKILL);
    kill(pid_, SIGKILL);
    waitpid(pid_, nullptr, 0);
  }

  // Waits while the program runs for its window to present a few frames,
  // one pass of its loop after another: true once they were presented and
  // the program had not ended, false when it ended first or had not shown
  // them in a minute.
  bool shows_its_window() {
    const auto until = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (pid_ > 0 && !ended() && std::chrono::steady_clock::now() < until) {
      if (frames() >= 3) return !ended();
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
  }

  // Sends the termination signal, as the system does at log-out, to the
  // program while it runs, and waits for its end: its exit status, -1 for
  // any other end, none when it had ended before the signal.
  std::optional<int> terminate() {
    if (ended()) return std::nullopt;
    kill(program_pid().value_or(pid_), SIGTERM);
    int raw = 0;
    waitpid(pid_, &raw, 0);
    status_ = raw;
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
  }

  std::string out() const { return read_file(folder_ / "out.txt"); }
  std::string trace() const { return read_file(folder_ / "trace.txt"); }

 private:
  static std::vector<char*> pointers(std::vector<std::string>& texts) {
    std::vector<char*> out;
    for (std::string& text : texts) out.push_back(text.data());
    out.push_back(nullptr);
    return out;
  }

  bool ended() {
    if (status_) return true;
    int raw = 0;
    if (waitpid(pid_, &raw, WNOHANG) != pid_) return false;
    status_ = raw;
    return true;
  }

  int frames() const {
    int count = 0;
    for (const auto& entry : fs::directory_iterator(folder_)) {
      if (entry.path().filename().string().starts_with("SDL_window")) ++count;
    }
    return count;
  }

  // Traced, the program is strace's child: the one whose execve the trace
  // begins with.
  std::optional<pid_t> program_pid() const {
    if (!traced_) return pid_;
    const std::string text = trace();
    const long pid = std::atol(text.c_str());
    if (pid <= 0) return std::nullopt;
    return static_cast<pid_t>(pid);
  }

  fs::path folder_;
  bool traced_ = false;
  pid_t pid_ = -1;
  std::optional<int> status_;
};

// Whether the program's trace shows it looking for a file below `folder`.
bool looked_for(const std::string& trace, const fs::path& folder) {
  return trace.find('"' + (folder / "").string()) != std::string::npos;
}

TEST(Program, ExitsZeroWhenNoWindowCanOpen) {
  const Outcome run = run_program("SDL_VIDEODRIVER=no_such_driver", "");
  EXPECT_EQ(run.status, 0);
  EXPECT_EQ(run.out, kBanner);
}

TEST(Program, ATerminationSignalEndsItCleanly) {
  TempDir folder;
  Started program(ORCHARD_PROGRAM, folder.path(), false);
  ASSERT_TRUE(program.shows_its_window()) << program.out();
  EXPECT_EQ(program.terminate(), 0);
  EXPECT_EQ(program.out(), kBanner);
}

TEST(Program, RunsWithoutItsAssetsFolder) {
  // A copy of the program alone in a folder: no pictures, no font files.
  TempDir alone, folder;
  const auto copy = alone.path() / "orchard_44";
  fs::copy_file(ORCHARD_PROGRAM, copy);
  Started program(copy, folder.path(), true);
  ASSERT_TRUE(program.shows_its_window()) << program.out();
  EXPECT_EQ(program.terminate(), 0);
  EXPECT_EQ(program.out(), kBanner);
  // It looked for its font and its pictures beside itself (there are none),
  // and went on with what it has.
  const std::string trace = program.trace();
  const fs::path assets = fs::canonical(alone.path()) / "assets";
  EXPECT_TRUE(looked_for(trace, assets / "fonts"));
  EXPECT_TRUE(looked_for(trace, assets / "icons"));
}

}  // namespace
