#include "records/record_import.h"

#include <algorithm>
#include <exception>
#include <fstream>
#include <map>
#include <new>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <unordered_map>
#include <unordered_set>

#include "records/csv_log_file.h"
#include "records/csv_log_file_internal.h"
#include "records/csv_records.h"
#include "records/log_folder.h"
#include "records/log_import_batch.h"
#include "records/log_rules.h"
#include "records/people_archive.h"
#include "records/zip_reader.h"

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

void lower_thread_priority() noexcept {
#ifdef _WIN32
  SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
#elif defined(__linux__)
  // On Linux a thread's nice value is its own.
  setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), 10);
#endif
}

fs::path origins_path(const fs::path& log_dir, std::string_view game_key) {
  return log_file_path(log_dir, game_key, ORIGINS_KIND);
}

namespace {

constexpr std::size_t kReadPiece = 1 << 20;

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

struct Pending {
  RowKey key;
  std::string record;
  std::string session;  // the session's key, for sessions
};

// Thrown between pieces when the import is asked to stop.
struct ImportStopped {};

// A text read a piece at a time: calls `feed` with each until it answers false.
using Source = std::function<void(const std::function<bool(std::string_view)>& feed)>;

Source file_text(const fs::path& path) {
  return [path](const std::function<bool(std::string_view)>& feed) { read_pieces(path, feed); };
}

// An entry's text a piece at a time, as it unpacks.
Source entry_text(ZipReader& zip, const ZipEntry& entry) {
  return [&zip, &entry](const std::function<bool(std::string_view)>& feed) {
    ZipEntryStream stream = zip.open(entry, IMPORT_SIZE_LIMIT);
    std::string piece;
    while (stream.next(piece, kReadPiece)) {
      if (!feed(piece)) return;
    }
  };
}

}  // namespace

std::vector<std::pair<std::string, std::string>> read_origins(const fs::path& log_dir,
                                                              std::string_view game_key) {
  return read_origin_rows(origins_path(log_dir, game_key));
}

struct RecordImport::State {
  struct Log {
    const ImportLog* shape = nullptr;
    fs::path path;
    std::string header;
    KnownRows known;
    std::unique_ptr<LogLineReader> reader;
    std::uint64_t read_to = 0;
  };

  ImportSetup setup;
  std::vector<Log> logs;
  bool loaded = false;
  fs::path origins;
  std::unordered_set<std::string> origin_keys;
  // Devices of sessions named by origins files taken so far.
  std::map<std::string, std::string> given;

  void stop_when_asked() const {
    if (setup.stop && setup.stop()) throw ImportStopped{};
  }

