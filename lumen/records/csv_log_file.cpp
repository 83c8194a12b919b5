// CSV records, and the appender that queues them for one file and keeps them
// in its fallback while the file cannot be written.
#include "records/csv_log_file.h"

#include <exception>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "records/csv_log_file_internal.h"

namespace lumen {

using log_files::fail;
using log_files::note_log_folder;
namespace fs = std::filesystem;

std::string path_text(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

CsvAppender::CsvAppender(fs::path file, const std::vector<std::string>& columns)
    : path(std::move(file)), header_(csv_record(columns)) {}

void CsvAppender::add(const std::vector<std::string>& fields) {
  waiting_.push_back(csv_record(fields));
}

std::size_t CsvAppender::write_all() {
  std::error_code ec;
  const fs::path dir = path.parent_path();
  if (!dir.empty()) {
    fs::create_directories(dir, ec);
    const bool made = !ec && fs::is_directory(dir, ec);
    if (!made) fail("cannot create the log directory", dir, ec ? ec.message() : std::string());
  }
  std::size_t written = 0;
  if (has_fallback()) {
    if (move_fallback_records(*fallback_path, path, header_) > 0) ++written;
    kept_ = false;
    if (!orphans_taken_) {
      // Once a run. Rows that cannot be taken now stay where they are, safe,
      // and do not hold this log up.
      try {
        if (take_orphaned_records(*fallback_path, path, header_) > 0) ++written;
        orphans_taken_ = true;
      } catch (const std::exception&) {
      }
    }
  }
  if (waiting_.empty()) return written;
  std::string text;
  for (const std::string& record : waiting_) text += record;
  append_records(path, header_, text);
  written += waiting_.size();
  waiting_.clear();
  return written;
}

void CsvAppender::keep_in_fallback() {
  std::error_code ec;
  const fs::path dir = fallback_path->parent_path();
  fs::create_directories(dir, ec);
  if (ec) fail("cannot create the fallback directory", dir, ec.message());
  try {
    const fs::path log_dir = fs::absolute(path.parent_path(), ec);
    if (!ec) note_log_folder(dir, log_dir);
  } catch (const LogWriteError&) {
    // Without its note the folder is still found by its name.
  }
  std::string text;
  for (const std::string& record : waiting_) text += record;
  append_records(*fallback_path, header_, text);
  waiting_.clear();
  kept_ = true;
}

std::size_t CsvAppender::flush() {
  try {
    return write_all();
  } catch (const LogWriteError& e) {
    if (waiting_.empty() || !has_fallback()) throw;
    const std::string what = e.what();
    try {
      keep_in_fallback();
    } catch (const LogWriteError& kept) {
      throw LogWriteError(what + "; keeping the rows in the fallback failed too: " + kept.what());
    }
    throw LogWriteError(what + "; the rows are kept in " + path_text(*fallback_path));
  }
}

std::optional<fs::path> CsvAppender::settle() {
  if (waiting_.empty() && !kept_) return std::nullopt;
  const bool had_waiting = !waiting_.empty();
  try {
    flush();
    return std::nullopt;
  } catch (const LogWriteError&) {
    if (!waiting_.empty()) throw;  // kept nowhere
  }
  if (!had_waiting) return std::nullopt;  // kept earlier in the run, and said so then
  return fallback_path;
}

}  // namespace lumen
