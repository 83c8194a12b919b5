// Any bytes as a text: the JSON string is pure printable ASCII and decodes back
// to the text's code points (invalid UTF-8 as U+FFFD).
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "core/json_text.h"

namespace {

[[noreturn]] void fail() { std::abort(); }

std::vector<std::uint32_t> expected_code_points(std::string_view s) {
  std::vector<std::uint32_t> out;
  for (std::size_t i = 0; i < s.size();) {
    const auto b0 = static_cast<unsigned char>(s[i]);
    int n = b0 < 0x80             ? 1
            : (b0 & 0xe0) == 0xc0 ? 2
            : (b0 & 0xf0) == 0xe0 ? 3
            : (b0 & 0xf8) == 0xf0 ? 4
                                  : 0;
    std::uint32_t cp = n == 1 ? b0 : n == 2 ? b0 & 0x1f : n == 3 ? b0 & 0x0f : b0 & 0x07;
    bool ok = n > 0 && i + static_cast<std::size_t>(n) <= s.size();
    for (int k = 1; ok && k < n; ++k) {
      const auto b = static_cast<unsigned char>(s[i + static_cast<std::size_t>(k)]);
      ok = (b & 0xc0) == 0x80;
      cp = (cp << 6) | (b & 0x3f);
    }
    const std::uint32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
    ok = ok && cp >= minimum[n] && cp <= 0x10ffff && !(cp >= 0xd800 && cp <= 0xdfff);
    out.push_back(ok ? cp : 0xfffd);
    i += ok ? static_cast<std::size_t>(n) : 1;
  }
  return out;
}

std::uint32_t hex4(const std::string& s, std::size_t at) {
  if (at + 4 > s.size()) fail();
  std::uint32_t v = 0;
  for (std::size_t k = at; k < at + 4; ++k) {
    const char c = s[k];
    if (c >= '0' && c <= '9') {
      v = v * 16 + static_cast<std::uint32_t>(c - '0');
    } else if (c >= 'a' && c <= 'f') {
      v = v * 16 + static_cast<std::uint32_t>(c - 'a' + 10);
    } else {
      fail();  // upper-case or not hex at all
    }
  }
  return v;
}

std::vector<std::uint32_t> decode(const std::string& json) {
  if (json.size() < 2 || json.front() != '"' || json.back() != '"') fail();
  std::vector<std::uint32_t> out;
  for (std::size_t i = 1; i + 1 < json.size();) {
    const char c = json[i];
    if (c < 0x20 || c > 0x7e) fail();
    if (c == '"') fail();
    if (c != '\\') {
      out.push_back(static_cast<unsigned char>(c));
      ++i;
      continue;
    }
    const char e = json[i + 1];
    const std::string simple = "\"\\bfnrt";
    const std::uint32_t meaning[] = {'"', '\\', '\b', '\f', '\n', '\r', '\t'};
    if (auto at = simple.find(e); at != std::string::npos) {
      out.push_back(meaning[at]);
      i += 2;
      continue;
    }
    if (e != 'u') fail();
    std::uint32_t unit = hex4(json, i + 2);
    i += 6;
    if (unit >= 0xd800 && unit <= 0xdbff) {
      if (json.compare(i, 2, "\\u") != 0) fail();
      const std::uint32_t low = hex4(json, i + 2);
      if (low < 0xdc00 || low > 0xdfff) fail();
      unit = 0x10000 + ((unit - 0xd800) << 10) + (low - 0xdc00);
      i += 6;
    } else if (unit >= 0xdc00 && unit <= 0xdfff) {
      fail();
    }
    // Printable ASCII is never escaped except the two that must be.
    if (unit >= 0x20 && unit <= 0x7e && unit != '"' && unit != '\\') fail();
    out.push_back(unit);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string text(reinterpret_cast<const char*>(data), size);
  std::string json;
  lumen::json::append_string(json, text);
  if (decode(json) != expected_code_points(text)) fail();
  return 0;
}
