#include "language.h"

namespace orchard {

std::string LanguageManager::get_text(std::string_view key) const {
  for (const auto& [k, text] : TRANSLATIONS) {
    if (k == key) return std::string(text);
  }
  return std::string(key);
}

std::string import_text(std::string_view key) {
  for (const auto& [k, text] : IMPORT_TEXTS) {
    if (k == key) return std::string(text);
  }
  return std::string(key);
}

std::string_view LanguageManager::toggle_language() {
  current_language = "ko";
  return "한글 안내를 사용합니다.";
}

}  // namespace orchard
