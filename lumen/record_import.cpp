#include "record_import.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "csv_log_file.h"
#include "csv_log_file_internal.h"
#include "csv_records.h"
#include "log_folder.h"
#include "zip_reader.h"

#ifdef _WIN32
#ifndef NOMINMAX
#define NOMINMAX
#endif
#include <windows.h>
#elif defined(__linux__)
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace lumen {

namespace fs = std::filesystem;

namespace import_fields {
namespace {
bool digits(std::string_view t) {
  return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}
int number(std::string_view t) {
  int n = 0;
  for (char c : t) n = n * 10 + (c - '0');
  return n;
}
}  // namespace

bool local_time(std::string_view t) {
  if (t.size() != 19 || t[4] != '-' || t[7] != '-' || t[10] != 'T' || t[13] != ':' || t[16] != ':')
    return false;
  for (std::size_t at : {0u, 5u, 8u, 11u, 14u, 17u}) {
    if (!digits(t.substr(at, at == 0 ? 4 : 2))) return false;
  }
  const int year = number(t.substr(0, 4)), month = number(t.substr(5, 2)),
            day = number(t.substr(8, 2));
  if (month < 1 || month > 12 || day < 1) return false;
  static constexpr int kDays[] = {31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31};
  const bool leap = (year % 4 == 0 && year % 100 != 0) || year % 400 == 0;
  if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
  return number(t.substr(11, 2)) <= 23 && number(t.substr(14, 2)) <= 59 &&
         number(t.substr(17, 2)) <= 59;
}

bool session_id(std::string_view t) {
  return t.size() == 26 && local_time(t.substr(0, 19)) && t[19] == '.' && digits(t.substr(20));
}

bool whole_number(std::string_view t, bool negative_too) {
  if (negative_too && !t.empty() && t[0] == '-') t.remove_prefix(1);
  return t.size() <= 18 && digits(t);
}

bool flag(std::string_view t) { return t == "0" || t == "1"; }

bool formula_like(std::string_view t) {
  if (t.empty()) return false;
  switch (t[0]) {
    case '=':
    case '+':
    case '@':
    case '\t':
    case '\r': return true;
    case '-': return t.size() < 2 || t[1] < '0' || t[1] > '9';
    default: return false;
  }
}
}  // namespace import_fields

void lower_thread_priority() noexcept {
#ifdef _WIN32
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
#elif defined(__linux__)
  // On Linux a thread's nice value is its own.
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
#endif
}

std::string session_key(const std::vector<std::string>& fields) {
  std::string key;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) key += ',';
    key += fields[i];
  }
  return key;
}

fs::path origins_path(const fs::path& log_dir, std::string_view game_key) {
  return log_file_path(log_dir, game_key, ORIGINS_KIND);
}

