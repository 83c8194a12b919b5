// The locked, synced append: a new file made whole with its header, a cut-off
// last line ended first, and a failed write cut back. Also the lock taken
// only when nobody holds it, for a wait that gives way.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "records/csv_log_file.h"
#include "records/csv_log_file_internal.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#endif

namespace lumen {
namespace log_files {

std::unique_ptr<LockedFile> open_log(const fs::path& path, std::string_view header) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (auto file = open_locked(path)) return file;
    create_file(path, header);
  }
  fail("cannot hold", path);
}

namespace {

// The existing file at `path` opened as open_locked opens it, not locked yet;
// null when there is no such file.
std::unique_ptr<LockedFile> open_unlocked(const fs::path& path) {
#ifdef _WIN32
  HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                         FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                         OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) {
    const DWORD code = GetLastError();
    if (code == ERROR_FILE_NOT_FOUND) return nullptr;
    fail("cannot open", path, system_message(code));
  }
  return std::make_unique<LockedFile>(h);
#else
  const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
  if (fd < 0) {
    const int code = errno;
    if (code == ENOENT) return nullptr;
    fail("cannot open", path, system_message(code));
  }
  return std::make_unique<LockedFile>(fd);
#endif
}

}  // namespace

bool LockedFile::try_lock(bool& held) {
  held = false;
#ifdef _WIN32
  // The byte that lock() takes, far past any real size.
  OVERLAPPED ov{};
  ov.Offset = 0xFFFFFFFE;
  ov.OffsetHigh = 0x7FFFFFFF;
  if (!LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK | LOCKFILE_FAIL_IMMEDIATELY, 0, 1, 0, &ov)) {
    held = GetLastError() == ERROR_LOCK_VIOLATION;
    return false;
  }
#elif !defined(__EMSCRIPTEN__)
  while (flock(file_, LOCK_EX | LOCK_NB) != 0) {
    if (errno == EINTR) continue;
    held = errno == EWOULDBLOCK;
    return false;
  }
#endif
  locked_ = true;
  return true;
}

std::unique_ptr<LockedFile> try_open_locked(const fs::path& path, bool& held) {
  held = false;
  for (int attempt = 0; attempt < 100; ++attempt) {
    auto file = open_unlocked(path);
    if (!file) return nullptr;
    if (!file->try_lock(held)) {
      if (held) return nullptr;
      fail("cannot lock", path, system_message(last_error()));
    }
    // The name may have been moved on between the open and the lock.
    if (file->same_file_as(path)) return file;
  }
  fail("cannot hold", path);
}

std::unique_ptr<LockedFile> try_open_log(const fs::path& path, std::string_view header) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    bool held = false;
    if (auto file = try_open_locked(path, held)) return file;
    if (held) return nullptr;
    create_file(path, header);
  }
  fail("cannot hold", path);
}

AppendPoint append_point(const LockedFile& file, const fs::path& path) {
  AppendPoint at;
  if (!file.size(at.size)) fail("cannot measure", path);
  if (at.size == 0) return at;
  std::string last;
  if (!file.read_at(at.size - 1, 1, last) || last.size() != 1) {
    fail("cannot read", path, system_message(last_error()));
  }
  // A lone LF, as another program may write, ends a line too.
  if (last[0] != '\n') at.line_end = last[0] == '\r' ? "\n" : "\r\n";
  return at;
}

void append_at(LockedFile& file, const fs::path& path, const AppendPoint& at,
               std::string_view records, bool sync) {
  if (file.append(at.line_end) && file.append(records) && (!sync || file.sync())) return;
  const std::string reason = system_message(last_error());
  if (!file.truncate(at.size)) {
    const std::string cut = system_message(last_error());
    fail("cannot write", path,
         reason + "; cutting it back to its " + std::to_string(at.size) + " bytes failed too (" +
             cut + "), so part of the records may remain in it");
  }
  file.sync();
  fail("cannot write", path, reason);
}

}  // namespace log_files

using namespace log_files;

void append_records(const fs::path& path, std::string_view header, std::string_view records) {
  if (records.empty()) return;
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (auto file = open_locked(path)) {
      append_at(*file, path, append_point(*file, path), records);
      return;
    }
    if (create_file(path, std::string(header) + std::string(records))) return;
  }
  fail("cannot hold", path);
}

}  // namespace lumen
