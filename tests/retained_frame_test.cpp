// The kept frame against frames composed afresh: the same game driven three
// ways, pass by pass, through every screen and phase, must show the same
// pixels, while the kept frame is composed only when something drawn changed.
#include <SDL.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>

#include "game.h"
#include "game_test_peer.h"
#include "media/media.h"
#include "test_support.h"

namespace orchard {
namespace {

using lumen::InputEvent;
using lumen::Key;
using Composition = lumen::media::Screen::Composition;
using testing_support::TempDir;

constexpr std::array kWays{Composition::Retained, Composition::RetainedInWindow,
                           Composition::EveryPass, Composition::Direct};

bool reads_window(Composition way) {
  return way == Composition::Direct || way == Composition::RetainedInWindow;
}

class RetainedFrameTest : public ::testing::Test {
 public:
  TempDir dir;
  std::array<std::unique_ptr<Game>, kWays.size()> games;
  bool resized = false;
  int passes = 0;

  void SetUp() override {
    ASSERT_TRUE(lumen::media::init());
    for (std::size_t i = 0; i < kWays.size(); ++i) {
      GameOptions options;
      options.seed = 5;
      options.display = DisplaySettings::for_size({1440, 900});
      options.log_dir = dir.path() / ("logs" + std::to_string(i));
      games[i] = std::make_unique<Game>(options);
      games[i]->screen->set_composition(kWays[i]);
    }
    // Where the renderer offers no targets every way is the direct one, and
    // the comparison below would prove nothing.
    for (std::size_t i = 0; i < kWays.size(); ++i) {
      ASSERT_EQ(games[i]->screen->composition(), kWays[i]);
    }
  }
  void TearDown() override {
    for (auto& game : games) {
      if (game) GameTestPeer::finish_session(*game, "stopped");
    }
  }

  Game& retained() { return *games[0]; }

