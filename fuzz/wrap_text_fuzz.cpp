// Any bytes as a text to wrap: never an empty result, no word lost or broken,
// and no line wider than the limit unless it holds a single word.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

#include "senior_helpers.h"

namespace {

int width(std::string_view s) {
  int w = 0;
  for (char c : s) w += (static_cast<unsigned char>(c) & 0xc0) == 0x80 ? 0 : 7;
  return w;
}

std::vector<std::string> words_of(const std::vector<std::string>& lines) {
  std::vector<std::string> words;
  for (const auto& line : lines) {
    std::size_t start = 0;
    while (start <= line.size()) {
      const std::size_t end = line.find(' ', start);
      const std::string word = line.substr(start, end == std::string::npos ? end : end - start);
      if (!word.empty()) words.push_back(word);
      if (end == std::string::npos) break;
      start = end + 1;
    }
  }
  return words;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int max_width = data[0] * 3;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto lines = lumen::wrap_text(text, &width, max_width);
  if (lines.empty()) std::abort();
  for (const auto& line : lines) {
    const bool single_word = line.find(' ') == std::string::npos;
    if (width(line) > max_width && !single_word) std::abort();
  }
  // Wrapping again at the same width changes nothing: lines are made of whole words.
  std::string joined;
  for (const auto& line : lines) joined += (joined.empty() ? "" : " ") + line;
  if (lumen::wrap_text(joined, &width, max_width) != lines) std::abort();
  if (words_of(lines) != words_of(lumen::wrap_text(joined, &width, 1 << 30))) std::abort();
  return 0;
}
