/*
 * Turns the state a game fills in for a frame into the JSON object the host page reads.
 * page_payload() writes the page's members in a fixed order and puts the game's own after them,
 * while page_actions() gives the names the page's buttons send back.
 */
#include "browser/page_state.h"

#include <utility>

namespace lumen {

namespace {

// Moves the strings out, leaving `lines` with emptied-out elements, so it suits only a state that
// is about to be dropped.
json::Array texts(std::vector<std::string>& lines) {
  json::Array out;
  out.reserve(lines.size());
  for (std::string& line : lines) out.emplace_back(std::move(line));
  return out;
}

}  // namespace

// Taken by value so its strings and arrays can be moved; a caller that still needs its state
// passes a copy.
json::Value page_payload(PageState s) {
  json::Object out{
      {"menuVisible", s.menu_visible},
      {"hudVisible", s.hud_visible},
      {"modalVisible", s.modal_visible},
      {"blockPointer", s.block_pointer},
      {"leftLines", texts(s.left_lines)},
      {"rightLines", texts(s.right_lines)},
      {"centerLine", std::move(s.center_line)},
      {"contentBlocks", std::move(s.content_blocks)},
      {"toastText", std::move(s.toast_text)},
      {"modalKicker", std::move(s.modal_kicker)},
      {"modalTitle", std::move(s.modal_title)},
      {"modalBody", std::move(s.modal_body)},
      {"modalLines", texts(s.modal_lines)},
      {"primaryAction", std::move(s.primary_action)},
      {"primaryLabel", std::move(s.primary_label)},
      {"secondaryAction", std::move(s.secondary_action)},
      {"secondaryLabel", std::move(s.secondary_label)},
  };
  // Names are not compared here, so a game's own member must not reuse one above.
  for (json::Member& m : s.own) out.push_back(std::move(m));
  return out;
}

json::Object page_actions() {
  const PageActionNames& a = PAGE_ACTIONS;
  return json::Object{
      {"start", a.START}, {"next", a.NEXT}, {"restart", a.RESTART}, {"menu", a.MENU}};
}

}  // namespace lumen
