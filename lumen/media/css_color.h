// A colour as the page takes it: CSS colour text, "#rrggbb" in lower case.
#pragma once

#include <string>

#include "media/media_types.h"

namespace lumen {

std::string css_color(Color value);

}  // namespace lumen
