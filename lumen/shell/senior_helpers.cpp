/*
 * Draws panels, buttons and wrapped text and computes grid cells, keeping no state between calls.
 * Text is read by decode_utf8 one character at a time, cut at white space by split_words and
 * joined again into lines by wrap_text according to measured widths. draw_wrapped_text then asks
 * wrapped_line_positions where each line goes and draws it there. The layout functions only return
 * coordinates and touch no screen.
 */
#include "shell/senior_helpers.h"

#include <algorithm>
#include <cstddef>
#include <stdexcept>
#include <utility>

namespace lumen {

namespace {

// Length in bytes of the well-formed UTF-8 sequence at the start of `s`
// (non-empty), with its code point; 0 when the first byte does not start one.
std::size_t decode_utf8(std::string_view s, char32_t& code_point) {
  const auto byte = [&](std::size_t i) { return static_cast<unsigned char>(s[i]); };
  const unsigned char b0 = byte(0);
  if (b0 < 0x80) {
    code_point = b0;
    return 1;
  }
  std::size_t length = 0;
  unsigned char low = 0x80;  // allowed range of the second byte
  unsigned char high = 0xBF;
  // 0xC0 and 0xC1 are left out because they could only begin overlong forms of ASCII characters.
  if (b0 >= 0xC2 && b0 <= 0xDF) {
    length = 2;
    code_point = b0 & 0x1F;
  } else if (b0 >= 0xE0 && b0 <= 0xEF) {
    length = 3;
    code_point = b0 & 0x0F;
    if (b0 == 0xE0) low = 0xA0;   // no overlong forms
    if (b0 == 0xED) high = 0x9F;  // no surrogates
  } else if (b0 >= 0xF0 && b0 <= 0xF4) {
    length = 4;
    code_point = b0 & 0x07;
    if (b0 == 0xF0) low = 0x90;   // no overlong forms
    if (b0 == 0xF4) high = 0x8F;  // nothing above U+10FFFF
  } else {
    return 0;
  }
  // A sequence cut short by the end of the text is refused here, before the loop could read past
  // the view.
  if (s.size() < length) return 0;
  for (std::size_t i = 1; i < length; ++i) {
    const unsigned char b = byte(i);
    const unsigned char lo = i == 1 ? low : 0x80;
    const unsigned char hi = i == 1 ? high : 0xBF;
    // After a refusal `code_point` holds a partial value, so a caller must look at the length
    // first.
    if (b < lo || b > hi) return 0;
    // Each continuation byte adds six bits: for C3 A9 the first byte leaves 3, and 3 * 64 + 0x29
    // gives 233, U+00E9.
    code_point = (code_point << 6) | (b & 0x3F);
  }
  return length;
}

// Unicode white space: the space separators, the C0 controls tab to carriage
// return and file to unit separator, next line, line and paragraph separator.
bool is_unicode_space(char32_t c) {
  return (c >= 0x09 && c <= 0x0D) || (c >= 0x1C && c <= 0x20) || c == 0x85 || c == 0xA0 ||
         c == 0x1680 || (c >= 0x2000 && c <= 0x200A) || c == 0x2028 || c == 0x2029 || c == 0x202F ||
         c == 0x205F || c == 0x3000;
}

// The words are views into `text`, so its characters must outlive the result.
std::vector<std::string_view> split_words(std::string_view text) {
  std::vector<std::string_view> words;
  std::size_t word_start = 0;
  bool in_word = false;
  std::size_t i = 0;
  while (i < text.size()) {
    char32_t c = 0;
    std::size_t length = decode_utf8(text.substr(i), c);
    bool space = false;
    if (length == 0) {
      // One byte is also the least step that keeps the loop moving, and decoding starts afresh at
      // the very next byte.
      length = 1;  // an invalid byte stands for itself
    } else {
      space = is_unicode_space(c);
    }
    // Only the change between space and word acts, so a run of spaces yields no empty words: in "a
    // b" the first space ends "a", the second does nothing and "b" starts a new word.
    if (space && in_word) {
      words.push_back(text.substr(word_start, i - word_start));
      in_word = false;
    } else if (!space && !in_word) {
      word_start = i;
      in_word = true;
    }
    i += length;
  }
  // A word that runs to the end of the text has no space after it to close it.
  if (in_word) words.push_back(text.substr(word_start));
  return words;
}

}  // namespace

void draw_panel(media::Screen& screen, Rect rect, Color fill_color, Color border_color, int radius,
                int border_width) {
  screen.fill_rounded_rect(rect, fill_color, radius);
  screen.outline_rounded_rect(rect, border_color, border_width, radius);
}

void draw_button(media::Screen& screen, Rect rect, std::string_view label, const media::Font& font,
                 Color fill_color, Color border_color, Color text_color) {
  draw_panel(screen, rect, fill_color, border_color, 18, 3);
  screen.draw_text(font, label, text_color, Anchor::Center, rect.center());
}

std::vector<std::string> wrap_text(std::string_view text,
                                   const std::function<int(std::string_view)>& measure,
                                   int max_width) {
  const std::vector<std::string_view> words = split_words(text);
  // Returning here also keeps words.front() below from being called on an empty list.
  if (words.empty()) return {std::string()};
  std::vector<std::string> lines;
  std::string current(words.front());
  for (std::size_t i = 1; i < words.size(); ++i) {
    std::string candidate = current;
    candidate += ' ';
    candidate += words[i];
    // The whole line is measured again with each word added, and a line exactly `max_width` wide
    // still fits. At 10 pixels a character and a limit of 50, "ab cd ef" gives "ab cd" and "ef".
    if (measure(candidate) <= max_width) {
      current = std::move(candidate);
    } else {
      lines.push_back(std::move(current));
      // `current` was moved from, so it must be given a new value before the next round. The word
      // is not measured alone, which is how one that is too wide gets its own line.
      current = std::string(words[i]);
    }
  }
  lines.push_back(std::move(current));
  return lines;
}

std::vector<std::string> wrap_text(std::string_view text, const media::Font& font, int max_width) {
  return wrap_text(
      text, [&font](std::string_view line) { return font.text_width(line); }, max_width);
}

std::vector<Point> wrapped_line_positions(const std::vector<int>& line_widths, int line_skip,
                                          int line_gap, Rect rect, std::string_view align) {
  const int line_height = line_skip + line_gap;
  // The gap lies only between lines, so the last one is taken off again. Three lines with a skip
  // of 20 and a gap of 8 make 3 * 28 - 8 = 76; in a height of 100 they start 12, 40 and 68 below
  // the top.
  const int block_height = static_cast<int>(line_widths.size()) * line_height - line_gap;
  int y = rect.top() + Rect::floor_half(std::max(0, rect.h - block_height));
  const bool left = align == "left";
  std::vector<Point> positions;
  positions.reserve(line_widths.size());
  for (const int width : line_widths) {
    const int x = left ? rect.left() : rect.centerx() - Rect::floor_half(width);
    positions.push_back({x, y});
    y += line_height;
  }
  return positions;
}

void draw_wrapped_text(media::Screen& screen, std::string_view text, const media::Font& font,
                       Color color, Rect rect, int line_gap, std::string_view align) {
  // Measured through the screen, which keeps each text's size while it is in use.
  const std::vector<std::string> lines = wrap_text(
      text, [&](std::string_view line) { return screen.text_size(font, line).w; }, rect.w);
  std::vector<int> widths;
  widths.reserve(lines.size());
  // One width for each line in the same order, so that positions[i] below belongs to lines[i].
  for (const std::string& line : lines) widths.push_back(screen.text_size(font, line).w);
  const std::vector<Point> positions =
      wrapped_line_positions(widths, font.line_skip(), line_gap, rect, align);
  for (std::size_t i = 0; i < lines.size(); ++i) {
    screen.draw_text(font, lines[i], color, Anchor::TopLeft, positions[i]);
  }
}

std::vector<Rect> get_grid_rects(Rect area_rect, int count, int columns,
                                 std::optional<int> item_height, int gap) {
  // Checked first because the row count, the cell width and the loop all divide by `columns`.
  if (columns < 1) throw std::invalid_argument("get_grid_rects: columns must be at least 1");
  // Ceiling of count / columns, at least 1 (also for no cells at all).
  const int rows = count > 0 ? count / columns + (count % columns != 0 ? 1 : 0) : 1;
  // Integer division truncates toward zero, as the layout wants for negative sizes.
  const int cell_width = (area_rect.w - gap * (columns - 1)) / columns;
  // Five cells in 3 columns with a gap of 16 in an area of 316 by 100 take 2 rows: the width is
  // (316 - 32) / 3 = 94 and the height (100 - 16) / 2 = 42. The 2 pixels lost in the division stay
  // free at the right.
  const int cell_height = item_height ? *item_height : (area_rect.h - gap * (rows - 1)) / rows;
  std::vector<Rect> cells;
  // A negative count would turn into a huge size in the cast, so it is raised to 0; the loop then
  // adds no cells.
  cells.reserve(static_cast<std::size_t>(std::max(0, count)));
  for (int index = 0; index < count; ++index) {
    // With the numbers above, index 4 is row 1, column 1, and its cell starts 110 right of and 58
    // below the area's corner.
    const int row = index / columns;
    const int column = index % columns;
    cells.push_back({area_rect.left() + column * (cell_width + gap),
                     area_rect.top() + row * (cell_height + gap), cell_width, cell_height});
  }
  return cells;
}

}  // namespace lumen
