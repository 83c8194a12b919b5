/*
 * Carries the rows a game writes to its log files over to the page's log store, and keeps a
 * journal in the page's storage for what the store has not yet confirmed. rows_written() cuts new
 * whole records from the files into chunks, journals them, then hands them over under a request
 * number; kept() drops them once the page confirms. Beside them the journal holds provisional rows
 * for the open session and round, rebuilt whenever note() or touch() reports activity.
 * take_legacy() brings over sessions stored in an older format.
 */
#include "browser/web_journal.h"

#include <algorithm>
#include <charconv>
#include <fstream>
#include <iterator>

#include "core/json_text.h"
#include "core/text_catalogue.h"
#include "records/csv_records.h"

namespace lumen {
namespace {

using Micros = std::chrono::microseconds;

// Also fixes the length of an old journal line: decode_legacy() takes only lines of 4 + this many
// fields, so a change to COUNTERS changes which lines it accepts.
constexpr std::size_t kCounterCount = std::size(SessionLogger::COUNTERS);
constexpr std::string_view kSessionsKind = SESSIONS_KIND;
// How many sessions of this window awaiting their rows are told apart.
constexpr std::size_t kOpenIdsKept = 16;

// The whole text must be the number: "", "12x", "+5" and a value beyond 64 bits all give nothing.
std::optional<std::int64_t> whole_number(std::string_view text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return value;
}

// Empty parts are kept, so "a  b" split at a space gives three parts and an empty text gives one
// empty part.
std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// The length of the first whole record of `text`, up to its CR LF outside
// double quotes (csv_record's dialect); 0 when there is none yet.
std::size_t record_length(std::string_view text) {
  // A doubled quote inside a quoted field flips this twice and leaves it as it was, so a line
  // break within quotes does not end the record.
  bool quoted = false;
  for (std::size_t i = 0; i < text.size(); ++i) {
    if (text[i] == '"') {
      quoted = !quoted;
    } else if (!quoted && text[i] == '\n' && i > 0 && text[i - 1] == '\r') {
      return i + 1;
    }
  }
  return 0;
}

std::optional<std::size_t> column(const std::vector<std::string>& columns, std::string_view name) {
  const auto it = std::find(columns.begin(), columns.end(), name);
  if (it == columns.end()) return std::nullopt;
  return static_cast<std::size_t>(it - columns.begin());
}

std::string header_of(std::string_view kind) { return std::string(kind) + ".header"; }

// The uid is the same for every header of a kind, unlike the numbered uids of rows, and the
// session is empty because a header belongs to none.
LogChunk header_chunk(std::string_view kind, std::string text) {
  return {header_of(kind), header_of(kind), "", std::move(text), false};
}

// Everything from `offset` to the end; empty when the file cannot be opened or has not grown past
// it. A short read is cut to what arrived.
std::string read_from(const std::filesystem::path& path, std::size_t offset) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return {};
  in.seekg(0, std::ios::end);
  const auto size = static_cast<std::size_t>(std::max<std::streamoff>(in.tellg(), 0));
  if (size <= offset) return {};
  in.seekg(static_cast<std::streamoff>(offset));
  std::string text(size - offset, '\0');
  in.read(text.data(), static_cast<std::streamsize>(text.size()));
  text.resize(static_cast<std::size_t>(std::max<std::streamsize>(in.gcount(), 0)));
  return text;
}

// An error counts as size 0, so take_records() treats a file that has gone as one to start over.
std::size_t size_of(const std::filesystem::path& path) {
  std::error_code ec;
  const auto size = std::filesystem::file_size(path, ec);
  return ec ? 0 : static_cast<std::size_t>(size);
}

}  // namespace

// A store that fails to open, or gives no name, does not stop the game: the window is then called
// "window". The name goes into the storage key and the uids of row chunks, which keeps windows
// with different names apart.
SessionJournal::SessionJournal(web::Page& page, std::string game_key, SessionLogger::Clock clock)
    : page_(page), game_key_(std::move(game_key)), clock_(std::move(clock)) {
  try {
    window_ = page_.open_log_store(game_key_);
  } catch (...) {
  }
  if (window_.empty()) window_ = "window";
  key_ = game_key_ + ".journal." + window_;
}

// While leave() runs, the one moment it fixed; otherwise the clock.
LocalTime SessionJournal::now() const { return held_ ? *held_ : clock_(); }

