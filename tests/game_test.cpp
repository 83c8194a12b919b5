// The controller driven frame by frame, headless, through SDL's event queue.
#include "game.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <vector>

#include "game_test_support.h"
#include "levels.h"
#include "media/media.h"
#include "test_support.h"

namespace orchard {
namespace {

using game_test_support::GameTest;
using game_test_support::hits_line;
using game_test_support::level;
using game_test_support::round_frames;
using game_test_support::targets_of;
using lumen::InputEvent;
using lumen::Key;

// Before the first press the level manager holds no round, so get_round() is null and the
// fixture's round(), which dereferences it, must not be used yet. No session is open either:
// opening the window logs no play.
TEST_F(GameTest, ConstructionOpensTheWindowInTheMenu) {
  EXPECT_EQ(game->screen->caption(), "그림 파수꾼");
  EXPECT_EQ(game->screen->size(), (lumen::Size{1440, 900}));
  EXPECT_EQ(game->state(), "menu");
  EXPECT_EQ(game->phase(), "ready");
  EXPECT_EQ(game->level_manager().get_round(), nullptr);
  EXPECT_FALSE(game->session_active());
  // Passes skip drawing unless asked. This one must draw, because the pixel below is read back
  // from the screen.
  frame({}, true);
  EXPECT_EQ(game->screen->read_pixel({700, 450}), COLORS.BACKGROUND);
}

// Each case arranges a fresh game, sends one event in one pass, then compares both state and
// phase. The state alone is not enough: "playing" covers a level waiting for its starting press
// ("ready") as well as a round under way ("running").
TEST_F(GameTest, KeysAndPressesByState) {
  struct Case {
    std::string_view name;
    std::function<void(GameTest&)> arrange;
    InputEvent event;
    std::string_view state, phase;
  };
  auto in_menu = [](GameTest&) {};
  auto in_guide = [](GameTest& t) { t.frame({InputEvent::key_down(Key::I)}); };
  auto ready = [](GameTest& t) { t.press(); };
  // The first press opens level 1 and the second starts its round. The starting pass already
  // counts as a picture frame, so the round ends one pass before these run out, and the last one
  // idles on the finished level.
  auto level_done = [](GameTest& t) {
    t.press();
    t.press();
    t.frames(round_frames(0));
  };
  const InputEvent space = InputEvent::key_down(Key::Space);
  const InputEvent enter = InputEvent::key_down(Key::Return);
  const InputEvent keypad = InputEvent::key_down(Key::KeypadEnter);
  const InputEvent escape = InputEvent::key_down(Key::Escape);
  const InputEvent i_key = InputEvent::key_down(Key::I);
  const InputEvent click = InputEvent::mouse_down(1, {5, 5});
  const InputEvent right_click = InputEvent::mouse_down(3, {5, 5});
  const InputEvent finger = InputEvent::finger_down(0.5, 0.5);
  // The rows that expect no change matter as much as the others: keypad enter and the right button
  // do not start a game, space and enter do not close the guide, and escape does not leave a
  // finished level. The phase stays "running" after a round until the next level is opened.
  const Case cases[] = {
      {"space in menu", in_menu, space, "playing", "ready"},
      {"enter in menu", in_menu, enter, "playing", "ready"},
      {"click in menu", in_menu, click, "playing", "ready"},
      {"finger in menu", in_menu, finger, "playing", "ready"},
      {"keypad enter in menu", in_menu, keypad, "menu", "ready"},
      {"right click in menu", in_menu, right_click, "menu", "ready"},
      {"escape in menu", in_menu, escape, "menu", "ready"},
      {"I in menu", in_menu, i_key, "license", "ready"},
      {"space in guide", in_guide, space, "license", "ready"},
      {"enter in guide", in_guide, enter, "license", "ready"},
      {"escape in guide", in_guide, escape, "menu", "ready"},
      {"click in guide", in_guide, click, "menu", "ready"},
      {"space when ready", ready, space, "playing", "running"},
      {"finger when ready", ready, finger, "playing", "running"},
      {"I when ready", ready, i_key, "playing", "ready"},
      {"escape when ready", ready, escape, "menu", "ready"},
      {"escape after the round", level_done, escape, "level_complete", "running"},
      {"I after the round", level_done, i_key, "level_complete", "running"},
      {"click after the round", level_done, click, "playing", "ready"},
  };
  for (const Case& c : cases) {
    // The fixture has already run this once; calling it again replaces the game and gives it a new
    // log folder, so no case inherits the state of the one before.
    SetUp();
    c.arrange(*this);
    frame({c.event});
    EXPECT_EQ(game->state(), c.state) << c.name;
    EXPECT_EQ(game->phase(), c.phase) << c.name;
  }
}

// The starting press's own pass already counts the first picture down. With 3 pictures of 10
// frames, the first shows for 9 and the others for 10, so 29 frames in all, one less than the 30
// of round_frames.
TEST_F(GameTest, AFirstLevelRoundLastsItsPictureFramesLessOneFromTheStartingPress) {
  const int frames = level(0).frames;
  press();  // menu to level 1
  press();  // the run begins in this frame, which shows the first picture
  std::vector<int> shown(static_cast<std::size_t>(level(0).count), 0);
  shown[0] = 1;
  int picture_frames = 1;
  // The pass runs before the state is checked, so the one that ends the round leaves the loop
  // uncounted. The starting press's frame was counted by hand above.
  for (frame(); game->state() == GAME_STATES.PLAYING; frame()) {
    ++shown[static_cast<std::size_t>(round().index)];
    ++picture_frames;
  }
  EXPECT_EQ(picture_frames, round_frames(0) - 1);
  EXPECT_EQ(shown.front(), frames - 1);
  EXPECT_TRUE(std::all_of(shown.begin() + 1, shown.end(), [&](int n) { return n == frames; }));
  EXPECT_EQ(game->state(), "level_complete");
  EXPECT_EQ(game->item_timer(), 0);
  EXPECT_EQ(game->phase(), "running");
}

// The press's own frame counts the flash down once already, so it shows in
// one frame less than the flash lasts.
TEST_F(GameTest, OnlyTheFirstPressOnAPictureCountsAndFlashesForItsFramesLessOne) {
  press();
  press();
  while (!target_showing()) frame();
  // Both presses reach the game in one pass, so the second must be turned away within the same
  // batch, not merely on the next frame.
  frame({InputEvent::key_down(Key::Space), InputEvent::key_down(Key::Space)});
  EXPECT_EQ(round().hits, 1);
  EXPECT_EQ(game->flash_color(), COLORS.SUCCESS);
  int flashed = 1;  // the frame of the press
  // Twice the flash's length outlasts it, so a repeated press that restarted the flash would push
  // the count past the expected one. For a flash of 10 frames, the timer reads 9 after the scoring
  // press and falls to 1, which makes 9 frames seen.
  for (int i = 0; i < 2 * FLASH_FRAMES; ++i) {
    const int timer_before = game->flash_timer();
    press();  // more presses on the same picture change nothing
    if (round().index != 0 && timer_before == 0) break;
    if (game->flash_timer() > 0) ++flashed;
  }
  EXPECT_EQ(round().hits, 1);
  EXPECT_EQ(round().false_alarms, 0);
  EXPECT_EQ(flashed, FLASH_FRAMES - 1);
  EXPECT_EQ(*game->session_logger.metrics.find("correct_actions"), 1);
}

// The first picture may or may not be the target, so the test steps on until another one shows.
// The press is then counted in the round and in the session's metrics, and the timer has lost one
// frame by the time it is read.
TEST_F(GameTest, PressOnAnotherPictureIsAFalsePress) {
  press();
  press();
  while (target_showing()) frame();
  press();
  EXPECT_EQ(round().false_alarms, 1);
  EXPECT_EQ(game->flash_color(), COLORS.ERROR);
  EXPECT_EQ(game->flash_timer(), FLASH_FRAMES - 1);
  EXPECT_EQ(*game->session_logger.metrics.find("wrong_actions"), 1);
}

// The round's score and the flash both stay untouched by the starting press.
TEST_F(GameTest, ThePressThatBeginsTheRunIsNotScored) {
  press();
  press();
  EXPECT_EQ(round().hits + round().false_alarms, 0);
  EXPECT_EQ(game->flash_timer(), 0);
  // A second press in the same frame as the starting one scores the first picture.
  SetUp();
  press();
  // Events of a batch are handled in order: space begins the run, then return is scored on the
  // picture just put up. Whether that is a hit or a false press depends on the picture, hence the
  // sum below.
  frame({InputEvent::key_down(Key::Space), InputEvent::key_down(Key::Return)});
  EXPECT_EQ(round().hits + round().false_alarms, 1);
}

// With no press after the starting one, every target of the round goes by as a miss, and the
// summary shows no hits and no false presses.
TEST_F(GameTest, UnpressedTargetsAreMissesAndTheSummaryIsBuilt) {
  press();
  press();
  frames(round_frames(0));
  ASSERT_EQ(game->state(), "level_complete");
  const int targets = targets_of(0);
  EXPECT_EQ(round().misses, targets);
  EXPECT_EQ(game->summary_lines(),
            (std::vector<std::string>{hits_line(0, targets),
                                      "놓친 것 " + std::to_string(targets) + " · 잘못 누른 것 0"}));
}

TEST_F(GameTest, FlashRunsOnThroughTheEndOfTheRound) {
  press();
  press();
  // A press this many frames before the last picture ends.
  constexpr int kBeforeTheEnd = 5;
  // The last check expects FLASH_FRAMES - 7, so the flash must be longer than 7 frames for the
  // timer to be still above zero there.
  ASSERT_GT(FLASH_FRAMES, kBeforeTheEnd + 2);
  while (round().index < level(0).count - 1) frame();
  while (game->item_timer() > kBeforeTheEnd) frame();
  press();
  // With a flash of 20 frames, the press leaves 19, these five passes leave 14, and the press that
  // opens level 2 leaves 13. Neither the end of the round nor the change of level resets it.
  frames(kBeforeTheEnd);
  ASSERT_EQ(game->state(), "level_complete");
  EXPECT_EQ(game->flash_timer(), FLASH_FRAMES - 1 - kBeforeTheEnd);
  press();  // on to level 2: the flash goes on counting down
  EXPECT_EQ(game->flash_timer(), FLASH_FRAMES - 2 - kBeforeTheEnd);
  EXPECT_EQ(game->level_manager().current_level, 1);
}

TEST_F(GameTest, WheelScrollsOnlyTheGuideAndNeverBelowZero) {
  frame({InputEvent::wheel(-3)});
  EXPECT_EQ(game->license_scroll_offset(), 0);
  frame({InputEvent::key_down(Key::I)});
  // A negative wheel step moves the guide down, and the steps of one batch add up: 3 and 2 give 5.
  // A step back past the top, such as 10 from 3, stops at 0.
  frame({InputEvent::wheel(-3), InputEvent::wheel(-2)});
  EXPECT_EQ(game->license_scroll_offset(), 5);
  frame({InputEvent::wheel(2)});
  EXPECT_EQ(game->license_scroll_offset(), 3);
  frame({InputEvent::wheel(10)});
  EXPECT_EQ(game->license_scroll_offset(), 0);
  // The wheel comes before escape in the batch, so it still scrolls the guide that escape then
  // closes.
  frame({InputEvent::wheel(-4), InputEvent::key_down(Key::Escape)});
  frame({InputEvent::key_down(Key::I)});
  EXPECT_EQ(game->license_scroll_offset(), 4);  // kept between visits
}

TEST_F(GameTest, QuitRequestDropsTheRestOfItsBatch) {
  // The space behind the quit would have left the menu. It is taken off the queue but not acted
  // on, so nothing is left over for a later poll.
  frame({InputEvent::quit(), InputEvent::key_down(Key::Space)});
  EXPECT_FALSE(running);
  EXPECT_EQ(game->state(), "menu");
  EXPECT_TRUE(lumen::media::poll_events().empty());
}

TEST_F(GameTest, AllLevelsLeadToTheEndAndBackToTheMenu) {
  press();
  // Each turn begins with the level open and waiting: one press starts it, and after the round
  // another opens the next. The last level has no such step, as its round leads straight to
  // "game_complete".
  for (int level = 0; level < TOTAL_LEVELS; ++level) {
    ASSERT_EQ(game->level_manager().current_level, level);
    ASSERT_EQ(game->phase(), "ready");
    press();
    play_round_perfectly();
    if (level < TOTAL_LEVELS - 1) {
      ASSERT_EQ(game->state(), "level_complete");
      press();
    }
  }
  EXPECT_EQ(game->state(), "game_complete");
  const int last_targets = targets_of(TOTAL_LEVELS - 1);
  EXPECT_EQ(game->summary_lines(), (std::vector<std::string>{hits_line(last_targets, last_targets),
                                                             "놓친 것 0 · 잘못 누른 것 0"}));
  EXPECT_FALSE(game->session_active());
  const auto rows = log_rows();
  // A session writes one row when it ends, not one for each level.
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].starts_with("orchard_44_sustained_attention,completed,")) << rows[0];
  // Every target of every level hit; the last round's hits as the score.
  int all_targets = 0;
  for (int index = 0; index < TOTAL_LEVELS; ++index) all_targets += targets_of(index);
  EXPECT_TRUE(rows[0].ends_with(",ko,0," + std::to_string(all_targets) + ",0,0,0," +
                                std::to_string(last_targets)))
      << rows[0];

  frame({InputEvent::mouse_down(1, {1, 1})});
  EXPECT_EQ(game->state(), "menu");
  press();  // a new session begins at level 1
  EXPECT_EQ(game->level_manager().current_level, 0);
  EXPECT_TRUE(game->session_active());
  // Leaving a level for the menu ends the session too, even before its round starts, so a second
  // row joins the first in the same file.
  frame({InputEvent::key_down(Key::Escape)});
  EXPECT_EQ(log_rows().size(), 2u);
}

}  // namespace
}  // namespace orchard
