#include "even_page.h"

#include "browser/page_state.h"
#include "even_texts.h"

namespace even_game {

using lumen::json::Object;
using lumen::json::Value;

Value payload(const EvenGame& game) {
  const std::string& state = game.state();
  const bool playing = state == PLAYING;
  const bool summary = state == SUMMARY;
  lumen::PageState page;
  page.menu_visible = state == MENU;
  page.hud_visible = playing;
  page.modal_visible = summary;
  page.block_pointer = !playing;
  if (playing) page.left_lines.push_back(game.position_line());
  if (const auto n = game.number()) {
    const lumen::Rect card = number_card();
    page.content_blocks.emplace_back(Object{{"x", card.x},
                                            {"y", card.y},
                                            {"w", card.w},
                                            {"h", card.h},
                                            {"text", std::to_string(*n)},
                                            {"fontSize", NUMBER_SIZE},
                                            {"lineHeight", 1.0},
                                            {"paddingY", (card.h - NUMBER_SIZE) / 2}});
  }
  if (playing) page.center_line = std::string(text("running_line"));
  if (summary) {
    page.modal_title = std::string(text("summary_title"));
    page.modal_body = std::string(text("summary_line"));
    page.primary_action = std::string(ACTION_MENU);
    page.primary_label = std::string(text("summary_next"));
  }
  page.modal_lines = game.summary_lines();
  page.own = {{"phase", playing ? "running" : ""}};
  return lumen::page_payload(std::move(page));
}

bool take_action(EvenGame& game, std::string_view action) {
  if (action == ACTION_START && game.state() == MENU) {
    game.start();
  } else if (action == ACTION_MENU && game.state() == SUMMARY) {
    game.menu();
  } else {
    return false;
  }
  return true;
}

}  // namespace even_game
