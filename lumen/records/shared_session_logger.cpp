/*
 * Turns the times and counters of one play session into a row of text and queues it in a
 * CsvAppender. A session runs from start to finish, and the setters change it only while it is
 * active. Finishing builds the row from that state, clears the state and only then tries to write.
 * Before each flush or settle the queue's paths are worked out again from the public folder
 * fields, and a listener is told afterwards if rows got through.
 */
#include "records/shared_session_logger.h"

#include <cstdio>
#include <ctime>
#include <system_error>

#include "core/text_catalogue.h"

namespace lumen {

LocalTime local_now() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t secs = system_clock::to_time_t(now);
  std::tm tm{};
#ifdef _WIN32
  // The two calls take their arguments in opposite orders; both fill the caller's own tm.
  localtime_s(&tm, &secs);
#else
  localtime_r(&secs, &tm);
#endif
  const auto micros = duration_cast<microseconds>(now.time_since_epoch()) % seconds(1);
  const local_days date{year{tm.tm_year + 1900} / month{static_cast<unsigned>(tm.tm_mon + 1)} /
                        day{static_cast<unsigned>(tm.tm_mday)}};
  // The remainder takes the sign of the time, so before 1970 it can be negative: -250000 becomes
  // 750000, which keeps the fraction within one second.
  return local_time<microseconds>{date} + hours{tm.tm_hour} + minutes{tm.tm_min} +
         seconds{tm.tm_sec} + (micros < microseconds::zero() ? micros + seconds(1) : micros);
}

std::string format_local_time(LocalTime t) {
  using namespace std::chrono;
  // floor, unlike a cast, rounds down before 1970 too, so the time of day below is never negative.
  const auto date = floor<days>(t);
  const year_month_day ymd{date};
  const hh_mm_ss<seconds> hms{floor<seconds>(t) - date};
  char text[32];
  std::snprintf(text, sizeof text, "%04d-%02u-%02uT%02d:%02d:%02d", static_cast<int>(ymd.year()),
                static_cast<unsigned>(ymd.month()), static_cast<unsigned>(ymd.day()),
                static_cast<int>(hms.hours().count()), static_cast<int>(hms.minutes().count()),
                static_cast<int>(hms.seconds().count()));
  return text;
}

std::string session_id_text(LocalTime started_at) {
  using namespace std::chrono;
  const auto micros = (started_at - floor<seconds>(started_at)).count();
  char fraction[16];
  // Padded to six digits: 4200 microseconds give ".004200", so every fraction has the same width.
  std::snprintf(fraction, sizeof fraction, ".%06lld", static_cast<long long>(micros));
  return format_local_time(started_at) + fraction;
}

SessionLogger::SessionLogger(std::string key, std::optional<std::filesystem::path> dir, Clock now)
    : game_key(std::move(key)),
      log_dir(dir ? std::move(*dir) : program_log_dir()),
      now_(std::move(now)),
      rows_({}, std::vector<std::string>(std::begin(COLUMNS), std::end(COLUMNS))) {
  // A path that cannot be resolved is kept as it was given.
  std::error_code ec;
  if (auto absolute = std::filesystem::weakly_canonical(log_dir, ec); !ec) log_dir = absolute;
}

std::filesystem::path SessionLogger::log_path() const {
  return log_file_path(log_dir, game_key, SESSIONS_KIND);
}

// Starting while a session is open drops that session's counts without a row.
void SessionLogger::start(std::string_view language) {
  active = true;
  started_at = now_();
  metrics.clear();
  for (std::string_view counter : COUNTERS) metrics[counter] = 0;
  metadata.clear();
  metadata["language"] = std::string(language.empty() ? texts_in_use().code() : language);
  // Last, because it can throw: the session's state is complete by then.
  std::error_code ec;
  std::filesystem::create_directories(log_dir, ec);
  if (ec || !std::filesystem::is_directory(log_dir)) {
    throw SessionLogError("cannot create the log directory " + path_text(log_dir) +
                          (ec ? ": " + ec.message() : std::string()) +
                          "; the session goes on and its row waits");
  }
}

void SessionLogger::increment(std::string_view key, std::int64_t amount) {
  // A key not yet present starts from 0; one outside COUNTERS is kept but gets no column in the
  // row.
  if (active) metrics[key] += amount;
}

void SessionLogger::set_metric(std::string_view key, std::int64_t value) {
  if (active) metrics[key] = value;
}

void SessionLogger::set_metadata(std::string_view key, std::string_view value) {
  if (active) metadata[key] = std::string(value);
}

std::vector<std::string> SessionLogger::row(std::string_view status, LocalTime ended_at) const {
  using namespace std::chrono;
  // With no start time the row starts and ends at `ended_at`, with duration 0.
  const LocalTime started = started_at.value_or(ended_at);
  const auto duration = duration_cast<seconds>(ended_at - started);  // truncates toward zero
  const std::string* language = metadata.find("language");
  // The order must match COLUMNS: these six fields, then the counters in the order of COUNTERS.
  std::vector<std::string> fields{game_key,
                                  std::string(status),
                                  format_local_time(started),
                                  format_local_time(ended_at),
                                  std::to_string(duration.count()),
                                  language ? *language : texts_in_use().code()};
  for (std::string_view counter : COUNTERS) {
    const std::int64_t* value = metrics.find(counter);
    fields.push_back(std::to_string(value ? *value : 0));
  }
  return fields;
}

void SessionLogger::finish(std::string_view status) {
  if (!active || !started_at) return;
  // The row is built before the reset below, which clears what it reads.
  rows_.add(row(status, now_()));
  active = false;
  started_at.reset();
  metrics.clear();
  metadata.clear();
  // If this throws, the session is already closed, so calling finish again cannot queue its row
  // twice.
  write_waiting();
}

void SessionLogger::aim_rows() {
  // The fields are public and may change between finishes.
  rows_.path = log_path();
  rows_.fallback_path.reset();
  if (fallback_dir) rows_.fallback_path = *fallback_dir / log_path().filename();
}

void SessionLogger::notify(std::size_t written) const {
  if (written == 0 || !on_row_written) return;
  try {
    on_row_written();
  } catch (...) {
    // The rows are in the file; saving them further is best effort.
  }
}

void SessionLogger::write_waiting() {
  aim_rows();
  notify(rows_.flush());
}

std::optional<std::filesystem::path> SessionLogger::settle() {
  aim_rows();
  // Noted before settling, which may empty both places.
  const bool pending = rows_.waiting() > 0 || rows_.keeps();
  auto kept = rows_.settle();
  // notify only tests for zero, so 1 stands for any number of rows.
  if (pending && rows_.waiting() == 0 && !rows_.keeps()) notify(1);
  return kept;
}

}  // namespace lumen
