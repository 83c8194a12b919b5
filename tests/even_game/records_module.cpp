// 짝수 누르기's logs in the browser's records module (lumen/records/records_module):
// the series' session log alone.
#include "records/records_module.h"

#include <string>

#include "even_rules.h"

lumen::LogRules lumen::game_log_rules() {
  return {std::string(even_game::GAME_KEY), {lumen::session_log_shape()}};
}
