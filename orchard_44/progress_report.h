// The progress report "기록 보기" on the desktop: one self-contained HTML page
// beside the session log, remade after each row. The page's look and script
// are web/report/, compiled into the program; the logs are put into it as
// JSON text that no content can turn into markup or script.
//
// Years of play make the per-picture record large (a million rows), so the
// page carries the session log whole but the per-picture rows of the latest
// sessions only, and for every session a digest of its pictures: the counts
// and the response times that the report's figures are made from (the same
// tally as report.js's OrchardReport.digest).
#pragma once

#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <mutex>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "picture_log.h"  // pictures_log_path

namespace orchard {

// The report's file name in the log folder.
std::filesystem::path progress_report_name();

// `text` as a JSON string that is safe inside an HTML <script> element: '<',
// '>', '&' and every character outside printable ASCII (U+2028 and U+2029
// among them) are \u escapes; bytes that are not UTF-8 stand for U+FFFD.
std::string script_safe_json_string(std::string_view text);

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
// readable row is. Files written before session_id keep reading.
PicturesForReport read_pictures_for_report(std::istream& in, std::string_view game_key,
                                           std::size_t recent_sessions = REPORT_RECENT_SESSIONS);

// The whole page for the session log's text and the per-picture record.
std::string progress_report_page(std::string_view game_key, std::string_view sessions_csv,
                                 const PicturesForReport& pictures);
// The same for the per-picture record's whole text.
std::string progress_report_page(std::string_view game_key, std::string_view sessions_csv,
                                 std::string_view pictures_csv);

// Reads the two logs of `game_key` in `log_dir` (a missing one is empty) and
// writes the page to `log_dir`/기록 보기.html through a temporary file, flushed
// to the disk and then renamed over it, so a reader sees the old page or the
// new one, never part of one. Throws std::runtime_error (or a filesystem
// error) when it cannot.
void write_progress_report(const std::filesystem::path& log_dir, std::string_view game_key);

// write_progress_report that never throws: a failure is one line on `err`.
// Returns whether the page was written.
bool update_progress_report(const std::filesystem::path& log_dir, std::string_view game_key,
                            std::ostream& err) noexcept;

// Remakes the page on a thread of its own, so the thread that asks never waits
// for the logs to be read or the page to be written. Asking while a page is
// being written makes one more page after it, however often it was asked.
class ReportWriter {
 public:
  using Write = std::function<void()>;
  // Writes with update_progress_report, its failures one line on `err`.
  ReportWriter(std::filesystem::path log_dir, std::string game_key, std::ostream& err);
  // Writes with `write`, which must not throw.
  explicit ReportWriter(Write write);
  ReportWriter(const ReportWriter&) = delete;
  ReportWriter& operator=(const ReportWriter&) = delete;
  ~ReportWriter();

  // Asks for a fresh page. Never blocks on a write. Where no thread can be
  // started, writes here instead.
  void request() noexcept;
  // Writes the page still asked for, then ends the thread. Later requests
  // write on the caller's thread.
  void finish() noexcept;
  // Pages written so far.
  std::size_t written() const;
  // Whether a page is being written or waits to be.
  bool busy() const;

 private:
  void run();

  Write write_;
  mutable std::mutex mutex_;
  std::condition_variable wake_;
  bool asked_ = false;
  bool stopping_ = false;
  bool writing_ = false;
  std::size_t written_ = 0;
  std::thread thread_;
};

}  // namespace orchard
