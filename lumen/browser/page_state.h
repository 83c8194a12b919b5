// The state a game hands the series' host page after every frame, written
// once for every game: the page's members in their order (what shows, the
// heads-up lines, the board's texts, the dialog and its two actions), then
// the members that are the game's own (today its phase).
#pragma once

#include <string>
#include <string_view>
#include <vector>

#include "core/json_text.h"

namespace lumen {

// The actions the page's buttons send back to a game (its dialogs name them
// in primary_action and secondary_action; the menu's button sends START).
struct PageActionNames {
  std::string_view START = "start";
  std::string_view NEXT = "next";
  std::string_view RESTART = "restart";
  std::string_view MENU = "menu";
};
inline constexpr PageActionNames PAGE_ACTIONS{};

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

// The page's actions as a game's facts hand them to the page, by their names.
json::Object page_actions();

}  // namespace lumen
