// What the player sees, read back pixel by pixel from the software renderer.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "game.h"
#include "game_test_peer.h"
#include "media/media.h"
#include "png_support.h"
#include "test_support.h"

namespace orchard {
namespace {

using lumen::Color;
using lumen::InputEvent;
using lumen::Key;
using lumen::Point;
using lumen::Rect;
using png_support::kRed;
using png_support::write_png;
using testing_support::TempDir;

// Every picture of the pool as a 100 x 100 red square below `base`.
void write_red_pictures(const std::filesystem::path& base) {
  for (std::string_view name : ICON_POOL) {
    write_png(base / "assets/icons" / path_from_utf8(std::string(name) + ".png"), 100, 100, kRed);
  }
}

// A game whose pictures are all 100 x 100 red squares.
class ScreensTest : public ::testing::TestWithParam<ScreenSize> {
 public:
  TempDir dir;
  std::unique_ptr<Game> game;

  void SetUp() override {
    ASSERT_TRUE(lumen::media::init());
    start_game(dir.path());
  }
  // A new game, drawing the red pictures it writes below `base`.
  void start_game(const std::filesystem::path& base) {
    write_red_pictures(base);
    GameOptions options;
    options.seed = 99;
    options.display = DisplaySettings::for_size(GetParam());
    options.log_dir = dir.path() / "logs";
    options.resource_dir = base;
    game = std::make_unique<Game>(options);
  }
  void TearDown() override {
    if (game) GameTestPeer::finish_session(*game, "stopped");
  }

  int w() const { return game->display.SCREEN_WIDTH; }
  int h() const { return game->display.SCREEN_HEIGHT; }
  Rect board() const { return {(w() - 900) / 2, 160, 900, h() - 260}; }
  Color at(Point p) const { return game->screen->read_pixel(p); }

