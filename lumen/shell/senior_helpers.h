// Stateless drawing and layout helpers shared by the series of games: a
// rounded panel, a button, greedy word wrapping, a wrapped text block inside a
// rectangle and a grid of equal cells.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "media/media.h"
#include "media/media_types.h"

namespace lumen {

// Fills `rect` with rounded corners, then outlines it inside its edge, so the
// panel never grows beyond `rect`.
void draw_panel(media::Screen& screen, Rect rect, Color fill_color, Color border_color,
                int radius = 20, int border_width = 2);

// A panel with radius 18 and a 3-pixel border, the label centred on it. The
// label is neither clipped nor wrapped.
void draw_button(media::Screen& screen, Rect rect, std::string_view label, const media::Font& font,
                 Color fill_color, Color border_color, Color text_color);

// Greedy word wrapping. Words are the UTF-8 text split at every run of Unicode
// white space (an invalid byte counts as a character of its own, not white
// space); inside a line they are joined by one space. A word is never broken,
// so one wider than `max_width` stands alone on its line. `measure` gives the
// width of a whole candidate line; the first word is never measured. Never
// empty: a text without words gives one empty line.
std::vector<std::string> wrap_text(std::string_view text,
                                   const std::function<int(std::string_view)>& measure,
                                   int max_width);
std::vector<std::string> wrap_text(std::string_view text, const media::Font& font, int max_width);

// Top-left of each line of a block of lines with the given widths, stacked
// `line_skip + line_gap` apart and centred vertically in `rect` (a block
// taller than `rect` starts at its top). With `align` "left" the lines start
// at the left edge of `rect`; any other value centres them horizontally.
std::vector<Point> wrapped_line_positions(const std::vector<int>& line_widths, int line_skip,
                                          int line_gap, Rect rect, std::string_view align);

// Wraps `text` to the width of `rect` and draws the lines as laid out by
// wrapped_line_positions. Nothing is clipped to `rect`.
void draw_wrapped_text(media::Screen& screen, std::string_view text, const media::Font& font,
                       Color color, Rect rect, int line_gap = 8, std::string_view align = "center");

// `count` equal cells filled row by row into `columns` columns, `gap` apart.
// Sizes are truncated toward zero and may be negative. Without `item_height`
// the rows share the area's height; with it (0 included) the area's height
// plays no part. `columns` must be at least 1 (std::invalid_argument
// otherwise).
std::vector<Rect> get_grid_rects(Rect area_rect, int count, int columns,
                                 std::optional<int> item_height = std::nullopt, int gap = 16);

}  // namespace lumen
