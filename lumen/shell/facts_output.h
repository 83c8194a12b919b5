// A game's facts for the series' page and the build's tools, and the output
// of its facts program: the facts as JSON on standard output, or into a file
// for the build's tools and, as the page's script (window.__lumenGameFacts),
// into game-facts.js; a facts program's main is facts_main. Every game's facts have the same
// members (GameFacts); a game adds its own after them.
#pragma once

#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "browser/page_state.h"
#include "core/json_text.h"
#include "core/text_catalogue.h"
#include "records/log_folder.h"
#include "records/shared_session_logger.h"

namespace lumen {

struct GameFacts {
  std::string key;      // the logs' game key
  std::string program;  // the program's name (its files in the page's folder)
  std::string title;
  int width = 0, height = 0;  // the board, in its pixels
  int total_levels = 0;
  json::Array levels;    // {level, count, frames, ...} each
  json::Object colors;   // the page's colours, "#rrggbb"
  json::Value pictures;  // the pictures' shown names, by their log names
  // The kinds of the game's logs beside the session log: "<kind>File" each.
  std::vector<std::string> log_kinds;
  json::Object texts;  // the page's texts
  json::Object own;    // the game's own members, after the rest
};

// The facts as the page and the tools read them: the members above by their
// names, the language of the catalogue in use ("lang"), the page's actions
// (the series' page's, the same for every game), the log folder's and
// the log files' names, the notices' words ("notices"), then the game's own.
inline json::Value facts_value(GameFacts f) {
  json::Object out{{"key", f.key},
                   {"lang", texts_in_use().code()},
                   {"program", std::move(f.program)},
                   {"title", std::move(f.title)},
                   {"width", f.width},
                   {"height", f.height},
                   {"totalLevels", f.total_levels},
                   {"levels", std::move(f.levels)},
                   {"actions", page_actions()},
                   {"colors", std::move(f.colors)},
                   {"pictures", std::move(f.pictures)},
                   {"logFolder", LOG_FOLDER_NAME},
                   {"sessionsFile", log_file_name(f.key, SESSIONS_KIND)}};
  for (const std::string& kind : f.log_kinds)
    out.emplace_back(kind + "File", log_file_name(f.key, kind));
  out.emplace_back("originsFile", log_file_name(f.key, ORIGINS_KIND));
  out.emplace_back("texts", std::move(f.texts));
  // The third-party notices' own words (tools/make-notices), by their keys.
  json::Object notices;
  for (const TextEntry& entry : texts_in_use().section("notices."))
    notices.emplace_back(std::string(entry.key), entry.text);
  out.emplace_back("notices", std::move(notices));
  for (json::Member& m : f.own) out.push_back(std::move(m));
  return out;
}

// Writes `facts()` to `json_path` and `js_path` (each when not empty), or to
// standard output when both are empty; failures are told on standard error
// after `program`. Returns the program's exit status.
inline int write_facts(std::string_view program, const std::string& json_path,
                       const std::string& js_path, const std::function<json::Value()>& facts) {
  std::string json;
  try {
    json = json::encode(facts());
  } catch (const std::exception& e) {
    std::cerr << program << ": " << e.what() << "\n";
    return 1;
  }
  if (json_path.empty() && js_path.empty()) {
    json += '\n';
    std::fwrite(json.data(), 1, json.size(), stdout);
    return std::fflush(stdout) == 0 ? 0 : 1;
  }
  const auto put = [program](const std::string& path, const std::string& text) {
    if (path.empty()) return true;
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out << text;
    out.close();
    if (!out) std::cerr << program << ": cannot write " << path << "\n";
    return static_cast<bool>(out);
  };
  const bool json_ok = put(json_path, json + "\n");
  const bool js_ok = put(js_path, "window.__lumenGameFacts = " + json + ";\n");
  return json_ok && js_ok ? 0 : 1;
}

// A facts program's whole main: `[--json FILE] [--js FILE]` read from the
// command line (anything else: the usage on standard error, status 2), then
// write_facts. Returns the program's exit status.
inline int facts_main(int argc, char** argv, std::string_view program,
                      const std::function<json::Value()>& facts) {
  std::string paths[2];  // --json, --js
  for (int i = 1; i < argc; ++i) {
    const std::string_view option = argv[i];
    const int which = option == "--json" ? 0 : option == "--js" ? 1 : -1;
    if (which < 0 || i + 1 == argc) {
      std::cerr << "usage: " << program << " [--json FILE] [--js FILE]\n";
      return 2;
    }
    paths[which] = argv[++i];
  }
  return write_facts(program, paths[0], paths[1], facts);
}

}  // namespace lumen
