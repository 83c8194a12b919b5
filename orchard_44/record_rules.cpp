#include "record_rules.h"

#include <iterator>
#include <string>
#include <utility>
#include <vector>

#include "picture_log.h"

namespace orchard {

namespace {

namespace fields = lumen::log_fields;

bool picture_row(const std::vector<std::string>& f) {
  // game, session_started_at, level, position, picture, target, pressed,
  // outcome, response_ms, shown_ms, session_id.
  if (!fields::local_time(f[1]) || !fields::whole_number(f[2]) || !fields::whole_number(f[3]))
    return false;
  if (f[2].size() > 2 || f[2] == "0" || f[3] == "0" || f[3].size() > 4) return false;
  if (f[4].empty() || !fields::flag(f[5]) || !fields::flag(f[6])) return false;
  const bool target = f[5] == "1", pressed = f[6] == "1";
  const std::string_view outcome = target ? (pressed ? OUTCOME_HIT : OUTCOME_MISS)
                                          : (pressed ? OUTCOME_FALSE_PRESS : OUTCOME_PASS);
  if (f[7] != outcome) return false;
  // Only a press has a response time, which may be negative (pressed before
  // the picture's first frame).
  if (!f[8].empty() && (!pressed || !fields::whole_number(f[8], true))) return false;
  if (!f[9].empty() && !fields::whole_number(f[9])) return false;
  return f[10].empty() || (fields::session_id(f[10]) && f[10].starts_with(f[1]));
}

}  // namespace

lumen::LogRules record_rules(std::string_view game_key) {
  lumen::LogRules rules;
  rules.game_key = std::string(game_key);
  rules.logs.push_back(lumen::session_log_shape());

  lumen::LogShape pictures;
  pictures.kind = std::string(PICTURES_KIND);
  pictures.columns.assign(std::begin(PICTURE_COLUMNS), std::end(PICTURE_COLUMNS));
  pictures.older_columns = pictures.columns.size() - 1;  // before session_id
  pictures.well_formed = picture_row;
  pictures.identity = {10, 2, 3};  // session_id, level, position
  pictures.group = 1;              // session_started_at
  rules.logs.push_back(std::move(pictures));
  return rules;
}

}  // namespace orchard
