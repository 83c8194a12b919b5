// The frame: the screen of the controller's state, and the playing board
// with its flashing border, its picture and its text boxes, which go to the
// page as content blocks when there is one.
#include "game.h"
#include "media/css_color.h"
#include "media/media.h"
#include "shell/senior_helpers.h"

namespace orchard {

// Centred across the screen, at most 900 wide and with at least 60 pixels free on each side: a
// width of 1280 gives 900 at x 190, a width of 800 gives 680 at x 60. Starting at 160 and 260
// shorter than the screen, it leaves 100 pixels below for the hint.
lumen::Rect Game::_board_rect() const {
  const int w = display.SCREEN_WIDTH;
  const int board_w = std::min(900, w - 120);
  return {(w - board_w) / 2, 160, board_w, display.SCREEN_HEIGHT - 260};
}

// Leaves at least 60 pixels above and below a centred picture: a board 460 high gives min(360,
// 340) = 340. Reading ahead and drawing both ask here, because load_icon() caches by size and a
// picture read at another size would have to be loaded again at its first frame.
int Game::_running_picture_size() const { return std::min(360, _board_rect().h - 120); }

std::string Game::_css_color(lumen::Color value) { return lumen::css_color(value); }

BlockValue Game::_css_color(const BlockValue& value) { return value; }

void Game::_add_web_content_block(lumen::Rect rect, std::string_view text,
                                  std::vector<std::pair<std::string, BlockValue>> extra) {
  if (!web_mode_ || text.empty()) return;
  _web_content_blocks.push_back(
      ContentBlock{rect.x, rect.y, rect.w, rect.h, std::string(text), std::move(extra)});
}

// The text goes either to the page as a block or onto the screen, never both, so on a page the
// drawn frame itself lacks it.
void Game::_draw_text_in(lumen::Rect rect, std::string_view text, int font_size,
                         std::optional<lumen::Color> color) {
  const lumen::Color colour = color.value_or(COLORS.BLACK);
  if (web_mode_) {
    _add_web_content_block(rect, text,
                           {{"fontSize", static_cast<long long>(font_size)},
                            {"fontWeight", 800LL},
                            {"color", _css_color(colour)},
                            {"paddingX", 14LL},
                            {"paddingY", 8LL},
                            {"lineHeight", 1.25}});
  } else {
    lumen::draw_wrapped_text(*screen, text, *ui_renderer.font_medium, colour, rect);
  }
}

void Game::_draw_board() {
  using lumen::Anchor;
  using lumen::Rect;
  const LevelInfo info = level_manager_.get_level_info();
  const Round& round = *level_manager_.get_round();
  const std::string level = language_manager.get_text("level") + " " + std::to_string(info.level);
  const std::string question = language_manager.get_text("question") + " " +
                               std::to_string(info.question) + " / " +
                               std::to_string(info.total_questions);
  const std::string score = language_manager.get_text("score") + " " + std::to_string(info.hits);
  ui_renderer.draw_top_bar({level, question}, language_manager.get_text("watch_now"), Lines{score});

  const int m = display.FONT_SIZE_MEDIUM;
  const Rect board = _board_rect();
  // The timer alone ends the flash; flash_color_ keeps the last press's colour afterwards.
  const lumen::Color border = flash_timer_ > 0 ? flash_color_ : COLORS.PANEL_BORDER;
  lumen::draw_panel(*screen, board, COLORS.WHITE, border, 26, 6);

  if (phase_ == PHASE_READY) {
    if (auto picture = load_icon(resource_dir, round.target + ".png", TARGET_PICTURE_SIZE)) {
      screen->blit(*picture, Anchor::MidTop, {board.centerx(), board.top() + 60});
    }
    // Measured up from the board's bottom edge: with m = 40 the box starts 136 above it and is 120
    // high, which leaves 16 free.
    const Rect box{board.left() + 40, board.bottom() - static_cast<int>(m * 3.4), board.w - 80,
                   static_cast<int>(m * 3.0)};
    _draw_text_in(box, text("board.ready_instruction"), m);
    return;
  }
  // No current item leaves the board bare, and a picture that cannot be loaded is skipped without
  // stopping the frame.
  if (const std::string* item = round.current_item()) {
    if (auto picture = load_icon(resource_dir, *item + ".png", _running_picture_size())) {
      screen->blit(*picture, Anchor::Center, board.center());
    }
  }
  const Rect hint{board.left(), board.bottom() + 12, board.w, static_cast<int>(m * 1.6)};
  _draw_text_in(hint, std::string(text("board.hint_prefix")).append(picture_name(round.target)), m,
                COLORS.HEADER);
}

void Game::draw() {
  _web_content_blocks.clear();
  screen->fill(COLORS.BACKGROUND);
  if (state_ == GAME_STATES.MENU) {
    ui_renderer.draw_menu();
  } else if (state_ == GAME_STATES.PLAYING) {
    _draw_board();
  } else if (state_ == GAME_STATES.LEVEL_COMPLETE) {
    ui_renderer.draw_level_complete(summary_lines_, false);
  } else if (state_ == GAME_STATES.GAME_COMPLETE) {
    ui_renderer.draw_game_complete(summary_lines_);
  } else if (state_ == GAME_STATES.LICENSE) {
    ui_renderer.draw_license(license_scroll_offset_);
  }
  screen->present();
  // Stamped after present(), so the time is that of a frame already handed over. When update() has
  // just ended the round, this draw still stamps it before its rows are written; the write clears
  // the record, so later frames skip this.
  if (!round_record_.empty()) {
    round_record_.presented(steady_ms());
    // The last picture's time ended with this frame: the round's rows go now.
    if (round_record_.played_out) _write_round_record(std::nullopt);
  }
}

}  // namespace orchard
