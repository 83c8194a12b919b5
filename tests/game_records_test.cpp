// The rows the game writes as it is played frame by frame: a session's row
// for each way out, kept while the folder fails; each picture shown, timed
// from the events' stamps and the presents.
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "game.h"
#include "game_test_support.h"
#include "levels.h"
#include "media/media.h"
#include "test_support.h"

namespace orchard {
namespace {

using game_test_support::GameTest;
using game_test_support::level;
using game_test_support::round_frames;
using game_test_support::shown_ms;
using game_test_support::targets_of;
using lumen::InputEvent;
using lumen::Key;

TEST_F(GameTest, SessionRowsForEachWayOut) {
  // The guide and back, then a close: no session was opened.
  frame({InputEvent::key_down(Key::I)});
  frame({InputEvent::key_down(Key::Escape)});
  frame({InputEvent::quit()});
  EXPECT_TRUE(log_rows().empty());

  // Escape while the target is shown: a stopped row with zero counters.
  SetUp();
  press();
  frame({InputEvent::key_down(Key::Escape)});
  ASSERT_EQ(log_rows().size(), 1u);
  EXPECT_TRUE(
      log_rows()[0].ends_with(",stopped,2024-10-04T00:00:00,2024-10-04T00:00:00,0,ko,"
                              "0,0,0,0,0,0"))
      << log_rows()[0];
  press();  // the menu restarts at level 1
  EXPECT_EQ(game->level_manager().current_level, 0);

  // A close on the level-complete screen keeps that round's hits as the score;
  // the program's own last step then finds nothing left to write.
  SetUp();
  press();
  press();
  play_round_perfectly();
  now += std::chrono::seconds(20);
  frame({InputEvent::quit()});
  EXPECT_FALSE(running);
  GameTestPeer::finish_session(*game, "stopped");
  ASSERT_EQ(log_rows().size(), 1u);
  const std::string first = std::to_string(targets_of(0));
  EXPECT_TRUE(log_rows()[0].ends_with(",20,ko,0," + first + ",0,0,0," + first)) << log_rows()[0];
}

TEST_F(GameTest, AnUnwritableLogNeverStopsThePlayNorLosesASession) {
  // The log directory's place is taken by a file: sessions open and count all
  // the same, and each keeps a row of its own.
  const std::filesystem::path log_dir = game->session_logger.log_dir;
  std::filesystem::create_directories(log_dir.parent_path());
  { std::ofstream blocker(log_dir); }
  press();
  EXPECT_EQ(game->state(), "playing");
  EXPECT_TRUE(game->session_active());
  press();
  play_round_perfectly();
  press();  // level 2
  now += std::chrono::seconds(30);
  frame({InputEvent::key_down(Key::Escape)});
  EXPECT_EQ(game->state(), "menu");
  EXPECT_FALSE(game->session_active());

  press();  // a second session, also while the folder fails
  now += std::chrono::seconds(5);
  frame({InputEvent::key_down(Key::Escape)});
  EXPECT_EQ(game->session_logger.waiting_rows(), 2u);

  // Once the directory can be made, the next finish writes all three in order.
  std::filesystem::remove(log_dir);
  press();
  now += std::chrono::seconds(1);
  frame({InputEvent::quit()});
  const std::string first = std::to_string(targets_of(0));
  EXPECT_EQ(log_rows(), (std::vector<std::string>{
                            "orchard_44_sustained_attention,stopped,2024-10-04T00:00:00,"
                            "2024-10-04T00:00:30,30,ko,0," +
                                first + ",0,0,0," + first,
                            "orchard_44_sustained_attention,stopped,2024-10-04T00:00:30,"
                            "2024-10-04T00:00:35,5,ko,0,0,0,0,0,0",
                            "orchard_44_sustained_attention,stopped,2024-10-04T00:00:35,"
                            "2024-10-04T00:00:36,1,ko,0,0,0,0,0,0",
                        }));
}

TEST_F(GameTest, RowsStillWaitingAtTheEndAreKeptAndWrittenByTheNextRun) {
  const auto log_dir = dir.path() / "shared" / "session_logs";
  const auto unsaved = dir.path() / "unsaved";
  auto make_game = [&] {
    GameOptions options;
    options.seed = 1;
    options.log_dir = log_dir;
    options.fallback_dir = unsaved;
    options.log_clock = [this] { return now; };
    options.display = DisplaySettings::for_size({1440, 900});
    return std::make_unique<Game>(options);
  };
  game.reset();
  game = make_game();
  std::filesystem::create_directories(game->session_logger.log_path());  // the name is taken
  press();
  frame({InputEvent::quit()});
  const auto log_path = game->session_logger.log_path();
  GameTestPeer::settle_logs(*game);
  const auto kept = unsaved / log_path.filename();
  ASSERT_TRUE(std::filesystem::exists(kept));
  game.reset();

  std::filesystem::remove(log_path);
  now += std::chrono::hours(1);
  game = make_game();
  press();
  frame({InputEvent::key_down(Key::Escape)});
  const auto rows = log_rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0].starts_with("orchard_44_sustained_attention,stopped,2024-10-04T00:00:00,"));
  EXPECT_TRUE(rows[1].starts_with("orchard_44_sustained_attention,stopped,2024-10-04T01:00:00,"));
  EXPECT_FALSE(std::filesystem::exists(kept));
}

