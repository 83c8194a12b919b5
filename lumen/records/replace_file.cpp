#include "records/replace_file.h"

#include <random>
#include <string>
#include <system_error>

#include "records/csv_log_file.h"
#include "records/csv_log_file_internal.h"

namespace lumen {

void replace_file(const std::filesystem::path& path, std::string_view bytes) {
  namespace fs = std::filesystem;
  // A name of its own per writer, so two programs writing at once do not mix.
  std::random_device random;
  fs::path temp = path;
  temp += ".";
  temp += std::to_string(random());
  temp += ".tmp";
  std::string reason;
  bool ok = log_files::write_new_file(temp, bytes);
  if (!ok) reason = log_files::system_message(log_files::last_error());
  if (ok) {
    std::error_code ec = log_files::rename_durably(temp, path);
    if (ec) {
      // Where renaming cannot replace a file, make way first.
      std::error_code removed;
      fs::remove(path, removed);
      ec = log_files::rename_durably(temp, path);
    }
    ok = !ec;
    if (ec) reason = ec.message();
  }
  if (!ok) {
    std::error_code ignored;
    fs::remove(temp, ignored);
    log_files::fail("cannot write", path, reason);
  }
}

}  // namespace lumen
