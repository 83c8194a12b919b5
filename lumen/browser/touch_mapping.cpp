/*
 * Turns pointer positions into surface pixels, by way of a fraction from 0 to 1 on each axis.
 */
#include "browser/touch_mapping.h"

#include <algorithm>
#include <cmath>

namespace lumen {

// A NaN `value` comes out as `maximum`, since std::min keeps its first argument when the
// comparison is false.
double clamp_between(double value, double minimum, double maximum) {
  return std::max(minimum, std::min(maximum, value));
}

// With left 50, width 200 and a surface 800 wide, client x 150 gives 0.5 and so 400. The far edge
// gives 800 itself, one past the last pixel.
std::optional<Point> map_client_to_surface(Size surface, double client_x, double client_y,
                                           const web::CanvasMetrics& m) {
  if (!m.width || !m.height || *m.width == 0 || *m.height == 0) return std::nullopt;
  const double rel_x = clamp_between((client_x - m.left.value_or(0.0)) / *m.width, 0.0, 1.0);
  const double rel_y = clamp_between((client_y - m.top.value_or(0.0)) / *m.height, 0.0, 1.0);
  if (!std::isfinite(rel_x) || !std::isfinite(rel_y)) return std::nullopt;
  return Point{static_cast<int>(rel_x * surface.w), static_cast<int>(rel_y * surface.h)};
}

Point fractions_to_surface(Size surface, double x, double y) {
  return Point{static_cast<int>(clamp_between(x, 0.0, 1.0) * surface.w),
               static_cast<int>(clamp_between(y, 0.0, 1.0) * surface.h)};
}

}  // namespace lumen
