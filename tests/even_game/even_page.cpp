#include "even_page.h"

#include "even_texts.h"

namespace even_game {

using lumen::json::Array;
using lumen::json::Object;
using lumen::json::Value;

Value payload(const EvenGame& game) {
  const std::string& state = game.state();
  const bool playing = state == PLAYING;
  const bool summary = state == SUMMARY;
  Array left;
  if (playing) left.emplace_back(game.position_line());
  Array blocks;
  if (const auto n = game.number()) {
    const lumen::Rect card = number_card();
    blocks.emplace_back(Object{{"x", card.x},
                               {"y", card.y},
                               {"w", card.w},
                               {"h", card.h},
                               {"text", std::to_string(*n)},
                               {"fontSize", NUMBER_SIZE},
                               {"lineHeight", 1.0},
                               {"paddingY", (card.h - NUMBER_SIZE) / 2}});
  }
  Array lines;
  for (const std::string& line : game.summary_lines()) lines.emplace_back(line);
  const auto when = [](bool shown, std::string_view text) {
    return Value(shown ? text : std::string_view());
  };
  return Object{
      {"menuVisible", state == MENU},
      {"hudVisible", playing},
      {"modalVisible", summary},
      {"blockPointer", !playing},
      {"leftLines", std::move(left)},
      {"rightLines", Array{}},
      {"centerLine", when(playing, text("running_line"))},
      {"contentBlocks", std::move(blocks)},
      {"toastText", ""},
      {"modalKicker", ""},
      {"modalTitle", when(summary, text("summary_title"))},
      {"modalBody", when(summary, text("summary_line"))},
      {"modalLines", std::move(lines)},
      {"primaryAction", when(summary, ACTION_MENU)},
      {"primaryLabel", when(summary, text("summary_next"))},
      {"secondaryAction", ""},
      {"secondaryLabel", ""},
      {"phase", playing ? "running" : ""},
  };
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
