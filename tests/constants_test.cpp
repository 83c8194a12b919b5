#include "constants.h"

#include <gtest/gtest.h>

#include "game.h"

namespace orchard {
namespace {

TEST(ScreenSize, FitsTheDesktopWithinTheLimits) {
  struct Case {
    int desktop_w, desktop_h, w, h;
  };
  const Case cases[] = {
      {1920, 1080, 1440, 900}, {1500, 990, 1440, 900},  {1600, 900, 1440, 810},
      {1536, 864, 1440, 774},  {1366, 768, 1306, 740},  {1280, 800, 1220, 740},
      {1024, 600, 1100, 740},  {3840, 2160, 1440, 900},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(screen_size_for_desktop(ScreenSize{c.desktop_w, c.desktop_h}), (ScreenSize{c.w, c.h}))
        << c.desktop_w << "x" << c.desktop_h;
  }
}

TEST(ScreenSize, UnknownOrBrokenDesktopGivesTheBrowserSize) {
  EXPECT_EQ(screen_size_for_desktop(std::nullopt), (ScreenSize{1440, 900}));
  EXPECT_EQ(screen_size_for_desktop(ScreenSize{0, 0}), (ScreenSize{1440, 900}));
}

TEST(DisplaySettings, FontSizesFollowTheHeight) {
  struct Case {
    int height, large, medium, small;
  };
  const Case cases[] = {
      {740, 55, 40, 28}, {763, 57, 41, 28}, {774, 58, 42, 29},
      {810, 60, 44, 30}, {864, 64, 47, 32}, {900, 67, 49, 34},
  };
  for (const Case& c : cases) {
    const DisplaySettings s = DisplaySettings::for_size({1440, c.height});
    EXPECT_EQ(s.FONT_SIZE_LARGE, c.large) << c.height;
    EXPECT_EQ(s.FONT_SIZE_MEDIUM, c.medium) << c.height;
    EXPECT_EQ(s.FONT_SIZE_SMALL, c.small) << c.height;
  }
}

TEST(DisplaySettings, ComputedOnceForTheRun) {
  const DisplaySettings& first = display_settings();
  EXPECT_EQ(&first, &display_settings());
  EXPECT_GE(first.SCREEN_WIDTH, 1100);
  EXPECT_LE(first.SCREEN_WIDTH, 1440);
  EXPECT_GE(first.SCREEN_HEIGHT, 740);
  EXPECT_LE(first.SCREEN_HEIGHT, 900);
}

// The level table as specified, the one place its numbers are written out.
TEST(LevelConfig, TwentyLevelsInThreeBands) {
  EXPECT_EQ(TOTAL_LEVELS, 20);
  struct Case {
    int index, count, frames;
    double ratio;
  };
  const Case cases[] = {
      {-3, 12, 75, 0.35}, {0, 12, 75, 0.35},  {5, 12, 75, 0.35},  {6, 16, 55, 0.3},
      {12, 16, 55, 0.3},  {13, 20, 42, 0.25}, {19, 20, 42, 0.25}, {40, 20, 42, 0.25},
  };
  for (const Case& c : cases) {
    const LevelConfig config = get_level_config(c.index);
    EXPECT_EQ(config.count, c.count) << c.index;
    EXPECT_EQ(config.frames, c.frames) << c.index;
    EXPECT_DOUBLE_EQ(config.target_ratio, c.ratio) << c.index;
  }
}

// The flash's length as specified; other tests count in FLASH_FRAMES.
TEST(Flash, LastsFourteenFrames) { EXPECT_EQ(FLASH_FRAMES, 14); }

TEST(Palette, BlackIsTheDarkSlate) {
  EXPECT_EQ(COLORS.BLACK, (lumen::Color{46, 54, 62}));
  EXPECT_EQ(COLORS.BACKGROUND, (lumen::Color{247, 250, 252}));
}

}  // namespace
}  // namespace orchard
