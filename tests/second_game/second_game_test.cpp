// Two games of the series in one log folder: 그림 파수꾼 and the test game
// "lumen_test_counting" (a program of its own, built from the shared layer
// with its own built-in font). Each writes only its own files and leaves the
// other's byte for byte.
#include <gtest/gtest.h>
#include <sys/wait.h>

#include <cstdlib>
#include <map>
#include <string>

#include "../game_test_peer.h"
#include "../test_support.h"
#include "game.h"
#include "records/log_folder.h"

namespace orchard {
namespace {

using testing_support::read_file;
using testing_support::TempDir;

constexpr std::string_view kOtherKey = "lumen_test_counting";

// Every file below `dir` with its bytes.
std::map<std::filesystem::path, std::string> files_in(const std::filesystem::path& dir) {
  std::map<std::filesystem::path, std::string> out;
  for (const auto& entry : std::filesystem::recursive_directory_iterator(dir)) {
    if (entry.is_regular_file()) out[entry.path()] = read_file(entry.path());
  }
  return out;
}

int run_other_game(const std::filesystem::path& log_dir) {
  const std::string command = "'" + std::string(LUMEN_TEST_COUNTING_PROGRAM) + "' '" +
                              log_dir.string() + "' > /dev/null 2>&1";
  const int raw = std::system(command.c_str());
  return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// One session of 그림 파수꾼: level 1 started, a press, then Escape.
void play_orchard(const std::filesystem::path& log_dir) {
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
  const std::filesystem::path logs = dir.path() / "session_logs";
  const auto other_log = lumen::log_file_path(logs, kOtherKey, lumen::SESSIONS_KIND);

  play_orchard(logs);
  const auto orchard_files = files_in(logs);
  ASSERT_FALSE(orchard_files.empty());
  for (const auto& [path, bytes] : orchard_files) {
    EXPECT_TRUE(path.filename().string().starts_with(Game::SESSION_NAME)) << path;
  }

  ASSERT_EQ(run_other_game(logs), 0);
  auto after_other = files_in(logs);
  ASSERT_EQ(after_other.count(other_log), 1u);
  const std::string other_rows = after_other[other_log];
  after_other.erase(other_log);
  EXPECT_EQ(after_other, orchard_files) << "the other game touched none of this game's files";
  EXPECT_TRUE(other_rows.starts_with("game,status,started_at,"));
  EXPECT_NE(other_rows.find("\r\nlumen_test_counting,completed,"), std::string::npos);
  EXPECT_EQ(other_rows.find(Game::SESSION_NAME), std::string::npos);

  play_orchard(logs);
  EXPECT_EQ(read_file(other_log), other_rows) << "this game touched none of the other's";
  EXPECT_GT(read_file(lumen::log_file_path(logs, Game::SESSION_NAME, lumen::SESSIONS_KIND)).size(),
            orchard_files.at(lumen::log_file_path(logs, Game::SESSION_NAME, lumen::SESSIONS_KIND))
                .size());
}

// Without a folder named, the other game takes its own folder in the user's
// data directory, as an installed build of this game does.
TEST(SecondGame, EachInstalledGameHasItsOwnDataFolder) {
  TempDir dir;
  const std::string command = "XDG_DATA_HOME='" + dir.path().string() + "' '" +
                              std::string(LUMEN_TEST_COUNTING_PROGRAM) + "' > /dev/null 2>&1";
  const int raw = std::system(command.c_str());
  ASSERT_TRUE(WIFEXITED(raw) && WEXITSTATUS(raw) == 0);
  EXPECT_TRUE(std::filesystem::exists(lumen::log_file_path(dir.path() / kOtherKey / "session_logs",
                                                           kOtherKey, lumen::SESSIONS_KIND)));
  EXPECT_FALSE(std::filesystem::exists(dir.path() / "orchard_44"));
}

// Each game's built-in font carries its licence to a place of its own (the
// tests run in the build tree).
TEST(SecondGame, EachBuiltInFontHasItsOwnLicenceFile) {
  EXPECT_TRUE(std::filesystem::exists("assets/fonts/BUILTIN-FONT-LICENSE.txt"));
  EXPECT_TRUE(std::filesystem::exists("licenses/lumen_test_counting/BUILTIN-FONT-LICENSE.txt"));
}

}  // namespace
}  // namespace orchard
