// The browser's records module: the logs' rules and the import of records
// (log_import_batch) compiled to WebAssembly on their own, for the page's
// import worker and, where no worker starts, the page. A game's module is
// this file's C interface (records_module.cpp) and the game's rules:
#pragma once

#include "records/log_rules.h"

namespace lumen {

// Defined once by each game's records module: its logs' rules.
LogRules game_log_rules();

}  // namespace lumen
