// The driver the tools and the benches play the game through: what each of
// its steps leaves the controller in, the frames it draws and keeps, the
// logs it ends, and the controller's own operations that only it, the
// program and the overlay reach.
#include "game_driver.h"

#include <SDL_image.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <string_view>

#include "game_test_support.h"
#include "media/media.h"
#include "test_support.h"

namespace orchard {
namespace {

using game_test_support::hits_line;
using game_test_support::level;
using game_test_support::targets_of;
using lumen::InputEvent;
using lumen::Key;
using testing_support::TempDir;

// What a file that is neither the program, the overlay, the driver nor a
// test's peer can do to the controller.
template <typename G>
concept PressesFromOutside = requires(G& g) {
  // Access is checked as part of the constraint, so a member the caller may not reach makes the
  // concept false instead of stopping the build. This works because G is a template parameter.
  g._press();
};
template <typename G>
concept EndsSessionsFromOutside = requires(G& g) {
  g._finish_session("stopped");
};
template <typename G>
concept BeginsRunningFromOutside = requires(G& g) {
  g._begin_running();
};
template <typename G>
concept SetsTimersFromOutside = requires(G& g) {
  g.item_timer_ = 1;
};
static_assert(!PressesFromOutside<Game> && !EndsSessionsFromOutside<Game> &&
              !BeginsRunningFromOutside<Game> && !SetsTimersFromOutside<Game>);
// The same questions of a class that leaves them open.
struct Open {
  void _press() {}
  void _finish_session(std::string_view) {}
  void _begin_running() {}
  int item_timer_ = 0;
};
// A concept is also false when its expression is malformed. Open has the same members in public,
// which shows that the four expressions themselves can be satisfied.
static_assert(PressesFromOutside<Open> && EndsSessionsFromOutside<Open> &&
              BeginsRunningFromOutside<Open> && SetsTimersFromOutside<Open>);

class GameDriverTest : public ::testing::Test {
 public:
  // The order of these members matters: options() reads dir while driver is being made, and game
  // refers into driver. Destruction runs the other way, so the driver is gone before its folder
  // is.
  TempDir dir;
  GameDriver driver{options()};
  Game& game = driver.game();

