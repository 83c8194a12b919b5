// The tests' way into the controller: a state no quick play reaches (a level
// further on, a picture held up longer, a screen shown with no play), and
// its own operations, checked one at a time.
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "game.h"

namespace orchard {

struct GameTestPeer {
  static LevelManager& level_manager(Game& game) { return game.level_manager_; }
  static int& item_timer(Game& game) { return game.item_timer_; }
  static int& flash_timer(Game& game) { return game.flash_timer_; }
  static std::string& state(Game& game) { return game.state_; }
  static std::vector<std::string>& summary_lines(Game& game) { return game.summary_lines_; }
  static int& license_scroll_offset(Game& game) { return game.license_scroll_offset_; }

  static void begin_running(Game& game) { game._begin_running(); }
  static void finish_session(Game& game, std::string_view status) { game._finish_session(status); }
  static void settle_logs(Game& game) { game._settle_logs(); }
  static const lumen::CsvAppender& picture_rows(const Game& game) { return game.picture_rows(); }
  static lumen::Rect board_rect(const Game& game) { return game._board_rect(); }
  static std::vector<ContentBlock> build_web_content_blocks(const Game& game) {
    return game._build_web_content_blocks();
  }
  static const std::vector<ContentBlock>& web_content_blocks(const Game& game) {
    return game.web_content_blocks();
  }
  static std::string css_color(lumen::Color value) { return Game::_css_color(value); }
  static BlockValue css_color(const BlockValue& value) { return Game::_css_color(value); }
};

}  // namespace orchard
