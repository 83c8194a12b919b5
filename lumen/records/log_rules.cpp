/*
 * Turns the CSV text of a log into checked rows, gives each row an identity, and settles which
 * device a session came from. LogText passes bytes to a LogLineReader, which calls back record():
 * the first record decides what the text is, and later ones are counted, skipped or handed on.
 * row_key then reduces a row to a group and an entry, which KnownRows compares to find duplicates.
 * The rules given to a LogText must outlive it unchanged, since it keeps a reference and a pointer
 * into them. refusal() gives its final answer only after end().
 */
#include "records/log_rules.h"

#include <algorithm>
#include <cstring>
#include <utility>

#include "core/json_read.h"
#include "records/shared_session_logger.h"

namespace lumen {

namespace log_fields {
namespace {
bool digits(std::string_view t) {
  return !t.empty() && std::all_of(t.begin(), t.end(), [](char c) { return c >= '0' && c <= '9'; });
}
// The caller checks the text with digits() first; at most four digits are passed, so the int
// cannot overflow.
int number(std::string_view t) {
  int n = 0;
  for (char c : t) n = n * 10 + (c - '0');
  return n;
}
}  // namespace

bool local_time(std::string_view t) {
  // The length is tested first, so the fixed positions read here and below are all within the
  // text.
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
  // 2024-02-29 passes, since 2024 is a leap year and the limit becomes 28 + 1; 1900-02-29 fails,
  // as 1900 divides by 100 but not by 400.
  if (day > kDays[month - 1] + (month == 2 && leap ? 1 : 0)) return false;
  return number(t.substr(11, 2)) <= 23 && number(t.substr(14, 2)) <= 59 &&
         number(t.substr(17, 2)) <= 59;
}

bool session_id(std::string_view t) {
  // 26 is the 19 characters of the local time, the dot and six digits.
  return t.size() == 26 && local_time(t.substr(0, 19)) && t[19] == '.' && digits(t.substr(20));
}

bool whole_number(std::string_view t, bool negative_too) {
  if (negative_too && !t.empty() && t[0] == '-') t.remove_prefix(1);
  // Eighteen digits fit a signed 64-bit integer. The sign is removed before counting, and a lone
  // "-" leaves an empty text, which digits() refuses.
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
    // "-5" is a plain number and passes; "-" alone and "-A1" count as formulas.
    case '-': return t.size() < 2 || t[1] < '0' || t[1] > '9';
    default: return false;
  }
}
}  // namespace log_fields

namespace {

// Indexes the fields without a length check: LogText::record has already brought the row to the
// full number of columns.
bool session_row(const std::vector<std::string>& f) {
  // game, status, started_at, ended_at, duration_seconds, language, then the counters.
  namespace fields = log_fields;
  if (f[1] != "completed" && f[1] != "stopped") return false;
  if (!fields::local_time(f[2]) || !fields::local_time(f[3])) return false;
  // A negative duration is accepted, and formula_like lets it through as well because a digit
  // follows the minus sign.
  if (!fields::whole_number(f[4], true)) return false;
  if (f[5].empty() || f[5].size() > 16) return false;
  for (char c : f[5]) {
    const bool word = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                      c == '-' || c == '_';
    if (!word) return false;
  }
  for (std::size_t i = 6; i < f.size(); ++i) {
    // An empty counter is not a whole number, so it makes the row malformed.
    if (!fields::whole_number(f[i])) return false;
  }
  return true;
}

}  // namespace

// `identity` stays empty, so row_key compares sessions by their whole row: two that differ in one
// counter are two sessions. With no older layout set, only the full number of columns is accepted.
LogShape session_log_shape() {
  LogShape shape;
  shape.kind = std::string(SESSIONS_KIND);
  shape.columns.assign(std::begin(SessionLogger::COLUMNS), std::end(SessionLogger::COLUMNS));
  shape.well_formed = session_row;
  shape.group = 2;  // started_at
  shape.sessions = true;
  return shape;
}

