// The shared screens: menu, top bar, feedback note, end of round, end of game
// and the guide. Draws onto the frame; never clears or presents it.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "constants.h"
#include "language.h"
#include "media/media_types.h"
#include "platform_utils.h"

namespace lumen::media {
class Font;
class Screen;
}  // namespace lumen::media

namespace orchard {

using Lines = std::vector<std::string>;

// The six screen operations. The browser build swaps them on its renderer
// for ones that hand the content to the page.
struct ScreenOps {
  std::function<void()> draw_menu;
  std::function<void(const Lines& left_lines, const std::optional<std::string>& center_line,
                     const std::optional<Lines>& right_lines)>
      draw_top_bar;
  std::function<void(const std::string& text, lumen::Color color)> draw_feedback;
  std::function<void(const Lines& summary_lines, bool is_last_level)> draw_level_complete;
  std::function<void(const Lines& summary_lines)> draw_game_complete;
  std::function<void(int scroll_offset)> draw_license;
};

// Splits at every line boundary (LF, CR, CR LF, VT, FF, FS, GS, RS, NEL,
// LS, PS); a boundary at the very end adds no empty line.
std::vector<std::string_view> split_lines(std::string_view text);

// Distances between stacked lines of `font`, whatever line skip the font
// asks (some Korean fonts ask for about 1.45 em). Hangul ink stays within
// about one em, so `row_pitch` is `given` pixels or one em (the size the font
// was opened at), whichever is larger: the top bar's two rows stay in their
// panel. Brackets, commas and Latin letters reach past the Hangul, so lines of
// running text take `line_pitch`: `given` or one em and an eighth.
int row_pitch(int given, const lumen::media::Font& font);
int line_pitch(int given, const lumen::media::Font& font);

class UIRenderer {
 public:
  UIRenderer(lumen::media::Screen& screen, const LanguageManager& language_manager,
             const DisplaySettings& display, const FontSources& fonts = {});
  ~UIRenderer();

  lumen::media::Screen& screen;
  const LanguageManager& lang;
  DisplaySettings display;
  std::unique_ptr<lumen::media::Font> font_large;
  std::unique_ptr<lumen::media::Font> font_medium;
  std::unique_ptr<lumen::media::Font> font_small;
  ScreenOps ops;

  void draw_menu() { ops.draw_menu(); }
  void draw_top_bar(const Lines& left_lines, const std::optional<std::string>& center_line = {},
                    const std::optional<Lines>& right_lines = {}) {
    ops.draw_top_bar(left_lines, center_line, right_lines);
  }
  void draw_feedback(const std::string& text, lumen::Color color) {
    ops.draw_feedback(text, color);
  }
  void draw_level_complete(const Lines& summary_lines, bool is_last_level) {
    ops.draw_level_complete(summary_lines, is_last_level);
  }
  void draw_game_complete(const Lines& summary_lines) { ops.draw_game_complete(summary_lines); }
  void draw_license(int scroll_offset = 0) { ops.draw_license(scroll_offset); }

  // The operations as this renderer draws them.
  ScreenOps drawing_ops();

  // Distance between the guide's lines, and its scroll unit.
  int guide_line_pitch() const;

 private:
  void _draw_menu();
  void _draw_top_bar(const Lines& left_lines, const std::optional<std::string>& center_line,
                     const std::optional<Lines>& right_lines);
  void _draw_feedback(const std::string& text, lumen::Color color);
  void _draw_end_screen(int layer_alpha, std::string_view title_key, int title_dy,
                        const Lines& lines, int first_line_dy, std::string_view prompt_key,
                        int prompt_dy);
  void _draw_license(int scroll_offset);
};

}  // namespace orchard
