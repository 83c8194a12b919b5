#include "language.h"

#include <vector>

namespace orchard {

namespace {

// The languages a player can have: one catalogue file each, one line here,
// the first spoken when the system prefers none of them.
constexpr lumen::TextTable LANGUAGES[] = {
    TEXTS_KO_TABLE,
};

}  // namespace

const lumen::TextCatalogue& korean_texts() {
  static const lumen::TextCatalogue catalogue = lumen::game_catalogue(TEXTS_KO_TABLE);
  return catalogue;
}

std::span<const lumen::TextCatalogue> player_texts() {
  static const std::vector<lumen::TextCatalogue> catalogues = [] {
    std::vector<lumen::TextCatalogue> out;
    for (const lumen::TextTable& table : LANGUAGES) out.push_back(lumen::game_catalogue(table));
    return out;
  }();
  return catalogues;
}

const lumen::TextCatalogue& choose_texts(std::span<const std::string> preferred) {
  std::vector<std::string_view> codes;
  for (const lumen::TextCatalogue& catalogue : player_texts()) codes.push_back(catalogue.code());
  const std::string_view code = lumen::choose_language(preferred, codes);
  for (const lumen::TextCatalogue& catalogue : player_texts()) {
    if (catalogue.code() == code) {
      lumen::use_texts(&catalogue);
      return catalogue;
    }
  }
  return current_texts();
}

const lumen::TextCatalogue& pseudo_texts() {
  static const lumen::TextCatalogue catalogue = lumen::pseudo_catalogue(korean_texts());
  return catalogue;
}

const lumen::TextCatalogue& current_texts() {
  const lumen::TextCatalogue* catalogue = lumen::chosen_texts();
  return catalogue != nullptr ? *catalogue : korean_texts();
}

void use_texts_for_testing(const lumen::TextCatalogue* catalogue) { lumen::use_texts(catalogue); }

std::string_view text(std::string_view key) { return current_texts().text(key); }

std::string_view picture_name(std::string_view pool_name) {
  std::string key = "picture.";
  key += pool_name;
  return current_texts().find(key).value_or(pool_name);
}

std::string LanguageManager::get_text(std::string_view key) const {
  // The screens' table only: any other key shows as itself, as it always has.
  for (const auto& [k, korean] : TRANSLATIONS) {
    if (k == key) return std::string(text(key));
  }
  return std::string(key);
}

std::string import_text(std::string_view key) {
  std::string full = "import.";
  full += key;
  const std::optional<std::string_view> found = current_texts().find(full);
  return std::string(found ? *found : key);
}

std::string_view LanguageManager::get_current_language() const { return korean_texts().code(); }

std::string_view LanguageManager::toggle_language() {
  current_language = korean_texts().code();
  return text("language_notice");
}

}  // namespace orchard