  void load() {
    if (loaded) return;
    for (Log& log : logs) {
      log.reader = std::make_unique<LogLineReader>([&log](LogLineReader::Record& r) {
        // A row of the older layout has the key it has padded (row_key).
        if (!r.too_long) log.known.add(row_key(*log.shape, r.fields));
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
          l.reader.reset();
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

  Log& log_of(const LogShape& shape) {
    for (Log& log : logs)
      if (log.shape == &shape) return log;
    return logs.front();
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

  // Appends origins rows for the sessions (by key) that have none yet;
  // returns how many.
  std::size_t append_origins(const std::vector<std::pair<std::string, std::string>>& rows) {
    std::string text;
    std::vector<const std::string*> named;
    for (const auto& [key, device] : rows) {
      if (origin_keys.contains(key)) continue;
      text += csv_record({key, device});
      named.push_back(&key);
    }
    if (text.empty()) return 0;
    append_records(
        origins,
        csv_record(std::vector<std::string>(std::begin(ORIGIN_COLUMNS), std::end(ORIGIN_COLUMNS))),
        text);
    for (const std::string* key : named) origin_keys.insert(*key);
    return named.size();
  }

  // Appends the rows of `rows` that the log still lacks, in one piece under
  // its lock; the origins of the sessions among them first, so none is
  // lost. The lock is held for the writing only: the rows reach the disk
  // after it is let go, so a game that waits for it waits for no disk.
  void append_piece(Log& log, std::vector<Pending>& rows, const Provenance& from,
                    ImportOutcome& out) {
    if (rows.empty()) return;
    stop_when_asked();
    if (log.shape->sessions) {
      std::vector<std::pair<std::string, std::string>> named;
      for (const Pending& p : rows) {
        if (std::optional<std::string> device = session_origin(from, p.session, ""))
          named.emplace_back(p.session, std::move(*device));
      }
      append_origins(named);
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

  // What a look through one text found.
  struct Check {
    const LogShape* shape = nullptr;
    bool origins = false;
    LogRefusal refusal = LogRefusal::None;
    LogText::Counts counts;
  };

  // Reads a text through once, checking it; origins it holds go to `origins`.
  Check check(const Source& source, std::map<std::string, std::string>* origins) {
    LogText text(setup, {}, [origins](std::string key, std::string device) {
      if (origins) (*origins)[std::move(key)] = std::move(device);
    });
    source([&](std::string_view piece) {
      stop_when_asked();
      return text.feed(piece);
    });
    text.end();
    Check c;
    c.shape = text.kind() == LogText::Kind::Log ? text.shape() : nullptr;
    c.origins = text.kind() == LogText::Kind::Origins;
    c.refusal = text.refusal();
    c.counts = text.counts();
    return c;
  }

  // Reads a log's text again, taking in the rows the logs lack, a piece at
  // a time. Returns the rows skipped.
  std::size_t take_rows(const Source& source, const Provenance& from, std::size_t piece_size,
                        ImportOutcome& out) {
    std::vector<Pending> pending;
    std::size_t pending_bytes = 0;
    KnownRows pending_known;
    Log* into = nullptr;
    LogText text(setup, [&](const LogShape& shape, std::vector<std::string>& f) {
      Log& log = log_of(shape);
      if (into != &log && !pending.empty()) {
        append_piece(*into, pending, from, out);
        pending_bytes = 0;
        pending_known.clear();
      }
      into = &log;
      RowKey key = row_key(shape, f);
      if (log.known.contains(key) || !pending_known.add(key)) {
        (shape.sessions ? out.sessions_there : out.rows_there) += 1;
        return;
      }
      Pending p{std::move(key), csv_record(f), shape.sessions ? session_key(f) : ""};
      pending_bytes += p.record.size();
      pending.push_back(std::move(p));
      if (pending_bytes >= piece_size) {
        append_piece(log, pending, from, out);
        pending_bytes = 0;
        pending_known.clear();
      }
    });
    source([&](std::string_view piece) {
      stop_when_asked();
      return text.feed(piece);
    });
    text.end();
    if (into && !pending.empty()) append_piece(*into, pending, from, out);
    return text.counts().skipped;
  }
};

RecordImport::RecordImport(ImportSetup setup) : state_(std::make_unique<State>()) {
  state_->setup = std::move(setup);
  for (const ImportLog& shape : state_->setup.logs) {
    State::Log log;
    log.shape = &shape;
    log.path = log_file_path(state_->setup.log_dir, state_->setup.game_key, shape.kind);
    log.header = csv_record(shape.columns);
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
        return refusal(refusal_of(e.fault()), e.what());
      }
      // Several people's records: each person's own backup is brought in.
      if (holds_people(zip->entries()))
        return refusal(ImportRefusal::ManyPeople, "several people's records");
      struct Found {
        const ZipEntry* entry;
        bool sessions;
      };
      std::vector<Found> found;
      Provenance from;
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
            const Provenance note = backup_note(zip->read(e, BACKUP_NOTE_LIMIT));
            from.device = note.device;
            from.device_id = note.device_id;
            out.device = note.device;
            continue;
          }
          const State::Check c = s.check(entry_text(*zip, e), &from.origins);
          if (c.refusal == ImportRefusal::Formula) return refusal(ImportRefusal::Formula, e.name);
          if (!c.shape) continue;  // not one of the logs: left alone
          found.push_back({&e, c.shape->sessions});
          ok += c.counts.ok;
          other_game += c.counts.other_game;
        }
      } catch (const ZipError& e) {
        return refusal(refusal_of(e.fault()), e.what());
      }
      if (found.empty()) {
        return unreadable > 0
                   ? refusal(ImportRefusal::Unsupported, "entries compressed in a way not read")
                   : refusal(ImportRefusal::NoLogsInZip, "no logs");
      }
      if (ok == 0 && other_game > 0) return refusal(ImportRefusal::OtherGame, "another game's");
      s.load();
      for (const auto& [key, device] : s.given) from.origins.emplace(key, device);
      // The pictures before the sessions they belong to.
      std::stable_sort(found.begin(), found.end(),
                       [](const Found& a, const Found& b) { return !a.sessions && b.sessions; });
      try {
        for (const Found& f : found)
          out.skipped += s.take_rows(entry_text(*zip, *f.entry), from, piece_size, out);
      } catch (const ZipError& e) {
        return refusal(refusal_of(e.fault()), e.what());
      }
      return out;
    }

    const Source source = file_text(file);
    Provenance from;
    const State::Check c = s.check(source, &from.origins);
    if (c.refusal == ImportRefusal::NotALog && s.setup.own_result) {
      std::string first;
      read_pieces(
          file,
          [&](std::string_view piece) {
            first = piece.substr(0, piece.find_first_of("\r\n"));
            return false;
          },
          256);
      if (s.setup.own_result(first)) {
        out.own_result = true;
        return out;
      }
    }
    if (c.refusal != ImportRefusal::None) {
      return refusal(c.refusal, c.refusal == ImportRefusal::Formula ? "a formula-like cell"
                                                                    : "not a log of this game");
    }
    s.load();
    if (c.origins) {
      // An origins file (the logs' own, moved with them): the devices of the
      // sessions it names, for those already here and those still to come.
      std::vector<std::pair<std::string, std::string>> rows(from.origins.begin(),
                                                            from.origins.end());
      out.origins_added = s.append_origins(rows);
      for (auto& [key, device] : from.origins) s.given[key] = device;
      out.skipped = c.counts.skipped;
      return out;
    }
    from.origins = s.given;
    out.skipped = s.take_rows(source, from, piece_size, out);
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
