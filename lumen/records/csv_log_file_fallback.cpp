// The fallback folders: records kept where the log could not be written,
// moved back to the log each exactly once, also from the folders of copies
// of the program that were moved away.
#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <system_error>
#include <utility>
#include <vector>

#include "records/csv_log_file.h"
#include "records/csv_log_file_internal.h"

namespace lumen {
namespace log_files {
namespace {

bool read_whole(const fs::path& path, std::string& text) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  text.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
  return !in.bad();
}

std::string_view without_header(std::string_view text, std::string_view header) {
  if (text.starts_with(header)) text.remove_prefix(header.size());
  return text;
}

// The length of the whole records at the start of `records` that `there`
// begins with: up to the last line end outside quotes that both share.
std::size_t whole_records_at_start(std::string_view records, std::string_view there) {
  const std::size_t common = static_cast<std::size_t>(
      std::mismatch(records.begin(), records.end(), there.begin(), there.end()).first -
      records.begin());
  std::size_t done = 0;
  bool quoted = false;
  for (std::size_t i = 0; i < common; ++i) {
    if (records[i] == '"')
      quoted = !quoted;
    else if (records[i] == '\n' && !quoted)
      done = i + 1;
  }
  return done;
}

// A fallback being moved is named "<name>.moving-<offset in the log>".
constexpr std::string_view kMovingTag = ".moving-";

std::string file_name_text(const fs::path& path) {
  const std::u8string text = path.filename().u8string();
  return std::string(text.begin(), text.end());
}

// The moves of the fallback file `name` in `dir` that were cut short, by offset.
std::vector<std::pair<std::uint64_t, fs::path>> claims_in(const fs::path& dir,
                                                          const std::string& name) {
  const std::string prefix = name + std::string(kMovingTag);
  std::vector<std::pair<std::uint64_t, fs::path>> claimed;
  std::error_code ec;
  for (fs::directory_iterator it(dir, ec), end; !ec && it != end; it.increment(ec)) {
    const std::string file_name = file_name_text(it->path());
    if (!file_name.starts_with(prefix) || file_name.size() == prefix.size()) continue;
    const std::string digits = file_name.substr(prefix.size());
    if (digits.size() > 19 ||
        !std::all_of(digits.begin(), digits.end(), [](char c) { return c >= '0' && c <= '9'; })) {
      continue;
    }
    claimed.emplace_back(std::stoull(digits), it->path());
  }
  std::sort(claimed.begin(), claimed.end());
  return claimed;
}

bool holds_records(const fs::path& dir, const std::string& name) {
  std::error_code ec;
  return fs::exists(dir / utf8_path(name), ec) || !claims_in(dir, name).empty();
}

// Moves the records of the fallback file `name` in the folder `from`, and of
// its moves cut short there, to the end of the locked `log`. Each move is
// claimed in the folder `own` (the log's own fallback folder) before its
// records are appended, so a move cut short is finished by the next one.
// Another copy may take a file of a folder not its own first: that file is
// then passed over.
std::size_t move_folder_records(const fs::path& from, const fs::path& own, const std::string& name,
                                LockedFile& log, const fs::path& path, std::string_view header) {
  const bool foreign = from != own;
  std::size_t moved = 0;
  auto claim_name_at = [&](std::uint64_t offset) {
    return own / utf8_path(name + std::string(kMovingTag) + std::to_string(offset));
  };
  // Appends `records`, held in the claimed `file` named for `offset`.
  auto move_claimed = [&](const fs::path& file, std::uint64_t offset, std::string_view records) {
    if (records.empty()) {
      remove_durably(file);
      return;
    }
    const AppendPoint at = append_point(log, path);
    fs::path claim = file;
    if (file.parent_path() != own || at.records_at() != offset) {
      // The name says where the records go; it reaches the disk before they do.
      claim = claim_name_at(at.records_at());
      if (const std::error_code ec = rename_durably(file, claim)) {
        if (foreign && vanished(ec)) return;
        fail("cannot rename", file, ec.message());
      }
    }
    append_at(log, path, at, records);
    moved += records.size();
    remove_durably(claim);
  };

  // Moves cut short earlier: finished with the records not in the log yet.
  // An append that reached the disk only in part (a power cut) left whole
  // records at the claimed offset, and maybe part of one more: those whole
  // records are done, and only the rest goes in.
  for (const auto& [offset, file] : claims_in(from, name)) {
    std::string text;
    if (!read_whole(file, text)) {
      std::error_code ec;
      if (!fs::exists(file, ec)) continue;  // finished by another copy, or just now
      fail("cannot read", file);
    }
    const std::string_view records = without_header(text, header);
    std::string there;
    if (!log.read_at(offset, records.size(), there)) there.clear();
    const std::size_t done = whole_records_at_start(records, there);
    if (done == records.size()) {
      remove_durably(file);
    } else if (done == 0) {
      move_claimed(file, offset, records);
    } else {
      // The rest is claimed anew, on its own, at the log's end before it
      // goes in: a claim always holds just what its offset lacks.
      const std::string_view rest = records.substr(done);
      const AppendPoint at = append_point(log, path);
      const fs::path claim = claim_name_at(at.records_at());
      const fs::path draft = own / utf8_path(name + std::string(kMovingTag) + "part");
      if (!write_new_file(draft, rest)) fail("cannot write", draft, system_message(last_error()));
      if (const std::error_code ec = rename_durably(draft, claim)) {
        fail("cannot rename", draft, ec.message());
      }
      if (claim != file) remove_durably(file);
      append_at(log, path, at, rest);
      moved += rest.size();
      remove_durably(claim);
    }
  }

  // Locked too, so a run that is adding to it finishes first.
  const fs::path fallback = from / utf8_path(name);
  if (auto held = open_locked(fallback)) {
    const AppendPoint at = append_point(log, path);
    const fs::path claim = claim_name_at(at.records_at());
    if (const std::error_code ec = rename_durably(fallback, claim)) {
      fail("cannot rename", fallback, ec.message());
    }
    std::string text;
    std::uint64_t size = 0;
    if (!held->size(size) || !held->read_at(0, static_cast<std::size_t>(size), text)) {
      fail("cannot read", claim);
    }
    held.reset();
    move_claimed(claim, at.records_at(), without_header(text, header));
  }
  return moved;
}

// The file in a fallback folder that names the log folder it keeps rows for.
constexpr std::string_view kFolderNote = "log_folder.txt";

// The log folder that a fallback folder's note names; none without a note.
std::optional<fs::path> noted_log_folder(const fs::path& fallback_dir) {
  std::string text;
  if (!read_whole(fallback_dir / utf8_path(kFolderNote), text)) return std::nullopt;
  while (!text.empty() && (text.back() == '\n' || text.back() == '\r')) text.pop_back();
  fs::path folder = utf8_path(text);
  if (text.empty() || !folder.is_absolute()) return std::nullopt;
  return folder;
}

}  // namespace

void note_log_folder(const fs::path& fallback_dir, const fs::path& log_dir) {
  const fs::path note = fallback_dir / utf8_path(kFolderNote);
  std::error_code ec;
  if (fs::exists(note, ec)) return;
  create_file(note, path_text(log_dir) + "\n");
}

}  // namespace log_files

