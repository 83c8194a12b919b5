// Files made, written, renamed and removed so that what is reported done is
// on the disk, and files held under an exclusive lock, on each system.
#include <algorithm>
#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>
#include <string_view>
#include <system_error>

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
#include <sys/stat.h>
#include <unistd.h>
#endif

namespace lumen::log_files {

[[noreturn]] void fail(std::string what, const fs::path& path, const std::string& reason) {
  what += ' ';
  what += path_text(path);
  if (!reason.empty()) what += ": " + reason;
  throw LogWriteError(what);
}

namespace {

// A name beside `path` that no other writer uses at the same time.
fs::path private_name(const fs::path& path, std::string_view tag) {
  static std::atomic<unsigned> counter{0};
#ifdef _WIN32
  const unsigned long pid = GetCurrentProcessId();
#else
  const unsigned long pid = static_cast<unsigned long>(getpid());
#endif
  std::u8string name = u8".";
  name += path.filename().u8string();
  name += std::u8string(tag.begin(), tag.end());
  const std::string suffix = std::to_string(pid) + "-" + std::to_string(++counter);
  name += std::u8string(suffix.begin(), suffix.end());
  return path.parent_path() / fs::path(name);
}

}  // namespace

fs::path utf8_path(std::string_view text) {
  return fs::path(std::u8string(text.begin(), text.end()));
}

#ifdef _WIN32

std::string system_message(DWORD code) { return std::system_category().message(code); }
DWORD last_error() { return GetLastError(); }

// One byte far past any real size serves as the lock, so readers of the
// records are never blocked by it.
constexpr DWORD kLockOffsetLow = 0xFFFFFFFE;
constexpr DWORD kLockOffsetHigh = 0x7FFFFFFF;

bool write_handle(HANDLE h, std::string_view text) {
  while (!text.empty()) {
    DWORD written = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(text.size(), 1u << 20));
    if (!WriteFile(h, text.data(), chunk, &written, nullptr) || written == 0) return false;
    text.remove_prefix(written);
  }
  return true;
}

LockedFile::~LockedFile() {
  if (locked_) {
    OVERLAPPED ov{};
    ov.Offset = kLockOffsetLow;
    ov.OffsetHigh = kLockOffsetHigh;
    UnlockFileEx(file_, 0, 1, 0, &ov);
  }
  CloseHandle(file_);
}

void LockedFile::unlock() {
  if (!locked_) return;
  OVERLAPPED ov{};
  ov.Offset = kLockOffsetLow;
  ov.OffsetHigh = kLockOffsetHigh;
  UnlockFileEx(file_, 0, 1, 0, &ov);
  locked_ = false;
}

bool LockedFile::lock() {
  OVERLAPPED ov{};
  ov.Offset = kLockOffsetLow;
  ov.OffsetHigh = kLockOffsetHigh;
  locked_ = LockFileEx(file_, LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &ov) != 0;
  return locked_;
}

bool LockedFile::size(std::uint64_t& out) const {
  LARGE_INTEGER s;
  if (!GetFileSizeEx(file_, &s)) return false;
  out = static_cast<std::uint64_t>(s.QuadPart);
  return true;
}

bool LockedFile::append(std::string_view text) {
  LARGE_INTEGER zero{};
  if (!SetFilePointerEx(file_, zero, nullptr, FILE_END)) return false;
  return write_handle(file_, text);
}

bool LockedFile::sync() { return FlushFileBuffers(file_) != 0; }

bool LockedFile::truncate(std::uint64_t size) {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(size);
  return SetFilePointerEx(file_, at, nullptr, FILE_BEGIN) && SetEndOfFile(file_);
}

bool LockedFile::read_at(std::uint64_t offset, std::size_t n, std::string& out) const {
  LARGE_INTEGER at;
  at.QuadPart = static_cast<LONGLONG>(offset);
  if (!SetFilePointerEx(file_, at, nullptr, FILE_BEGIN)) return false;
  out.assign(n, '\0');
  std::size_t got = 0;
  while (got < n) {
    DWORD read = 0;
    const DWORD chunk = static_cast<DWORD>(std::min<std::size_t>(n - got, 1u << 20));
    if (!ReadFile(file_, out.data() + got, chunk, &read, nullptr)) return false;
    if (read == 0) break;
    got += read;
  }
  out.resize(got);
  return true;
}