std::string SessionJournal::encode(const std::vector<LogChunk>& chunks) {
  json::Array out;
  for (const LogChunk& c : chunks) {
    json::Object o{{"uid", c.uid}, {"file", c.file}, {"session", c.session}, {"text", c.text}};
    if (c.legacy) o.emplace_back("legacy", true);
    out.emplace_back(std::move(o));
  }
  return json::encode(out);
}

std::vector<LogChunk> SessionJournal::pending() const {
  std::vector<LogChunk> out;
  for (const Pending& p : pending_) out.push_back(p.chunk);
  return out;
}

// Writes the whole journal anew each time, pending chunks and provisional rows together, and
// removes the key when there is neither.
void SessionJournal::store() {
  try {
    if (pending_.empty() && unwritten_.empty()) {
      page_.remove_storage(key_);
      return;
    }
    std::string text = "{\"chunks\": " + encode(pending()) + ", \"unwritten\": ";
    text += encode(unwritten_) + "}";
    page_.write_storage(key_, text);
  } catch (...) {
    // A journal that could not be written must not stand for a later state:
    // without it the rows are only as safe as the page staying open.
    try {
      page_.remove_storage(key_);
    } catch (...) {
    }
  }
}

// A confirmation covers its own request and those before it: kept(2) drops requests 1 and 2 and
// leaves 3. A late kept(1) then finds nothing to drop and skips the write.
void SessionJournal::kept(int request) {
  const auto before = pending_.size();
  std::erase_if(pending_, [request](const Pending& p) { return p.request <= request; });
  if (pending_.size() != before) store();
}

// Oldest first, without duplicates; the seventeenth id pushes out the oldest. session_of() relies
// on this order.
void SessionJournal::remember_id(const std::string& id) {
  if (std::find(open_ids_.begin(), open_ids_.end(), id) != open_ids_.end()) return;
  open_ids_.push_back(id);
  if (open_ids_.size() > kOpenIdsKept) open_ids_.erase(open_ids_.begin());
}

// Finds the session a record belongs to. The columns are looked up by name in the header, so
// take_records() must have taken the file's header first.
std::string SessionJournal::session_of(std::string_view kind,
                                       const std::vector<std::string>& fields) {
  const std::vector<std::string>& columns = taken_[std::string(kind)].columns;
  if (kind == kSessionsKind) {
    // The row names its start to the second: the oldest session of this
    // window that began in that second and has no row yet is its own.
    const auto at = column(columns, "started_at");
    const std::string started = at && *at < fields.size() ? fields[*at] : std::string();
    for (auto it = open_ids_.begin(); it != open_ids_.end(); ++it) {
      // An empty start would be a prefix of every id, hence the second test.
      if (it->starts_with(started) && !started.empty()) {
        std::string id = *it;
        // An id serves one sessions row only, so two sessions begun in the same second get their
        // rows in the order they began.
        open_ids_.erase(it);
        return id;
      }
    }
    return started;
  }
  const auto id_at = column(columns, "session_id");
  const auto start_at = column(columns, "session_started_at");
  std::string id;
  if (id_at && *id_at < fields.size() && !fields[*id_at].empty()) {
    id = fields[*id_at];
    // Remembered so that the session's own row, which carries only its start, can be matched to
    // this id later.
    remember_id(id);
  } else if (start_at && *start_at < fields.size()) {
    id = fields[*start_at];
  }
  return id;
}

// Takes the records added since the last call. taken.bytes moves on by whole records only, so a
// half-written one is left in place and read again next time.
std::vector<LogChunk> SessionJournal::take_records(std::string_view kind,
                                                   const std::filesystem::path& path) {
  FileTaken& taken = taken_[std::string(kind)];
  if (size_of(path) < taken.bytes) taken = FileTaken{};  // made anew
  const std::string text = read_from(path, taken.bytes);
  std::string_view rest = text;
  std::vector<LogChunk> chunks;
  for (std::size_t length = record_length(rest); length > 0; length = record_length(rest)) {
    const std::string_view record = rest.substr(0, length);
    rest.remove_prefix(length);
    const bool first = taken.bytes == 0;
    taken.bytes += length;
    if (first) {
      // The game made the file this load: its first record is the header.
      taken.header = record;
      taken.columns = first_record_fields(record);
      continue;
    }
    const std::string session = session_of(kind, first_record_fields(record));
    // Neighbouring records of one session share a chunk: sessions A, A, B, A make three chunks, in
    // file order.
    if (!chunks.empty() && chunks.back().file == kind && chunks.back().session == session) {
      chunks.back().text += record;
    } else {
      chunks.push_back({window_ + ':' + std::to_string(++next_chunk_), std::string(kind), session,
                        std::string(record), false});
    }
  }
  // Every hand-over carries the file's header: a store made anew (the
  // browser emptied it) gets it with its first rows.
  if (!chunks.empty() && !taken.header.empty())
    chunks.insert(chunks.begin(), header_chunk(kind, taken.header));
  return chunks;
}

