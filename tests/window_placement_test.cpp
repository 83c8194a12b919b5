// Where the game's window opens: the layout scaled for the display's density,
// within the display's usable area, centred there.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "constants.h"
#include "media/media.h"

namespace lumen::media {
namespace {

Size layout_for(int desktop_w, int desktop_h) {
  const orchard::ScreenSize s =
      orchard::screen_size_for_desktop(orchard::ScreenSize{desktop_w, desktop_h});
  return {s.width, s.height};
}

TEST(PlaceWindow, FitsTheUsableAreaAndKeepsTheFrameShape) {
  const WindowBorders windows10{31, 8, 8, 8};
  struct Case {
    std::string what;
    Size layout;
    double scale;
    std::optional<Rect> usable;
    WindowBorders borders;
    WindowPlacement expected;
  };
  const Case cases[] = {
      {"1920 x 1080 with a task bar: the layout fits as it is",
       layout_for(1920, 1080),
       1.0,
       Rect{0, 0, 1920, 1040},
       windows10,
       {{1440, 900}, Point{240, 81}}},
      {"1366 x 768 laptop: 689 px of height left, the frame scaled down",
       layout_for(1366, 768),
       1.0,
       Rect{0, 0, 1366, 728},
       windows10,
       {{1215, 689}, Point{75, 31}}},
      {"1280 x 720 screen without a window manager",
       layout_for(1280, 720),
       1.0,
       Rect{0, 0, 1280, 720},
       {},
       {{1187, 720}, Point{46, 0}}},
      {"1024 x 768: the frame's width runs out first",
       layout_for(1024, 768),
       1.0,
       Rect{0, 0, 1024, 728},
       windows10,
       {{1008, 678}, Point{8, 36}}},
      {"1024 x 600 netbook",
       layout_for(1024, 600),
       1.0,
       Rect{0, 0, 1024, 560},
       windows10,
       {{774, 521}, Point{125, 31}}},
      {"4K at 200 %: twice the layout",
       layout_for(3840, 2160),
       2.0,
       Rect{0, 0, 3840, 2100},
       {62, 16, 16, 16},
       {{2880, 1800}, Point{480, 173}}},
      {"1920 x 1080 at 150 %: as large as fits",
       layout_for(1920, 1080),
       1.5,
       Rect{0, 0, 1920, 1040},
       windows10,
       {{1601, 1001}, Point{159, 31}}},
      {"a task bar on the left and a menu bar on top move the area",
       layout_for(1920, 1080),
       1.0,
       Rect{64, 25, 1856, 1055},
       windows10,
       {{1440, 900}, Point{272, 114}}},
      {"a scale under 1 counts as 1",
       {1440, 900},
       0.75,
       Rect{0, 0, 1920, 1080},
       {},
       {{1440, 900}, Point{240, 90}}},
      {"a scale that is not a number counts as 1",
       {1440, 900},
       std::numeric_limits<double>::quiet_NaN(),
       Rect{0, 0, 1920, 1080},
       {},
       {{1440, 900}, Point{240, 90}}},
      {"unknown usable area: the scaled size, placed by the system",
       {1440, 900},
       2.0,
       std::nullopt,
       windows10,
       {{2880, 1800}, std::nullopt}},
      {"negative borders (unknown) count as none",
       {1220, 740},
       1.0,
       Rect{0, 0, 1280, 720},
       {-1, -1, -1, -1},
       {{1187, 720}, Point{46, 0}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const WindowPlacement got = place_window(c.layout, c.scale, c.usable, c.borders);
    EXPECT_EQ(got.size, c.expected.size) << got.size.w << " x " << got.size.h;
    EXPECT_EQ(got.position, c.expected.position)
        << (got.position ? std::to_string(got.position->x) + ", " + std::to_string(got.position->y)
                         : std::string("none"));
    if (!c.usable || !got.position) continue;
    // The window and its frame inside the usable area, never left of or above it.
    const WindowBorders b{std::max(c.borders.top, 0), std::max(c.borders.left, 0),
                          std::max(c.borders.bottom, 0), std::max(c.borders.right, 0)};
    EXPECT_GE(got.position->x - b.left, c.usable->x);
    EXPECT_GE(got.position->y - b.top, c.usable->y);
    EXPECT_LE(got.position->x + got.size.w + b.right, c.usable->right());
    EXPECT_LE(got.position->y + got.size.h + b.bottom, c.usable->bottom());
    // The frame's shape, to the pixel that rounding takes.
    EXPECT_NEAR(static_cast<double>(got.size.w) / got.size.h,
                static_cast<double>(c.layout.w) / c.layout.h, 2.0 / got.size.h);
  }
}

}  // namespace
}  // namespace lumen::media