bool LockedFile::same_file_as(const fs::path& path) const {
  HANDLE other = CreateFileW(path.c_str(), FILE_READ_ATTRIBUTES,
                             FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (other == INVALID_HANDLE_VALUE) return false;
  BY_HANDLE_FILE_INFORMATION a{}, b{};
  const bool ok = GetFileInformationByHandle(file_, &a) && GetFileInformationByHandle(other, &b) &&
                  a.dwVolumeSerialNumber == b.dwVolumeSerialNumber &&
                  a.nFileIndexHigh == b.nFileIndexHigh && a.nFileIndexLow == b.nFileIndexLow;
  CloseHandle(other);
  return ok;
}

std::unique_ptr<LockedFile> open_locked(const fs::path& path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    HANDLE h = CreateFileW(path.c_str(), GENERIC_READ | GENERIC_WRITE,
                           FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE, nullptr,
                           OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
    if (h == INVALID_HANDLE_VALUE) {
      const DWORD code = GetLastError();
      if (code == ERROR_FILE_NOT_FOUND) return nullptr;
      fail("cannot open", path, system_message(code));
    }
    auto file = std::make_unique<LockedFile>(h);
    if (!file->lock()) fail("cannot lock", path, system_message(GetLastError()));
    // While this run waited for the lock, the name may have been moved on.
    if (file->same_file_as(path)) return file;
  }
  fail("cannot hold", path);
}

// Writes `text` to a new private file, on the disk when this returns; false
// when that fails.
bool write_new_file(const fs::path& file, std::string_view text) {
  HANDLE h = CreateFileW(file.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                         FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return false;
  const bool ok = write_handle(h, text) && FlushFileBuffers(h);
  return CloseHandle(h) && ok;
}

// Gives `file` the name `path` unless that name is taken; false when taken.
bool claim_name(const fs::path& file, const fs::path& path) {
  if (MoveFileExW(file.c_str(), path.c_str(), MOVEFILE_WRITE_THROUGH)) return true;
  const DWORD code = GetLastError();
  std::error_code ec;
  fs::remove(file, ec);
  if (code == ERROR_ALREADY_EXISTS || code == ERROR_FILE_EXISTS) return false;
  fail("cannot create", path, system_message(code));
}

// Renames `from` to `to`, replacing it, the change on the disk when this returns.
std::error_code rename_durably(const fs::path& from, const fs::path& to) {
  if (MoveFileExW(from.c_str(), to.c_str(), MOVEFILE_REPLACE_EXISTING | MOVEFILE_WRITE_THROUGH)) {
    return {};
  }
  return std::error_code(static_cast<int>(GetLastError()), std::system_category());
}

bool vanished(const std::error_code& ec) {
  return ec.value() == ERROR_FILE_NOT_FOUND || ec.value() == ERROR_PATH_NOT_FOUND;
}

// (A removal cannot be flushed on its own here.)
void remove_durably(const fs::path& file) {
  std::error_code ec;
  fs::remove(file, ec);
}

#else

std::string system_message(int code) { return std::strerror(code); }
int last_error() { return errno; }

bool write_fd(int fd, std::string_view text) {
  while (!text.empty()) {
    const ssize_t n = ::write(fd, text.data(), text.size());
    if (n < 0 && errno == EINTR) continue;
    if (n <= 0) return false;
    text.remove_prefix(static_cast<std::size_t>(n));
  }
  return true;
}

bool sync_fd(int fd) {
#ifdef __linux__
  return fdatasync(fd) == 0;
#else
  return fsync(fd) == 0;
#endif
}

// Brings a folder's names (made, renamed, removed) to the disk. Best effort:
// some file systems cannot sync a folder, and the names have changed
// whatever it answers.
void sync_dir(const fs::path& dir) {
#ifndef __EMSCRIPTEN__
  // (The browser's files are kept by the page, not by a disk.)
  const int fd = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
  if (fd < 0) return;
  fsync(fd);
  ::close(fd);
#else
  (void)dir;
#endif
}

LockedFile::~LockedFile() {
#ifndef __EMSCRIPTEN__
  if (locked_) flock(file_, LOCK_UN);
#endif
  ::close(file_);
}

void LockedFile::unlock() {
#ifndef __EMSCRIPTEN__
  if (locked_) flock(file_, LOCK_UN);
#endif
  locked_ = false;
}

bool LockedFile::lock() {
#ifndef __EMSCRIPTEN__
  // (The browser's file system belongs to one page and its one thread:
  // there is nobody to lock against, and no flock.)
  while (flock(file_, LOCK_EX) != 0) {
    if (errno != EINTR) return false;
  }
#endif
  locked_ = true;
  return true;
}

bool LockedFile::size(std::uint64_t& out) const {
  struct stat st {};
  if (fstat(file_, &st) != 0) return false;
  out = static_cast<std::uint64_t>(st.st_size);
  return true;
}

// The descriptor is opened with O_APPEND: every write lands at the end.
bool LockedFile::append(std::string_view text) { return write_fd(file_, text); }

bool LockedFile::sync() { return sync_fd(file_); }

bool LockedFile::truncate(std::uint64_t size) {
  return ftruncate(file_, static_cast<off_t>(size)) == 0;
}

bool LockedFile::read_at(std::uint64_t offset, std::size_t n, std::string& out) const {
  out.assign(n, '\0');
  std::size_t got = 0;
  while (got < n) {
    const ssize_t r = pread(file_, out.data() + got, n - got, static_cast<off_t>(offset + got));
    if (r < 0 && errno == EINTR) continue;
    if (r < 0) return false;
    if (r == 0) break;
    got += static_cast<std::size_t>(r);
  }
  out.resize(got);
  return true;
}

bool LockedFile::same_file_as(const fs::path& path) const {
  struct stat mine {
  }, named{};
  return fstat(file_, &mine) == 0 && ::stat(path.c_str(), &named) == 0 &&
         mine.st_dev == named.st_dev && mine.st_ino == named.st_ino;
}

std::unique_ptr<LockedFile> open_locked(const fs::path& path) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    const int fd = ::open(path.c_str(), O_RDWR | O_APPEND | O_CLOEXEC);
    if (fd < 0) {
      const int code = errno;
      if (code == ENOENT) return nullptr;
      fail("cannot open", path, system_message(code));
    }
    auto file = std::make_unique<LockedFile>(fd);
    if (!file->lock()) fail("cannot lock", path, system_message(errno));
    if (file->same_file_as(path)) return file;
  }
  fail("cannot hold", path);
}