  // One pass of the loop. The test reads the frame after draw(): the
  // software renderer keeps what it presented.
  void frame(const std::vector<InputEvent>& events = {}, bool draw = true) {
    game->handle_event_batch(events);
    game->update();
    if (draw) game->draw();
  }
  void pass() { frame({}, false); }
  void press() { frame({InputEvent::key_down(Key::Space)}); }
  bool target_showing() const {
    const Round& round = *game->level_manager().get_round();
    const std::string* item = round.current_item();
    return item != nullptr && *item == round.target;
  }
  // Columns of row y that are not the background, as [first, last].
  std::optional<std::pair<int, int>> ink(int y, Color background) const {
    std::optional<std::pair<int, int>> span;
    for (int x = 0; x < w(); ++x) {
      if (at({x, y}) == background) continue;
      if (!span) span = std::make_pair(x, x);
      span->second = x;
    }
    return span;
  }
  bool any_ink(int y0, int y1, Color background) const {
    for (int y = y0; y < y1; y += 2)
      if (ink(y, background)) return true;
    return false;
  }
};

// The press's own frame counts the flash down once already, so the border
// shows it in one drawn frame less than the flash lasts.
TEST_P(ScreensTest, BoardBorderFlashesForTheFlashFramesLessOneThenReturns) {
  press();  // level 1, target shown
  const Rect b = board();
  EXPECT_EQ(at({b.centerx(), b.top() + 2}), COLORS.PANEL_BORDER);
  EXPECT_EQ(at({b.centerx(), b.top() + 6}), COLORS.WHITE);
  EXPECT_EQ(at({b.left() - 1, b.centery()}), COLORS.BACKGROUND);
  EXPECT_EQ(at({b.left(), b.centery()}), COLORS.PANEL_BORDER);
  EXPECT_EQ(at({b.right() - 1, b.centery()}), COLORS.PANEL_BORDER);
  EXPECT_EQ(at({b.right(), b.centery()}), COLORS.BACKGROUND);

  press();  // the pictures start
  while (!target_showing()) pass();
  press();
  std::vector<Color> borders{at({b.centerx(), b.bottom() - 3})};
  for (int i = 0; i < FLASH_FRAMES; ++i) {
    frame();
    borders.push_back(at({b.centerx(), b.bottom() - 3}));
  }
  constexpr int kFlashed = FLASH_FRAMES - 1;
  EXPECT_EQ(std::count(borders.begin(), borders.end(), COLORS.SUCCESS), kFlashed);
  EXPECT_TRUE(std::all_of(borders.begin(), borders.begin() + kFlashed,
                          [](Color c) { return c == COLORS.SUCCESS; }));
  EXPECT_EQ(borders[kFlashed], COLORS.PANEL_BORDER);
}

TEST_P(ScreensTest, PicturesSitWhereTheBoardPutsThem) {
  press();
  const Rect b = board();
  // Ready: the target's mid-top on (board centre x, board top + 60).
  const int cx = b.centerx();
  const int top = b.top() + 60;
  EXPECT_EQ(at({cx - 50, top}), kRed);
  EXPECT_EQ(at({cx + 49, top + 99}), kRed);
  EXPECT_EQ(at({cx - 51, top + 50}), COLORS.WHITE);
  EXPECT_EQ(at({cx + 50, top + 50}), COLORS.WHITE);
  EXPECT_EQ(at({cx, top - 1}), COLORS.WHITE);
  EXPECT_EQ(at({cx, top + 100}), COLORS.WHITE);
  // Running: the picture centred on the board's centre.
  press();
  const Point c = b.center();
  EXPECT_EQ(at({c.x - 50, c.y - 50}), kRed);
  EXPECT_EQ(at({c.x + 49, c.y + 49}), kRed);
  EXPECT_EQ(at({c.x - 51, c.y}), COLORS.WHITE);
  EXPECT_EQ(at({c.x, c.y + 50}), COLORS.WHITE);
  EXPECT_TRUE(GameTestPeer::build_web_content_blocks(*game).empty());
}

// A picture first read in the frame that shows it would hold that frame up
// by its decoding: every picture of the round is read before the pictures
// begin. The menu's passes read them ahead, one a pass, so that the level's
// start need not; a level started at once reads its own when it starts.
TEST_P(ScreensTest, TheRoundsPicturesAreReadBeforeThePicturesBegin) {
  struct Case {
    const char* name;
    int menu_passes;
    bool gone_before_the_level;  // the files vanish before the level starts
  };
  for (const Case& t :
       {Case{"a level started at once", 0, false},
        Case{"after the menu's passes", 2 * static_cast<int>(ICON_POOL.size()), true}}) {
    SCOPED_TRACE(t.name);
    TearDown();
    const TempDir pictures;
    start_game(pictures.path());
    for (int i = 0; i < t.menu_passes; ++i) pass();
    if (t.gone_before_the_level) std::filesystem::remove_all(pictures.path() / "assets/icons");
    press();  // level 1, target shown
    EXPECT_EQ(at({GameTestPeer::board_rect(*game).centerx(),
                  GameTestPeer::board_rect(*game).top() + 110}),
              kRed)
        << "the target";
    std::filesystem::remove_all(pictures.path() / "assets/icons");
    press();  // the pictures start, the first one drawn
    const Point c = GameTestPeer::board_rect(*game).center();
    const int frames = game->level_manager().get_round()->frames;
    EXPECT_EQ(at(c), kRed) << "picture 0";
    int shown = 1;
    for (pass(); game->state() == GAME_STATES.PLAYING; pass()) {
      if (game->item_timer() != frames) continue;  // the same picture as the last frame
      game->draw();
      EXPECT_EQ(at(c), kRed) << "picture " << shown;
      ++shown;
    }
    EXPECT_EQ(shown, static_cast<int>(game->level_manager().get_round()->items.size()));
  }
}

TEST_P(ScreensTest, MenuTextsAreCentredOnTheirRows) {
  frame();
  const int cx = w() / 2;
  const DisplaySettings& d = game->display;
  const std::pair<int, int> rows[] = {{120, d.FONT_SIZE_LARGE},
                                      {190, d.FONT_SIZE_MEDIUM},
                                      {h() - 170, d.FONT_SIZE_MEDIUM},
                                      {h() - 120, d.FONT_SIZE_SMALL},
                                      {h() - 85, d.FONT_SIZE_SMALL}};
  for (const auto& [y, size] : rows) {
    // The line's ink, over two fifths of a font size above and below its
    // centre (the neighbouring lines' ink stays outside).
    std::optional<std::pair<int, int>> span;
    for (int row = y - size * 2 / 5; row <= y + size * 2 / 5; ++row) {
      if (auto part = ink(row, COLORS.BACKGROUND)) {
        span = span ? std::make_pair(std::min(span->first, part->first),
                                     std::max(span->second, part->second))
                    : *part;
      }
    }
    ASSERT_TRUE(span.has_value()) << y;
    EXPECT_NEAR((span->first + span->second) / 2.0, cx, 4.0) << y;
  }
  EXPECT_FALSE(any_ink(260, h() - 220, COLORS.BACKGROUND));
}

TEST_P(ScreensTest, TopBarLinesStayInTheirColumns) {
  press();
  const Rect panel{20, 16, w() - 40, 96};
  EXPECT_EQ(at({panel.centerx(), panel.top()}), COLORS.PANEL_BORDER);
  EXPECT_EQ(at({panel.centerx(), panel.top() + 2}), COLORS.WHITE);
  // The right line ("맞춘 수 0") ends at x = W - 40.
  int rightmost = 0;
  for (int y = 32; y < 60; ++y) {
    for (int x = w() - 200; x < w() - 24; ++x) {  // left of the panel's own border
      if (at({x, y}) != COLORS.WHITE) rightmost = std::max(rightmost, x);
    }
  }
  EXPECT_LE(rightmost, w() - 41);
  EXPECT_GE(rightmost, w() - 48);
}

TEST_P(ScreensTest, EndScreensDrawOverAWhiteLayer) {
  press();
  press();
  while (game->state() == GAME_STATES.PLAYING) pass();
  frame();
  ASSERT_EQ(game->state(), "level_complete");
  // BACKGROUND under a white layer of alpha 215.
  const Color layered = at({5, 5});
  EXPECT_GT(layered.r, COLORS.BACKGROUND.r);
  EXPECT_EQ(layered.g, 254);
  const int mid = h() / 2;
  for (int y : {mid - 80, mid - 20, mid + 22, mid + 110}) {
    EXPECT_TRUE(ink(y, layered).has_value()) << y;
  }
}

TEST_P(ScreensTest, GuideShowsTheLinesTheOffsetLeavesInView) {
  frame({InputEvent::key_down(Key::I)});
  const int pitch = game->ui_renderer.guide_line_pitch();
  // Offset 0: the first line at top 110.
  EXPECT_TRUE(any_ink(110, 110 + pitch - 4, COLORS.BACKGROUND));
  // Offset 2: the first line's top (110 - 2 rows) is above 80 and the second
  // is empty, so nothing shows until the third line, now at the top.
  frame({InputEvent::wheel(-2)});
  EXPECT_FALSE(any_ink(100, 110, COLORS.BACKGROUND));  // below the title
  EXPECT_TRUE(any_ink(110, 110 + pitch - 4, COLORS.BACKGROUND));
  // Far enough down, only the title and the bottom prompt remain.
  frame({InputEvent::wheel(-40)});
  EXPECT_FALSE(any_ink(100, h() - 50, COLORS.BACKGROUND));
  EXPECT_TRUE(any_ink(40, 70, COLORS.BACKGROUND));
  EXPECT_TRUE(ink(h() - 26, COLORS.BACKGROUND).has_value());
}

INSTANTIATE_TEST_SUITE_P(BothScreenSizes, ScreensTest,
                         ::testing::Values(ScreenSize{1440, 900}, ScreenSize{1100, 740}),
                         [](const auto& info) {
                           return std::to_string(info.param.width) + "x" +
                                  std::to_string(info.param.height);
                         });

// Stacked lines through the real font chain, with the font built into the
// program and with Noto Sans CJK KR from fontconfig (whose line skip is about
// 1.45 em), at the layouts of 1920 x 1080 and 1366 x 768 desktops. Judged
// from the drawn frame: each text line is a run of rows with ink, and runs
// that touch merge into one.
enum class FontCase { BuiltIn, NotoFromFontconfig };

struct LayoutCase {
  FontCase font;
  ScreenSize desktop;
};

// The frame as it was last drawn, read back in one piece.
class FramePixels {
 public:
  explicit FramePixels(const lumen::media::Screen& screen) {
    TempDir dir;
    const auto png = dir.path() / "frame.png";
    EXPECT_TRUE(screen.save_png(png));
    const std::u8string name = png.u8string();
    SDL_Surface* loaded = IMG_Load(std::string(name.begin(), name.end()).c_str());
    if (loaded == nullptr) {
      ADD_FAILURE() << "the frame could not be read back";
      return;
    }
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    SDL_FreeSurface(loaded);
    w_ = rgba->w;
    h_ = rgba->h;
    pixels_.resize(static_cast<std::size_t>(w_) * static_cast<std::size_t>(h_));
    for (int y = 0; y < h_; ++y) {
      const auto* row = static_cast<const std::uint8_t*>(rgba->pixels) + y * rgba->pitch;
      for (int x = 0; x < w_; ++x)
        pixels_[index(x, y)] = {row[4 * x], row[4 * x + 1], row[4 * x + 2]};
    }
    SDL_FreeSurface(rgba);
  }
  int height() const { return h_; }
  Color at(int x, int y) const { return pixels_[index(x, y)]; }
  bool row_has_ink(int y, int x0, int x1, Color background) const {
    for (int x = std::max(x0, 0); x < std::min(x1, w_); ++x)
      if (at(x, y) != background) return true;
    return false;
  }
  // Runs of rows [y0, y1) with ink between columns x0 and x1, as [first, last].
  std::vector<std::pair<int, int>> ink_runs(int y0, int y1, int x0, int x1,
                                            Color background) const {
    std::vector<std::pair<int, int>> runs;
    for (int y = std::max(y0, 0); y < std::min(y1, h_); ++y) {
      if (!row_has_ink(y, x0, x1, background)) continue;
      if (!runs.empty() && runs.back().second == y - 1) {
        runs.back().second = y;
      } else {
        runs.emplace_back(y, y);
      }
    }
    return runs;
  }