  // One pass of the loop in every game, `change` applied to each first; then
  // the frames compared. A window of another size is read only through the
  // kept frame, so the ways that draw into the window sit those passes out.
  void pass(const std::vector<InputEvent>& events = {},
            const std::function<void(Game&)>& change = {}) {
    ++passes;
    for (auto& game : games) {
      if (change) change(*game);
      game->handle_event_batch(events);
      game->update();
      game->draw();
    }
    const std::vector<std::uint8_t> kept = retained().screen->frame_rgb();
    ASSERT_FALSE(kept.empty());
    for (std::size_t i = 1; i < games.size(); ++i) {
      if (resized && reads_window(kWays[i])) continue;
      const auto other = games[i]->screen->frame_rgb();
      ASSERT_TRUE(kept == other) << "pass " << passes << ", state " << retained().state()
                                 << ", phase " << retained().phase()
                                 << ": the kept frame differs from the frame made way " << i;
    }
  }
  void press() { pass({InputEvent::key_down(Key::Space)}); }
  void resize(int w, int h) {
    for (auto& game : games) SDL_SetWindowSize(SDL_RenderGetWindow(game->screen->renderer()), w, h);
    resized = w != 1440 || h != 900;
  }
  bool target_showing() {
    const Round& round = *retained().level_manager().get_round();
    const std::string* item = round.current_item();
    return item != nullptr && *item == round.target;
  }
  // Shortens the pictures' time on screen alike in every game, so that a
  // round runs through its picture changes in few passes.
  static void hurry(Game& game) { GameTestPeer::item_timer(game) = std::min(game.item_timer(), 6); }
};

TEST_F(RetainedFrameTest, EveryScreenAndPhaseMatchesFramesComposedAfresh) {
  pass();
  pass();  // the menu unchanged
  pass({InputEvent::key_down(Key::I)});
  pass({InputEvent::wheel(-1)});  // the guide scrolled by a line
  pass({InputEvent::wheel(-1)});
  pass();
  pass({InputEvent::key_down(Key::Escape)});
  press();  // level 1: the target and the instruction
  pass();
  press();  // the pictures pass
  // A press on a target and one on another picture, each flash from its
  // first frame to the frame after its last, across picture changes.
  bool hit = false;
  bool false_press = false;
  for (int guard = 0; guard < 400 && !(hit && false_press); ++guard) {
    const bool on_target = target_showing();
    const bool pressing = !retained().pressed_this_item() && retained().flash_timer() == 0 &&
                          ((on_target && !hit) || (!on_target && !false_press));
    pass(pressing ? std::vector{InputEvent::key_down(Key::Space)} : std::vector<InputEvent>{},
         hurry);
    if (pressing) {
      (on_target ? hit : false_press) = true;
      for (int i = 0; i < FLASH_FRAMES; ++i) pass({}, hurry);
    }
  }
  ASSERT_TRUE(hit && false_press);
  // The window made smaller and larger mid-round, then set back.
  resize(1100, 700);
  pass({}, hurry);
  pass({}, hurry);
  resize(1920, 1080);
  pass({}, hurry);
  resize(1440, 900);
  pass({}, hurry);
  while (retained().state() == GAME_STATES.PLAYING) pass({}, hurry);
  ASSERT_EQ(retained().state(), GAME_STATES.LEVEL_COMPLETE);
  pass();
  press();  // level 2
  press();
  pass({}, hurry);
  pass({InputEvent::key_down(Key::Escape)});  // back to the menu mid-round
  // The last level to its end.
  pass({}, [](Game& game) {
    GameTestPeer::level_manager(game).current_level = TOTAL_LEVELS - 1;
    game.start_level(TOTAL_LEVELS - 1);
  });
  press();
  while (retained().state() == GAME_STATES.PLAYING) pass({}, hurry);
  ASSERT_EQ(retained().state(), GAME_STATES.GAME_COMPLETE);
  pass();
  press();
  ASSERT_EQ(retained().state(), GAME_STATES.MENU);

  // The kept frames were shown again far more often than they were composed.
  for (std::size_t i = 0; i < 2; ++i) {
    const auto& screen = *games[i]->screen;
    EXPECT_LT(screen.composed_passes() * 2, screen.presented_passes()) << i;
  }
  EXPECT_EQ(games[2]->screen->composed_passes(), games[2]->screen->presented_passes());
}

TEST_F(RetainedFrameTest, ComposesOnlyWhenWhatIsDrawnChanges) {
  const auto& screen = *retained().screen;
  struct Step {
    const char* what;
    std::vector<InputEvent> events;
    bool composes;
  };
  const Step steps[] = {
      {"the first frame", {}, true},
      {"the menu again", {}, false},
      {"the guide opened", {InputEvent::key_down(Key::I)}, true},
      {"the guide again", {}, false},
      {"the guide scrolled", {InputEvent::wheel(-1)}, true},
      {"a wheel that cannot scroll further up", {InputEvent::wheel(5)}, true},
      {"the guide again", {InputEvent::wheel(5)}, false},
      {"back to the menu", {InputEvent::key_down(Key::Escape)}, true},
  };
  for (const Step& step : steps) {
    const auto before = screen.composed_passes();
    pass(step.events);
    EXPECT_EQ(screen.composed_passes() - before, step.composes ? 1u : 0u) << step.what;
  }
  // The window resized, or the renderer's targets lost: composed anew.
  const auto before_resize = screen.composed_passes();
  resize(1100, 700);
  pass();
  EXPECT_EQ(screen.composed_passes() - before_resize, 1u);
  resize(1440, 900);
  pass();
  const auto before_reset = screen.composed_passes();
  SDL_Event reset{};
  reset.type = SDL_RENDER_TARGETS_RESET;
  SDL_PushEvent(&reset);
  pass();
  EXPECT_EQ(screen.composed_passes() - before_reset, 1u);
  pass();
  EXPECT_EQ(screen.composed_passes() - before_reset, 1u);
  SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

// A picture made ready ahead over one colour still blends over whatever it
// is drawn on: over that colour, over another, and over a frame of no one colour.
TEST_F(RetainedFrameTest, APictureMadeReadyDrawsAsOneMadeInTheFrame) {
  lumen::media::Picture half{2, 2, std::vector<std::uint8_t>(16), 9'000'001};
  for (std::size_t i = 0; i < half.rgba.size(); i += 4) {
    half.rgba[i] = 200;  // red at half strength
    half.rgba[i + 3] = 128;
  }
  struct Case {
    const char* name;
    lumen::Color under;
    bool mixed;  // a second colour beside the picture's place
  };
  for (const Case& c :
       {Case{"the colour made for", {255, 255, 255}, false},
        Case{"another colour", {0, 0, 250}, false}, Case{"no one colour", {0, 0, 250}, true}}) {
    const auto drawn = [&](bool ready) {
      lumen::media::Screen& screen = *retained().screen;
      if (ready) screen.prepare(half, lumen::Color{255, 255, 255});
      screen.fill(c.under);
      if (c.mixed) screen.fill_rounded_rect({10, 10, 1, 2}, {0, 250, 0}, 0);
      screen.blit(half, lumen::Anchor::TopLeft, {10, 10});
      screen.present();
      return std::array{screen.read_pixel({10, 10}), screen.read_pixel({11, 11})};
    };
    half.id += 2;  // a picture new to the screen each time
    const auto fresh = drawn(false);
    half.id += 1;
    EXPECT_EQ(drawn(true), fresh) << c.name;
  }
}

TEST_F(RetainedFrameTest, DrawingReadBackBeforeThePassEndsIsThere) {
  // A frame read mid-pass shows the calls so far; the pass's later calls
  // still reach the frame that is presented.
  lumen::media::Screen& screen = *retained().screen;
  screen.fill({10, 20, 30});
  EXPECT_EQ(screen.read_pixel({5, 5}), (lumen::Color{10, 20, 30}));
  screen.fill_rounded_rect({0, 0, 100, 100}, {200, 100, 50}, 0);
  screen.present();
  EXPECT_EQ(screen.read_pixel({5, 5}), (lumen::Color{200, 100, 50}));
  EXPECT_EQ(screen.read_pixel({105, 5}), (lumen::Color{10, 20, 30}));
}

}  // namespace
}  // namespace orchard
