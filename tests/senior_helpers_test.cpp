#include "shell/senior_helpers.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>
#include <vector>

namespace lumen {
namespace {

using Lines = std::vector<std::string>;

// A synthetic font: 10 px for every code point (continuation bytes add nothing).
int ten_per_char(std::string_view text) {
  int width = 0;
  for (const char c : text) {
    if ((static_cast<unsigned char>(c) & 0xC0) != 0x80) width += 10;
  }
  return width;
}

Lines wrap(std::string_view text, int max_width) {
  return wrap_text(text, ten_per_char, max_width);
}

std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else if (c < 0x10000) {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xF0 | (c >> 18));
    s += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

struct WrapCase {
  const char* name;
  std::string text;
  int max_width;
  Lines expected;
};

TEST(WrapText, GreedyFill) {
  const WrapCase cases[] = {
      {"empty text", "", 100, {""}},
      {"only spaces and line breaks", "  \n\t \r\n ", 100, {""}},
      {"a run of spaces becomes one", "ab   cd", 100, {"ab cd"}},
      {"a line break becomes one space", "ab\ncd", 100, {"ab cd"}},
      {"white space at the ends is dropped", " \tab cd\n ", 100, {"ab cd"}},
      {"width 0 puts every word alone", "ab cd ef", 0, {"ab", "cd", "ef"}},
      {"a word wider than the limit stays whole", "abcdefghij", 30, {"abcdefghij"}},
      {"a wide first word then a normal line", "abcdefgh ij kl", 50, {"abcdefgh", "ij kl"}},
      {"a wide word in the middle", "ab abcdefgh cd", 50, {"ab", "abcdefgh", "cd"}},
      {"a candidate exactly as wide fits", "abc de", 60, {"abc de"}},
      {"one pixel narrower breaks", "abc de", 59, {"abc", "de"}},
      {"greedy over several lines", "aa bb cc dd e", 50, {"aa bb", "cc dd", "e"}},
      {"code points, not bytes, are words", "안녕 하세요", 60, {"안녕 하세요"}},
      {"Korean breaks like any text", "안녕 하세요", 59, {"안녕", "하세요"}},
  };
  for (const WrapCase& c : cases) {
    EXPECT_EQ(wrap(c.text, c.max_width), c.expected) << c.name;
  }
}

TEST(WrapText, MeasuresWholeCandidatesAndNeverTheFirstWord) {
  std::vector<std::string> measured;
  const auto record = [&measured](std::string_view line) {
    measured.emplace_back(line);
    return ten_per_char(line);
  };
  EXPECT_EQ(wrap_text("aa bb cc dd", record, 50), (Lines{"aa bb", "cc dd"}));
  EXPECT_EQ(measured, (Lines{"aa bb", "aa bb cc", "cc dd"}));
}

TEST(WrapText, SplitsAtEveryUnicodeWhiteSpace) {
  const char32_t spaces[] = {0x09,   0x0A,   0x0B,   0x0C,   0x0D,   0x1C,   0x1D,
                             0x1E,   0x1F,   0x20,   0x85,   0xA0,   0x1680, 0x2000,
                             0x2005, 0x200A, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (const char32_t c : spaces) {
    EXPECT_EQ(wrap("a" + utf8(c) + "b", 0), (Lines{"a", "b"})) << "U+" << std::hex << +c;
  }
}

TEST(WrapText, OtherCharactersAreNotWhiteSpace) {
  // Zero-width space, Mongolian vowel separator, word joiner, byte order mark,
  // escape, backspace, delete, a Hangul syllable, an emoji.
  const char32_t others[] = {0x200B, 0x180E, 0x2060, 0xFEFF, 0x1B, 0x08, 0x7F, 0xAC00, 0x1F600};
  for (const char32_t c : others) {
    const std::string word = "a" + utf8(c) + "b";
    EXPECT_EQ(wrap(word, 0), (Lines{word})) << "U+" << std::hex << +c;
  }
}

TEST(WrapText, InvalidBytesAreCharactersOfTheirOwn) {
  const WrapCase cases[] = {
      {"stray bytes between spaces", "\xFF \xFE\x80", 0, {"\xFF", "\xFE\x80"}},
      {"a cut-off lead byte does not swallow the space", "a\xC2 b", 0, {"a\xC2", "b"}},
      {"a cut-off three-byte lead", "a\xE2\x80 b", 0, {"a\xE2\x80", "b"}},
      {"an invalid byte before a no-break space", "a\xFF\xC2\xA0z", 0, {"a\xFF", "z"}},
      {"a lead byte at the very end", "ab \xE3", 0, {"ab", "\xE3"}},
      {"an overlong space is not a space", "a\xC0\xA0z", 0, {"a\xC0\xA0z"}},
      {"an overlong next line is not a space", "a\xE0\x82\x85z", 0, {"a\xE0\x82\x85z"}},
      {"an encoded surrogate is not a space", "a\xED\xA0\x80z", 0, {"a\xED\xA0\x80z"}},
      {"beyond U+10FFFF is not a space", "a\xF4\x90\x80\x80z", 0, {"a\xF4\x90\x80\x80z"}},
      {"only invalid bytes", "\x80\x80", 100, {"\x80\x80"}},
  };
  for (const WrapCase& c : cases) {
    EXPECT_EQ(wrap(c.text, c.max_width), c.expected) << c.name;
  }
}

struct PositionCase {
  const char* name;
  std::vector<int> widths;
  Rect rect;
  std::string_view align;
  std::vector<Point> expected;
};

TEST(WrappedLinePositions, CentresTheBlockAndAlignsTheLines) {
  // Line skip 40, gap 8: a line height of 48. Rectangle centre x is 160.
  const Rect box{10, 20, 300, 100};
  const PositionCase cases[] = {
      {"one line: block 40, 30 above", {100}, box, "center", {{110, 50}}},
      {"two lines: block 88, 6 above", {100, 60}, box, "center", {{110, 26}, {130, 74}}},
      {"three lines overflow below the top",
       {100, 100, 100},
       box,
       "center",
       {{110, 20}, {110, 68}, {110, 116}}},
      {"odd leftover halves down", {100}, {10, 20, 300, 101}, "center", {{110, 50}}},
      {"odd line width halves down", {101}, box, "center", {{110, 50}}},
      {"odd rectangle width halves down", {100}, {10, 20, 301, 100}, "center", {{110, 50}}},
      {"empty line sits on the centre", {0}, box, "center", {{160, 50}}},
      {"left puts every line on the left edge", {100, 60}, box, "left", {{10, 26}, {10, 74}}},
      {"any other value centres", {100, 60}, box, "right", {{110, 26}, {130, 74}}},
      {"an empty value centres", {100}, box, "", {{110, 50}}},
  };
  for (const PositionCase& c : cases) {
    EXPECT_EQ(wrapped_line_positions(c.widths, 40, 8, c.rect, c.align), c.expected) << c.name;
  }
}

struct GridCase {
  const char* name;
  Rect area;
  int count;
  int columns;
  std::optional<int> item_height;
  int gap;
  std::vector<Rect> expected;
};

TEST(GetGridRects, FillsRowByRow) {
  const GridCase cases[] = {
      {"two rows of 45 by 20",
       {0, 0, 100, 50},
       3,
       2,
       std::nullopt,
       10,
       {{0, 0, 45, 20}, {55, 0, 45, 20}, {0, 30, 45, 20}}},
      {"offset by the area's corner",
       {5, 7, 100, 50},
       3,
       2,
       std::nullopt,
       10,
       {{5, 7, 45, 20}, {60, 7, 45, 20}, {5, 37, 45, 20}}},
      {"a full last row adds no row",
       {0, 0, 100, 50},
       4,
       2,
       std::nullopt,
       10,
       {{0, 0, 45, 20}, {55, 0, 45, 20}, {0, 30, 45, 20}, {55, 30, 45, 20}}},
      {"width 42.5 truncates to 42",
       {0, 0, 101, 10},
       2,
       2,
       std::nullopt,
       16,
       {{0, 0, 42, 10}, {58, 0, 42, 10}}},
      {"width -2.5 truncates toward zero",
       {0, 0, 11, 10},
       2,
       2,
       std::nullopt,
       16,
       {{0, 0, -2, 10}, {14, 0, -2, 10}}},
      {"height -7.33 truncates toward zero",
       {0, 0, 30, 10},
       3,
       1,
       std::nullopt,
       16,
       {{0, 0, 30, -7}, {0, 9, 30, -7}, {0, 18, 30, -7}}},
      {"no cells", {0, 0, 100, 50}, 0, 2, std::nullopt, 16, {}},
      {"height 0 stacks cells a gap apart",
       {0, 0, 30, 100},
       3,
       1,
       0,
       16,
       {{0, 0, 30, 0}, {0, 16, 30, 0}, {0, 32, 30, 0}}},
      {"a given height ignores the area's height",
       {0, 0, 100, 50},
       4,
       2,
       30,
       10,
       {{0, 0, 45, 30}, {55, 0, 45, 30}, {0, 40, 45, 30}, {55, 40, 45, 30}}},
  };
  for (const GridCase& c : cases) {
    EXPECT_EQ(get_grid_rects(c.area, c.count, c.columns, c.item_height, c.gap), c.expected)
        << c.name;
  }
  // The default gap is 16.
  EXPECT_EQ(get_grid_rects({0, 0, 116, 16}, 2, 2),
            (std::vector<Rect>{{0, 0, 50, 16}, {66, 0, 50, 16}}));
  EXPECT_THROW(get_grid_rects({0, 0, 100, 50}, 3, 0), std::invalid_argument);
}

// On the software renderer: the border lies inside the rectangle's edge, the
// fill inside the border, and the default radius cuts the corners.
TEST(DrawPanel, KeepsTheBorderInsideTheRectangle) {
  ASSERT_TRUE(media::init());
  {
    media::Screen screen("t", {200, 120}, false);
    const Color background{0, 0, 255};
    const Color fill{0, 255, 0};
    const Color border{255, 0, 0};
    screen.fill(background);
    draw_panel(screen, {20, 20, 160, 80}, fill, border);  // radius 20, border 2

    struct Probe {
      Point at;
      Color expected;
    };
    const Probe probes[] = {
        // Across the left, right, top and bottom edges: outside, two border pixels, fill.
        {{19, 60}, background},
        {{20, 60}, border},
        {{21, 60}, border},
        {{22, 60}, fill},
        {{180, 60}, background},
        {{179, 60}, border},
        {{178, 60}, border},
        {{177, 60}, fill},
        {{100, 19}, background},
        {{100, 20}, border},
        {{100, 21}, border},
        {{100, 22}, fill},
        {{100, 100}, background},
        {{100, 99}, border},
        {{100, 98}, border},
        {{100, 97}, fill},
        {{100, 60}, fill},
        // The corner arc of radius 20 passes the diagonal near (25.9, 25.9).
        {{20, 20}, background},
        {{24, 24}, background},
        {{29, 29}, fill},
    };
    for (const Probe& p : probes) {
      const Color got = screen.read_pixel(p.at);
      EXPECT_EQ(got, p.expected) << "at (" << p.at.x << ", " << p.at.y << "): " << +got.r << ","
                                 << +got.g << "," << +got.b;
    }
  }
  media::shutdown();
}

}  // namespace
}  // namespace lumen