using namespace log_files;

std::size_t move_fallback_records(const fs::path& fallback, const fs::path& path,
                                  std::string_view header) {
  const fs::path dir = fallback.parent_path();
  const std::string name = file_name_text(fallback);
  std::error_code ec;
  if (!fs::is_directory(dir, ec) || !holds_records(dir, name)) return 0;
  // The log stays locked to the end, so no two runs move the same records.
  std::unique_ptr<LockedFile> log = open_log(path, header);
  return move_folder_records(dir, dir, name, *log, path, header);
}

std::size_t take_orphaned_records(const fs::path& fallback, const fs::path& path,
                                  std::string_view header) {
  const fs::path own = fallback.parent_path();
  const fs::path base = own.parent_path();
  std::error_code ec;
  const fs::path log_dir = fs::absolute(path.parent_path(), ec).lexically_normal();
  const std::string name = file_name_text(fallback);
  std::vector<fs::path> folders;
  for (fs::directory_iterator it(base, ec), end; !ec && it != end; it.increment(ec)) {
    std::error_code kind;
    if (it->is_directory(kind) && it->path() != own) folders.push_back(it->path());
  }
  std::sort(folders.begin(), folders.end());
  std::unique_ptr<LockedFile> log;
  std::size_t moved = 0;
  for (const fs::path& folder : folders) {
    const std::optional<fs::path> owner = noted_log_folder(folder);
    if (!owner) continue;
    // That copy's log folder is there: the copy takes its rows back itself.
    if (owner->lexically_normal() != log_dir && fs::is_directory(*owner, ec)) continue;
    if (!holds_records(folder, name)) continue;
    if (!log) {
      fs::create_directories(own, ec);
      if (ec) fail("cannot create the fallback directory", own, ec.message());
      log = open_log(path, header);
    }
    moved += move_folder_records(folder, own, name, *log, path, header);
  }
  return moved;
}

fs::path fallback_dir_for(const fs::path& base, const fs::path& log_dir) {
  // FNV-1a over the folder's UTF-8 name.
  std::uint64_t hash = 1469598103934665603ull;
  for (char8_t c : log_dir.lexically_normal().u8string()) {
    hash ^= static_cast<unsigned char>(c);
    hash *= 1099511628211ull;
  }
  char text[17];
  std::snprintf(text, sizeof text, "%016llx", static_cast<unsigned long long>(hash));
  return base / text;
}

}  // namespace lumen
