#pragma once

#include <span>

namespace lumen {

// TrueType bytes of the fallback font compiled into the program (a Korean subset, see
// tools/make-builtin-font.py).
std::span<const unsigned char> builtin_font_data();

}  // namespace lumen