  GameOptions options() const {
    GameOptions o;
    o.seed = 424242;
    o.log_dir = dir.path() / "session_logs";
    o.display = DisplaySettings::for_size({1440, 900});
    return o;
  }
  // Runs also after tests that have already stopped the session, so stop_session() has to bear a
  // second call.
  void TearDown() override { driver.stop_session(); }
};

// Each row plays its steps on a fresh driver, then compares state, phase and its own check. The
// phase is compared after a round's end too, where it still reads "running".
TEST_F(GameDriverTest, EachStepLeavesTheGameWhereTheToolsExpectIt) {
  struct Case {
    std::string_view name;
    std::function<void(GameDriver&)> steps;
    std::string_view state, phase;
    std::function<void(const GameDriver&)> check;
  };
  const int first_frames = level(0).frames;
  const Case cases[] = {
      {"a press in the menu starts level 1 at its target", [](GameDriver& d) { d.press(); },
       "playing", "ready",
       [](const GameDriver& d) { EXPECT_EQ(d.game().level_manager().current_level, 0); }},
      {"the pictures begun in no pass keep the first picture's whole time",
       [](GameDriver& d) {
         d.start_level(3);
         d.begin_running();
       },
       "playing", "running",
       [](const GameDriver& d) {
         EXPECT_EQ(d.game().level_manager().current_level, 3);
         EXPECT_EQ(d.round().index, 0);
         EXPECT_EQ(d.game().item_timer(), level(3).frames);
       }},
      {"a round played with every target pressed once",
       [](GameDriver& d) {
         // The first press goes from the menu to the ready phase, the second starts the pictures.
         d.press();
         d.press();
         d.play_round();
       },
       "level_complete", "running",
       [](const GameDriver& d) {
         EXPECT_EQ(d.game().summary_lines().at(0), hits_line(targets_of(0), targets_of(0)));
         EXPECT_EQ(d.round().false_alarms, 0);
       }},
      {"a picture held up stays past its time",
       [first_frames](GameDriver& d) {
         d.press();
         d.press();
         d.hold_picture(3 * first_frames);
         // Twice the picture's time would carry an unheld round beyond index 0; a hold of three
         // times keeps it there.
         d.passes(2 * first_frames);
       },
       "playing", "running", [](const GameDriver& d) { EXPECT_EQ(d.round().index, 0); }},
      {"the flash held up outlasts its frames",
       [](GameDriver& d) {
         d.press();
         d.hold_flash(FLASH_FRAMES * 3);
         // Each pass takes one frame off the hold: 3 times FLASH_FRAMES less 2 times leaves
         // exactly FLASH_FRAMES on the timer, with the phase still "ready".
         d.passes(FLASH_FRAMES * 2);
       },
       "playing", "ready",
       [](const GameDriver& d) { EXPECT_EQ(d.game().flash_timer(), FLASH_FRAMES); }},
      {"the last level started from the first's end finishes the game",
       [](GameDriver& d) {
         d.press();
         d.press();
         d.play_round();
         // Jumps over the levels between. start_level() already leaves the game in the ready
         // phase, so a single press is enough here.
         d.start_level(TOTAL_LEVELS - 1);
         d.press();
         d.play_round();
       },
       "game_complete", "running",
       [](const GameDriver& d) {
         EXPECT_EQ(d.game().summary_lines().at(0),
                   hits_line(targets_of(TOTAL_LEVELS - 1), targets_of(TOTAL_LEVELS - 1)));
         EXPECT_FALSE(d.game().session_active());
       }},
      {"a quit request ends the pass's running and the session",
       [](GameDriver& d) {
         d.press();
         // A false return tells the caller to stop running passes. Only the session ends; state
         // and phase stay as the press left them.
         EXPECT_FALSE(d.pass({InputEvent::quit()}));
       },
       "playing", "ready", [](const GameDriver& d) { EXPECT_FALSE(d.game().session_active()); }},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // A folder for each case keeps its logs apart from those of the other rows and of the
    // fixture's driver. Declared before d, it also outlives it.
    TempDir own;
    GameOptions o = options();
    o.log_dir = own.path() / "session_logs";
    GameDriver d(o);
    c.steps(d);
    EXPECT_EQ(d.state(), c.state);
    EXPECT_EQ(d.phase(), c.phase);
    c.check(d);
    d.stop_session();
  }
}

TEST_F(GameDriverTest, DrawsEveryNthPassWhenAsked) {
  // Counted from here, since the screen may have been presented before the test's first pass.
  const std::uint64_t before = game.screen->presented_passes();
  driver.passes(9);
  EXPECT_EQ(game.screen->presented_passes(), before);  // none unless asked
  driver.draw_every = 3;
  driver.passes(9);
  // Nine passes hold three multiples of 3 wherever the driver's count begins.
  EXPECT_EQ(game.screen->presented_passes(), before + 3);
}

TEST_F(GameDriverTest, KeepsThePictureOfTheScreenAsItIsNow) {
  auto saved_pixel = [](const std::filesystem::path& png, lumen::Point at) {
    // SDL takes file names in UTF-8 on every platform, while path::string() would give the native
    // encoding.
    const std::u8string name = png.u8string();
    SDL_Surface* loaded = IMG_Load(std::string(name.begin(), name.end()).c_str());
    EXPECT_NE(loaded, nullptr) << IMG_GetError();
    if (loaded == nullptr) return lumen::Color{};
    lumen::Color c{};
    // RGB24 fixes three bytes a pixel whatever format the PNG was loaded in. Rows may be padded,
    // hence the pitch: the point (300, 400) lies at 400 * pitch + 900.
    SDL_Surface* rgb = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB24, 0);
    const auto* p = static_cast<const Uint8*>(rgb->pixels) + at.y * rgb->pitch + at.x * 3;
    // Copied out before the surfaces are freed, as p points into rgb's pixels.
    c = {p[0], p[1], p[2]};
    SDL_FreeSurface(rgb);
    SDL_FreeSurface(loaded);
    return c;
  };
  // Inside the board's white panel, which the menu does not show.
  const lumen::Point inside_board{300, 400};
  ASSERT_TRUE(driver.save_screen(dir.path() / "menu.png"));
  // Shows that the point is not white beforehand, so the white found after the press comes from
  // the new screen and not from an old picture.
  ASSERT_NE(saved_pixel(dir.path() / "menu.png", inside_board), COLORS.WHITE);
  driver.press();
  ASSERT_TRUE(driver.save_screen(dir.path() / "ready.png"));
  EXPECT_EQ(saved_pixel(dir.path() / "ready.png", inside_board), COLORS.WHITE);
  // A missing folder is not made; the save reports failure by its return value.
  EXPECT_FALSE(driver.save_screen(dir.path() / "no such folder" / "x.png"));
}

TEST_F(GameDriverTest, EndsASessionCutShortWithItsPicturesSoFar) {
  driver.press();
  driver.press();
  // The first two pictures use up 2 * frames passes and the extra pass is the third's, so the
  // zero-based index is 2.
  driver.passes(2 * level(0).frames + 1);  // two pictures shown, a third up
  ASSERT_EQ(driver.round().index, 2);
  driver.stop_session();
  // The logs are settled before they are read back, so that the counts below see the finished
  // files.
  driver.settle_logs();
  const auto sessions = game_test_support::GameTest::records(driver.session_log_path());
  ASSERT_EQ(sessions.size(), 2u);  // the header and the session
  EXPECT_NE(sessions[1].find(",stopped,"), std::string::npos) << sessions[1];
  // The header and three pictures: the two shown in full and the one that was up when the session
  // stopped.
  EXPECT_EQ(game_test_support::GameTest::records(driver.picture_log_path()).size(), 1u + 3u);
  EXPECT_TRUE(driver.round_record().empty());
}

}  // namespace
}  // namespace orchard