std::string csv_record(const std::vector<std::string>& fields) {
  std::string out;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) out += ',';
    const std::string& f = fields[i];
    if (f.find_first_of(",\"\r\n") == std::string::npos) {
      out += f;
      continue;
    }
    out += '"';
    for (char c : f) {
      // The field a"b,c is written as "a""b,c".
      if (c == '"') out += '"';
      out += c;
    }
    out += '"';
  }
  out += "\r\n";
  return out;
}

std::string session_key(const std::vector<std::string>& fields) {
  std::string key;
  for (std::size_t i = 0; i < fields.size(); ++i) {
    if (i > 0) key += ',';
    // Fields are joined without quoting. The first field of an origins record, once its CSV
    // quoting is undone, is compared with this text byte for byte, so any change here loses the
    // match with origins files already written.
    key += fields[i];
  }
  return key;
}

namespace {

// The text without control characters, cut to 80 bytes of whole UTF-8
// characters; with `no_formula`, without a formula's first characters too.
std::string clean_text(std::string_view text, bool no_formula) {
  std::string out;
  for (char c : text) {
    // The cast matters where char is signed: bytes of UTF-8 characters above 0x7F would otherwise
    // be negative and be dropped as control characters.
    if (static_cast<unsigned char>(c) >= 0x20 && c != 0x7F) out += c;
  }
  while (no_formula && !out.empty() && log_fields::formula_like(out)) out.erase(0, 1);
  if (out.size() > 80) {
    // Steps back from the first byte to be dropped while it is a continuation byte. With a
    // three-byte character at bytes 79 to 81, byte 80 is a continuation and byte 79 is not, so 79
    // bytes are kept.
    std::size_t cut = 80;
    while (cut > 0 && (static_cast<unsigned char>(out[cut]) & 0xC0) == 0x80) --cut;
    out.resize(cut);
  }
  return out;
}

// 1 to 64 letters, digits, '-', '_' or '.' of ASCII.
bool plain_id(std::string_view text) {
  if (text.empty() || text.size() > 64) return false;
  for (char c : text) {
    const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') ||
                    c == '-' || c == '_' || c == '.';
    if (!ok) return false;
  }
  return true;
}

// A picture's key (a name in the game's pool, in any language): 1 to 64
// bytes, without a control character, a slash, a backslash or a dot first.
bool picture_key(std::string_view text) {
  if (text.empty() || text.size() > 64 || text.front() == '.') return false;
  for (char c : text) {
    if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '/' || c == '\\') return false;
  }
  return true;
}

}  // namespace

std::string clean_device(std::string_view text) { return clean_text(text, true); }

std::optional<PersonNote> person_note(const json::Value& person) {
  const std::string* id = json::string_member(person, "id");
  // Without a usable id there is no person at all, whereas a bad mark below only leaves the mark
  // unset.
  if (!id || !plain_id(*id)) return std::nullopt;
  PersonNote note;
  note.id = *id;
  if (const std::string* name = json::string_member(person, "name"))
    note.name = clean_text(*name, false);
  const std::string* mark = json::string_member(person, "mark");
  if (mark && picture_key(*mark)) note.mark = *mark;
  return note;
}

std::string_view refusal_key(LogRefusal why) {
  using R = LogRefusal;
  switch (why) {
    // None has no name of its own and gets the fallback after the switch.
    case R::None: break;
    case R::Unreadable: return "unreadable";
    case R::Empty: return "empty";
    case R::TooLarge: return "too_large";
    case R::NotALog: return "not_log";
    case R::OtherGame: return "other_game";
    case R::Formula: return "formula";
    case R::NotAZip: return "not_zip";
    case R::Torn: return "torn";
    case R::Unsupported: return "unsupported";
    case R::NoLogsInZip: return "no_logs";
    case R::NotWritten: return "later";
    case R::Stopped: return "stopped";
    case R::ManyPeople: return "many_people";
  }
  return "unreadable";
}

