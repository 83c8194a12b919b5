// The game's two logs as every device reads them (lumen/records/log_rules): the
// session log and the per-picture record, with their checks of a row and a
// row's identity. The desktop's import and the browser's both read by these.
#pragma once

#include <string_view>

#include "records/log_rules.h"

namespace orchard {

// The game's key in its logs' `game` column and their names (Game::SESSION_NAME).
inline constexpr std::string_view LOG_GAME_KEY = "orchard_44_sustained_attention";

lumen::LogRules record_rules(std::string_view game_key);

}  // namespace orchard
