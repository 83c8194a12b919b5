// The game's texts, by key, in the language in use (Korean, the only one a
// player can choose: orchard_44/texts_ko.h), and the names the screens and
// the banner know them by.
#pragma once

#include <array>
#include <span>
#include <string>
#include <string_view>
#include <utility>

#include "core/text_catalogue.h"
#include "texts_ko.h"

namespace orchard {

namespace texts_detail {
constexpr std::string_view ko(std::string_view key) { return lumen::text_of(TEXTS_KO, key); }
}  // namespace texts_detail

inline constexpr std::string_view GAME_TITLE = texts_detail::ko("title");
inline constexpr std::string_view GAME_SUBTITLE = texts_detail::ko("subtitle");
inline constexpr std::string_view PAPER_BASIS = texts_detail::ko("paper_basis");

// The guide screen's text: 18 lines, each ended by a line break.
inline constexpr std::string_view LICENSE_TEXT = texts_detail::ko("license_text");

// The screens' table, in Korean. The screens read it through LanguageManager,
// in the language in use.
inline constexpr std::array<std::pair<std::string_view, std::string_view>, 18> TRANSLATIONS = [] {
  constexpr std::string_view keys[] = {
      "press_space",  "controls",   "level",       "question", "score",         "study_hint",
      "paper_basis",  "watch_now",  "pick_answer", "correct",  "wrong",         "complete",
      "all_complete", "next_level", "menu",        "press_i",  "license_title", "press_esc"};
  std::array<std::pair<std::string_view, std::string_view>, 18> table{};
  for (std::size_t i = 0; i < table.size(); ++i) table[i] = {keys[i], texts_detail::ko(keys[i])};
  return table;
}();

// The catalogue of the language in use (lumen::texts_in_use, which the
// series' own code speaks from): the one chosen at start, Korean before.
const lumen::TextCatalogue& current_texts();
// The Korean catalogue: TEXTS_KO over the series' Korean texts.
const lumen::TextCatalogue& korean_texts();
// The catalogues a player can have, each the game's table over the series'.
std::span<const lumen::TextCatalogue> player_texts();
// Chosen once at start: the catalogue of player_texts() that the first of
// `preferred` (the system's or the browser's languages, most wanted first)
// speaks, or the first; put in use and returned.
const lumen::TextCatalogue& choose_texts(std::span<const std::string> preferred);
// For tests and tools only: reads every text from `catalogue` (which must
// outlive its use) until called again; nullptr goes back to Korean. The
// player has no way to reach it.
void use_texts_for_testing(const lumen::TextCatalogue* catalogue);
// The made-up language of the tests: Korean with every word marked
// (lumen::pseudo_catalogue).
const lumen::TextCatalogue& pseudo_texts();

// The text of `key` in the language in use, or the key itself.
std::string_view text(std::string_view key);
// The name a picture of ICON_POOL is shown by (its file and log name when
// the catalogue has none).
std::string_view picture_name(std::string_view pool_name);

class LanguageManager {
 public:
  std::string current_language{korean_texts().code()};

  // The text of `key` of TRANSLATIONS in the language in use, or the key
  // itself when that table lacks it.
  std::string get_text(std::string_view key) const;
  std::string_view get_title() const { return text("title"); }
  std::string_view get_subtitle() const { return text("subtitle"); }
  std::string_view get_license_text() const { return text("license_text"); }
  std::string_view get_current_language() const;
  // There is one language; this keeps it and says so.
  std::string_view toggle_language();
};

// What the desktop says about the records it takes in from the folder
// "가져올 기록" (orchard_44/log_import): the text of "import." + `key`.
std::string import_text(std::string_view key);

}  // namespace orchard
