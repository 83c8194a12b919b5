// lumen_test_even_facts: 짝수 누르기's facts for the series' page, printed
// as one JSON object (or written: --json F --js G, G as the page's script).
#include <string>
#include <string_view>

#include "core/json_text.h"
#include "even_game.h"
#include "even_page.h"
#include "even_texts.h"
#include "media/css_color.h"
#include "records/log_folder.h"
#include "shell/facts_output.h"

namespace {

using lumen::json::Array;
using lumen::json::Object;
using lumen::json::Value;

constexpr std::string_view PAGE_PREFIX = "page.";

// The page's texts (without their prefix), and the report's: the game's own
// over the series'.
Object texts() {
  const lumen::TextCatalogue catalogue = lumen::game_catalogue(even_game::TEXTS_TABLE);
  Object out;
  for (const auto& [key, text] : catalogue.entries()) {
    if (key.starts_with(PAGE_PREFIX))
      out.emplace_back(std::string(key.substr(PAGE_PREFIX.size())), text);
    if (key.starts_with("report_") || key.starts_with("status_"))
      out.emplace_back(std::string(key), text);
  }
  out.emplace_back("kickers", Object{});
  return out;
}

Value facts() {
  using namespace even_game;
  using lumen::css_color;
  lumen::GameFacts f;
  f.key = std::string(GAME_KEY);
  f.program = PROGRAM_NAME;
  f.title = std::string(text("title"));
  f.width = BOARD_SIZE.w;
  f.height = BOARD_SIZE.h;
  f.total_levels = 1;
  f.levels = Array{Object{{"level", 1}, {"count", ROUND_LENGTH}, {"frames", FRAMES_PER_NUMBER}}};
  // The page's colours, from the board's own.
  f.colors = Object{{"BACKGROUND", css_color(BACKGROUND)},
                    {"WHITE", css_color(CARD)},
                    {"BLACK", css_color(INK)},
                    {"HEADER", css_color(INK)},
                    {"PANEL_BORDER", css_color(INK)},
                    {"SOFT_BLUE", css_color(CARD)},
                    {"DARK_GRAY", css_color(INK)},
                    {"SUCCESS", css_color(INK)},
                    {"ERROR", css_color(INK)}};
  f.pictures = Array{};
  f.texts = texts();
  return lumen::facts_value(std::move(f));
}

}  // namespace

int main(int argc, char** argv) {
  return lumen::facts_main(argc, argv, "lumen_test_even_facts", facts);
}
