/*
 * Takes log files in one after another and hands out, group by group, the rows that are not known
 * yet. After begin_file or begin_folder, step is called until it returns true; parsed rows wait in
 * the reading, and finish_file moves them into the batch's groups once the whole file has been
 * read and accepted. The logs' present text goes through known before take_group, which tests each
 * row against that same set of keys and then drops the group.
 */
#include "records/log_import_batch.h"

#include <algorithm>
#include <exception>
#include <new>
#include <utility>

#include "records/csv_log_file.h"

namespace lumen {

namespace {

// The most that one turn of step's loop asks for. The budget is checked between turns, so a CSV
// file read in full pieces with a budget of 100,000 stops after two, at 131,072 bytes.
constexpr std::size_t kPiece = 64 * 1024;

// FNV-1a, 64 bits, as hex: a chunk's rows named by what they are.
std::string digest_text(std::string_view text) {
  std::uint64_t h = 1469598103934665603ull;
  for (unsigned char c : text) {
    h ^= c;
    h *= 1099511628211ull;
  }
  static constexpr char kHex[] = "0123456789abcdef";
  std::string out(16, '0');
  // Filled from the last digit, four low bits at a time, so the text has 16 digits with leading
  // zeros: 255 gives 00000000000000ff.
  for (int i = 15; i >= 0; --i, h >>= 4) out[static_cast<std::size_t>(i)] = kHex[h & 15];
  return out;
}

}  // namespace

bool is_backup_note(const ZipEntry& e) {
  const std::string_view name = e.name;
  // The slash is part of the test: a/backup.json is a note, oldbackup.json is not.
  return name == "backup.json" || name.ends_with("/backup.json");
}

LogRefusal refusal_of(ZipFault fault) {
  switch (fault) {
    case ZipFault::Torn: return LogRefusal::Torn;
    case ZipFault::Unsupported: return LogRefusal::Unsupported;
    case ZipFault::TooLarge: return LogRefusal::TooLarge;
    case ZipFault::NotAZip: break;
  }
  return LogRefusal::NotAZip;
}

// One file being read: its rows held by group until it is found good.
struct ImportBatch::Reading {
  // Start chooses Csv or ZipEntries by the file's first bytes. Done is reached by a complete read
  // and by refuse alike; outcome_.refusal tells the two apart.
  enum class Stage { Start, Csv, ZipEntries, Done };

  // One row, already written back as CSV text. log is its index in rules_.logs; key and id are
  // filled just for logs of sessions.
  struct Held {
    std::size_t log = 0;
    std::string group;
    std::string record;
    std::string key;  // a session's key
    RowKey id;        // a session's identity
  };