// ---- one text ---------------------------------------------------------------------

LogText::LogText(const LogRules& rules,
                 std::function<void(const LogShape&, std::vector<std::string>&)> take,
                 std::function<void(std::string, std::string)> origin)
    : rules_(rules),
      take_(std::move(take)),
      origin_(std::move(origin)),
      reader_([this](LogLineReader::Record& r) { record(r); }) {}

bool LogText::feed(std::string_view bytes) {
  if (stop_) return false;
  reader_.feed(bytes);
  // Once stop_ is set in the middle of a piece, the reader still goes through the rest of it, but
  // record() ignores what it yields.
  return !stop_;
}

void LogText::end() {
  if (!stop_) reader_.end();
}

// A formula outranks everything else, in an origins file too.
LogRefusal LogText::refusal() const {
  if (formula_) return LogRefusal::Formula;
  switch (kind_) {
    case Kind::Undecided: return any_ ? LogRefusal::NotALog : LogRefusal::Empty;
    case Kind::Other: return LogRefusal::NotALog;
    case Kind::Origins: return LogRefusal::None;
    case Kind::Log: break;
  }
  // Three rows of another game and none of ours give OtherGame; one good row among them gives
  // None, and so does a log with only its header.
  return counts_.ok == 0 && counts_.other_game > 0 ? LogRefusal::OtherGame : LogRefusal::None;
}

void LogText::record(LogLineReader::Record& r) {
  if (stop_) return;
  any_ = true;
  if (kind_ == Kind::Undecided) {
    const std::vector<std::string>& f = r.fields;
    auto starts = [&](const std::vector<std::string>& columns, std::size_t n) {
      return n > 0 && f.size() == n && std::equal(f.begin(), f.end(), columns.begin());
    };
    // `unended` is not tested for the header, so a file holding just a header without a line end
    // is still recognised.
    if (!r.broken && !r.too_long) {
      for (const LogShape& shape : rules_.logs) {
        if (starts(shape.columns, shape.columns.size()) ||
            starts(shape.columns, shape.older_columns)) {
          kind_ = Kind::Log;
          shape_ = &shape;
          // Without a "game" column, column 0 is the one compared with the game's key.
          const auto game = std::find(shape.columns.begin(), shape.columns.end(), "game");
          game_column_ = game == shape.columns.end()
                             ? 0
                             : static_cast<std::size_t>(game - shape.columns.begin());
          return;
        }
      }
      if (f.size() == std::size(ORIGIN_COLUMNS) && f[0] == ORIGIN_COLUMNS[0] &&
          f[1] == ORIGIN_COLUMNS[1]) {
        kind_ = Kind::Origins;
        return;
      }
    }
    kind_ = Kind::Other;
    stop_ = true;
    return;
  }
  // Runs before the checks that skip a row, so a formula refuses the whole text even in a row that
  // would have been passed over.
  for (const std::string& field : r.fields) {
    if (log_fields::formula_like(field)) {
      formula_ = stop_ = true;
      return;
    }
  }
  // A last line without its line end may have been cut short: 120 cut to 12 would still look like
  // a good number.
  if (r.too_long || r.broken || r.unended) {
    ++counts_.skipped;
    return;
  }
  std::vector<std::string>& f = r.fields;
  if (kind_ == Kind::Origins) {
    if (f.size() != 2) {
      ++counts_.skipped;
      return;
    }
    ++counts_.ok;
    if (origin_) origin_(f[0], clean_device(f[1]));
    return;
  }
  const LogShape& shape = *shape_;
  // Either length is accepted whichever header was read; the resize below then fills an older row
  // with empty fields, so the checks can index every column.
  if (f.size() != shape.columns.size() &&
      (shape.older_columns == 0 || f.size() != shape.older_columns)) {
    ++counts_.skipped;
    return;
  }
  f.resize(shape.columns.size());
  if (f[game_column_] != rules_.game_key) {
    ++counts_.skipped;
    // A row with an empty game field is skipped but is not evidence of another game's log.
    if (!f[game_column_].empty()) ++counts_.other_game;
    return;
  }
  if (shape.well_formed && !shape.well_formed(f)) {
    ++counts_.skipped;
    return;
  }
  ++counts_.ok;
  // Rows go out as they are read, before a later formula can refuse the text, so the receiver must
  // hold them until refusal() is known.
  if (take_) take_(shape, f);
}

