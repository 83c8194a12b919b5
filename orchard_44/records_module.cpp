// The game's rules in the browser's records module (lumen/records/records_module).
#include "records/records_module.h"

#include "record_rules.h"

lumen::LogRules lumen::game_log_rules() { return orchard::record_rules(orchard::LOG_GAME_KEY); }
