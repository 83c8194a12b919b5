/*
 * Collects the pictures of one round with their presses and screen times, then formats them as CSV
 * rows. begin() clears the record, show() appends a picture, and press() and presented() work on
 * the last one, so show() must come before the first frame of its picture. Formatting leaves the
 * record unchanged.
 */
#include "picture_log.h"

#include <chrono>
#include <cmath>
#include <utility>

namespace orchard {
namespace {

// A span in whole milliseconds, rounded to the nearest.
std::string whole_ms(std::optional<double> from, std::optional<double> to) {
  // A missing time gives an empty field, not 0. From 100.2 to 350.9 gives 251.
  if (!from || !to) return {};
  return std::to_string(std::llround(*to - *from));
}

}  // namespace

std::filesystem::path pictures_log_path(const std::filesystem::path& log_dir,
                                        std::string_view game_key) {
  return lumen::log_file_path(log_dir, game_key, PICTURES_KIND);
}

std::string_view PictureShown::outcome() const {
  if (target) return pressed ? OUTCOME_HIT : OUTCOME_MISS;
  return pressed ? OUTCOME_FALSE_PRESS : OUTCOME_PASS;
}

void RoundRecord::begin(std::optional<lumen::LocalTime> started_at, int level_number) {
  clear();
  if (started_at) {
    session_started_at = lumen::format_local_time(*started_at);
    session_id = session_id_text(*started_at);
  }
  level = level_number;
}

void RoundRecord::show(std::string picture, bool target) {
  shown.push_back(PictureShown{std::move(picture), target, false, {}, {}, {}});
}

void RoundRecord::press(double at) {
  if (shown.empty()) return;
  shown.back().pressed = true;
  shown.back().pressed_at = at;
}

void RoundRecord::presented(double at) {
  if (shown.empty()) return;
  PictureShown& up = shown.back();
  if (played_out) {
    // Only the first present after the round counts; later frames must not lengthen the last
    // picture's time.
    if (!up.gone) up.gone = at;
    return;
  }
  if (up.first_present) return;
  up.first_present = at;
  // The same instant starts this picture and ends the one before, leaving no gap between them.
  if (shown.size() > 1 && !shown[shown.size() - 2].gone) shown[shown.size() - 2].gone = at;
}

std::vector<std::vector<std::string>> RoundRecord::rows(std::string_view game_key,
                                                        std::optional<double> cut_at) const {
  std::vector<std::vector<std::string>> out;
  for (std::size_t i = 0; i < shown.size(); ++i) {
    const PictureShown& p = shown[i];
    const bool last = i + 1 == shown.size();
    // cut_at applies only to a last picture that was presented and has no end yet.
    const std::optional<double> gone =
        p.gone ? p.gone : (last && p.first_present ? cut_at : p.gone);
    out.push_back({std::string(game_key), session_started_at, std::to_string(level),
                   std::to_string(i + 1), p.picture, p.target ? "1" : "0", p.pressed ? "1" : "0",
                   std::string(p.outcome()),
                   p.pressed ? whole_ms(p.first_present, p.pressed_at) : std::string(),
                   whole_ms(p.first_present, gone), session_id});
  }
  return out;
}

void RoundRecord::clear() {
  session_started_at.clear();
  session_id.clear();
  level = 0;
  shown.clear();
  played_out = false;
}

// Moving the start keeps the hidden span out of the difference: presented at 1000, hidden from
// 1500 to 4500 and gone at 5000, a picture now starts at 4000 and counts 1000 ms. A press at 1200
// moves to 4200, so its response stays 200 ms.
void RoundRecord::exclude(double from, double to) {
  if (!(to > from)) return;
  const double span = to - from;
  for (PictureShown& p : shown) {
    // Only a picture presented before the span and not yet replaced was up.
    if (!p.first_present || *p.first_present >= from || (p.gone && *p.gone <= from)) continue;
    *p.first_present += span;
    if (p.pressed_at && *p.pressed_at < from) *p.pressed_at += span;
  }
}

}  // namespace orchard
