// Two games of the series in one log folder: 그림 파수꾼 and 짝수 누르기 (a
// program of its own, run by lumen with its own built-in font). Each writes
// only its own files and leaves the other's byte for byte; without a folder
// named, where the other keeps its logs is lumen's one decision for every
// game.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <fstream>
#include <map>
#include <string>

#include "../game_test_peer.h"
#include "../test_support.h"
#include "game.h"
#include "records/log_folder.h"

namespace orchard {
namespace {

namespace fs = std::filesystem;
using testing_support::read_file;
using testing_support::TempDir;

constexpr std::string_view kOtherKey = "lumen_test_even";

// Every file below `dir` with its bytes.
std::map<fs::path, std::string> files_in(const fs::path& dir) {
  std::map<fs::path, std::string> out;
  for (const auto& entry : fs::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) out[entry.path()] = read_file(entry.path());
  }
  return out;
}

// One whole round of the other game, its scripted player pressing on the
// even numbers, then its window closed; `environment` goes before it and
// `args` after it on the command line.
int run_other_game(const fs::path& program, const std::string& args,
                   const std::string& environment = "") {
  const std::string command = environment + " '" + program.string() +
                              "' --frames 1 --press-evens --rounds 1 " + args + " > /dev/null 2>&1";
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// One session of 그림 파수꾼: level 1 started, a press, then Escape.
void play_orchard(const fs::path& log_dir) {
  GameOptions options;
  options.seed = 7;
  options.log_dir = log_dir;
  options.display = DisplaySettings::for_size({1440, 900});
  Game game(options);
  game.start_level(0);
  game.handle_event_batch({lumen::InputEvent::key_down(lumen::Key::Space)});
  for (int i = 0; i < 30; ++i) game.update();
  game.handle_event_batch({lumen::InputEvent::key_down(lumen::Key::Space)});
  game.handle_event_batch({lumen::InputEvent::key_down(lumen::Key::Escape)});
  GameTestPeer::settle_logs(game);
}

TEST(SecondGame, EachGameKeepsToItsOwnFilesInOneLogFolder) {
  TempDir dir;
  const fs::path logs = dir.path() / "session_logs";
  const auto other_log = lumen::log_file_path(logs, kOtherKey, lumen::SESSIONS_KIND);

  play_orchard(logs);
  const auto orchard_files = files_in(logs);
  ASSERT_FALSE(orchard_files.empty());
  for (const auto& [path, bytes] : orchard_files) {
    EXPECT_TRUE(path.filename().string().starts_with(Game::SESSION_NAME)) << path;
  }

  ASSERT_EQ(run_other_game(LUMEN_TEST_EVEN_PROGRAM, "--log-dir '" + logs.string() + "'"), 0);
  auto after_other = files_in(logs);
  ASSERT_EQ(after_other.count(other_log), 1u);
  const std::string other_rows = after_other[other_log];
  after_other.erase(other_log);
  EXPECT_EQ(after_other, orchard_files) << "the other game touched none of this game's files";
  EXPECT_TRUE(other_rows.starts_with("game,status,started_at,"));
  EXPECT_NE(other_rows.find("\r\nlumen_test_even,completed,"), std::string::npos);
  EXPECT_EQ(other_rows.find(Game::SESSION_NAME), std::string::npos);

  play_orchard(logs);
  EXPECT_EQ(read_file(other_log), other_rows) << "this game touched none of the other's";
  EXPECT_GT(read_file(lumen::log_file_path(logs, Game::SESSION_NAME, lumen::SESSIONS_KIND)).size(),
            orchard_files.at(lumen::log_file_path(logs, Game::SESSION_NAME, lumen::SESSIONS_KIND))
                .size());
}

// Without a folder named, a copy of the other game keeps its logs where
// lumen puts every game's: beside itself (the build tree, the Windows zip),
// or, with the Windows installer's marker beside it, in its own folder of
// the user's data directory, as an installed build of this game does.
TEST(SecondGame, TheOtherGameKeepsItsLogsWhereLumenPutsEveryGames) {
  struct Case {
    const char* name;
    bool marker;
  };
  for (const Case& c : {Case{"a copy alone", false}, Case{"a copy with the marker", true}}) {
    SCOPED_TRACE(c.name);
    TempDir program_dir, data;
    const fs::path copy = program_dir.path() / "lumen_test_even";
    fs::copy_file(LUMEN_TEST_EVEN_PROGRAM, copy);
    if (c.marker) std::ofstream(program_dir.path() / lumen::INSTALLED_MARKER_NAME) << "installed\n";
    ASSERT_EQ(run_other_game(copy, "", "XDG_DATA_HOME='" + data.path().string() + "'"), 0);
    const fs::path beside = lumen::log_file_path(program_dir.path() / lumen::LOG_FOLDER_NAME,
                                                 kOtherKey, lumen::SESSIONS_KIND);
    const fs::path in_data = lumen::log_file_path(data.path() / kOtherKey / lumen::LOG_FOLDER_NAME,
                                                  kOtherKey, lumen::SESSIONS_KIND);
    EXPECT_EQ(fs::exists(beside), !c.marker);
    EXPECT_EQ(fs::exists(in_data), c.marker);
    EXPECT_FALSE(fs::exists(data.path() / "orchard_44"));
  }
}

// The other game's command line, read before anything is made: --help says
// the usage on standard output; what it does not take is refused with the
// usage on standard error and status 2, and no log folder is made. (A
// command line taken wrongly plays no round: --rounds 0 closes the window.)
TEST(SecondGame, TheOtherGameRefusesACommandLineItDoesNotTake) {
  struct Case {
    const char* args;
    int status;
    bool usage_out, usage_err;
  };
  const Case cases[] = {
      {"--help", 0, true, false},   {"--bogus", 2, false, true},
      {"--frames", 2, false, true}, {"--frames 0", 2, false, true},
      {"--seed x", 2, false, true}, {"--rounds 1 --press-evens extra", 2, false, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    TempDir dir;
    const fs::path logs = dir.path() / "logs";
    const std::string command = "'" + std::string(LUMEN_TEST_EVEN_PROGRAM) + "' --log-dir '" +
                                logs.string() + "' --rounds 0 " + c.args + " > '" +
                                (dir.path() / "out").string() + "' 2> '" +
                                (dir.path() / "err").string() + "'";
    const int raw = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(raw));
    EXPECT_EQ(WEXITSTATUS(raw), c.status);
    const std::string usage = "usage: lumen_test_even [--log-dir DIR]";
    EXPECT_EQ(read_file(dir.path() / "out").starts_with(usage), c.usage_out);
    EXPECT_EQ(read_file(dir.path() / "err").find(usage) != std::string::npos, c.usage_err);
    EXPECT_FALSE(fs::exists(logs));
  }
}

// Each game's built-in font carries its licence to a place of its own (the
// tests run in the build tree).
TEST(SecondGame, EachBuiltInFontHasItsOwnLicenceFile) {
  EXPECT_TRUE(fs::exists("assets/fonts/BUILTIN-FONT-LICENSE.txt"));
  EXPECT_TRUE(fs::exists("licenses/lumen_test_even/BUILTIN-FONT-LICENSE.txt"));
}

}  // namespace
}  // namespace orchard