// Events taken from SDL's queue carry SDL's own stamp, put on the clock that
// times the presents: it lies between the instants around the push and the
// poll, within SDL's resolution (a millisecond either side, and as much again
// for the offset's first estimate).
TEST(EventTimes, PolledEventsAreStampedOnThePresentsClock) {
  ASSERT_TRUE(lumen::media::init());
  lumen::media::poll_events();
  const double before = lumen::media::now_ms();
  ASSERT_TRUE(lumen::media::push_event(InputEvent::key_down(Key::Space)));
  const auto events = lumen::media::poll_events();
  const double after = lumen::media::now_ms();
  ASSERT_EQ(events.size(), 1u);
  ASSERT_TRUE(events[0].time_ms.has_value());
  EXPECT_GE(*events[0].time_ms, before - 2.0);
  EXPECT_LE(*events[0].time_ms, after + 2.0);
  EXPECT_FALSE(InputEvent::key_down(Key::Space).time_ms.has_value());
}

// The per-picture record of a level played frame by frame: outcomes, response
// times from the events' own stamps, and each picture's time from the presents.
TEST_F(GameTest, EachPictureShownIsRecordedWithItsTimes) {
  int notified = 0;
  game->on_picture_rows_written = [&] { ++notified; };
  // The session starts 4321 microseconds into its second: the rows name the
  // second, and the session by its start to the microsecond.
  now += std::chrono::microseconds(4321);
  timed_frame({InputEvent::key_down(Key::Space)});  // level 1: the target
  timed_frame({InputEvent::key_down(Key::Space)});  // the pictures begin
  const Round plan = round();
  ASSERT_EQ(static_cast<int>(plan.items.size()), level(0).count);
  std::size_t last_target = 0;
  std::size_t first_other = plan.items.size();
  for (std::size_t i = 0; i < plan.items.size(); ++i) {
    if (plan.items[i] == plan.target) last_target = i;
    if (plan.items[i] != plan.target && first_other == plan.items.size()) first_other = i;
  }
  // Every target but the last is pressed on its 10th frame, the first other
  // picture on its 20th (twice: the second press counts nothing).
  std::size_t seen = plan.items.size();
  int age = 0;
  while (game->state() == GAME_STATES.PLAYING) {
    const std::size_t index = static_cast<std::size_t>(round().index);
    if (index != seen) {
      seen = index;
      age = 0;
    }
    ++age;
    const bool target = plan.items[index] == plan.target;
    const bool press_now = (target && index != last_target && age == 10) ||
                           (index == first_other && (age == 20 || age == 21));
    timed_frame(press_now ? std::vector<InputEvent>{InputEvent::key_down(Key::Space)}
                          : std::vector<InputEvent>{});
  }
  ASSERT_EQ(game->state(), "level_complete");

  std::vector<std::string> expected;
  for (std::size_t i = 0; i < plan.items.size(); ++i) {
    const bool target = plan.items[i] == plan.target;
    std::string pressed = "0", outcome = target ? "miss" : "pass", response;
    if (target && i != last_target) {
      pressed = "1", outcome = "hit", response = "150";  // 10 frames of 16 ms, less 8 and 2
    } else if (i == first_other) {
      pressed = "1", outcome = "false_press", response = "310";
    }
    const std::string shown = shown_ms(0, i == 0);
    expected.push_back("orchard_44_sustained_attention,2024-10-04T00:00:00,1," +
                       std::to_string(i + 1) + "," + plan.items[i] + "," + (target ? "1" : "0") +
                       "," + pressed + "," + outcome + "," + response + "," + shown +
                       ",2024-10-04T00:00:00.004321");
  }
  EXPECT_EQ(picture_rows(), expected);
  EXPECT_EQ(notified, 1);

  // The next round appends its own rows after these, once it is over.
  timed_frame({InputEvent::key_down(Key::Space)});
  timed_frame({InputEvent::key_down(Key::Space)});
  for (int f = 0; f < round_frames(1) / 2; ++f) timed_frame();
  const std::size_t first_rows = plan.items.size();
  EXPECT_EQ(picture_rows().size(), first_rows);  // nothing while pictures show
  while (game->state() == GAME_STATES.PLAYING) timed_frame();
  const auto rows = picture_rows();
  ASSERT_EQ(rows.size(), first_rows + static_cast<std::size_t>(level(1).count));
  EXPECT_TRUE(
      rows[first_rows].starts_with("orchard_44_sustained_attention,2024-10-04T00:00:00,2,1,"));
}

