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

namespace lumen {

// Local wall-clock time without a zone, to the microsecond.
using LocalTime = std::chrono::local_time<std::chrono::microseconds>;

LocalTime local_now();

// "YYYY-MM-DDTHH:MM:SS"; the fraction of the second is dropped.
std::string format_local_time(LocalTime t);

// One CSV record ended by CR LF. A field is quoted only when it holds a comma,
// a double quote, CR or LF; quotes inside are doubled.
std::string csv_record(const std::vector<std::string>& fields);

// A directory or file of the log could not be made or written.
class SessionLogError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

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

  // `log_dir` defaults to session_logs/ beside the running program.
  explicit SessionLogger(std::string game_key, std::optional<std::filesystem::path> log_dir = {},
                         Clock now = &local_now);

  std::string game_key;
  std::filesystem::path log_dir;
  bool active = false;
  std::optional<LocalTime> started_at;
  OrderedMap<std::int64_t> metrics;
  OrderedMap<std::string> metadata;
  // Called after each row reached the file (the browser saves its files then).
  std::function<void()> on_row_written;

  // Opens a session afresh. Throws SessionLogError when the directory cannot
  // be made; the logger then stays as it was.
  void start(std::string_view language = "ko");
  void increment(std::string_view key, std::int64_t amount = 1);
  void set_metric(std::string_view key, std::int64_t value);
  void set_metadata(std::string_view key, std::string_view value);
  // Appends the session's row and closes the session. The row reaches the
  // file whole or not at all; on failure (SessionLogError) the session stays
  // open with its counters, so a later finish can write it.
  void finish(std::string_view status);

  std::filesystem::path log_path() const;
  // The row that finishing at `ended_at` with `status` would write.
  std::vector<std::string> row(std::string_view status, LocalTime ended_at) const;

 private:
  Clock now_;
};

}  // namespace lumen
