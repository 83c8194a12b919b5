// Moves a keyboard focus among rectangles on the screen with the arrow keys
// and draws a ring around the focused one. Keeps no state: the caller holds
// the rectangles and the focused index.
#pragma once

#include <optional>
#include <vector>

#include "media/media.h"
#include "media/media_types.h"

namespace orchard {

// The index to focus after `key` is pressed with `current_index` focused (an
// absent or out-of-range index counts as 0; no rectangles give 0). Only the
// rectangles' centres matter. Among the rectangles strictly in the arrow's
// direction the one nearest along it wins, then the one least off-axis, then
// the lowest index. When none lies that way the focus goes to the extreme
// column or row in that direction, nearest across it; a key other than the
// arrows acts like that fallback for Down (the bottom row, nearest in x).
int move_rect_focus(const std::vector<lumen::Rect>& rects, std::optional<int> current_index,
                    lumen::Key key);

struct FocusRing {
  lumen::Rect rect;
  int radius = 0;
  friend bool operator==(const FocusRing&, const FocusRing&) = default;
};

// `rect` grown by `padding` on every side, with a corner radius of `radius`
// capped at half the ring's shorter side but never below 8.
FocusRing focus_ring(lumen::Rect rect, int padding, int radius);

// Outlines the focus ring of `rect` with a line `width` pixels wide; the
// inside is left as it is.
void draw_rect_focus(lumen::media::Screen& screen, lumen::Rect rect, lumen::Color color,
                     int padding = 6, int width = 4, int radius = 18);

}  // namespace orchard
