/*
 * Asks the operating system for the program's own path, resolves it and returns its parent
 * directory. A failed query leaves the path empty, which leads on to the current directory, or to
 * "." when even that cannot be read.
 */
#include "core/executable_dir.h"

#include <system_error>
#include <vector>

#if defined(_WIN32)
#include <windows.h>
#elif defined(__APPLE__)
#include <mach-o/dyld.h>
#endif

namespace lumen {

std::filesystem::path executable_dir() {
  std::error_code ec;
  std::filesystem::path exe;
#if defined(_WIN32)
  std::vector<wchar_t> buffer(32768);
  const DWORD n = GetModuleFileNameW(nullptr, buffer.data(), static_cast<DWORD>(buffer.size()));
  // A result equal to the buffer size means the path was cut short, so it counts as a failed
  // query.
  if (n > 0 && n < buffer.size()) exe = std::filesystem::path(std::wstring(buffer.data(), n));
#elif defined(__APPLE__)
  std::vector<char> buffer(4096);
  uint32_t size = static_cast<uint32_t>(buffer.size());
  if (_NSGetExecutablePath(buffer.data(), &size) == 0) exe = buffer.data();
#elif defined(__EMSCRIPTEN__)
  return "/";
#else
  exe = std::filesystem::read_symlink("/proc/self/exe", ec);
#endif
  if (!exe.empty()) {
    auto resolved = std::filesystem::weakly_canonical(exe, ec);
    if (!ec) return resolved.parent_path();
    return exe.parent_path();
  }
  auto cwd = std::filesystem::current_path(ec);
  return ec ? std::filesystem::path(".") : cwd;
}

}  // namespace lumen
