// One CSV row per play session, appended to <log_dir>/<game_key>_sessions.csv.
// Shared by the series of games; each game names itself by its game key.
#pragma once

#include <chrono>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "records/csv_log_file.h"
#include "records/log_folder.h"

namespace lumen {

// Local wall-clock time without a zone, to the microsecond.
using LocalTime = std::chrono::local_time<std::chrono::microseconds>;

LocalTime local_now();

// "YYYY-MM-DDTHH:MM:SS"; the fraction of the second is dropped.
std::string format_local_time(LocalTime t);

// A session's identity to the microsecond: "YYYY-MM-DDTHH:MM:SS.ffffff"; the
// first 19 characters are its row's started_at.
std::string session_id_text(LocalTime started_at);

// A directory or file of the log could not be made or written.
using SessionLogError = LogWriteError;

// The session log's kind: "<game_key>_sessions.csv" (log_file_name).
inline constexpr std::string_view SESSIONS_KIND = "sessions";

// A map that keeps its keys in insertion order.
template <typename V>
class OrderedMap {
 public:
  V* find(std::string_view key) {
    for (auto& [k, v] : entries_)
      if (k == key) return &v;
    return nullptr;
  }
  const V* find(std::string_view key) const { return const_cast<OrderedMap*>(this)->find(key); }
  V& operator[](std::string_view key) {
    if (V* v = find(key)) return *v;
    return entries_.emplace_back(std::string(key), V{}).second;
  }
  bool empty() const { return entries_.empty(); }
  void clear() { entries_.clear(); }
  auto begin() const { return entries_.begin(); }
  auto end() const { return entries_.end(); }

 private:
  std::vector<std::pair<std::string, V>> entries_;
};

class SessionLogger {
 public:
  using Clock = std::function<LocalTime()>;

  static constexpr std::string_view COUNTERS[] = {
      "levels_cleared", "correct_actions", "wrong_actions", "hints_used", "restarts", "score"};
  static constexpr std::string_view COLUMNS[] = {
      "game",     "status",         "started_at",      "ended_at",      "duration_seconds",
      "language", "levels_cleared", "correct_actions", "wrong_actions", "hints_used",
      "restarts", "score"};

  // `log_dir` defaults to session_logs/ beside the running program
  // (program_log_dir).
  explicit SessionLogger(std::string game_key, std::optional<std::filesystem::path> log_dir = {},
                         Clock now = &local_now);

  std::string game_key;
  std::filesystem::path log_dir;
  bool active = false;
  std::optional<LocalTime> started_at;
  OrderedMap<std::int64_t> metrics;
  OrderedMap<std::string> metadata;
  // Where rows that cannot be written are kept until a later finish or run
  // can write them (see finish); none when absent. Give each log folder a
  // folder of its own (fallback_dir_for).
  std::optional<std::filesystem::path> fallback_dir;
  // Called after rows reached the file, also rows that had waited (the
  // browser saves its files then).
  std::function<void()> on_row_written;

  // Opens a session afresh. The session is open and counting even when the
  // directory cannot be made yet: then SessionLogError tells the caller, and
  // the row is written by a later finish once the directory can be made. The
  // language column holds `language`, or the code of the catalogue in use.
  void start(std::string_view language = {});
  void increment(std::string_view key, std::int64_t amount = 1);
  void set_metric(std::string_view key, std::int64_t value);
  void set_metadata(std::string_view key, std::string_view value);
  // Fixes the session's row at this instant and closes the session, then
  // writes every row that waits, oldest first, this one last. Rows that
  // cannot be written (SessionLogError) go to the fallback file at once, so
  // that a crash of the program loses none, or else wait here, for the next
  // finish or for settle; rows reach the file whole, in order, each exactly
  // once.
  void finish(std::string_view status);
  // Writes the rows that wait, after the fallback's rows of earlier runs.
  // Throws SessionLogError; the rows are kept as in finish.
  void write_waiting();
  // At the end of the run: writes the rows that wait (and those this run
  // kept in the fallback), or else keeps them in the fallback file, whose path
  // is returned when rows waited here (a later run moves them to the log).
  // Throws SessionLogError when they could be kept nowhere.
  std::optional<std::filesystem::path> settle();
  std::size_t waiting_rows() const { return rows_.waiting(); }

  std::filesystem::path log_path() const;
  // The row that finishing at `ended_at` with `status` would write.
  std::vector<std::string> row(std::string_view status, LocalTime ended_at) const;

 private:
  Clock now_;
  CsvAppender rows_;
  void aim_rows();
  void notify(std::size_t written) const;
};

}  // namespace lumen
