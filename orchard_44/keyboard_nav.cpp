#include "keyboard_nav.h"

#include <algorithm>
#include <cstdlib>
#include <tuple>

namespace orchard {

using lumen::Key;
using lumen::Point;
using lumen::Rect;

namespace {

Point _rect_center(const Rect& rect) { return rect.center(); }

// Whether the offset (dx, dy) lies strictly in the direction of `key`; never
// for a key other than the arrows.
bool _direction_matches(Key key, int dx, int dy) {
  switch (key) {
    case Key::Left: return dx < 0;
    case Key::Right: return dx > 0;
    case Key::Up: return dy < 0;
    case Key::Down: return dy > 0;
    default: return false;
  }
}

// Distance along the direction of `key`; positive for an offset that lies that way.
int _primary_delta(Key key, int dx, int dy) {
  switch (key) {
    case Key::Left: return -dx;
    case Key::Right: return dx;
    case Key::Up: return -dy;
    default: return dy;
  }
}

// Offset across the direction of `key`.
int _secondary_delta(Key key, int dx, int dy) {
  return key == Key::Left || key == Key::Right ? std::abs(dy) : std::abs(dx);
}

// Where no rectangle lies in the pressed direction: the extreme column (Left,
// Right) or row (Up, Down and any other key), nearest across it to `from`.
int _extreme_index(const std::vector<Rect>& rects, Point from, Key key) {
  const bool horizontal = key == Key::Left || key == Key::Right;
  const bool smallest = key == Key::Left || key == Key::Up;
  const auto along = [horizontal](Point p) { return horizontal ? p.x : p.y; };
  const auto across = [horizontal](Point p) { return horizontal ? p.y : p.x; };

  int extreme = along(_rect_center(rects.front()));
  for (const Rect& rect : rects) {
    const int value = along(_rect_center(rect));
    extreme = smallest ? std::min(extreme, value) : std::max(extreme, value);
  }
  int best = -1;
  int best_distance = 0;
  for (int i = 0; i < static_cast<int>(rects.size()); ++i) {
    const Point center = _rect_center(rects[i]);
    if (along(center) != extreme) continue;
    const int distance = std::abs(across(center) - across(from));
    if (best < 0 || distance < best_distance) {
      best = i;
      best_distance = distance;
    }
  }
  return best;
}

}  // namespace

int move_rect_focus(const std::vector<Rect>& rects, std::optional<int> current_index, Key key) {
  if (rects.empty()) return 0;
  const int count = static_cast<int>(rects.size());
  int current = current_index.value_or(0);
  if (current < 0 || current >= count) current = 0;

  const Point from = _rect_center(rects[current]);
  std::optional<std::tuple<int, int, int>> best;
  for (int i = 0; i < count; ++i) {
    if (i == current) continue;
    const Point center = _rect_center(rects[i]);
    const int dx = center.x - from.x;
    const int dy = center.y - from.y;
    if (!_direction_matches(key, dx, dy)) continue;
    const std::tuple<int, int, int> score{_primary_delta(key, dx, dy),
                                          _secondary_delta(key, dx, dy), i};
    if (!best || score < *best) best = score;
  }
  if (best) return std::get<2>(*best);
  return _extreme_index(rects, from, key);
}

FocusRing focus_ring(Rect rect, int padding, int radius) {
  const Rect ring{rect.x - padding, rect.y - padding, rect.w + 2 * padding, rect.h + 2 * padding};
  const int fitted = std::min({radius, Rect::floor_half(ring.w), Rect::floor_half(ring.h)});
  return {ring, std::max(8, fitted)};
}

void draw_rect_focus(lumen::media::Screen& screen, Rect rect, lumen::Color color, int padding,
                     int width, int radius) {
  const FocusRing ring = focus_ring(rect, padding, radius);
  screen.outline_rounded_rect(ring.rect, color, width, ring.radius);
}

}  // namespace orchard
