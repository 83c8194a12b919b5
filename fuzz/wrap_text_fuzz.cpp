// Any bytes as a text to wrap: never an empty result; the words of the lines,
// in order, are the words of the text, each line its words joined by one
// space; no line wider than the limit unless it holds a single word, and none
// that could have taken the next line's first word.
//
// Words as the wrapper defines them (senior_helpers.h): the text split at
// every run of Unicode white space, an invalid byte being a character of its
// own that is not white space. They are found here another way than the
// wrapper finds them: by the UTF-8 spelling of each white-space character,
// matched at every byte.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <string_view>
#include <vector>

#include "shell/senior_helpers.h"

namespace {

int width(std::string_view s) {
  int w = 0;
  for (char c : s) w += (static_cast<unsigned char>(c) & 0xc0) == 0x80 ? 0 : 7;
  return w;
}

std::string utf8(char32_t c) {
  std::string s;
  if (c < 0x80) {
    s += static_cast<char>(c);
  } else if (c < 0x800) {
    s += static_cast<char>(0xC0 | (c >> 6));
    s += static_cast<char>(0x80 | (c & 0x3F));
  } else {
    s += static_cast<char>(0xE0 | (c >> 12));
    s += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
    s += static_cast<char>(0x80 | (c & 0x3F));
  }
  return s;
}

// The spellings of the white space: the C0 controls tab to carriage return
// and file to unit separator, the space, next line, no-break space, ogham
// space mark, the spaces U+2000 to U+200A, line and paragraph separator,
// narrow no-break, medium mathematical and ideographic space.
std::vector<std::string> white_space() {
  std::vector<char32_t> points{0x85, 0xA0, 0x1680, 0x2028, 0x2029, 0x202F, 0x205F, 0x3000};
  for (char32_t c = 0x09; c <= 0x0D; ++c) points.push_back(c);
  for (char32_t c = 0x1C; c <= 0x20; ++c) points.push_back(c);
  for (char32_t c = 0x2000; c <= 0x200A; ++c) points.push_back(c);
  std::vector<std::string> spellings;
  for (char32_t c : points) spellings.push_back(utf8(c));
  return spellings;
}

// No spelling starts with a continuation byte (0x80 to 0xBF), and a
// well-formed character holds nothing else after its first byte: a spelling
// matched here starts where a character starts, and every byte outside the
// matches belongs to a word.
std::vector<std::string> words_of(std::string_view text) {
  static const std::vector<std::string> spaces = white_space();
  std::vector<std::string> words;
  std::string word;
  std::size_t i = 0;
  while (i < text.size()) {
    std::size_t space = 0;
    for (const std::string& s : spaces) {
      if (s.front() == text[i] && text.substr(i).starts_with(s)) space = s.size();
    }
    if (space == 0) {
      word += text[i++];
      continue;
    }
    if (!word.empty()) words.push_back(word);
    word.clear();
    i += space;
  }
  if (!word.empty()) words.push_back(word);
  return words;
}

std::string joined(const std::vector<std::string>& parts) {
  std::string text;
  for (const auto& part : parts) text += (text.empty() ? "" : " ") + part;
  return text;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 1) return 0;
  const int max_width = data[0] * 3;
  const std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  const auto lines = lumen::wrap_text(text, &width, max_width);
  if (lines.empty()) std::abort();
  std::vector<std::vector<std::string>> line_words;
  for (const auto& line : lines) line_words.push_back(words_of(line));
  std::vector<std::string> words;
  for (std::size_t i = 0; i < lines.size(); ++i) {
    // A line of no words only for a text of none, alone.
    if (line_words[i].empty() && lines.size() != 1) std::abort();
    if (lines[i] != joined(line_words[i])) std::abort();
    if (width(lines[i]) > max_width && line_words[i].size() > 1) std::abort();
    if (i + 1 < lines.size() && !line_words[i + 1].empty() &&
        width(lines[i] + " " + line_words[i + 1].front()) <= max_width)
      std::abort();
    words.insert(words.end(), line_words[i].begin(), line_words[i].end());
  }
  if (words != words_of(text)) std::abort();
  // Wrapping again at the same width changes nothing, and at no limit gives
  // one line of the words.
  if (lumen::wrap_text(joined(lines), &width, max_width) != lines) std::abort();
  if (lumen::wrap_text(text, &width, 1 << 30) != std::vector<std::string>{joined(words)})
    std::abort();
  return 0;
}
