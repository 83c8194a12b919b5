// 짝수 누르기's controller and what it hands the page: rounds played to the
// end, left, or with a log folder that cannot be made; the page's actions.
#include <gtest/gtest.h>

#include <fstream>

#include "../test_support.h"
#include "even_page.h"
#include "records/log_folder.h"

namespace even_game {
namespace {

using lumen::json::Value;
using testing_support::read_file;
using testing_support::TempDir;

constexpr int kFrames = 3;

EvenGame make_game(const std::filesystem::path& logs,
                   std::optional<std::filesystem::path> fallback = {}) {
  return EvenGame({logs, std::move(fallback), 5, kFrames});
}

// Plays whatever of the round is left, pressing on the even numbers when
// `press_evens`, on every number otherwise.
void play_out(EvenGame& game, bool press_evens) {
  while (game.state() == PLAYING) {
    if (!press_evens || is_target(*game.number())) game.press();
    for (int f = 0; f < kFrames; ++f) game.update();
  }
}

const Value& member(const Value& payload, std::string_view name) {
  for (const auto& [key, value] : std::get<lumen::json::Object>(payload.data))
    if (key == name) return value;
  throw std::out_of_range(std::string(name));
}

std::vector<std::string> rows_of(const std::filesystem::path& file) {
  std::vector<std::string> rows;
  std::istringstream in(read_file(file));
  std::string line;
  std::getline(in, line);  // the header
  while (std::getline(in, line)) rows.push_back(line.substr(0, line.find_last_not_of('\r') + 1));
  return rows;
}

// The row's status and its last six counters.
std::string status_and_counts(const std::string& row) {
  std::vector<std::string> f;
  std::istringstream in(row);
  for (std::string cell; std::getline(in, cell, ',');) f.push_back(cell);
  std::string out = f.at(0) + "," + f.at(1);
  for (std::size_t i = 6; i < f.size(); ++i) out += "," + f[i];
  return out;
}

TEST(EvenGame, ARoundPlayedLeftOrClosedWritesOneRowEach) {
  TempDir dir;
  const auto logs = dir.path() / "session_logs";
  EvenGame game = make_game(logs);
  EXPECT_EQ(member(payload(game), "menuVisible"), Value(true));

  game.key(lumen::Key::Space);
  ASSERT_EQ(game.state(), PLAYING);
  EXPECT_EQ(game.position_line(), "숫자 1 / 12");
  const Value running = payload(game);
  EXPECT_EQ(member(running, "phase"), Value("running"));
  EXPECT_EQ(member(running, "hudVisible"), Value(true));
  EXPECT_EQ(member(running, "blockPointer"), Value(false));
  const auto& blocks = std::get<lumen::json::Array>(member(running, "contentBlocks").data);
  ASSERT_EQ(blocks.size(), 1u) << "the number, which the page shows";
  EXPECT_EQ(member(blocks[0], "text"), Value(std::to_string(*game.number())));
  play_out(game, true);
  ASSERT_EQ(game.state(), SUMMARY);
  const Value summary = payload(game);
  EXPECT_EQ(member(summary, "phase"), Value(""));
  EXPECT_EQ(member(summary, "modalLines"),
            Value(lumen::json::Array{"짝수에 누른 횟수: 6", "짝수를 놓친 횟수: 0",
                                     "홀수에 누른 횟수: 0"}));
  EXPECT_EQ(member(summary, "primaryAction"), Value(ACTION_MENU));

  game.press();  // the summary's press: back to the menu
  ASSERT_EQ(game.state(), MENU);
  game.press();
  play_out(game, false);  // every number pressed: 6 hits, 6 false presses
  game.press();
  game.key(lumen::Key::Return);
  game.update();
  game.key(lumen::Key::Escape);  // left: stopped
  EXPECT_EQ(game.state(), MENU);
  game.key(lumen::Key::Escape);  // nothing to leave
  game.press();
  game.end_run();  // the window closed mid-round: stopped

  const auto rows = rows_of(lumen::log_file_path(logs, GAME_KEY, lumen::SESSIONS_KIND));
  ASSERT_EQ(rows.size(), 4u);
  EXPECT_EQ(status_and_counts(rows[0]), "lumen_test_even,completed,1,12,0,0,0,6");
  EXPECT_EQ(status_and_counts(rows[1]), "lumen_test_even,completed,1,6,6,0,0,6");
  EXPECT_EQ(status_and_counts(rows[2]), "lumen_test_even,stopped,0,0,0,0,0,0");
  EXPECT_EQ(status_and_counts(rows[3]), "lumen_test_even,stopped,0,0,0,0,0,0");
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(logs), {}), 1)
      << "the session log and nothing else";
}

TEST(EvenGame, APageActionActsOnlyOnItsScreen) {
  TempDir dir;
  EvenGame game = make_game(dir.path());
  struct Step {
    std::string_view action;
    bool taken;
    std::string_view then;
  };
  const Step steps[] = {{ACTION_MENU, false, MENU},
                        {ACTION_START, true, PLAYING},
                        {ACTION_START, false, PLAYING},
                        {ACTION_MENU, false, PLAYING},
                        {"next", false, PLAYING}};
  for (const Step& s : steps) {
    EXPECT_EQ(take_action(game, s.action), s.taken) << s.action;
    EXPECT_EQ(game.state(), s.then) << s.action;
  }
  play_out(game, true);
  EXPECT_TRUE(take_action(game, ACTION_MENU));
  EXPECT_EQ(game.state(), MENU);
}

// A log folder that cannot be made (a file stands in its place): the round
// plays all the same and its row waits in the fallback folder.
TEST(EvenGame, ARoundPlaysOnWhenItsLogCannotBeWritten) {
  TempDir dir;
  const auto blocked = dir.path() / "session_logs";
  std::ofstream(blocked) << "not a folder";
  const auto fallback = dir.path() / "unsaved";
  EvenGame game = make_game(blocked, fallback);
  game.press();
  play_out(game, true);
  EXPECT_EQ(game.state(), SUMMARY);
  game.end_run();
  EXPECT_EQ(read_file(blocked), "not a folder");
  const auto kept = fallback / lumen::log_file_name(GAME_KEY, lumen::SESSIONS_KIND);
  ASSERT_TRUE(std::filesystem::exists(kept));
  EXPECT_NE(read_file(kept).find("lumen_test_even,completed,"), std::string::npos);
}

}  // namespace
}  // namespace even_game