// A round cut short writes the pictures shown so far, the one still up ending
// at the cut, when its session is finished.
TEST_F(GameTest, ARoundCutShortWritesOnlyItsShownPictures) {
  struct Case {
    std::string name;
    std::function<void(GameTest&)> cut;
    std::string last_shown;
  };
  const Case cases[] = {
      // Cut while the next pass is handled: 11 frames less the 2 ms to the present.
      {"escape", [](GameTest& t) { t.timed_frame({InputEvent::key_down(Key::Escape)}); }, "174"},
      {"window close", [](GameTest& t) { t.timed_frame({InputEvent::quit()}); }, "174"},
      // The program's last step, right after the last present.
      {"program end",
       [](GameTest& t) {
         GameTestPeer::finish_session(*t.game, "stopped");
         GameTestPeer::settle_logs(*t.game);
       },
       "160"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    frame_start = 0;
    timed_frame({InputEvent::key_down(Key::Space)});
    timed_frame({InputEvent::key_down(Key::Space)});
    while (round().index < 2) timed_frame();
    for (int f = 0; f < 10; ++f) timed_frame();
    EXPECT_TRUE(picture_rows().empty());
    c.cut(*this);
    const auto rows = picture_rows();
    ASSERT_EQ(rows.size(), 3u);
    const std::string id = ",2024-10-04T00:00:00.000000";
    EXPECT_TRUE(rows[0].ends_with("," + shown_ms(0, true) + id));
    EXPECT_TRUE(rows[1].ends_with("," + shown_ms(0, false) + id));
    EXPECT_TRUE(rows[2].starts_with("orchard_44_sustained_attention,2024-10-04T00:00:00,1,3,"));
    EXPECT_TRUE(rows[2].ends_with("," + c.last_shown + id)) << rows[2];
    EXPECT_EQ(log_rows().size(), 1u);
  }
}

TEST_F(GameTest, PictureRowsWaitWhileTheFolderFails) {
  const std::filesystem::path log_dir = game->session_logger.log_dir;
  std::filesystem::create_directories(log_dir.parent_path());
  { std::ofstream blocker(log_dir); }
  timed_frame({InputEvent::key_down(Key::Space)});
  timed_frame({InputEvent::key_down(Key::Space)});
  while (game->state() == GAME_STATES.PLAYING) timed_frame();
  const std::size_t first = static_cast<std::size_t>(level(0).count);
  EXPECT_EQ(GameTestPeer::picture_rows(*game).waiting(), first);

  std::filesystem::remove(log_dir);
  timed_frame({InputEvent::key_down(Key::Space)});  // level 2
  timed_frame({InputEvent::key_down(Key::Space)});
  while (game->state() == GAME_STATES.PLAYING) timed_frame();
  const auto rows = picture_rows();
  ASSERT_EQ(rows.size(), first + static_cast<std::size_t>(level(1).count));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string level_number = i < first ? "1" : "2";
    const std::size_t position = i < first ? i + 1 : i - first + 1;
    EXPECT_TRUE(rows[i].starts_with("orchard_44_sustained_attention,2024-10-04T00:00:00," +
                                    level_number + "," + std::to_string(position) + ","))
        << rows[i];
  }
  EXPECT_EQ(GameTestPeer::picture_rows(*game).waiting(), 0u);
}

}  // namespace
}  // namespace orchard
