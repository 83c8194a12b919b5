// The game's two logs as every device reads them (lumen/log_rules): the
// session log and the per-picture record, with their checks of a row and a
// row's identity. The desktop's import and the browser's both read by these.
#pragma once

#include <string_view>

#include "log_rules.h"

namespace orchard {

lumen::LogRules record_rules(std::string_view game_key);

}  // namespace orchard
