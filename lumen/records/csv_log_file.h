// CSV log files that are only ever appended to, shared safely between the
// processes that write them: whole records or nothing, under a lock.
#pragma once

#include <cstddef>
#include <deque>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "records/log_rules.h"  // csv_record

namespace lumen {

// A path as UTF-8 text, for messages (on Windows too, whatever the code page).
std::string path_text(const std::filesystem::path& path);

// A log file or its directory could not be made or written.
class LogWriteError : public std::runtime_error {
 public:
  using std::runtime_error::runtime_error;
};

// Appends `records` (whole CSV records, one after another) to the file at
// `path` in one piece. A new file appears with `header` first, already
// holding the records, so no other writer ever sees it empty; an existing
// file, even an empty one, gets no header. The append runs under an exclusive
// advisory lock on the file (flock; LockFileEx on Windows) that every writer
// here takes, and a failed write cuts the file back to the size measured under
// that lock: no half record stays behind and no record that another process
// appended is touched (when even the cut fails, the message says so). A last
// line that was cut off (a write cut short, NUL bytes left by a crash) is
// ended first, so it stays one bad line and the records start a line of their
// own. The records are on the disk when this returns (fdatasync;
// FlushFileBuffers on Windows); a new file's folder entry too. Only the
// file's last byte is read. Throws LogWriteError.
void append_records(const std::filesystem::path& path, std::string_view header,
                    std::string_view records);

// Moves the records that a fallback file holds (from runs that could not write
// their log) to the end of the log at `path`, and removes them from the
// fallback. The log stays locked throughout, and the fallback is first renamed
// to a name that carries the offset its records will take in the log, so a
// move cut short at any step is finished by the next one without writing a
// record twice. Each step is on the disk before the next begins. Returns the
// number of bytes moved; throws LogWriteError.
std::size_t move_fallback_records(const std::filesystem::path& fallback,
                                  const std::filesystem::path& path, std::string_view header);

// The same for the fallback files of the same name in the other folders
// beside the fallback's own (see fallback_dir_for) that were kept for a log
// folder that is gone: the program's folder was moved, renamed or deleted.
// Their records come to this log, each once: a folder whose log folder is
// still there is left to the copy of the program that writes it. Returns the
// number of bytes moved; throws LogWriteError.
std::size_t take_orphaned_records(const std::filesystem::path& fallback,
                                  const std::filesystem::path& path, std::string_view header);

// The fallback folder, inside `base`, for the logs kept in `log_dir`: one of
// its own per log folder, so each copy of a program takes back only its rows.
// The folder names its log folder in a small file (written with the first
// records kept there), which lets take_orphaned_records find the rows of a
// copy that has since been moved.
std::filesystem::path fallback_dir_for(const std::filesystem::path& base,
                                       const std::filesystem::path& log_dir);

// One CSV file and the records that wait to be written to it, oldest first.
// Records are fixed when added; they reach the file whole, in order, each
// exactly once.
class CsvAppender {
 public:
  CsvAppender(std::filesystem::path path, const std::vector<std::string>& columns);

  std::filesystem::path path;
  // Where records that cannot be written are kept until they can; none when
  // absent. Its folder is one of those that fallback_dir_for names.
  std::optional<std::filesystem::path> fallback_path;

  // Queues one record behind those that wait.
  void add(const std::vector<std::string>& fields);
  // Makes the file's folder, moves the fallback's records in (once a run also
  // those of moved copies, see take_orphaned_records), then appends every
  // waiting record in one piece. Returns how many records reached the file
  // (moved ones counted as one). On failure throws LogWriteError, after
  // appending the waiting records to the fallback file, where they are safe
  // when the program ends without settling (the message says so); when that
  // fails too, or there is no fallback, they keep waiting here.
  std::size_t flush();
  // At the end of the run: writes what waits, and moves what this run kept in
  // the fallback; what still cannot be written goes to the fallback file, whose
  // path is returned. Nothing when nothing waited here or all was written.
  // Throws LogWriteError when the records could be kept nowhere (they keep
  // waiting).
  std::optional<std::filesystem::path> settle();

  std::size_t waiting() const { return waiting_.size(); }
  // Whether records of this run were kept in the fallback file and have not
  // been moved to the file since.
  bool keeps() const { return kept_; }
  const std::string& header() const { return header_; }

 private:
  std::string header_;
  std::deque<std::string> waiting_;
  bool kept_ = false;
  bool orphans_taken_ = false;
  bool has_fallback() const { return fallback_path && *fallback_path != path; }
  std::size_t write_all();
  void keep_in_fallback();
};

}  // namespace lumen