// ---- rows' identities -------------------------------------------------------------

namespace {
constexpr char kFieldSep = '\x1e';
constexpr char kEntrySep = '\x1f';
}  // namespace

RowKey row_key(const LogShape& shape, const std::vector<std::string>& f) {
  RowKey key;
  bool by_identity = !shape.identity.empty();
  for (std::size_t c : shape.identity) {
    // One empty or absent identity column is enough to fall back to the whole row.
    if (c >= f.size() || f[c].empty()) by_identity = false;
  }
  if (shape.group < f.size()) key.group = f[shape.group];
  if (by_identity) {
    // The leading '#' or '=' keeps an entry made from identity columns from equalling one made
    // from a whole row.
    key.entry.push_back('#');
    for (std::size_t c : shape.identity) {
      key.entry += f[c];
      key.entry += kFieldSep;
    }
    return key;
  }
  key.entry.push_back('=');
  for (const std::string& field : f) {
    key.entry += field;
    key.entry += kFieldSep;
  }
  // Empty fields at the end (a row of the older layout, its later columns
  // empty) are the same row as without them.
  while (!key.entry.empty() && key.entry.back() == kFieldSep) key.entry.pop_back();
  return key;
}

bool KnownRows::contains(const RowKey& key) const {
  auto it = groups_.find(key.group);
  if (it == groups_.end()) return false;
  const std::string& text = it->second;
  const std::string_view entry = key.entry;
  for (std::size_t at = text.find(entry); at != std::string::npos; at = text.find(entry, at + 1)) {
    const std::size_t after = at + entry.size();
    // A hit counts only between two separators; otherwise "=a" would be found inside "=ab". After
    // a partial hit the search resumes one byte further on.
    if (at > 0 && text[at - 1] == kEntrySep && after < text.size() && text[after] == kEntrySep)
      return true;
  }
  return false;
}

bool KnownRows::add(const RowKey& key) {
  if (contains(key)) return false;
  std::string& text = groups_[key.group];
  // Neighbouring entries share a separator: the group's text opens with one and each entry adds
  // one after itself, which gives contains() a boundary on both sides.
  if (text.empty()) text += kEntrySep;
  text += key.entry;
  text += kEntrySep;
  return true;
}

// ---- where sessions came from -----------------------------------------------------

std::optional<std::string> session_origin(const Provenance& from, const std::string& session_key,
                                          std::string_view own_device_id) {
  // The origins are consulted before the device id, so a session this device once received from
  // another keeps that origin when its own backup is brought back.
  if (auto it = from.origins.find(session_key); it != from.origins.end()) return it->second;
  // An empty id means the backup does not say, and must not match an own id that is empty too.
  if (!from.device_id.empty() && from.device_id == own_device_id) return std::nullopt;
  // This may be an empty text, which still differs from nothing: the session came from elsewhere,
  // but the device is unknown.
  return from.device;
}

Provenance backup_note(std::string_view json) {
  Provenance p;
  const std::optional<json::Value> note = json::decode(json);
  // Text that is not JSON gives an empty note rather than an error, so its sessions count as
  // coming from an unnamed device.
  if (!note) return p;
  auto text = [&](std::string_view name) {
    const std::string* t = json::string_member(*note, name);
    return t != nullptr ? *t : std::string();
  };
  p.device = clean_device(text("device"));
  p.device_id = clean_device(text("device_id"));
  if (const json::Value* person = json::member(*note, "person")) p.person = person_note(*person);
  return p;
}

}  // namespace lumen
