#include "media/css_color.h"

#include <cstdint>

namespace lumen {

std::string css_color(Color value) {
  // Written every frame, so by hand rather than through printf.
  constexpr char kDigits[] = "0123456789abcdef";
  std::string text = "#";
  for (const std::uint8_t part : {value.r, value.g, value.b}) {
    text += kDigits[part >> 4];
    text += kDigits[part & 15];
  }
  return text;
}

}  // namespace lumen
