// orchard_44_facts: the facts of the game that its browser page, its web app
// and the build's tools need, taken from the game's own code and printed as
// one JSON object. Opens no window and touches no file but its outputs.
//
//   orchard_44_facts                       the JSON on standard output
//   orchard_44_facts --json F --js G       the JSON into F, and into G as the
//                                          page's script (window.__lumenGameFacts)
//   orchard_44_facts --dialogs             (tests) the browser's dialogs as the
//                                          game words them, as JSON
//   orchard_44_facts --desktop-entry F     the Linux menu entry (orchard_44.desktop)
//                                          into F, its names from the catalogue
//   --texts pseudo                         (tests) the texts in the made-up
//                                          language that marks every word
//
// The web build runs it (under node there) and writes game-facts.js beside
// the page; tools/make-web-app reads the JSON.
#include <cstdio>
#include <fstream>
#include <iostream>
#include <stdexcept>
#include <string>
#include <string_view>

#include "command_line.h"
#include "constants.h"
#include "core/json_text.h"
#include "game.h"
#include "language.h"
#include "levels.h"
#include "media/css_color.h"
#include "picture_log.h"
#include "records/log_folder.h"
#include "records/shared_session_logger.h"
#include "shell/facts_output.h"
#include "web_dom_overlay.h"

