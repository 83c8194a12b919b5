// The import folder 가져올 기록: the files waiting there taken in one after
// another under the import lock and moved aside, and a file copied in.
#include <algorithm>
#include <exception>
#include <string>
#include <system_error>
#include <vector>

#include "csv_log_file.h"
#include "csv_log_file_internal.h"
#include "log_folder.h"
#include "record_import_folder.h"

namespace lumen {

namespace fs = std::filesystem;

namespace {

std::string name_text(const fs::path& p) {
  const std::u8string t = p.filename().u8string();
  return std::string(t.begin(), t.end());
}

// `dir`/`name`, or "<stem> (2)<ext>" and so on when that is taken.
fs::path free_name(const fs::path& dir, const fs::path& name) {
  std::error_code ec;
  fs::path target = dir / name;
  for (int n = 2; fs::exists(target, ec) && n < 10000; ++n) {
    std::u8string stem = name.stem().u8string();
    const std::string tag = " (" + std::to_string(n) + ")";
    stem += std::u8string(tag.begin(), tag.end());
    stem += name.extension().u8string();
    target = dir / fs::path(stem);
  }
  return target;
}

}  // namespace

namespace {

// The files waiting in the import folder `dir`, in the order of their names.
std::vector<fs::path> waiting_files(const fs::path& dir) {
  std::vector<fs::path> waiting;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (!it->is_regular_file(kind)) continue;
    const std::string name = name_text(it->path());
    if (name.starts_with(".") || name == IMPORT_RESULT_NAME) continue;
    waiting.push_back(it->path());
  }
  std::sort(waiting.begin(), waiting.end());
  return waiting;
}

}  // namespace

FolderImport import_waiting_files(const ImportSetup& setup) {
  FolderImport result;
  try {
    const fs::path dir = import_dir(setup.log_dir);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec || waiting_files(dir).empty()) return result;
    auto lock = log_files::open_log(import_lock_path(setup.log_dir, setup.game_key), "");
    // Looked at again under the lock: another import may have taken them.
    const std::vector<fs::path> waiting = waiting_files(dir);
    if (waiting.empty()) return result;
    RecordImport import(setup);
    for (const fs::path& file : waiting) {
      if (setup.stop && setup.stop()) break;
      ImportOutcome out = import.take(file);
      // A log that could not be written, or an import asked to stop, leaves
      // the file waiting for the next start.
      const bool waits =
          out.refusal == ImportRefusal::NotWritten || out.refusal == ImportRefusal::Stopped;
      if (!waits) {
        const fs::path aside = import_dir_entry(
            setup.log_dir, out.refused() ? NOT_IMPORTED_FOLDER_NAME : IMPORTED_FOLDER_NAME);
        std::error_code made;
        fs::create_directories(aside, made);
        if (const std::error_code moved =
                log_files::rename_durably(file, free_name(aside, file.filename()))) {
          if (!out.detail.empty()) out.detail += "; ";
          out.detail += "not moved aside: " + moved.message();
        }
      }
      const bool stopped = out.refusal == ImportRefusal::Stopped;
      result.files.emplace_back(file, std::move(out));
      if (stopped) break;
    }
  } catch (const std::exception&) {
    // The import lock could not be had: the next start tries again.
  }
  return result;
}

fs::path put_in_import_folder(const fs::path& log_dir, const fs::path& file) {
  const fs::path dir = import_dir(log_dir);
  fs::create_directories(dir);
  // Copied under a name that imports pass over, then named, so no import
  // takes a part of it.
  fs::path draft = dir / fs::path(u8".copying-" + file.filename().u8string());
  fs::copy_file(file, draft, fs::copy_options::overwrite_existing);
  const fs::path target = free_name(dir, file.filename());
  if (const std::error_code ec = log_files::rename_durably(draft, target)) {
    std::error_code removed;
    fs::remove(draft, removed);
    throw fs::filesystem_error("cannot name the copy", draft, target, ec);
  }
  return target;
}

}  // namespace lumen