 private:
  std::size_t index(int x, int y) const {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(w_) + static_cast<std::size_t>(x);
  }
  int w_ = 0;
  int h_ = 0;
  std::vector<Color> pixels_;
};

std::string describe(const std::vector<std::pair<int, int>>& runs) {
  std::string text;
  for (const auto& [first, last] : runs)
    text += " " + std::to_string(first) + "-" + std::to_string(last);
  return text;
}

class LayoutWithEachFont : public ::testing::TestWithParam<LayoutCase> {
 public:
  TempDir dir;
  std::unique_ptr<Game> game;

  void SetUp() override {
    ASSERT_TRUE(lumen::media::init());
    write_red_pictures(dir.path());
    GameOptions options;
    options.seed = 5;
    options.display = DisplaySettings::for_size(screen_size_for_desktop(GetParam().desktop));
    options.log_dir = dir.path() / "logs";
    options.resource_dir = dir.path();
    // No font file of the game's own in the base directory: the system's
    // font, or none at all.
    options.fonts.base_dir = dir.path();
    if (GetParam().font == FontCase::BuiltIn) options.fonts.system_lookup = nullptr;
    game = std::make_unique<Game>(options);
    const std::string family = game->ui_renderer.font_small->family();
    if (GetParam().font == FontCase::NotoFromFontconfig) {
      ASSERT_EQ(family, "Noto Sans CJK KR")
          << "fontconfig did not give Noto Sans CJK KR: the package fonts-noto-cjk "
             "(tools/debian-packages.txt) must be installed";
      // The case this guards: a line skip well over the font's size.
      EXPECT_GT(game->ui_renderer.font_small->line_skip(), game->display.FONT_SIZE_SMALL * 13 / 10);
    } else {
      ASSERT_EQ(family, "Lumen Fallback Gothic");
    }
  }
  void TearDown() override {
    if (game) GameTestPeer::finish_session(*game, "stopped");
  }

