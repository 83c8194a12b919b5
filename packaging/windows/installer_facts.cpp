// installer_facts <out.nsh> [<words.json>]
//
// Writes, for the Windows installer's script (installer.nsi), the facts it
// must share with the program, as NSIS defines: the game's title (the
// Start-menu entry and the name in 앱 및 기능), its one-line description, the
// name of its Uninstall registry key (the program's name, which also names its
// folder in the user's data directory), the name of the marker file the
// installer leaves beside the program, which makes the installed copy keep
// its logs in the user's folder (lumen::log_place), and the installer's own
// texts from the game's catalogue: its caption, the shortcut to 기록 보기, the
// uninstaller's word on the records and the language of its pages. Built and
// run on the build machine with the game's catalogue (orchard_44/language.cpp
// and lumen's core texts), in the language a player has first. The second
// file, when given, holds the third-party notices' words as a facts program
// gives them ({"notices": {...}}, for tools/make-notices --words).
#include <fstream>
#include <iostream>
#include <string>
#include <string_view>

#include "constants.h"
#include "core/json_text.h"
#include "core/text_catalogue.h"
#include "language.h"
#include "records/log_folder.h"

namespace {

// `text` as an NSIS string: "$" and '"' escaped.
std::string nsis_string(std::string_view text) {
  std::string out = "\"";
  for (char c : text) {
    if (c == '$') {
      out += "$$";
    } else if (c == '"') {
      out += "$\\\"";
    } else {
      out += c;
    }
  }
  return out + '"';
}

}  // namespace

int main(int argc, char** argv) {
  if (argc != 2 && argc != 3) {
    std::cerr << "usage: installer_facts <out.nsh> [<words.json>]\n";
    return 2;
  }
  const lumen::TextCatalogue& texts = orchard::player_texts().front();
  std::ofstream out(argv[1], std::ios::binary);
  // A byte order mark: makensis reads the file as UTF-8.
  out << "\xEF\xBB\xBF; Written by installer_facts from the game's own constants.\n"
      << "!define TITLE " << nsis_string(texts.text("title")) << '\n'
      << "!define SUBTITLE " << nsis_string(texts.text("subtitle")) << '\n'
      << "!define KEY " << nsis_string(orchard::PROGRAM_NAME) << '\n'
      << "!define MARKER " << nsis_string(lumen::INSTALLED_MARKER_NAME)
      << '\n'
      // The caption names the title and version by the script's own defines.
      << "!define CAPTION "
      << lumen::fill_text(nsis_string(texts.text("installer.caption")),
                          {{"title", "${TITLE}"}, {"version", "${VERSION}"}})
      << '\n'
      << "!define REPORT_ENTRY " << nsis_string(texts.text("report.file_name")) << '\n'
      << "!define UNINSTALL_KEEPS_RECORDS "
      << nsis_string(texts.text("installer.uninstall_keeps_records")) << '\n'
      << "!define PAGES_LANGUAGE " << nsis_string(texts.text("installer.nsis_language")) << '\n';
  out.close();
  if (!out) return 1;
  if (argc == 3) {
    lumen::json::Object notices;
    for (const lumen::TextEntry& entry : texts.section("notices."))
      notices.emplace_back(std::string(entry.key), entry.text);
    std::ofstream words(argv[2], std::ios::binary);
    words << lumen::json::encode(lumen::json::Object{{"notices", std::move(notices)}}) << '\n';
    words.close();
    if (!words) return 1;
  }
  return 0;
}
