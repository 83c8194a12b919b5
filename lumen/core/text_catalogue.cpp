#include "core/text_catalogue.h"

#include <algorithm>
#include <atomic>
#include <cctype>

namespace lumen {

TextCatalogue::TextCatalogue(std::string code, std::span<const TextEntry> entries)
    : code_(std::move(code)) {
  storage_.reserve(2 * entries.size());
  for (const TextEntry& entry : entries) {
    storage_.emplace_back(entry.key);
    storage_.emplace_back(entry.text);
  }
  // The views are taken once storage_ no longer grows.
  entries_.reserve(entries.size());
  for (std::size_t i = 0; i < entries.size(); ++i) {
    entries_.push_back({storage_[2 * i], storage_[2 * i + 1]});
    by_key_.push_back(i);
  }
  std::stable_sort(by_key_.begin(), by_key_.end(), [this](std::size_t a, std::size_t b) {
    return entries_[a].key < entries_[b].key;
  });
}

namespace {

std::vector<TextEntry> layered(std::span<const TextEntry> over, std::span<const TextEntry> under) {
  std::vector<TextEntry> out(over.begin(), over.end());
  for (const TextEntry& entry : under) {
    const bool overridden = std::any_of(over.begin(), over.end(),
                                        [&](const TextEntry& e) { return e.key == entry.key; });
    if (!overridden) out.push_back(entry);
  }
  return out;
}

}  // namespace

TextCatalogue::TextCatalogue(std::string code, std::span<const TextEntry> over,
                             std::span<const TextEntry> under)
    : TextCatalogue(std::move(code), layered(over, under)) {}

TextCatalogue::TextCatalogue(const TextCatalogue& other)
    : TextCatalogue(other.code_, other.entries_) {}

std::optional<std::string_view> TextCatalogue::find(std::string_view key) const {
  const auto at =
      std::lower_bound(by_key_.begin(), by_key_.end(), key,
                       [this](std::size_t i, std::string_view k) { return entries_[i].key < k; });
  if (at == by_key_.end() || entries_[*at].key != key) return std::nullopt;
  return entries_[*at].text;
}

std::string_view TextCatalogue::text(std::string_view key) const { return find(key).value_or(key); }

std::vector<TextEntry> TextCatalogue::section(std::string_view prefix) const {
  std::vector<TextEntry> out;
  for (const TextEntry& entry : entries_) {
    if (entry.key.starts_with(prefix)) out.push_back({entry.key.substr(prefix.size()), entry.text});
  }
  return out;
}

std::optional<TextTable> series_table(std::string_view code) {
  for (const TextTable& table : series_tables()) {
    if (table.code == code) return table;
  }
  return std::nullopt;
}

TextCatalogue game_catalogue(const TextTable& game) {
  const std::optional<TextTable> series = series_table(game.code);
  if (!series) throw std::invalid_argument("the series has no texts in " + std::string(game.code));
  return TextCatalogue(std::string(game.code), game.entries, series->entries);
}

namespace {

// `tag`'s language in lower case: "pt-BR" and "pt_BR.UTF-8" give "pt".
std::string language_of(std::string_view tag) {
  std::string out;
  for (char c : tag.substr(0, tag.find_first_of("-_.@"))) {
    out.push_back(static_cast<char>(std::tolower(static_cast<unsigned char>(c))));
  }
  return out;
}

bool same_tag(std::string_view a, std::string_view b) {
  if (a.size() != b.size()) return false;
  for (std::size_t i = 0; i < a.size(); ++i) {
    const auto ca = static_cast<unsigned char>(a[i] == '_' ? '-' : a[i]);
    const auto cb = static_cast<unsigned char>(b[i] == '_' ? '-' : b[i]);
    if (std::tolower(ca) != std::tolower(cb)) return false;
  }
  return true;
}

}  // namespace

std::string_view choose_language(std::span<const std::string> preferred,
                                 std::span<const std::string_view> available) {
  for (const std::string& wanted : preferred) {
    const std::string_view tag = std::string_view(wanted).substr(0, wanted.find_first_of(".@"));
    for (std::string_view code : available) {
      if (same_tag(tag, code)) return code;
    }
    const std::string language = language_of(wanted);
    if (language.empty()) continue;
    for (std::string_view code : available) {
      if (language_of(code) == language) return code;
    }
  }
  return available.front();
}

namespace {

std::atomic<const TextCatalogue*> chosen{nullptr};

}  // namespace

const TextCatalogue& texts_in_use() {
  if (const TextCatalogue* catalogue = chosen.load(std::memory_order_acquire)) return *catalogue;
  static const TextCatalogue series(std::string(series_tables().front().code),
                                    series_tables().front().entries);
  return series;
}

const TextCatalogue* chosen_texts() { return chosen.load(std::memory_order_acquire); }

void use_texts(const TextCatalogue* catalogue) {
  chosen.store(catalogue, std::memory_order_release);
}

std::string fill_text(std::string_view text,
                      std::initializer_list<std::pair<std::string_view, std::string_view>> values) {
  std::string out;
  out.reserve(text.size());
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t open = text.find('{', at);
    if (open == std::string_view::npos) break;
    const std::size_t close = text.find('}', open + 1);
    if (close == std::string_view::npos) break;
    const std::string_view name = text.substr(open + 1, close - open - 1);
    const auto value = std::find_if(values.begin(), values.end(),
                                    [name](const auto& v) { return v.first == name; });
    out.append(text.substr(at, open - at));
    if (value != values.end()) {
      out.append(value->second);
      at = close + 1;
    } else {
      out.push_back('{');
      at = open + 1;
    }
  }
  out.append(text.substr(at));
  return out;
}

