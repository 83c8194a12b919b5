// The languages the series speaks: one catalogue file each, one line here.
#include "core/text_catalogue.h"
#include "core/texts_ko.h"

namespace lumen {

std::span<const TextTable> series_tables() {
  static constexpr TextTable tables[] = {
      SERIES_KO,
  };
  return tables;
}

}  // namespace lumen