  int w() const { return game->display.SCREEN_WIDTH; }
  int h() const { return game->display.SCREEN_HEIGHT; }
  void frame(const std::vector<InputEvent>& events = {}) {
    game->handle_event_batch(events);
    game->update();
    game->draw();
  }
  void press() { frame({InputEvent::key_down(Key::Space)}); }
  void play_out_the_round() {
    while (game->state() == GAME_STATES.PLAYING) {
      game->handle_event_batch({});
      game->update();
    }
    game->draw();
  }
  // The end screen's texts are centred: title, summary lines, prompt.
  void expect_end_screen_rows(std::string_view state, int title_y, int prompt_y) {
    ASSERT_EQ(game->state(), state);
    ASSERT_EQ(game->summary_lines().size(), 2u);
    const FramePixels shot(*game->screen);
    const Color layer = shot.at(5, 5);
    const auto runs = shot.ink_runs(0, h(), 0, w(), layer);
    // Title, two summary lines, prompt: four runs that do not touch.
    ASSERT_EQ(runs.size(), 4u) << describe(runs);
    EXPECT_LE(runs[0].first, title_y);
    EXPECT_GE(runs[0].second, title_y);
    EXPECT_LE(runs[3].first, prompt_y);
    EXPECT_GE(runs[3].second, prompt_y);
  }
};

TEST_P(LayoutWithEachFont, TheGuideShowsEveryLineApartAndAboveThePrompt) {
  frame({InputEvent::key_down(Key::I)});
  ASSERT_EQ(game->state(), GAME_STATES.LICENSE);
  const FramePixels shot(*game->screen);
  const auto runs = shot.ink_runs(0, h(), 0, w(), COLORS.BACKGROUND);
  // The title, the 15 lines that are not empty, the bottom prompt: each a
  // run of its own, so no line touches its neighbour or the prompt.
  const auto lines = split_lines(LICENSE_TEXT);
  const auto text_lines = static_cast<std::size_t>(
      std::count_if(lines.begin(), lines.end(), [](std::string_view l) { return !l.empty(); }));
  ASSERT_EQ(text_lines, 15u);
  ASSERT_EQ(runs.size(), 1 + text_lines + 1) << describe(runs);
  EXPECT_LE(runs.front().first, 54);  // the title, centred at y 54
  EXPECT_GE(runs.front().second, 54);
  EXPECT_LE(runs.back().first, h() - 26);  // the prompt, centred at H - 26
  EXPECT_GE(runs.back().second, h() - 26);
  EXPECT_LT(runs.back().second, h());
  // One unit of scroll moves every line up by one row: at offset 1 the first line is gone (its top
  // is above 80) and the empty second line shows nothing.
  frame({InputEvent::wheel(-1)});
  const FramePixels scrolled(*game->screen);
  const auto after = scrolled.ink_runs(0, h(), 0, w(), COLORS.BACKGROUND);
  ASSERT_EQ(after.size(), runs.size() - 1) << describe(after);
  // The first and the eighteenth line are 17 rows apart; their ink may start
  // a pixel higher or lower in the line, which the rounding absorbs.
  const int row = static_cast<int>(std::lround((runs[text_lines].first - runs[1].first) / 17.0));
  for (std::size_t k = 1; k + 1 < after.size(); ++k) {
    EXPECT_EQ(runs[k + 1].first - after[k].first, row) << "line run " << k;
    EXPECT_EQ(runs[k + 1].second - after[k].second, row) << "line run " << k;
  }
}

TEST_P(LayoutWithEachFont, TheTopBarKeepsItsRowsInsideThePanel) {
  press();  // level 1: the top bar over the board
  ASSERT_EQ(game->state(), GAME_STATES.PLAYING);
  const FramePixels shot(*game->screen);
  // Nothing of the bar below the panel's bottom edge (y 112); the board
  // starts lower down.
  for (int y = 112; y < 160; ++y)
    ASSERT_FALSE(shot.row_has_ink(y, 0, w(), COLORS.BACKGROUND)) << "ink at y " << y;
  // The left column's two rows, inside the panel's border, apart.
  const auto left = shot.ink_runs(18, 110, 38, 400, COLORS.WHITE);  // right of the corners
  EXPECT_EQ(left.size(), 2u) << describe(left);
}

TEST_P(LayoutWithEachFont, EndScreensKeepTheSummaryLinesClearOfTitleAndPrompt) {
  press();
  press();
  play_out_the_round();
  expect_end_screen_rows(GAME_STATES.LEVEL_COMPLETE, h() / 2 - 80, h() / 2 + 110);
  GameTestPeer::level_manager(*game).current_level = TOTAL_LEVELS - 1;
  press();
  press();
  play_out_the_round();
  expect_end_screen_rows(GAME_STATES.GAME_COMPLETE, h() / 2 - 70, h() / 2 + 115);
}

INSTANTIATE_TEST_SUITE_P(FontsAndDesktops, LayoutWithEachFont,
                         ::testing::Values(LayoutCase{FontCase::BuiltIn, {1920, 1080}},
                                           LayoutCase{FontCase::BuiltIn, {1366, 768}},
                                           LayoutCase{FontCase::NotoFromFontconfig, {1920, 1080}},
                                           LayoutCase{FontCase::NotoFromFontconfig, {1366, 768}}),
                         [](const auto& info) {
                           return std::string(info.param.font == FontCase::BuiltIn ? "BuiltIn"
                                                                                   : "Noto") +
                                  "_" + std::to_string(info.param.desktop.width) + "x" +
                                  std::to_string(info.param.desktop.height);
                         });

TEST(CssColor, SixLowerCaseDigits) {
  EXPECT_EQ(GameTestPeer::css_color(COLORS.BLACK), "#2e363e");
  EXPECT_EQ(GameTestPeer::css_color(COLORS.HEADER), "#4884a2");
  EXPECT_EQ(GameTestPeer::css_color(Color{0, 5, 255}), "#0005ff");
  EXPECT_EQ(GameTestPeer::css_color(BlockValue{std::string("#123456")}),
            BlockValue{std::string("#123456")});
}

}  // namespace
}  // namespace orchard