namespace {

constexpr std::string_view USAGE =
    "usage: orchard_44_facts [--json FILE] [--js FILE] [--dialogs] [--desktop-entry FILE]\n"
    "                        [--texts pseudo]\n"
    "Prints the game's facts as JSON (on standard output, or into the --json file and as\n"
    "the page's script into the --js file); --dialogs prints the browser's dialogs instead;\n"
    "--desktop-entry writes the Linux menu entry into FILE.\n";

using lumen::json::Array;
using lumen::json::Object;
using lumen::json::Value;

std::string page_text(std::string_view key) {
  const std::string full = "page." + std::string(key);
  if (auto text = orchard::current_texts().find(full)) return std::string(*text);
  throw std::runtime_error("no page text " + std::string(key));
}

Array levels() {
  Array rows;
  for (int index = 0; index < orchard::TOTAL_LEVELS; ++index) {
    const orchard::LevelConfig config = orchard::get_level_config(index);
    rows.push_back(Object{
        {"level", index + 1},
        {"count", config.count},
        {"frames", config.frames},
        {"targetRatio", config.target_ratio},
        {"targets", orchard::target_count(config.count, config.target_ratio)},
    });
  }
  return rows;
}

Object colors() {
  Object out;
  for (const auto& [name, field] : orchard::COLOR_NAMES) {
    out.emplace_back(std::string(name), lumen::css_color(orchard::COLORS.*field));
  }
  return out;
}

Value pictures() {
  Array out;
  for (std::string_view name : orchard::ICON_POOL) out.emplace_back(name);
  return out;
}

// The page's texts (the catalogue's "page." keys); its captions of the game's
// dialogs under "kickers", by the caption the game gives each dialog.
Object texts() {
  Object out;
  for (const auto& [key, text] : orchard::current_texts().section("page.")) {
    if (!key.starts_with("kicker_")) out.emplace_back(std::string(key), text);
  }
  // What an import says, as the desktop says it (the catalogue's "import." keys).
  Object imports;
  for (const auto& [key, text] : orchard::current_texts().section("import."))
    imports.emplace_back(std::string(key), text);
  out.emplace_back("imports", std::move(imports));
  out.emplace_back(
      "kickers",
      Object{
          {orchard::_capture_level_complete().modalKicker, page_text("kicker_level_complete")},
          {orchard::_capture_game_complete().modalKicker, page_text("kicker_game_complete")},
          {orchard::_capture_license().modalKicker, page_text("kicker_guide")},
      });
  return out;
}

// The progress report's texts (the catalogue's "report." keys), with the
// names the pictures are shown by under "pictures", by their log names.
Value report_texts() {
  Object out;
  for (const auto& [key, text] : orchard::current_texts().section("report.")) {
    out.emplace_back(std::string(key), text);
  }
  Object names;
  for (std::string_view name : orchard::ICON_POOL) {
    names.emplace_back(std::string(name), orchard::picture_name(name));
  }
  out.emplace_back("pictures", std::move(names));
  return out;
}

Value facts() {
  lumen::GameFacts f;
  f.key = std::string(orchard::Game::SESSION_NAME);
  f.program = orchard::PROGRAM_NAME;
  f.title = orchard::LanguageManager().get_title();
  f.width = orchard::BROWSER_SCREEN_SIZE.width;
  f.height = orchard::BROWSER_SCREEN_SIZE.height;
  f.total_levels = orchard::TOTAL_LEVELS;
  f.levels = levels();
  f.colors = colors();
  f.pictures = pictures();
  f.log_kinds = {std::string(orchard::PICTURES_KIND)};
  f.texts = texts();
  f.own = {{"reportTexts", report_texts()}};
  return lumen::facts_value(std::move(f));
}

// The dialogs the browser's overlay hands the page, by the screen that shows
// them, with the payload's names.
Value dialogs() {
  auto dialog = [](const orchard::DialogRecord& d) -> Value {
    return Object{{"modalKicker", d.modalKicker},      {"modalTitle", d.modalTitle},
                  {"modalBody", d.modalBody},          {"primaryAction", d.primaryAction},
                  {"primaryLabel", d.primaryLabel},    {"secondaryAction", d.secondaryAction},
                  {"secondaryLabel", d.secondaryLabel}};
  };
  return Object{{"guide", dialog(orchard::_capture_license())},
                {"levelComplete", dialog(orchard::_capture_level_complete({}, false))},
                {"lastLevelComplete", dialog(orchard::_capture_level_complete({}, true))},
                {"gameComplete", dialog(orchard::_capture_game_complete())}};
}

// `text` as a desktop entry's string value: a backslash and the white space
// escaped as freedesktop.org's menu entry format asks (\\, \n, \t, \r).
std::string desktop_string(std::string_view text) {
  std::string out;
  for (char c : text) {
    if (c == '\\') {
      out += "\\\\";
    } else if (c == '\n') {
      out += "\\n";
    } else if (c == '\t') {
      out += "\\t";
    } else if (c == '\r') {
      out += "\\r";
    } else {
      out += c;
    }
  }
  return out;
}

// The Linux menu entry: the game, and its action that opens 기록 보기 (the
// command orchard_44-report, packaging/orchard_44-report), named from the
// catalogue in use.
std::string desktop_entry() {
  const lumen::TextCatalogue& texts = orchard::current_texts();
  const std::string program(orchard::PROGRAM_NAME);
  const std::pair<std::string_view, std::string> lines[] = {
      {"[Desktop Entry]", ""},
      {"Type", "Application"},
      {"Name", desktop_string(texts.text("title"))},
      {"Comment", desktop_string(texts.text("subtitle"))},
      {"Exec", program},
      {"Icon", program},
      {"Terminal", "false"},
      {"Categories", "Game;LogicGame;"},
      {"Keywords", desktop_string(texts.text("desktop.keywords"))},
      {"Actions", "report;"},
      {"", ""},
      {"[Desktop Action report]", ""},
      {"Name", desktop_string(texts.text("report.file_name"))},
      {"Exec", program + "-report"},
  };
  std::string out;
  for (const auto& [key, value] : lines) {
    out.append(key);
    if (!value.empty()) out.append("=").append(value);
    out += '\n';
  }
  return out;
}

}  // namespace

int main(int argc, char** argv) {
  const tool::CommandLine line(argc, argv, USAGE,
                               {{"--json", true},
                                {"--js", true},
                                {"--dialogs"},
                                {"--desktop-entry", true},
                                {"--texts", true}});
  line.arguments(0, 0);
  const std::string json_path = line.value("--json").value_or("");
  const std::string js_path = line.value("--js").value_or("");
  const bool dialogs_only = line.has("--dialogs");
  if (const auto texts = line.value("--texts")) {
    if (*texts != "pseudo") line.refuse("--texts takes only pseudo");
    orchard::use_texts_for_testing(&orchard::pseudo_texts());
  }
  if (const auto entry = line.value("--desktop-entry")) {
    std::ofstream out(*entry, std::ios::binary | std::ios::trunc);
    out << desktop_entry();
    out.close();
    if (out) return 0;
    std::cerr << "orchard_44_facts: cannot write " << *entry << "\n";
    return 1;
  }
  return lumen::write_facts("orchard_44_facts", json_path, js_path, dialogs_only ? dialogs : facts);
}
