// The machinery under a game's pointer position: client coordinates of the
// host page mapped onto the drawing surface through the canvas's displayed
// rectangle, and fractions of the surface turned into its pixels.
#pragma once

#include <optional>

#include "browser/web_page.h"
#include "media/media_types.h"

namespace lumen {

// The larger of `minimum` and (the smaller of `maximum` and `value`).
double clamp_between(double value, double minimum, double maximum);

// The client point (`client_x`, `client_y`) on a surface of `surface` size
// shown in the canvas rectangle of `metrics`: each coordinate's offset from
// the rectangle's edge over its side, clamped to 0..1, times the surface's
// side, truncated. Nothing when the rectangle has no usable width or height.
// A page that publishes a size without a position is taken to sit at 0, 0.
std::optional<Point> map_client_to_surface(Size surface, double client_x, double client_y,
                                           const web::CanvasMetrics& metrics);

// Fractions of the surface's width and height (clamped to 0..1) in its pixels.
Point fractions_to_surface(Size surface, double x, double y);

}  // namespace lumen