  // Handed to the ZipReader when the file is a zip; only the Start and Csv stages use it directly.
  std::unique_ptr<ZipSource> source;
  std::optional<std::string> folder;  // a centre file's person read alone
  Stage stage = Stage::Start;
  std::uint64_t at = 0;  // the next byte of a CSV file
  std::unique_ptr<LogText> text;
  std::unique_ptr<ZipReader> zip;
  std::size_t entry = 0;  // the next entry of the archive
  std::optional<ZipEntryStream> stream;
  std::vector<Held> held;
  Provenance from;
  bool from_backup = false;
  std::size_t logs_found = 0, unreadable = 0, ok = 0, other_game = 0, skipped = 0;
};

ImportBatch::ImportBatch(LogRules rules, std::string own_device_id)
    : rules_(std::move(rules)), own_device_id_(std::move(own_device_id)) {}

// Stands here because Reading is complete only in this source, and deleting one needs the complete
// type.
ImportBatch::~ImportBatch() = default;

const LogShape* ImportBatch::shape_of(std::string_view kind) const {
  for (const LogShape& shape : rules_.logs)
    if (shape.kind == kind) return &shape;
  return nullptr;
}

// Replaces a reading still under way, its held rows with it. Groups, known keys and origins
// gathered from earlier files stay.
void ImportBatch::begin_file(std::unique_ptr<ZipSource> source) {
  reading_ = std::make_unique<Reading>();
  reading_->source = std::move(source);
  outcome_ = {};
  people_.clear();
}

void ImportBatch::begin_folder(std::unique_ptr<ZipSource> source, std::string folder) {
  // Has to come first, as it makes the reading that the folder is then set on.
  begin_file(std::move(source));
  reading_->folder = std::move(folder);
}

void ImportBatch::refuse(LogRefusal why, std::string detail) {
  outcome_.refusal = why;
  outcome_.detail = std::move(detail);
  outcome_.person.reset();
  // Emptying held keeps the rows read so far out of the batch, and Done ends step's loop.
  reading_->held.clear();
  reading_->stage = Reading::Stage::Done;
}

// False means there is more to read. The budget must be above 0, or no stage runs and the answer
// stays false; with no file begun it is true at once.
bool ImportBatch::step(std::size_t budget) {
  if (!reading_) return true;
  Reading& r = *reading_;
  auto new_text = [this, &r] {
    return std::make_unique<LogText>(
        rules_,
        [this, &r](const LogShape& shape, std::vector<std::string>& f) {
          Reading::Held h;
          // The index comes from the difference of addresses, so shape must be the element of
          // rules_.logs itself, not a copy of it.
          h.log = static_cast<std::size_t>(&shape - rules_.logs.data());
          h.group = shape.group < f.size() ? f[shape.group] : std::string();
          h.record = csv_record(f);
          if (shape.sessions) {
            h.key = session_key(f);
            h.id = row_key(shape, f);
          }
          r.held.push_back(std::move(h));
        },
        [&r](std::string key, std::string device) { r.from.origins[std::move(key)] = device; });
  };
  // A text's end: counted, and a formula refuses the whole file.
  auto end_text = [&r](LogText& text) -> LogRefusal {
    text.end();
    if (text.formula()) return LogRefusal::Formula;
    if (text.kind() == LogText::Kind::Log) {
      ++r.logs_found;
      r.ok += text.counts().ok;
      r.other_game += text.counts().other_game;
    }
    r.skipped += text.counts().skipped;
    return text.refusal();
  };
  try {
    std::size_t spent = 0;
    while (r.stage != Reading::Stage::Done && spent < budget) {
      switch (r.stage) {
        case Reading::Stage::Start: {
          const std::uint64_t size = r.source->size();
          if (size == 0) {
            refuse(LogRefusal::Empty, "empty");
            break;
          }
          if (size > IMPORT_SIZE_LIMIT) {
            refuse(LogRefusal::TooLarge, std::to_string(size) + " bytes");
            break;
          }
          std::string head;
          r.source->read(0, 4, head);
          if (looks_like_zip(head)) {
            r.zip = std::make_unique<ZipReader>(std::move(r.source));
            // Set for any zip, with a backup note or without; finish_file then applies its checks
            // for archives.
            r.from_backup = true;
            r.stage = Reading::Stage::ZipEntries;
            if (holds_people(r.zip->entries())) {
              // Filled before the refusal below, which leaves it alone, so the folders that
              // begin_folder can name remain listed.
              people_ = read_people(*r.zip);
              if (!r.folder) {
                refuse(LogRefusal::ManyPeople, std::to_string(people_.size()) + " people");
                break;
              }
            }
            // A zip that holds no people leaves people_ empty, so none_of is true and a named
            // folder is refused here as well.
            if (r.folder &&
                std::none_of(people_.begin(), people_.end(),
                             [&r](const ListedPerson& p) { return p.folder == *r.folder; })) {
              refuse(LogRefusal::NoLogsInZip, "no person's folder " + *r.folder);
              break;
            }
          } else if (r.folder) {
            refuse(LogRefusal::NotAZip, "not a centre file");
            break;
          } else {
            r.text = new_text();
            r.stage = Reading::Stage::Csv;
          }
          break;
        }
        case Reading::Stage::Csv: {
          std::string piece;
          const std::uint64_t size = r.source->size();
          if (r.at < size) {
            r.source->read(r.at,
                           static_cast<std::size_t>(std::min<std::uint64_t>(size - r.at, kPiece)),
                           piece);
            // Bytes were still due, so an empty piece is a failure. Without the throw the loop
            // would go round with neither at nor spent moving.
            if (piece.empty()) throw ZipError(ZipFault::NotAZip, "cannot read");
            r.at += piece.size();
            spent += piece.size();
          }
          const bool wanted = piece.empty() || r.text->feed(piece);
          // A file of 100,000 bytes takes two turns, 65,536 and then 34,464, and goes on to its
          // end in the second, or sooner when the text wants no more.
          if (wanted && r.at < size) break;
          const LogRefusal why = end_text(*r.text);
          if (why != LogRefusal::None) {
            refuse(why, "the file");
            break;
          }
          r.stage = Reading::Stage::Done;
          break;
        }
        case Reading::Stage::ZipEntries: {
          const std::vector<ZipEntry>& entries = r.zip->entries();
          // An empty stream means the next entry is still to be chosen. One turn opens an entry
          // and later turns feed it, so an entry can span several calls of step.
          if (!r.stream) {
            if (r.entry == entries.size()) {
              r.stage = Reading::Stage::Done;
              break;
            }
            const ZipEntry& e = entries[r.entry];
            if (e.is_folder() || (r.folder && !in_folder(e, *r.folder))) {
              ++r.entry;
              break;
            }
            // Passed over and counted, not refused: finish_file makes it a refusal only when the
            // archive yields no logs at all. An entry over the size limit, below, refuses the
            // whole zip.
            if (!e.readable()) {
              ++r.unreadable;
              ++r.entry;
              break;
            }
            if (e.size > IMPORT_SIZE_LIMIT) {
              refuse(LogRefusal::TooLarge, e.name + ": " + std::to_string(e.size) + " bytes");
              break;
            }
            if (is_backup_note(e)) {
              const Provenance note = backup_note(r.zip->read(e, BACKUP_NOTE_LIMIT));
              // Used in finish_file, when the sessions get their origin, so the note may lie
              // before or after the logs in the archive.
              r.from.device = note.device;
              r.from.device_id = note.device_id;
              outcome_.device = note.device;
              outcome_.person = note.person;
              ++r.entry;
              break;
            }
            r.stream.emplace(r.zip->open(e, IMPORT_SIZE_LIMIT));
            r.text = new_text();
            break;
          }
          std::string piece;
          const bool more = r.stream->next(piece, kPiece);
          spent += piece.size();
          if (more && r.text->feed(piece)) break;
          // The entry is read, or its text wants no more of it.
          const LogRefusal why = end_text(*r.text);
          // Other refusals concern this entry alone and are let go, so files that are no logs may
          // lie in the zip; finish_file judges the archive by its totals.
          if (why == LogRefusal::Formula) {
            refuse(why, entries[r.entry].name);
            break;
          }
          r.stream.reset();
          r.text.reset();
          ++r.entry;
          break;
        }
        case Reading::Stage::Done: break;
      }
    }
    if (r.stage != Reading::Stage::Done) return false;
    // Inside the try, since it can throw too; it may also still refuse the file.
    if (outcome_.refusal == LogRefusal::None) finish_file();
  } catch (const ZipError& e) {
    refuse(refusal_of(e.fault()), e.what());
  } catch (const std::bad_alloc&) {
    // bad_alloc is a std::exception, so its handler has to stand before the general one.
    refuse(LogRefusal::TooLarge, "out of memory");
  } catch (const std::exception& e) {
    refuse(LogRefusal::Unreadable, e.what());
  }
  outcome_.skipped = outcome_.refusal == LogRefusal::None ? r.skipped : 0;
  return true;
}

void ImportBatch::finish_file() {
  Reading& r = *reading_;
  // A lone CSV file was judged by its text's own refusal; an archive's entries were mostly let
  // pass, so the totals decide here.
  if (r.from_backup) {
    if (r.logs_found == 0) {
      if (r.unreadable > 0)
        refuse(LogRefusal::Unsupported, "entries compressed in a way not read");
      else
        refuse(LogRefusal::NoLogsInZip, "no logs");
      return;
    }
    // Some rows of this game are enough: 3 of its own beside 40 of another game's are taken, 0
    // beside 40 are refused.
    if (r.ok == 0 && r.other_game > 0) {
      refuse(LogRefusal::OtherGame, "another game's");
      return;
    }
  }
  // Origins files taken earlier in the batch name sessions of later files.
  for (const auto& [key, device] : r.from.origins) origins_.emplace(key, device);
  Provenance from = r.from;
  // emplace leaves a key that is there alone, so what this file says of a session wins over what
  // earlier files said.
  for (const auto& [key, device] : origins_) from.origins.emplace(key, device);
  for (Reading::Held& h : r.held) {
    Group& g = groups_[h.group];
    if (rules_.logs[h.log].sessions) {
      // key is copied, not moved, because session_origin still reads it in the same list.
      g.sessions.push_back({std::move(h.record), std::move(h.id), h.key,
                            session_origin(from, h.key, own_device_id_)});
    } else {
      g.rows[h.log] += h.record;
    }
  }
  // The records have been moved out. Clearing also means that another call of step on the finished
  // file adds no row twice.
  r.held.clear();
}

// A copy of the names, so a caller can go through them while take_group erases groups.
std::vector<std::string> ImportBatch::groups() const {
  std::vector<std::string> out;
  out.reserve(groups_.size());
  for (const auto& [group, rows] : groups_) out.push_back(group);
  return out;
}

void ImportBatch::known(std::string_view kind, std::string_view text) {
  const LogShape* shape = shape_of(kind);
  if (!shape) return;
  LogLineReader reader([this, shape](LogLineReader::Record& r) {
    if (r.too_long) return;
    // A row of the older layout has the key it has padded (row_key).
    const RowKey key = row_key(*shape, r.fields);
    // Sessions do not mark the group: first_rows in take_group asks about rows of the other logs
    // alone.
    if (!shape->sessions) groups_with_rows_.insert(key.group);
    known_.add(key);
  });
  reader.feed(text);
  reader.end();
}

std::vector<ImportBatch::Chunk> ImportBatch::take_group(const std::string& group) {
  std::vector<Chunk> out;
  auto it = groups_.find(group);
  if (it == groups_.end()) return out;
  Group& g = it->second;
  // Not null where it is used below: a group has sessions only when finish_file met a log with
  // that flag.
  const LogShape* sessions = nullptr;
  for (const LogShape& shape : rules_.logs)
    if (shape.sessions) sessions = &shape;
  for (Group::Session& s : g.sessions) {
    // Adding the key also catches repeats within the batch: of two files with the same session,
    // the first gives the chunk and the second counts as there.
    if (!known_.add(s.id)) {
      ++counts_.sessions_there;
      continue;
    }
    Chunk c;
    c.kind = sessions->kind;
    c.session = group;
    c.uid = "import:" + c.kind + ":" + s.key;
    c.text = std::move(s.record);
    c.origin = std::move(s.origin);
    c.rows = 1;
    ++counts_.sessions_added;
    out.push_back(std::move(c));
  }
  for (auto& [log, text] : g.rows) {
    const LogShape& shape = rules_.logs[log];
    Chunk c;
    c.kind = shape.kind;
    c.session = group;
    // Asked before the insert further down, so when a new group has rows in two logs, only the
    // first chunk made is marked.
    c.first_rows = !groups_with_rows_.contains(group);
    LogLineReader reader([&](LogLineReader::Record& r) {
      if (r.too_long) return;
      if (!known_.add(row_key(shape, r.fields))) {
        ++counts_.rows_there;
        return;
      }
      c.text += csv_record(r.fields);
      ++c.rows;
    });
    reader.feed(text);
    reader.end();
    // Nothing new in this log: no chunk, and the group is not marked as having rows.
    if (c.rows == 0) continue;
    groups_with_rows_.insert(group);
    counts_.rows_added += c.rows;
    // Made from the rows left after the known ones are taken out, so the same new rows give the
    // same uid again.
    c.uid =
        "import:" + c.kind + ":" + group + ":" + digest_text(c.text) + ":" + std::to_string(c.rows);
    out.push_back(std::move(c));
  }
  // A second call for this group returns nothing. The keys stay in known_, so the same rows in a
  // later file count as there.
  groups_.erase(it);
  return out;
}

}  // namespace lumen
