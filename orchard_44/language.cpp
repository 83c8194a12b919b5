#include "language.h"

#include <atomic>

namespace orchard {

namespace {

// Read by the report's writer on its own thread too.
std::atomic<const lumen::TextCatalogue*> chosen{nullptr};

}  // namespace

const lumen::TextCatalogue& korean_texts() {
  static const lumen::TextCatalogue catalogue("ko", TEXTS_KO);
  return catalogue;
}

const lumen::TextCatalogue& pseudo_texts() {
  static const lumen::TextCatalogue catalogue = lumen::pseudo_catalogue(korean_texts());
  return catalogue;
}

std::array<const lumen::TextCatalogue*, 2> all_texts() {
  return {&korean_texts(), &pseudo_texts()};
}

const lumen::TextCatalogue& current_texts() {
  const lumen::TextCatalogue* catalogue = chosen.load(std::memory_order_acquire);
  return catalogue != nullptr ? *catalogue : korean_texts();
}

void use_texts_for_testing(const lumen::TextCatalogue* catalogue) {
  chosen.store(catalogue, std::memory_order_release);
}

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

std::string_view LanguageManager::toggle_language() {
  current_language = "ko";
  return text("language_notice");
}

}  // namespace orchard
