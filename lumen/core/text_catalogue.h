// A language's texts, by key: the table a game writes once for each language,
// the filling of a text's {name} places, and a made-up language for tests
// that marks every word, so that a text which does not come from the table
// stands out wherever it is shown.
#pragma once

#include <cstddef>
#include <initializer_list>
#include <optional>
#include <span>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumen {

struct TextEntry {
  std::string_view key;
  std::string_view text;
};

// The text of `key` in a table written in the code; a key the table lacks
// does not compile where the lookup is a constant.
constexpr std::string_view text_of(std::span<const TextEntry> table, std::string_view key) {
  for (const TextEntry& entry : table) {
    if (entry.key == key) return entry.text;
  }
  throw std::out_of_range("no such text");
}

// One language's texts: its code ("ko") and its entries, in the order they
// were written. Holds its own copies.
class TextCatalogue {
 public:
  TextCatalogue(std::string code, std::span<const TextEntry> entries);
  TextCatalogue(const TextCatalogue& other);
  TextCatalogue& operator=(const TextCatalogue&) = delete;

  const std::string& code() const { return code_; }
  // The entries in their written order.
  const std::vector<TextEntry>& entries() const { return entries_; }
  std::optional<std::string_view> find(std::string_view key) const;
  // The text of `key`, or the key itself when the catalogue lacks it.
  std::string_view text(std::string_view key) const;
  // The entries whose keys begin with `prefix`, keyed without it, in order.
  std::vector<TextEntry> section(std::string_view prefix) const;

 private:
  std::string code_;
  std::vector<std::string> storage_;  // keys and texts, two per entry
  std::vector<TextEntry> entries_;
  std::vector<std::size_t> by_key_;  // indexes of entries_, sorted by key
};

// `text` with every "{name}" of `values` replaced by its value; other braces
// stay as they are.
std::string fill_text(std::string_view text,
                      std::initializer_list<std::pair<std::string_view, std::string_view>> values);

// The made-up language of the tests: every word (a run of characters between
// spaces and line breaks) of every text of `from` enclosed in ⟦ and ⟧, so a
// text broken over lines stays marked on each, and a {name} is still filled.
inline constexpr std::string_view PSEUDO_OPEN = "\u27e6";
inline constexpr std::string_view PSEUDO_CLOSE = "\u27e7";
TextCatalogue pseudo_catalogue(const TextCatalogue& from, std::string code = "pseudo");
// What of `shown` lies outside every ⟦…⟧: its letters, one word per item
// ("" when every letter is marked). Digits, spaces, punctuation and the
// symbols of numbers and charts (· … ↑ ~ / : %) count as no letter.
std::vector<std::string> unmarked_words(std::string_view shown);

}  // namespace lumen