namespace {

constexpr std::size_t kReadPiece = 1 << 20;
// A header longer than this is no header of ours: the file is no log.
constexpr std::size_t kHeaderLimit = 64 * 1024;

// Feeds `path` to `feed` a piece at a time until it answers false. Throws
// std::runtime_error when the file cannot be read.
void read_pieces(const fs::path& path, const std::function<bool(std::string_view)>& feed,
                 std::size_t first_piece = kReadPiece) {
  std::ifstream in(path, std::ios::binary);
  if (!in) throw std::runtime_error("cannot open " + path_text(path));
  std::string buf(kReadPiece, '\0');
  std::size_t want = first_piece;
  for (;;) {
    in.read(buf.data(), static_cast<std::streamsize>(want));
    const auto got = static_cast<std::size_t>(in.gcount());
    if (got > 0 && !feed(std::string_view(buf.data(), got))) return;
    if (!in) break;
    want = kReadPiece;
  }
  if (in.bad()) throw std::runtime_error("cannot read " + path_text(path));
}

std::vector<std::pair<std::string, std::string>> read_origin_rows(const fs::path& path) {
  std::vector<std::pair<std::string, std::string>> rows;
  std::error_code ec;
  if (!fs::exists(path, ec)) return rows;
  bool first = true;
  CsvRecords reader([&](std::vector<std::string>& rec) {
    const bool header = first;
    first = false;
    if (header && rec.size() == 2 && rec[0] == ORIGIN_COLUMNS[0]) return;
    if (rec.size() == 2) rows.emplace_back(rec[0], rec[1]);
  });
  read_pieces(path, [&](std::string_view piece) {
    reader.feed(piece);
    return true;
  });
  reader.end();
  return rows;
}

// Rows known by their identity, kept together by group: each group's
// entries are one text, "\x1f" before and after each, so a million rows
// take a few megabytes.
constexpr char kFieldSep = '\x1e';
constexpr char kEntrySep = '\x1f';

struct RowKey {
  std::string group;
  std::string entry;
};

class KnownRows {
 public:
  bool contains(const RowKey& key) const {
    auto it = groups_.find(key.group);
    if (it == groups_.end()) return false;
    const std::string& text = it->second;
    const std::string_view entry = key.entry;
    for (std::size_t at = text.find(entry); at != std::string::npos;
         at = text.find(entry, at + 1)) {
      const std::size_t after = at + entry.size();
      if (at > 0 && text[at - 1] == kEntrySep && after < text.size() && text[after] == kEntrySep)
        return true;
    }
    return false;
  }
  void add(const RowKey& key) {
    std::string& text = groups_[key.group];
    if (text.empty()) text += kEntrySep;
    text += key.entry;
    text += kEntrySep;
  }
  void clear() { groups_.clear(); }