void SessionJournal::follow(Source source) { source_ = std::move(source); }

// To be called after the game has written to its files; takes new rows from every file the source
// lists and sends them as one request.
void SessionJournal::rows_written() {
  std::vector<LogChunk> chunks;
  if (source_.files) {
    for (const JournalFile& file : source_.files()) {
      std::vector<LogChunk> taken = take_records(file.kind, file.path);
      chunks.insert(chunks.end(), std::make_move_iterator(taken.begin()),
                    std::make_move_iterator(taken.end()));
    }
  }
  // After the files are read, as the rows just written may have closed the session or round that
  // the provisional rows stood for.
  refresh_unwritten();
  if (chunks.empty()) {
    // No new rows, but the provisional ones may have changed.
    store();
    return;
  }
  const int request = ++requests_;
  for (const LogChunk& c : chunks) pending_.push_back({c, request});
  // Journalled before the hand-over, so the rows are already in storage if the page closes before
  // the store confirms them.
  store();
  try {
    // The callback holds `this`, so the journal must outlive any confirmation still to come. If
    // the call throws, the rows stay in pending_.
    page_.keep_chunks(encode(chunks), [this, request] { kept(request); });
  } catch (...) {
  }
}

// Builds the rows that would be written if play ended at the last activity: the open round's, and
// the open session's as "stopped". Their uids are made from kind and session after ":u:", so a
// rebuilt row keeps its uid and cannot be mistaken for a numbered chunk.
void SessionJournal::refresh_unwritten() {
  std::vector<LogChunk> out;
  if (source_.open_round) {
    if (std::optional<OpenRound> round = source_.open_round(activity_steady_)) {
      out.push_back(header_chunk(round->kind, std::move(round->header)));
      out.push_back({window_ + ":u:" + round->kind + ':' + round->session, round->kind,
                     round->session, std::move(round->text), false});
    }
  }
  const SessionLogger* logger = source_.logger;
  if (logger != nullptr && logger->active && logger->started_at) {
    const std::string id = session_id_text(*logger->started_at);
    out.push_back(header_chunk(kSessionsKind, csv_record({std::begin(SessionLogger::COLUMNS),
                                                          std::end(SessionLogger::COLUMNS)})));
    // The last activity may date from before this session began; the larger of the two times keeps
    // the end from preceding the start.
    out.push_back(
        {window_ + ":u:" + std::string(kSessionsKind) + ':' + id, std::string(kSessionsKind), id,
         csv_record(logger->row("stopped", std::max(activity_at_, *logger->started_at))), false});
  }
  // Replaced as a whole, so the rows of a session or round that has closed disappear.
  unwritten_ = std::move(out);
}

// Both clocks are read together: the local time ends the session's provisional row, the steady one
// goes to the open round. Without a steady clock it is 0.
void SessionJournal::moved() {
  activity_at_ = now();
  activity_steady_ = source_.steady_ms ? source_.steady_ms() : 0.0;
  refresh_unwritten();
  store();
}

// Compares the session, activity, round and counters with the last pass and writes to storage only
// when one of them differs.
void SessionJournal::note(std::string_view activity, const RoundMark& round) {
  const SessionLogger* logger = source_.logger;
  const std::optional<LocalTime> started =
      logger != nullptr && logger->active ? logger->started_at : std::optional<LocalTime>();
  // Read only while a session is open, so only with a logger.
  auto counter = [logger](std::size_t i) {
    const std::int64_t* value = logger->metrics.find(SessionLogger::COUNTERS[i]);
    return value ? *value : 0;
  };
  // Runs after every pass: an unchanged pass is told apart without building anything.
  if (seen_ && seen_->started_at == started && seen_->activity == activity &&
      seen_->round == round && seen_->counters.size() == (started ? kCounterCount : 0)) {
    // The size test above lets this loop run only with a session open or with no counters, so
    // counter() never meets a null logger.
    bool same = true;
    for (std::size_t i = 0; i < seen_->counters.size() && same; ++i)
      same = seen_->counters[i] == counter(i);
    if (same) return;
  }
  // Worked out before seen_ is replaced, since it compares with the previous pass.
  const bool new_session = started && (!seen_ || seen_->started_at != started);
  Seen seen{started, {}, std::string(activity), round};
  if (started)
    for (std::size_t i = 0; i < kCounterCount; ++i) seen.counters.push_back(counter(i));
  seen_ = std::move(seen);
  if (new_session) remember_id(session_id_text(*started));
  moved();
}

