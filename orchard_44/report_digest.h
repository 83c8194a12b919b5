// The per-picture record made ready for the progress report 기록 보기.
//
// Years of play make the per-picture record large (a million rows), so the
// page carries the per-picture rows of the latest sessions only, and for
// every session a digest of its pictures: the counts and the response times
// that the report's figures are made from (the same tally as report.js's
// OrchardReport.digest).
#pragma once

#include <cstddef>
#include <iosfwd>
#include <string>
#include <string_view>
#include <vector>

namespace orchard {

// How many sessions keep their per-picture rows in the page: the latest, by
// their start. Only the latest session's level table needs rows; ten leave
// room for a session whose rows were written late.
inline constexpr std::size_t REPORT_RECENT_SESSIONS = 10;

// One session's pictures, tallied. A session is the rows that share one
// session_id, or one session_started_at in rows written without it.
struct SessionDigest {
  std::string id;       // session_id; empty in rows without it
  std::string started;  // session_started_at
  long long hits = 0;
  long long misses = 0;
  long long false_presses = 0;
  long long passes = 0;
  long long highest_level = 0;
  // The response times of the hits that are reactions: a time that is
  // negative (a press before the picture's first frame) or missing is none.
  std::vector<long long> times;
};

// The per-picture record made ready for the page.
struct PicturesForReport {
  // The header and the readable rows of the latest sessions, as CSV.
  std::string recent_csv;
  // Every session, in the order of its first row in the file.
  std::vector<SessionDigest> digests;
  // Rows that cannot be read: another game's, cut short, a bad number or date.
  std::size_t skipped = 0;
};

// Reads the per-picture record from `in` a piece at a time (the whole file is
// never held), in report.js's CSV dialect and with its rules for what a
// readable row is. Files written before session_id keep reading. Throws
// std::runtime_error when `in` fails.
PicturesForReport read_pictures_for_report(std::istream& in, std::string_view game_key,
                                           std::size_t recent_sessions = REPORT_RECENT_SESSIONS);

}  // namespace orchard