 private:
  std::unordered_map<std::string, std::string> groups_;
};

RowKey row_key(const ImportLog& log, const std::vector<std::string>& f) {
  RowKey key;
  bool by_identity = !log.identity.empty();
  for (std::size_t c : log.identity) {
    if (c >= f.size() || f[c].empty()) by_identity = false;
  }
  if (by_identity) {
    key.group = f[log.identity[0]];
    key.entry = "#";
    for (std::size_t i = 1; i < log.identity.size(); ++i) {
      key.entry += f[log.identity[i]];
      key.entry += kFieldSep;
    }
    return key;
  }
  if (log.group < f.size()) key.group = f[log.group];
  key.entry = "=";
  for (const std::string& field : f) {
    key.entry += field;
    key.entry += kFieldSep;
  }
  // Empty fields at the end (a row of the older header, its later columns
  // empty) are the same row as without them.
  while (!key.entry.empty() && key.entry.back() == kFieldSep) key.entry.pop_back();
  return key;
}

// One top-level string member of a small JSON object; nothing when absent.
std::optional<std::string> json_string_member(std::string_view json, std::string_view name) {
  std::size_t p = 0;
  auto read_string = [&](std::string& out) -> bool {
    // json[p] is the opening quote.
    ++p;
    while (p < json.size()) {
      const char c = json[p++];
      if (c == '"') return true;
      if (c != '\\') {
        out += c;
        continue;
      }
      if (p >= json.size()) return false;
      const char e = json[p++];
      switch (e) {
        case 'n': out += '\n'; break;
        case 't': out += '\t'; break;
        case 'r': out += '\r'; break;
        case 'b': out += '\b'; break;
        case 'f': out += '\f'; break;
        case 'u': {
          auto hex4 = [&](std::uint32_t& v) {
            if (p + 4 > json.size()) return false;
            v = 0;
            for (int i = 0; i < 4; ++i) {
              const char h = json[p++];
              v <<= 4;
              if (h >= '0' && h <= '9')
                v |= static_cast<std::uint32_t>(h - '0');
              else if (h >= 'a' && h <= 'f')
                v |= static_cast<std::uint32_t>(h - 'a' + 10);
              else if (h >= 'A' && h <= 'F')
                v |= static_cast<std::uint32_t>(h - 'A' + 10);
              else
                return false;
            }
            return true;
          };
          std::uint32_t cp = 0;
          if (!hex4(cp)) return false;
          if (cp >= 0xD800 && cp < 0xDC00 && p + 1 < json.size() && json[p] == '\\' &&
              json[p + 1] == 'u') {
            p += 2;
            std::uint32_t low = 0;
            if (!hex4(low)) return false;
            cp = 0x10000 + ((cp - 0xD800) << 10) + (low - 0xDC00);
          }
          if (cp < 0x80) {
            out += static_cast<char>(cp);
          } else if (cp < 0x800) {
            out += static_cast<char>(0xC0 | (cp >> 6));
            out += static_cast<char>(0x80 | (cp & 0x3F));
          } else if (cp < 0x10000) {
            out += static_cast<char>(0xE0 | (cp >> 12));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
          } else {
            out += static_cast<char>(0xF0 | (cp >> 18));
            out += static_cast<char>(0x80 | ((cp >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((cp >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (cp & 0x3F));
          }
          break;
        }
        default: out += e;
      }
    }
    return false;
  };
  int depth = 0;
  while (p < json.size()) {
    const char c = json[p];
    if (c == '{' || c == '[') {
      ++depth;
      ++p;
    } else if (c == '}' || c == ']') {
      --depth;
      ++p;
    } else if (c == '"') {
      std::string text;
      if (!read_string(text)) return std::nullopt;
      std::size_t q = p;
      while (q < json.size() &&
             (json[q] == ' ' || json[q] == '\t' || json[q] == '\r' || json[q] == '\n'))
        ++q;
      if (depth == 1 && text == name && q < json.size() && json[q] == ':') {
        p = q + 1;
        while (p < json.size() &&
               (json[p] == ' ' || json[p] == '\t' || json[p] == '\r' || json[p] == '\n'))
          ++p;
        if (p >= json.size() || json[p] != '"') return std::nullopt;
        std::string value;
        if (!read_string(value)) return std::nullopt;
        return value;
      }
    } else {
      ++p;
    }
  }
  return std::nullopt;
}

// The device text as it is kept: no control characters, no formula's first
// character, at most 80 bytes (whole UTF-8 characters).
std::string clean_device(std::string text) {
  std::string out;
  for (char c : text) {
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
  }
  while (!out.empty() && import_fields::formula_like(out)) out.erase(0, 1);
  if (out.size() > 80) {
    std::size_t cut = 80;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out;
}

struct Pending {
  RowKey key;
  std::string record;
  std::string session;  // the session's key, for sessions
};

}  // namespace

std::vector<std::pair<std::string, std::string>> read_origins(const fs::path& log_dir,
                                                              std::string_view game_key) {
  return read_origin_rows(origins_path(log_dir, game_key));
}

// Thrown between pieces when the import is asked to stop.
struct ImportStopped {};

struct RecordImport::State {
  struct Log {
    const ImportLog* shape = nullptr;
    fs::path path;
    std::string header;
    std::size_t game_column = 0;
    KnownRows known;
    std::unique_ptr<CsvRecords> reader;
    std::uint64_t read_to = 0;
  };

  ImportSetup setup;
  std::vector<Log> logs;
  bool loaded = false;
  fs::path origins;
  std::unordered_set<std::string> origin_keys;

  void stop_when_asked() const {
    if (setup.stop && setup.stop()) throw ImportStopped{};
  }

  void load() {
    if (loaded) return;
    for (Log& log : logs) {
      log.reader = std::make_unique<CsvRecords>([&log](std::vector<std::string>& rec) {
        const RowKey key = row_key(*log.shape, rec);
        if (!log.known.contains(key)) log.known.add(key);
      });
      std::error_code ec;
      if (!fs::exists(log.path, ec)) continue;
      try {
        read_pieces(log.path, [this, &log](std::string_view piece) {
          stop_when_asked();
          log.reader->feed(piece);
          log.read_to += piece.size();
          return true;
        });
      } catch (const ImportStopped&) {
        // Read again whole by a later take.
        for (Log& l : logs) {
          l.known.clear();
          l.read_to = 0;
        }
        throw;
      } catch (const std::runtime_error& e) {
        // A log that cannot be read is not written either.
        throw LogWriteError(e.what());
      }
    }
    for (auto& [key, device] : read_origin_rows(origins)) origin_keys.insert(key);
    loaded = true;
  }

  // What the log gained since it was read (the game's rows, another
  // program's), read under its lock.
  static void catch_up(Log& log, log_files::LockedFile& file) {
    std::uint64_t size = 0;
    if (!file.size(size)) log_files::fail("cannot measure", log.path);
    while (log.read_to < size) {
      const std::size_t n =
          static_cast<std::size_t>(std::min<std::uint64_t>(size - log.read_to, kReadPiece));
      std::string piece;
      if (!file.read_at(log.read_to, n, piece) || piece.empty())
        log_files::fail("cannot read", log.path);
      log.reader->feed(piece);
      log.read_to += piece.size();
    }
    // A log cut back by hand: what it still holds was read.
    if (size < log.read_to) log.read_to = size;
  }

  // Appends the rows of `rows` that the log still lacks, in one piece under
  // its lock; the origins of the sessions among them first, so none is
  // lost. The lock is held for the writing only: the rows reach the disk
  // after it is let go, so a game that waits for it waits for no disk.
  void append_piece(Log& log, std::vector<Pending>& rows, const std::string& device,
                    ImportOutcome& out) {
    if (rows.empty()) return;
    stop_when_asked();
    if (log.shape->sessions) {
      std::string origin_text;
      std::vector<const std::string*> named;
      for (const Pending& p : rows) {
        if (origin_keys.contains(p.session)) continue;
        origin_text += csv_record({p.session, device});
        named.push_back(&p.session);
      }
      if (!origin_text.empty()) {
        append_records(origins,
                       csv_record(std::vector<std::string>(std::begin(ORIGIN_COLUMNS),
                                                           std::end(ORIGIN_COLUMNS))),
                       origin_text);
        for (const std::string* key : named) origin_keys.insert(*key);
      }
    }
    std::unique_ptr<log_files::LockedFile> file = log_files::open_log(log.path, log.header);
    catch_up(log, *file);
    std::string text;
    std::vector<const Pending*> added;
    for (const Pending& p : rows) {
      if (log.known.contains(p.key)) {
        (log.shape->sessions ? out.sessions_there : out.rows_there) += 1;
        continue;
      }
      text += p.record;
      added.push_back(&p);
    }
    if (!text.empty()) {
      const log_files::AppendPoint at = log_files::append_point(*file, log.path);
      log_files::append_at(*file, log.path, at, text, false);
      // The rows just written are known without reading them back.
      log.reader->feed(at.line_end);
      log.read_to = at.records_at() + text.size();
      for (const Pending* p : added) log.known.add(p->key);
      file->unlock();
      if (!file->sync()) log_files::fail("cannot sync", log.path);
      (log.shape->sessions ? out.sessions_added : out.rows_added) += added.size();
    }
    rows.clear();
  }

  // What a scan of one CSV text found.
  struct Scan {
    Log* log = nullptr;
    std::size_t width = 0;  // the header's columns
    bool decided = false;
    bool stop = false;
    bool formula = false;
    std::size_t ok = 0;
    std::size_t skipped = 0;
    std::size_t other_game = 0;
  };

  enum class RowKind { Ok, Skipped, OtherGame };

  RowKind classify(const Scan& scan, std::vector<std::string>& rec) const {
    if (rec.size() != scan.width) return RowKind::Skipped;
    const ImportLog& shape = *scan.log->shape;
    rec.resize(shape.columns.size());
    if (rec[scan.log->game_column] != setup.game_key) {
      return rec[scan.log->game_column].empty() ? RowKind::Skipped : RowKind::OtherGame;
    }
    return shape.well_formed && !shape.well_formed(rec) ? RowKind::Skipped : RowKind::Ok;
  }

  // Recognises the header; then, without `import`, checks and counts the
  // rows; with it, queues the new ones and appends them a piece at a time.
  std::function<void(std::vector<std::string>&)> scanner(
      Scan& scan, bool import, std::vector<Pending>& pending, std::size_t& pending_bytes,
      KnownRows& pending_known, const std::string& device, std::size_t piece_size,
      ImportOutcome& out) {
    return [&, import, piece_size](std::vector<std::string>& rec) {
      if (scan.stop) return;
      if (!scan.decided) {
        scan.decided = true;
        for (Log& log : logs) {
          const auto& cols = log.shape->columns;
          const bool full =
              rec.size() == cols.size() && std::equal(rec.begin(), rec.end(), cols.begin());
          const bool older = log.shape->older_columns > 0 &&
                             rec.size() == log.shape->older_columns &&
                             std::equal(rec.begin(), rec.end(), cols.begin());
          if (full || older) {
            scan.log = &log;
            scan.width = rec.size();
            return;
          }
        }
        scan.stop = true;
        return;
      }
      if (!import) {
        for (const std::string& field : rec) {
          if (import_fields::formula_like(field)) {
            scan.formula = scan.stop = true;
            return;
          }
        }
      }
      switch (classify(scan, rec)) {
        case RowKind::Skipped: ++scan.skipped; return;
        case RowKind::OtherGame:
          ++scan.skipped;
          ++scan.other_game;
          return;
        case RowKind::Ok: ++scan.ok; break;
      }
      if (!import) return;
      Log& log = *scan.log;
      RowKey key = row_key(*log.shape, rec);
      if (log.known.contains(key) || pending_known.contains(key)) {
        (log.shape->sessions ? out.sessions_there : out.rows_there) += 1;
        return;
      }
      pending_known.add(key);
      Pending p{std::move(key), csv_record(rec), log.shape->sessions ? session_key(rec) : ""};
      pending_bytes += p.record.size();
      pending.push_back(std::move(p));
      if (pending_bytes >= piece_size) {
        append_piece(log, pending, device, out);
        pending_bytes = 0;
        pending_known.clear();
      }
    };
  }

  // Reads one CSV text (`source` feeds it) once to check it, or again to
  // take its rows in.
  Scan run(
      const std::function<void(const std::function<bool(std::string_view)>&, std::size_t)>& source,
      bool import, const std::string& device, std::size_t piece_size, ImportOutcome& out) {
    Scan scan;
    std::vector<Pending> pending;
    std::size_t pending_bytes = 0;
    KnownRows pending_known;
    CsvRecords reader(
        scanner(scan, import, pending, pending_bytes, pending_known, device, piece_size, out));
    std::size_t fed = 0;
    source(
        [&](std::string_view piece) {
          stop_when_asked();
          reader.feed(piece);
          fed += piece.size();
          if (!scan.decided && fed >= kHeaderLimit) scan.stop = true;
          return !scan.stop;
        },
        kHeaderLimit);
    if (!scan.stop) reader.end();
    if (!scan.decided) scan.stop = true;
    if (import && scan.log && !pending.empty()) append_piece(*scan.log, pending, device, out);
    return scan;
  }
};

RecordImport::RecordImport(ImportSetup setup) : state_(std::make_unique<State>()) {
  state_->setup = std::move(setup);
  for (const ImportLog& shape : state_->setup.logs) {
    State::Log log;
    log.shape = &shape;
    log.path = log_file_path(state_->setup.log_dir, state_->setup.game_key, shape.kind);
    log.header = csv_record(shape.columns);
    const auto game = std::find(shape.columns.begin(), shape.columns.end(), "game");
    log.game_column = static_cast<std::size_t>(game - shape.columns.begin());
    if (game == shape.columns.end()) log.game_column = 0;
    state_->logs.push_back(std::move(log));
  }
  state_->origins = origins_path(state_->setup.log_dir, state_->setup.game_key);
}

RecordImport::~RecordImport() = default;

namespace {

ImportOutcome refusal(ImportRefusal why, std::string detail) {
  ImportOutcome out;
  out.refusal = why;
  out.detail = std::move(detail);
  return out;
}

using Source =
    std::function<void(const std::function<bool(std::string_view)>&, std::size_t first_piece)>;

Source text_source(const std::string& text) {
  return [&text](const std::function<bool(std::string_view)>& feed, std::size_t) {
    std::string_view rest = text;
    while (!rest.empty()) {
      const std::size_t n = std::min(rest.size(), kReadPiece);
      if (!feed(rest.substr(0, n))) return;
      rest.remove_prefix(n);
    }
  };
}

Source file_source(const fs::path& path) {
  return [path](const std::function<bool(std::string_view)>& feed, std::size_t first) {
    read_pieces(path, feed, first);
  };
}

bool is_backup_note(const ZipEntry& e) {
  const std::string_view name = e.name;
  return name == "backup.json" || name.ends_with("/backup.json");
}

}  // namespace

ImportOutcome RecordImport::take(const fs::path& file) {
  State& s = *state_;
  try {
    std::error_code ec;
    const std::uintmax_t size = fs::file_size(file, ec);
    if (ec) return refusal(ImportRefusal::Unreadable, ec.message());
    if (size == 0) return refusal(ImportRefusal::Empty, "empty");
    if (size > IMPORT_SIZE_LIMIT)
      return refusal(ImportRefusal::TooLarge, std::to_string(size) + " bytes");
    std::string start;
    read_pieces(
        file,
        [&](std::string_view piece) {
          start = piece.substr(0, 4);
          return false;
        },
        4);
    ImportOutcome out;
    if (looks_like_zip(start)) {
      std::optional<ZipReader> zip;
      try {
        zip.emplace(file);
      } catch (const ZipError& e) {
        return refusal(ImportRefusal::NotAZip, e.what());
      }
      struct Found {
        const ZipEntry* entry;
        bool sessions;
      };
      std::vector<Found> found;
      std::size_t unreadable = 0, ok = 0, other_game = 0;
      try {
        for (const ZipEntry& e : zip->entries()) {
          if (e.is_folder()) continue;
          if (!e.readable()) {
            ++unreadable;
            continue;
          }
          if (e.size > IMPORT_SIZE_LIMIT)
            return refusal(ImportRefusal::TooLarge,
                           e.name + ": " + std::to_string(e.size) + " bytes");
          if (is_backup_note(e)) {
            const std::string note = zip->read(e, 1 << 20);
            out.device = clean_device(json_string_member(note, "device").value_or(""));
            continue;
          }
          const std::string text = zip->read(e, IMPORT_SIZE_LIMIT);
          ImportOutcome ignored;
          const State::Scan scan = s.run(text_source(text), false, {}, piece_size, ignored);
          if (scan.formula) return refusal(ImportRefusal::Formula, e.name);
          if (!scan.log) continue;  // not one of the logs: left alone
          found.push_back({&e, scan.log->shape->sessions});
          ok += scan.ok;
          other_game += scan.other_game;
        }
      } catch (const ZipError& e) {
        return refusal(ImportRefusal::NotAZip, e.what());
      }
      if (found.empty()) {
        return refusal(ImportRefusal::NoLogsInZip,
                       unreadable > 0 ? "entries compressed in a way not read" : "no logs");
      }
      if (ok == 0 && other_game > 0) return refusal(ImportRefusal::OtherGame, "another game's");
      s.load();
      // The pictures before the sessions they belong to.
      std::stable_sort(found.begin(), found.end(),
                       [](const Found& a, const Found& b) { return !a.sessions && b.sessions; });
      for (const Found& f : found) {
        const std::string text = zip->read(*f.entry, IMPORT_SIZE_LIMIT);
        const State::Scan scan = s.run(text_source(text), true, out.device, piece_size, out);
        out.skipped += scan.skipped;
      }
      return out;
    }

    const Source source = file_source(file);
    ImportOutcome ignored;
    const State::Scan check = s.run(source, false, {}, piece_size, ignored);
    if (check.formula) return refusal(ImportRefusal::Formula, "a formula-like cell");
    if (!check.log) return refusal(ImportRefusal::NotALog, "not a log of this game");
    if (check.ok == 0 && check.other_game > 0)
      return refusal(ImportRefusal::OtherGame, "another game's rows");
    s.load();
    const State::Scan scan = s.run(source, true, {}, piece_size, out);
    out.skipped = scan.skipped;
    return out;
  } catch (const ImportStopped&) {
    return refusal(ImportRefusal::Stopped, "asked to stop");
  } catch (const LogWriteError& e) {
    return refusal(ImportRefusal::NotWritten, e.what());
  } catch (const std::bad_alloc&) {
    return refusal(ImportRefusal::TooLarge, "out of memory");
  } catch (const std::exception& e) {
    return refusal(ImportRefusal::Unreadable, e.what());
  }
}

}  // namespace lumen
