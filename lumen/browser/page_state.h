// The state a game hands the series' host page after every frame, written
// once for every game: the page's members in their order (what shows, the
// heads-up lines, the board's texts, the dialog and its two actions), then
// the members that are the game's own (today its phase).
#pragma once

#include <string>
#include <vector>

#include "core/json_text.h"

namespace lumen {

struct PageState {
  bool menu_visible = false;
  bool hud_visible = false;
  bool modal_visible = false;
  bool block_pointer = false;
  std::vector<std::string> left_lines;
  std::vector<std::string> right_lines;
  std::string center_line;
  // The board's texts: {x, y, w, h, text, ...} in the board's pixels.
  json::Array content_blocks;
  std::string toast_text;
  std::string modal_kicker;
  std::string modal_title;
  std::string modal_body;
  std::vector<std::string> modal_lines;
  std::string primary_action;
  std::string primary_label;
  std::string secondary_action;
  std::string secondary_label;
  // The game's own members, after the page's.
  json::Object own;
};

// The payload the page reads: the page's members by their names, then `own`.
json::Value page_payload(PageState state);

}  // namespace lumen
