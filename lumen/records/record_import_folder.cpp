// The import folder (import_folder_name): the files waiting there taken in one after
// another under the import lock and moved aside, and a file copied in.
#include "records/record_import_folder.h"

#include <algorithm>
#include <chrono>
#include <exception>
#include <fstream>
#include <memory>
#include <stdexcept>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "records/csv_log_file.h"
#include "records/csv_log_file_internal.h"
#include "records/log_folder.h"

namespace lumen {

namespace fs = std::filesystem;

namespace {

// What a copy into the folder is called until it is whole: a name that
// imports pass over.
constexpr std::u8string_view kDraftTag = u8".copying-";

// How long an import that is to give way to `stop` waits between two tries
// of the import lock.
constexpr std::chrono::milliseconds kLockPoll{50};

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

// The files waiting in the import folder `dir`, in the order of their names.
std::vector<fs::path> waiting_files(const fs::path& dir) {
  std::vector<fs::path> waiting;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (!it->is_regular_file(kind)) continue;
    const std::string name = name_text(it->path());
    if (name.starts_with(".") || name == import_result_name()) continue;
    waiting.push_back(it->path());
  }
  std::sort(waiting.begin(), waiting.end());
  return waiting;
}

// Removes the drafts that no copy is writing. A copy holds its draft's lock
// from before its first byte until the draft has its name, so a draft whose
// lock is free was left by a copy that ended part way (a crash, a power
// cut); one being written is passed over.
void remove_left_drafts(const fs::path& dir) {
  std::error_code ec;
  std::vector<fs::path> drafts;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    if (it->path().filename().u8string().starts_with(kDraftTag)) drafts.push_back(it->path());
  }
  for (const fs::path& draft : drafts) {
    try {
      bool held = false;
      if (const auto left = log_files::try_open_locked(draft, held)) {
        std::error_code removed;
        fs::remove(draft, removed);
      }
    } catch (const std::exception&) {
      // Not a file that can be held (a folder of that name): left alone.
    }
  }
}

// The import lock, held; null when the import was asked to stop while
// another import held it. An import that can be stopped never waits for the
// lock unasked: it tries, and asks `stop` between tries.
std::unique_ptr<log_files::LockedFile> hold_import_lock(const ImportSetup& setup) {
  const fs::path path = import_lock_path(setup.log_dir, setup.game_key);
  if (!setup.stop) return log_files::open_log(path, "");
  for (;;) {
    if (setup.stop()) return nullptr;
    if (auto lock = log_files::try_open_log(path, "")) return lock;
    std::this_thread::sleep_for(kLockPoll);
  }
}

// A copy's draft in the folder, held under its lock while it lives, and
// removed at its end unless it was named.
struct Draft {
  fs::path path;
  std::unique_ptr<log_files::LockedFile> file;
  bool named = false;
  Draft() = default;
  Draft(const Draft&) = delete;
  Draft& operator=(const Draft&) = delete;
  ~Draft() {
    if (!file || named) return;
    std::error_code ec;
    fs::remove(path, ec);
  }
};

// Makes a draft for a copy of `name` in `dir` and holds it, under a name no
// other draft has.
void make_draft(Draft& draft, const fs::path& dir, const fs::path& name) {
  for (int n = 1; n <= 100; ++n) {
    std::u8string draft_name(kDraftTag);
    if (n > 1) {
      const std::string tag = std::to_string(n) + "-";
      draft_name += std::u8string(tag.begin(), tag.end());
    }
    draft_name += name.u8string();
    draft.path = dir / fs::path(draft_name);
    // A name taken is another copy's draft, or one that a copy left.
    if (!log_files::create_file(draft.path, "")) continue;
    try {
      // Null when an import took the new draft for a left one and removed it.
      draft.file = log_files::open_locked(draft.path);
    } catch (const std::exception&) {
      std::error_code ec;
      fs::remove(draft.path, ec);
      throw;
    }
    if (draft.file) return;
  }
  throw std::runtime_error("cannot make a draft in " + path_text(dir));
}

}  // namespace

FolderImport import_waiting_files(const ImportSetup& setup) {
  FolderImport result;
  try {
    const fs::path dir = import_dir(setup.log_dir);
    std::error_code ec;
    fs::create_directories(dir, ec);
    if (ec) return result;
    remove_left_drafts(dir);
    if (waiting_files(dir).empty()) return result;
    const auto lock = hold_import_lock(setup);
    if (!lock) return result;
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
            setup.log_dir, out.refused() ? not_imported_folder_name() : imported_folder_name());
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

std::optional<fs::path> put_in_import_folder(const fs::path& log_dir, const fs::path& file) {
  if (fs::file_size(file) > IMPORT_SIZE_LIMIT) return std::nullopt;
  std::ifstream in(file, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path_text(file));
  const fs::path dir = import_dir(log_dir);
  fs::create_directories(dir);
  Draft draft;
  make_draft(draft, dir, file.filename());
  std::string piece(1 << 20, '\0');
  std::uintmax_t copied = 0;
  while (in) {
    in.read(piece.data(), static_cast<std::streamsize>(piece.size()));
    const auto got = static_cast<std::size_t>(in.gcount());
    // A file that grew past the limit since it was measured.
    copied += got;
    if (copied > IMPORT_SIZE_LIMIT) return std::nullopt;
    if (!draft.file->append(std::string_view(piece.data(), got))) {
      log_files::fail("cannot write", draft.path,
                      log_files::system_message(log_files::last_error()));
    }
  }
  if (in.bad()) throw std::runtime_error("cannot read " + path_text(file));
  if (!draft.file->sync()) {
    log_files::fail("cannot write", draft.path, log_files::system_message(log_files::last_error()));
  }
  const fs::path target = free_name(dir, file.filename());
  if (const std::error_code ec = log_files::rename_durably(draft.path, target)) {
    throw fs::filesystem_error("cannot name the copy", draft.path, target, ec);
  }
  draft.named = true;
  return target;
}

}  // namespace lumen
