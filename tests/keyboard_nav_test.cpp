#include "keyboard_nav.h"

#include <gtest/gtest.h>

#include <optional>
#include <vector>

namespace orchard {
namespace {

using lumen::Key;
using lumen::Rect;

// A 20 by 20 rectangle centred on (x, y).
Rect at(int x, int y) { return {x - 10, y - 10, 20, 20}; }

// Centres 0 (100, 100), 1 (300, 100), 2 (100, 300), 3 (300, 300).
const std::vector<Rect> kGrid = {at(100, 100), at(300, 100), at(100, 300), at(300, 300)};

struct FocusCase {
  const char* name;
  std::vector<Rect> rects;
  std::optional<int> current;
  Key key;
  int expected;
};

TEST(MoveRectFocus, PicksTheNextRectangle) {
  const FocusCase cases[] = {
      {"grid: right of 0", kGrid, 0, Key::Right, 1},
      {"grid: below 0", kGrid, 0, Key::Down, 2},
      {"grid: nothing left of 0", kGrid, 0, Key::Left, 0},
      {"grid: nothing above 0", kGrid, 0, Key::Up, 0},
      {"grid: above 3", kGrid, 3, Key::Up, 1},
      {"grid: left of 3", kGrid, 3, Key::Left, 2},
      {"grid: nothing right of 3", kGrid, 3, Key::Right, 3},
      {"grid: nothing below 3", kGrid, 3, Key::Down, 3},
      {"nearer along beats better aligned", {at(0, 0), at(60, 0), at(50, 300)}, 0, Key::Right, 2},
      {"nearer along beats better aligned, upwards",
       {at(0, 0), at(0, -60), at(-300, -50)},
       0,
       Key::Up,
       2},
      {"less off-axis wins at equal distance",
       {at(0, 0), at(-40, 100), at(30, 100)},
       0,
       Key::Down,
       2},
      {"off-axis counts both ways", {at(0, 0), at(40, 100), at(-30, 100)}, 0, Key::Down, 2},
      {"off-axis counts both ways, leftwards",
       {at(0, 0), at(-100, -40), at(-100, 30)},
       0,
       Key::Left,
       2},
      {"a full tie goes to the lower index",
       {at(0, 0), at(-40, 100), at(40, 100)},
       0,
       Key::Down,
       1},
      {"a full tie goes to the lower index, either order",
       {at(0, 0), at(40, 100), at(-40, 100)},
       0,
       Key::Down,
       1},
      {"the same column is not to the right", {at(0, 0), at(0, 100)}, 0, Key::Right, 0},
      {"the same row is not below", {at(0, 0), at(100, 0)}, 0, Key::Down, 0},
      {"centres round down", {{0, 0, 5, 5}, {2, 0, 0, 0}}, 0, Key::Left, 0},
  };
  for (const FocusCase& c : cases) {
    EXPECT_EQ(move_rect_focus(c.rects, c.current, c.key), c.expected) << c.name;
  }
}

TEST(MoveRectFocus, OtherKeysGoToTheBottomRowNearestInX) {
  const FocusCase cases[] = {
      {"from 0", kGrid, 0, Key::Other, 2},
      {"from 1", kGrid, 1, Key::Space, 3},
      {"already on the bottom row", kGrid, 3, Key::Return, 3},
      {"a tie in x goes to the lower index",
       {at(100, 100), at(200, 300), at(0, 300)},
       0,
       Key::Escape,
       1},
  };
  for (const FocusCase& c : cases) {
    EXPECT_EQ(move_rect_focus(c.rects, c.current, c.key), c.expected) << c.name;
  }
}

TEST(MoveRectFocus, OddFocusIndexesCountAsZero) {
  const std::vector<Rect> row = {at(100, 100), at(200, 100), at(300, 100)};
  // From index 0 Right gives 1; read as the last index it would give 2.
  for (const std::optional<int> current : {std::optional<int>(7), std::optional<int>(3),
                                           std::optional<int>(-1), std::optional<int>()}) {
    EXPECT_EQ(move_rect_focus(row, current, Key::Right), 1) << current.value_or(-999);
  }
  for (const Key key : {Key::Left, Key::Right, Key::Up, Key::Down, Key::Other}) {
    EXPECT_EQ(move_rect_focus({}, 2, key), 0);
  }
}

TEST(MoveRectFocus, SameCentreFallsBackToTheLowerIndex) {
  const std::vector<Rect> twins = {at(50, 50), {30, 30, 41, 41}};
  for (const Key key : {Key::Left, Key::Right, Key::Up, Key::Down}) {
    EXPECT_EQ(move_rect_focus(twins, 1, key), 0);
    EXPECT_EQ(move_rect_focus(twins, 0, key), 0);
  }
}

struct RingCase {
  Rect rect;
  int padding;
  int radius;
  FocusRing expected;
};

TEST(FocusRing, GrowsByThePaddingAndFitsTheRadius) {
  const RingCase cases[] = {
      {{10, 10, 100, 40}, 6, 18, {{4, 4, 112, 52}, 18}},
      {{0, 0, 10, 10}, 6, 18, {{-6, -6, 22, 22}, 11}},
      {{0, 0, 6, 6}, 0, 18, {{0, 0, 6, 6}, 8}},         // never below 8
      {{0, 0, 25, 100}, 0, 18, {{0, 0, 25, 100}, 12}},  // half of 25 rounds down
      {{0, 0, 100, 25}, 0, 18, {{0, 0, 100, 25}, 12}},
      {{0, 0, 100, 100}, 6, 10, {{-6, -6, 112, 112}, 10}},
      {{0, 0, 100, 100}, 6, 4, {{-6, -6, 112, 112}, 8}},
  };
  for (const RingCase& c : cases) {
    const FocusRing ring = focus_ring(c.rect, c.padding, c.radius);
    EXPECT_EQ(ring.rect, c.expected.rect) << c.rect.w << "x" << c.rect.h;
    EXPECT_EQ(ring.radius, c.expected.radius) << c.rect.w << "x" << c.rect.h;
  }
}

}  // namespace
}  // namespace orchard