// Moves the last activity on even where note() would see no change; does nothing with neither a
// session nor a round open.
void SessionJournal::touch(bool round_open) {
  const SessionLogger* logger = source_.logger;
  if ((logger != nullptr && logger->active) || round_open) moved();
}

// Runs `stop` with now() held at one moment, so the times it reads there agree. An exception from
// `stop` is swallowed, which also makes sure the clock is released.
void SessionJournal::leave(const std::function<void()>& stop) {
  held_ = clock_();
  try {
    stop();
  } catch (...) {
  }
  held_.reset();
}

// One session a line, split at single spaces: status, start, end, saving, then the counters. A
// line that does not fit is skipped and the others still count.
std::vector<LegacyJournalEntry> SessionJournal::decode_legacy(std::string_view text) {
  std::vector<LegacyJournalEntry> entries;
  for (std::string_view line : split(text, '\n')) {
    const auto fields = split(line, ' ');
    if (fields.size() != 4 + kCounterCount) continue;
    const std::string_view status = fields[0];
    if (status.empty() || !std::all_of(status.begin(), status.end(), [](char c) {
          return (c >= 'a' && c <= 'z') || c == '_' || c == '-';
        }))
      continue;
    LegacyJournalEntry e;
    // "-" stands for no status, an open session, which take_legacy() writes as "stopped".
    e.status = status == "-" ? "" : std::string(status);
    const auto started = whole_number(fields[1]), ended = whole_number(fields[2]),
               saving = whole_number(fields[3]);
    // `saving` has to fit an int before the cast below.
    if (!started || !ended || !saving || *saving < 0 || *saving > INT32_MAX) continue;
    e.started_at = LocalTime{Micros{*started}};
    e.ended_at = LocalTime{Micros{*ended}};
    e.saving = static_cast<int>(*saving);
    bool ok = true;
    for (std::size_t i = 0; i < kCounterCount && ok; ++i) {
      const auto value = whole_number(fields[4 + i]);
      ok = value.has_value();
      if (ok) e.counters.push_back(*value);
    }
    // One unreadable counter drops the whole entry, so no session comes through with part of its
    // counts.
    if (ok) entries.push_back(std::move(e));
  }
  return entries;
}

// Hands the old journal's sessions to the store and removes the old key only once the page
// confirms. If that never comes, the next call reads the same text and builds the same uids. A
// text with no readable line still sends the header, and its key goes the same way.
void SessionJournal::take_legacy() {
  const std::string key = game_key_ + ".open_session";
  std::optional<std::string> text;
  try {
    text = page_.read_storage(key);
  } catch (...) {
  }
  if (!text) return;
  // Every session the journal of the build before held, as that build would
  // have written it at its next load: an open one as "stopped" at its last
  // activity, a written one exactly as written.
  std::vector<LogChunk> chunks{header_chunk(
      kSessionsKind,
      csv_record({std::begin(SessionLogger::COLUMNS), std::end(SessionLogger::COLUMNS)}))};
  for (const LegacyJournalEntry& e : decode_legacy(*text)) {
    const LocalTime ended = std::max(e.ended_at, e.started_at);
    // Used only to lay out a row in the current columns: it is filled by hand and asked for row(),
    // with its clock fixed at the session's end.
    SessionLogger logger(game_key_, std::filesystem::path("."), [ended] { return ended; });
    logger.active = true;
    logger.started_at = e.started_at;
    for (std::size_t i = 0; i < kCounterCount; ++i) {
      // An entry with fewer counters than COUNTERS has the rest set to 0.
      logger.metrics[SessionLogger::COUNTERS[i]] = i < e.counters.size() ? e.counters[i] : 0;
    }
    logger.metadata["language"] = texts_in_use().code();
    // Named by its start to the second, as the rows of that build are.
    chunks.push_back({"legacy/" + session_id_text(e.started_at), std::string(kSessionsKind),
                      format_local_time(e.started_at),
                      csv_record(logger.row(e.status.empty() ? "stopped" : e.status, ended)),
                      true});
  }
  try {
    page_.keep_chunks(encode(chunks), [this, key] {
      try {
        page_.remove_storage(key);
      } catch (...) {
      }
    });
  } catch (...) {
  }
}

}  // namespace lumen
