// The locked, synced append: a new file made whole with its header, a cut-off
// last line ended first, and a failed write cut back.
#include <cstdint>
#include <memory>
#include <string>
#include <string_view>

#include "csv_log_file.h"
#include "csv_log_file_internal.h"

namespace lumen {
namespace log_files {

std::unique_ptr<LockedFile> open_log(const fs::path& path, std::string_view header) {
  for (int attempt = 0; attempt < 100; ++attempt) {
    if (auto file = open_locked(path)) return file;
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