namespace {

std::string pseudo_text(std::string_view text) {
  std::string out;
  out.reserve(text.size() * 2);
  std::size_t at = 0;
  while (at < text.size()) {
    const std::size_t word = text.find_first_not_of(" \n", at);
    if (word == std::string_view::npos) {
      out.append(text.substr(at));
      break;
    }
    out.append(text.substr(at, word - at));
    std::size_t end = text.find_first_of(" \n", word);
    if (end == std::string_view::npos) end = text.size();
    out.append(PSEUDO_OPEN).append(text.substr(word, end - word)).append(PSEUDO_CLOSE);
    at = end;
  }
  return out;
}

// The code point at `at` of UTF-8 `s`, and its length (a stray byte is one
// code point of its own).
std::pair<char32_t, std::size_t> code_point(std::string_view s, std::size_t at) {
  const auto b = static_cast<unsigned char>(s[at]);
  const std::size_t n = b < 0x80 ? 1 : b >> 5 == 6 ? 2 : b >> 4 == 14 ? 3 : b >> 3 == 30 ? 4 : 1;
  if (n == 1 || at + n > s.size()) return {b, 1};
  char32_t c = b & (0x7f >> n);
  for (std::size_t i = 1; i < n; ++i) c = (c << 6) | (static_cast<unsigned char>(s[at + i]) & 0x3f);
  return {c, n};
}

bool is_letter(char32_t c) {
  if (c < 0x80) return (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z');
  for (char32_t symbol :
       {U'\u00b7', U'\u2026', U'\u2191', U'\u2192', U'\u00d7', U'\u2013', U'\u2014', U'\u00a0'}) {
    if (c == symbol) return false;
  }
  return true;
}

}  // namespace

TextCatalogue pseudo_catalogue(const TextCatalogue& from, std::string code) {
  std::vector<std::string> texts;
  texts.reserve(from.entries().size());
  for (const TextEntry& entry : from.entries()) texts.push_back(pseudo_text(entry.text));
  std::vector<TextEntry> entries;
  for (std::size_t i = 0; i < texts.size(); ++i)
    entries.push_back({from.entries()[i].key, texts[i]});
  return TextCatalogue(std::move(code), entries);
}

std::vector<std::string> unmarked_words(std::string_view shown) {
  std::vector<std::string> out;
  int depth = 0;
  std::string word;
  bool lettered = false;
  auto end_word = [&] {
    if (lettered) out.push_back(word);
    word.clear();
    lettered = false;
  };
  for (std::size_t at = 0; at < shown.size();) {
    const auto [c, n] = code_point(shown, at);
    const std::string_view piece = shown.substr(at, n);
    at += n;
    if (piece == PSEUDO_OPEN) {
      ++depth;
      end_word();
    } else if (piece == PSEUDO_CLOSE) {
      if (depth > 0) --depth;
    } else if (depth == 0) {
      if (c == ' ' || c == '\n' || c == '\t') {
        end_word();
      } else {
        word.append(piece);
        lettered = lettered || is_letter(c);
      }
    }
  }
  end_word();
  return out;
}

}  // namespace lumen