bool write_new_file(const fs::path& file, std::string_view text) {
  const int fd = ::open(file.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
  if (fd < 0) return false;
  const bool ok = write_fd(fd, text) && sync_fd(fd);
  return ::close(fd) == 0 && ok;
}

namespace {

int rename_noreplace(const char* from, const char* to) {
#if defined(__linux__) && defined(RENAME_NOREPLACE)
  return ::renameat2(AT_FDCWD, from, AT_FDCWD, to, RENAME_NOREPLACE);
#else
  (void)from;
  (void)to;
  errno = ENOSYS;
  return -1;
#endif
}

// The folder held under an exclusive lock while it lives (best effort: where
// the folder cannot be locked, it is not).
class FolderLock {
 public:
  explicit FolderLock(const fs::path& dir) {
#ifndef __EMSCRIPTEN__
    fd_ = ::open(dir.empty() ? "." : dir.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd_ >= 0) {
      while (flock(fd_, LOCK_EX) != 0 && errno == EINTR) {
      }
    }
#else
    (void)dir;
#endif
  }
  ~FolderLock() {
    if (fd_ >= 0) ::close(fd_);  // closing lets the lock go
  }
  FolderLock(const FolderLock&) = delete;
  FolderLock& operator=(const FolderLock&) = delete;

 private:
  int fd_ = -1;
};

}  // namespace

NamingCalls naming_calls{&::link, &rename_noreplace};

bool claim_name(const fs::path& file, const fs::path& path) {
  // A hard link makes the name appear with the file already written, and
  // fails when the name is taken.
  const int linked = naming_calls.link(file.c_str(), path.c_str());
  const int code = errno;
  std::error_code ec;
  if (linked == 0) {
    fs::remove(file, ec);
    sync_dir(path.parent_path());
    return true;
  }
  if (code == EEXIST) {
    fs::remove(file, ec);
    return false;
  }
  // Folders without hard links (FAT, some network shares): a rename that
  // fails when the name is taken.
  if (naming_calls.rename_noreplace(file.c_str(), path.c_str()) == 0) {
    sync_dir(path.parent_path());
    return true;
  }
  int rename_code = errno;
  if (rename_code == EEXIST) {
    fs::remove(file, ec);
    return false;
  }
  if (rename_code == EINVAL || rename_code == ENOSYS || rename_code == ENOTSUP) {
    // Nor that rename here: the name is looked at and taken under a lock on
    // the folder that every start which comes this way takes, so two starts
    // at once cannot both find it free.
    FolderLock lock(path.parent_path());
    if (fs::exists(path, ec) || ec) {
      fs::remove(file, ec);
      return false;
    }
    if (std::rename(file.c_str(), path.c_str()) == 0) {
      sync_dir(path.parent_path());
      return true;
    }
    rename_code = errno;
  }
  fs::remove(file, ec);
  fail("cannot create", path, system_message(rename_code));
}

std::error_code rename_durably(const fs::path& from, const fs::path& to) {
  if (std::rename(from.c_str(), to.c_str()) != 0) {
    return std::error_code(errno, std::generic_category());
  }
  sync_dir(to.parent_path());
  if (from.parent_path() != to.parent_path()) sync_dir(from.parent_path());
  return {};
}

bool vanished(const std::error_code& ec) { return ec.value() == ENOENT; }

void remove_durably(const fs::path& file) {
  std::error_code ec;
  if (fs::remove(file, ec)) sync_dir(file.parent_path());
}

#endif

// Makes the file at `path` with `text` as its whole content; false when a
// file of that name exists already.
bool create_file(const fs::path& path, std::string_view text) {
  const fs::path draft = private_name(path, ".new-");
  if (!write_new_file(draft, text)) {
    const std::string reason = system_message(last_error());
    std::error_code ec;
    fs::remove(draft, ec);
    fail("cannot write", path, reason);
  }
  return claim_name(draft, path);
}

}  // namespace lumen::log_files
