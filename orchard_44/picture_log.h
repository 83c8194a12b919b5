// The per-picture record: one CSV row for every picture a round showed, with
// its outcome, its response time and how long it was on screen. Kept in the
// session log's folder, in the same dialect, joined to the session's row by
// its start time; the start to the microsecond tells apart two sessions that
// began in the same second.
#pragma once

#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "records/shared_session_logger.h"

namespace orchard {

// The file's kind: "<game key>_pictures.csv" (lumen::log_file_name).
inline constexpr std::string_view PICTURES_KIND = "pictures";

// The per-picture record of `game_key`, beside its session log in `log_dir`.
std::filesystem::path pictures_log_path(const std::filesystem::path& log_dir,
                                        std::string_view game_key);

// Files written before `session_id` was added hold the first ten columns.
inline constexpr std::string_view PICTURE_COLUMNS[] = {
    "game",    "session_started_at", "level",    "position",  "picture", "target", "pressed",
    "outcome", "response_ms",        "shown_ms", "session_id"};

// A session's identity in the per-picture file: its start to the microsecond
// (lumen::session_id_text).
using lumen::session_id_text;

// Outcomes.
inline constexpr std::string_view OUTCOME_HIT = "hit";
inline constexpr std::string_view OUTCOME_MISS = "miss";
inline constexpr std::string_view OUTCOME_FALSE_PRESS = "false_press";
inline constexpr std::string_view OUTCOME_PASS = "pass";

// One picture of a round as it was shown. Times are in milliseconds of one
// monotonic clock (lumen::media::now_ms in the program).
struct PictureShown {
  std::string picture;
  bool target = false;
  bool pressed = false;                 // a press counted on it
  std::optional<double> pressed_at;     // that press, from its event's own timestamp
  std::optional<double> first_present;  // right after the first frame that showed it
  std::optional<double> gone;           // right after the first frame that showed what followed

  std::string_view outcome() const;
};

// The pictures of the round being played, held until the round is over and
// then handed on as whole rows.
struct RoundRecord {
  std::string session_started_at;  // the text of the session row's started_at
  std::string session_id;          // session_id_text of the session's start
  int level = 0;                   // 1-based
  std::vector<PictureShown> shown;
  bool played_out = false;  // the last picture has passed; the next present ends its time

  bool empty() const { return shown.empty(); }
  // A new round of the session started at `started_at` (both texts stay
  // empty without it).
  void begin(std::optional<lumen::LocalTime> started_at, int level_number);
  // The round moves on to its next picture.
  void show(std::string picture, bool target);
  // A press counted on the picture now up.
  void press(double at);
  // A frame was presented at `at`: the first present of the picture now up
  // begins its time and ends the previous picture's; once the round is played
  // out, it ends the last picture's.
  void presented(double at);
  // The rows in showing order. A picture still up ends at `cut_at` (a round
  // cut short); a time never taken stays empty.
  std::vector<std::vector<std::string>> rows(std::string_view game_key,
                                             std::optional<double> cut_at) const;
  void clear();
  // The screen was out of sight from `from` to `to` (no frame was presented
  // in between): that span is no time the picture up then was seen, so its
  // first present, and a press taken before `from`, move later by it.
  void exclude(double from, double to);
};

}  // namespace orchard
