#include "shared_session_logger.h"

#include <cstdio>
#include <ctime>
#include <fstream>
#include <system_error>

#include "executable_dir.h"

namespace lumen {

LocalTime local_now() {
  using namespace std::chrono;
  const auto now = system_clock::now();
  const std::time_t secs = system_clock::to_time_t(now);
  std::tm tm{};
#ifdef _WIN32
  localtime_s(&tm, &secs);
#else
  localtime_r(&secs, &tm);
#endif
  const auto micros = duration_cast<microseconds>(now.time_since_epoch()) % seconds(1);
  const local_days date{year{tm.tm_year + 1900} / month{static_cast<unsigned>(tm.tm_mon + 1)} /
                        day{static_cast<unsigned>(tm.tm_mday)}};
  return local_time<microseconds>{date} + hours{tm.tm_hour} + minutes{tm.tm_min} +
         seconds{tm.tm_sec} + (micros < microseconds::zero() ? micros + seconds(1) : micros);
}

std::string format_local_time(LocalTime t) {
  using namespace std::chrono;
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

std::string csv_record(const std::vector<std::string>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    const std::string& f = fields[i];
    if (f.find_first_of(",\"\r\n") == std::string::npos) {
      out += f;
      continue;
    }
    out += '"';
    for (char c : f) {
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  out += "\r\n";
  return out;
}

namespace {

std::string path_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace

SessionLogger::SessionLogger(std::string key, std::optional<std::filesystem::path> dir, Clock now)
    : game_key(std::move(key)),
      log_dir(dir ? std::move(*dir) : executable_dir() / "session_logs"),
      now_(std::move(now)) {
  std::error_code ec;
  if (auto absolute = std::filesystem::weakly_canonical(log_dir, ec); !ec) log_dir = absolute;
}

std::filesystem::path SessionLogger::log_path() const {
  return log_dir /
         std::filesystem::path(std::u8string(game_key.begin(), game_key.end()) + u8"_sessions.csv");
}

void SessionLogger::start(std::string_view language) {
  std::error_code ec;
  std::filesystem::create_directories(log_dir, ec);
  if (ec || !std::filesystem::is_directory(log_dir)) {
    throw SessionLogError("cannot create the log directory " + path_text(log_dir) +
                          (ec ? ": " + ec.message() : std::string()));
  }
  active = true;
  started_at = now_();
  metrics.clear();
  for (std::string_view counter : COUNTERS) metrics[counter] = 0;
  metadata.clear();
  metadata["language"] = std::string(language);
}

void SessionLogger::increment(std::string_view key, std::int64_t amount) {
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
  const LocalTime started = started_at.value_or(ended_at);
  const auto duration = duration_cast<seconds>(ended_at - started);  // truncates toward zero
  const std::string* language = metadata.find("language");
  std::vector<std::string> fields{game_key,
                                  std::string(status),
                                  format_local_time(started),
                                  format_local_time(ended_at),
                                  std::to_string(duration.count()),
                                  language ? *language : "ko"};
  for (std::string_view counter : COUNTERS) {
    const std::int64_t* value = metrics.find(counter);
    fields.push_back(std::to_string(value ? *value : 0));
  }
  return fields;
}

namespace {

// Appends `text` to `path`; on any failure puts the file back as it was.
void append_whole(const std::filesystem::path& path, bool existed, const std::string& text) {
  std::error_code ec;
  std::optional<std::uintmax_t> old_size;
  if (existed && std::filesystem::is_regular_file(path, ec)) {
    const std::uintmax_t size = std::filesystem::file_size(path, ec);
    if (!ec) old_size = size;
  }
  bool ok = false;
  {
    // Opened by its path object: on Windows that is the UTF-16 name, so a
    // folder named in Korean works whatever the system's code page.
    std::ofstream out(path, std::ios::binary | std::ios::app);
    if (out) {
      out.write(text.data(), static_cast<std::streamsize>(text.size()));
      out.flush();
      ok = static_cast<bool>(out);
      out.close();
      ok = ok && !out.fail();
    }
  }
  if (ok) return;
  if (old_size) {
    std::filesystem::resize_file(path, *old_size, ec);
  } else if (!existed) {
    std::filesystem::remove(path, ec);
  }
  throw SessionLogError("cannot write the session log " + path_text(path));
}

}  // namespace

void SessionLogger::finish(std::string_view status) {
  if (!active || !started_at) return;
  const LocalTime ended_at = now_();
  const std::filesystem::path path = log_path();
  std::error_code ec;
  const bool existed = std::filesystem::exists(path, ec);
  if (ec) throw SessionLogError("cannot reach the session log " + path_text(path));
  std::string text;
  if (!existed) text = csv_record(std::vector<std::string>(std::begin(COLUMNS), std::end(COLUMNS)));
  text += csv_record(row(status, ended_at));
  append_whole(path, existed, text);
  active = false;
  started_at.reset();
  metrics.clear();
  metadata.clear();
  if (on_row_written) {
    try {
      on_row_written();
    } catch (...) {
      // The row is in the file; saving it further is best effort.
    }
  }
}

}  // namespace lumen
