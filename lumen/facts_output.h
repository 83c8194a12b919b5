// The output of a game's facts program: the facts as JSON on standard
// output, or into a file for the build's tools and, as the page's script
// (window.__lumenGameFacts), into game-facts.js.
#pragma once

#include <cstdio>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <string_view>

#include "json_text.h"

namespace lumen {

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

}  // namespace lumen
