// What the CSV log files' own sources share: the durable file operations of
// each system, and the locked append that the fallback's moves use too.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

namespace lumen::log_files {

namespace fs = std::filesystem;

#ifdef _WIN32
using NativeFile = void*;           // HANDLE
using SystemError = unsigned long;  // DWORD
#else
using NativeFile = int;
using SystemError = int;
#endif

// Throws LogWriteError: "<what> <path>[: <reason>]".
[[noreturn]] void fail(std::string what, const fs::path& path, const std::string& reason = {});

fs::path utf8_path(std::string_view text);

// The system's text for an error code, and the code of the last failed call.
std::string system_message(SystemError code);
SystemError last_error();

// An existing file, opened for appending and held under the exclusive lock.
class LockedFile {
 public:
  explicit LockedFile(NativeFile file) : file_(file) {}
  LockedFile(const LockedFile&) = delete;
  LockedFile& operator=(const LockedFile&) = delete;
  ~LockedFile();
  bool lock();
  // Takes the lock unless another holds it. False when it was not taken:
  // `held` then says whether another holds it (else the lock failed).
  bool try_lock(bool& held);
  // Lets the lock go before the file is closed (to sync without holding it).
  void unlock();
  bool size(std::uint64_t& out) const;
  // Writes `text` at the file's end.
  bool append(std::string_view text);
  bool sync();
  bool truncate(std::uint64_t size);
  bool read_at(std::uint64_t offset, std::size_t n, std::string& out) const;
  bool same_file_as(const fs::path& path) const;

 private:
  NativeFile file_;
  bool locked_ = false;
};

// The file at `path`, locked; null when there is no such file. Throws on
// other failures.
std::unique_ptr<LockedFile> open_locked(const fs::path& path);

// Makes the file at `path` with `text` as its whole content; false when a
// file of that name exists already.
bool create_file(const fs::path& path, std::string_view text);

// Writes `text` to a new file at `file` (one of that name is truncated), on
// the disk when this returns; false when any step fails.
bool write_new_file(const fs::path& file, std::string_view text);

// Renames `from` to `to`, replacing it, the change on the disk when this returns.
std::error_code rename_durably(const fs::path& from, const fs::path& to);

// Whether a failed rename found no file to rename.
bool vanished(const std::error_code& ec);

// Removes `file`, the removal on the disk when the system can flush one.
void remove_durably(const fs::path& file);

// The log at `path` locked, made with just the header first when missing.
std::unique_ptr<LockedFile> open_log(const fs::path& path, std::string_view header);

// The existing file at `path`, locked, when no other holds its lock now;
// null at once when there is no such file, or another holds the lock
// (`held` says which). Throws on other failures.
std::unique_ptr<LockedFile> try_open_locked(const fs::path& path, bool& held);

// As open_log, but null at once when another holds the log's lock.
std::unique_ptr<LockedFile> try_open_log(const fs::path& path, std::string_view header);

// Where the next records go in a locked file: after its last byte, and after
// a line end when the last line lacks one. A line cut off by a write cut
// short or by a crash (which may also leave NUL bytes) then stays one bad
// line of its own, and the records start a line.
struct AppendPoint {
  std::uint64_t size = 0;     // the file's size before the append
  std::string_view line_end;  // what ends a cut-off last line first
  std::uint64_t records_at() const { return size + line_end.size(); }
};

AppendPoint append_point(const LockedFile& file, const fs::path& path);

// Appends `records` at `at`, on the disk when this returns (unless `sync`
// is false: then the caller syncs), or cuts the file back to where it was.
void append_at(LockedFile& file, const fs::path& path, const AppendPoint& at,
               std::string_view records, bool sync = true);

// Names, in a fallback folder, the log folder it keeps rows for (once).
void note_log_folder(const fs::path& fallback_dir, const fs::path& log_dir);

#ifndef _WIN32
// The system calls that give a new file its name, as create_file makes them:
// a hard link, and a rename that never replaces (renameat2's
// RENAME_NOREPLACE). Tests put failing ones in their place to play a folder
// without hard links, or a system without that rename.
struct NamingCalls {
  int (*link)(const char* from, const char* to);
  int (*rename_noreplace)(const char* from, const char* to);
};
extern NamingCalls naming_calls;
#endif

}  // namespace lumen::log_files
