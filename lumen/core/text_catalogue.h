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

// One language's table as a catalogue file writes it: the language's code
// (a BCP 47 language, as a page's lang gives it) and its entries.
struct TextTable {
  std::string_view code;
  std::span<const TextEntry> entries;
};

// One language's texts: its code and its entries, in the order they were
// written. Holds its own copies.
class TextCatalogue {
 public:
  TextCatalogue(std::string code, std::span<const TextEntry> entries);
  // `over`'s entries, then those of `under` whose keys `over` lacks.
  TextCatalogue(std::string code, std::span<const TextEntry> over,
                std::span<const TextEntry> under);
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

// The series' own catalogues, one per language it has (each a file
// lumen/core/texts_<code>.h, listed in catalogues.cpp), the first the one
// used when no language is chosen.
std::span<const TextTable> series_tables();
// The series' table of `code`, or nothing when the series lacks the language.
std::optional<TextTable> series_table(std::string_view code);
// A game's catalogue of one language: its table over the series' of the same
// language (a key both have is the game's). Throws std::invalid_argument when
// the series lacks the language.
TextCatalogue game_catalogue(const TextTable& game);

// The language to speak: the first of `preferred` (the system's or the
// browser's languages, most wanted first: "pt-BR", "pt_BR.UTF-8", "en") whose
// language is one of `available` (codes such as "pt", or "pt-BR" matched
// whole first), or available's first when none is. `available` is not empty.
std::string_view choose_language(std::span<const std::string> preferred,
                                 std::span<const std::string_view> available);

// The catalogue in use, which the series' own code speaks from too (the
// import folder's names, a session log's language): the one use_texts was
// last given, or the series' first catalogue alone before any. A game sets
// its catalogue once at start; tests and tools may set another (which must
// outlive its use). Read from any thread.
const TextCatalogue& texts_in_use();
// What use_texts was last given (nullptr before any).
const TextCatalogue* chosen_texts();
void use_texts(const TextCatalogue* catalogue);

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
