#include "ui.h"

#include <algorithm>

#include "media/media.h"

namespace orchard {

using lumen::Anchor;
using lumen::Point;
using lumen::Rect;

std::vector<std::string_view> split_lines(std::string_view text) {
  std::vector<std::string_view> lines;
  std::size_t start = 0;
  std::size_t i = 0;
  auto boundary_length = [&](std::size_t at) -> std::size_t {
    const auto c = static_cast<unsigned char>(text[at]);
    if (c == '\r') return at + 1 < text.size() && text[at + 1] == '\n' ? 2 : 1;
    if (c == '\n' || c == '\v' || c == '\f' || (c >= 0x1c && c <= 0x1e)) return 1;
    if (c == 0xc2 && at + 1 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x85) {
      return 2;  // NEL
    }
    if (c == 0xe2 && at + 2 < text.size() && static_cast<unsigned char>(text[at + 1]) == 0x80 &&
        (static_cast<unsigned char>(text[at + 2]) == 0xa8 ||
         static_cast<unsigned char>(text[at + 2]) == 0xa9)) {
      return 3;  // LS, PS
    }
    return 0;
  };
  while (i < text.size()) {
    if (const std::size_t n = boundary_length(i)) {
      lines.push_back(text.substr(start, i - start));
      i += n;
      start = i;
    } else {
      ++i;
    }
  }
  if (start < text.size()) lines.push_back(text.substr(start));
  return lines;
}

int row_pitch(int given, const lumen::media::Font& font) {
  return std::max(given, font.pixel_size());
}

int line_pitch(int given, const lumen::media::Font& font) {
  const int em = font.pixel_size();
  return std::max(given, em + (em + 7) / 8);
}

UIRenderer::UIRenderer(lumen::media::Screen& target, const LanguageManager& language_manager,
                       const DisplaySettings& settings, const FontSources& fonts)
    : screen(target),
      lang(language_manager),
      display(settings),
      font_large(load_ui_font(settings.FONT_SIZE_LARGE, fonts)),
      font_medium(load_ui_font(settings.FONT_SIZE_MEDIUM, fonts)),
      font_small(load_ui_font(settings.FONT_SIZE_SMALL, fonts)),
      ops(drawing_ops()) {}

UIRenderer::~UIRenderer() = default;

ScreenOps UIRenderer::drawing_ops() {
  return ScreenOps{
      .draw_menu = [this] { _draw_menu(); },
      .draw_top_bar =
          [this](const Lines& left, const std::optional<std::string>& center,
                 const std::optional<Lines>& right) { _draw_top_bar(left, center, right); },
      .draw_feedback = [this](const std::string& text,
                              lumen::Color color) { _draw_feedback(text, color); },
      .draw_level_complete =
          [this](const Lines& lines, bool is_last_level) {
            _draw_end_screen(215, "complete", -80, lines, -20,
                             is_last_level ? "press_space" : "next_level", 110);
          },
      .draw_game_complete =
          [this](const Lines& lines) {
            _draw_end_screen(225, "all_complete", -70, lines, -10, "menu", 115);
          },
      .draw_license = [this](int offset) { _draw_license(offset); },
  };
}

void UIRenderer::_draw_menu() {
  const int cx = display.SCREEN_WIDTH / 2;
  const int h = display.SCREEN_HEIGHT;
  screen.draw_text(*font_large, lang.get_title(), COLORS.BLACK, Anchor::Center, {cx, 120});
  screen.draw_text(*font_medium, lang.get_subtitle(), COLORS.DARK_GRAY, Anchor::Center, {cx, 190});
  screen.draw_text(*font_medium, lang.get_text("press_space"), COLORS.BLACK, Anchor::Center,
                   {cx, h - 170});
  screen.draw_text(*font_small, lang.get_text("controls"), COLORS.DARK_GRAY, Anchor::Center,
                   {cx, h - 120});
  screen.draw_text(*font_small, lang.get_text("press_i"), COLORS.DARK_GRAY, Anchor::Center,
                   {cx, h - 85});
}

void UIRenderer::_draw_top_bar(const Lines& left_lines,
                               const std::optional<std::string>& center_line,
                               const std::optional<Lines>& right_lines) {
  const int w = display.SCREEN_WIDTH;
  const Rect panel{20, 16, w - 40, 96};
  screen.fill_rounded_rect(panel, COLORS.WHITE, 18);
  screen.outline_rounded_rect(panel, COLORS.PANEL_BORDER, 2, 18);
  // Rows 30 pixels apart, or one em of the font where that is taller, so
  // they never overlap and both stay inside the 96-pixel panel.
  const int pitch = row_pitch(30, *font_small);
  int y = 30;
  for (const std::string& line : left_lines) {
    screen.draw_text(*font_small, line, COLORS.BLACK, Anchor::TopLeft, {40, y});
    y += pitch;
  }
  if (center_line && !center_line->empty()) {
    screen.draw_text(*font_medium, *center_line, COLORS.HEADER, Anchor::Center, {w / 2, 54});
  }
  if (right_lines && !right_lines->empty()) {
    y = 30;
    for (const std::string& line : *right_lines) {
      screen.draw_text(*font_small, line, COLORS.BLACK, Anchor::TopRight, {w - 40, y});
      y += pitch;
    }
  }
}

void UIRenderer::_draw_feedback(const std::string& text, lumen::Color color) {
  const Point at{display.SCREEN_WIDTH / 2, display.SCREEN_HEIGHT - 52};
  const lumen::Size size = screen.text_size(*font_medium, text);
  const Point top_left = lumen::anchored_top_left(Anchor::Center, at, size.w, size.h);
  const Rect background = Rect{top_left.x, top_left.y, size.w, size.h}.inflate(36, 20);
  screen.fill_rounded_rect(background, COLORS.WHITE, 14);
  screen.outline_rounded_rect(background, color, 3, 14);
  screen.draw_text(*font_medium, text, color, Anchor::TopLeft, top_left);
}

void UIRenderer::_draw_end_screen(int layer_alpha, std::string_view title_key, int title_dy,
                                  const Lines& lines, int first_line_dy,
                                  std::string_view prompt_key, int prompt_dy) {
  const int cx = display.SCREEN_WIDTH / 2;
  const int mid = display.SCREEN_HEIGHT / 2;
  screen.white_layer(layer_alpha);
  screen.draw_text(*font_large, lang.get_text(title_key), COLORS.SUCCESS, Anchor::Center,
                   {cx, mid + title_dy});
  // Lines 42 pixels apart, or as far as keeps them from touching.
  const int pitch = line_pitch(42, *font_medium);
  int y = mid + first_line_dy;
  for (const std::string& line : lines) {
    screen.draw_text(*font_medium, line, COLORS.BLACK, Anchor::Center, {cx, y});
    y += pitch;
  }
  screen.draw_text(*font_small, lang.get_text(prompt_key), COLORS.DARK_GRAY, Anchor::Center,
                   {cx, mid + prompt_dy});
}

int UIRenderer::guide_line_pitch() const { return line_pitch(24, *font_small); }

void UIRenderer::_draw_license(int scroll_offset) {
  const int cx = display.SCREEN_WIDTH / 2;
  const int h = display.SCREEN_HEIGHT;
  screen.draw_text(*font_large, lang.get_text("license_title"), COLORS.BLACK, Anchor::Center,
                   {cx, 54});
  // One row per line, far enough apart that lines never touch (a 24-pixel
  // pitch would crowd the 28-34 pixel text) and close enough that the whole
  // guide fits on the screen; one unit of scroll moves the text up by one
  // row. Wide enough for any offset.
  const int pitch = guide_line_pitch();
  long long y = 110 - static_cast<long long>(scroll_offset) * pitch;
  for (std::string_view line : split_lines(lang.get_license_text())) {
    if (y >= 80 && y <= h - 60) {
      screen.draw_text(*font_small, line.empty() ? std::string_view(" ") : line, COLORS.BLACK,
                       Anchor::TopLeft, {42, static_cast<int>(y)});
    }
    y += pitch;
  }
  screen.draw_text(*font_small, lang.get_text("press_esc"), COLORS.DARK_GRAY, Anchor::Center,
                   {cx, h - 26});
}

}  // namespace orchard
