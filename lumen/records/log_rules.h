// The rules of a game's logs as every device reads them: how a log's CSV
// text is read (a record at a time, in pieces, each record and field
// bounded), which layouts a log has (known by its header), when a row is
// well-formed, when two rows are the same, and which device a session came
// from. The desktop's import and the browser's (this code compiled to
// WebAssembly, log_rules_module) read with these alone.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "core/json_text.h"

namespace lumen {

// One of a game's logs.
struct LogShape {
  std::string kind;  // log_file_name's kind
  std::vector<std::string> columns;
  // The log's older layout, its first `older_columns` columns (0: none).
  // Rows of either length are read under either header, as the game's own
  // report reads them; a shorter row gets empty fields for the later columns.
  std::size_t older_columns = 0;
  // Whether a row (as many fields as `columns`, this game's key in `game`)
  // is well-formed.
  std::function<bool(const std::vector<std::string>&)> well_formed;
  // A row's identity: these columns when none of them is empty; otherwise
  // the whole row.
  std::vector<std::size_t> identity;
  // The column whose rows are kept together (the session's start): any
  // column that the rows of one session share, in every log of the game.
  std::size_t group = 0;
  // Its rows are sessions: each one a session, whose device is kept.
  bool sessions = false;
};

// A game's logs, for its key.
struct LogRules {
  std::string game_key;
  std::vector<LogShape> logs;
};

// The shape of the series' session log (shared_session_logger), with its
// checks of a row.
LogShape session_log_shape();

// The origins file beside the logs: each session brought in, by its key,
// with the device it came from.
inline constexpr std::string_view ORIGIN_COLUMNS[] = {"session", "device"};

// One CSV record ended by CR LF, as every log writes it. A field is quoted
// only when it holds a comma, a double quote, CR or LF; quotes inside are
// doubled.
std::string csv_record(const std::vector<std::string>& fields);

// A session's key in the origins file and the report: its fields joined by
// commas.
std::string session_key(const std::vector<std::string>& fields);

// A device's text as it is kept: no control characters, no formula's first
// character, at most 80 bytes (whole UTF-8 characters).
std::string clean_device(std::string_view text);

// Checks of a field, for LogShape::well_formed.
namespace log_fields {
// "YYYY-MM-DDTHH:MM:SS" naming a real date and time.
bool local_time(std::string_view text);
// A local time with six digits of microseconds: "YYYY-MM-DDTHH:MM:SS.ffffff".
bool session_id(std::string_view text);
// One to eighteen decimal digits, after a minus sign when `negative_too`.
bool whole_number(std::string_view text, bool negative_too = false);
// "0" or "1".
bool flag(std::string_view text);
// Whether a spreadsheet opening the file would run the cell as a formula:
// it begins with =, +, @, a tab or CR, or a - that no digit follows.
bool formula_like(std::string_view text);
}  // namespace log_fields

// A file, or an entry of a zip archive uncompressed, larger than this is
// refused before it is read.
inline constexpr std::uint64_t IMPORT_SIZE_LIMIT = std::uint64_t{300} << 20;

// The bounds of a log's text: no record of ours comes near them.
inline constexpr std::size_t LOG_LINE_LIMIT = 64 * 1024;
inline constexpr std::size_t LOG_FIELD_LIMIT = 4 * 1024;

// A log's CSV text read in pieces, a record at a time. A log's records are
// lines: fields separated by commas, a field that begins with a double quote
// quoted up to the quote that is not doubled (a doubled quote is one quote,
// a quote inside an unquoted field is text), lines ended by LF, CR LF or a
// lone CR, a byte order mark at the start dropped, an empty line no record.
// No field of a log holds a line end, so a line end ends the record even
// inside quotes: one stray quote spoils its own line only. A line longer than
// LOG_LINE_LIMIT, or a field longer than LOG_FIELD_LIMIT, is not kept as it
// is read: its record comes out empty and marked too long. Memory and time
// are linear in neither: a piece is gone through once.
class LogLineReader {
 public:
  struct Record {
    std::vector<std::string> fields;
    bool broken = false;    // a quote left open, or text after a closing quote
    bool too_long = false;  // over a bound: `fields` is empty
    bool unended = false;   // the text's last line, without its line end
  };

  explicit LogLineReader(std::function<void(Record&)> take) : take_(std::move(take)) {}

  void feed(std::string_view bytes);
  // The last line, when it has no line end.
  void end();

 private:
  enum class State { LineStart, FieldStart, Plain, Quoted, QuoteSeen, AfterCr };
  void end_field();
  void end_line(bool unended);

  std::function<void(Record&)> take_;
  State state_ = State::LineStart;
  Record record_;
  std::size_t used_ = 0;  // fields of record_ filled so far
  std::string field_;
  std::size_t line_bytes_ = 0;
  int bom_left_ = 3;
  std::string held_;  // bytes that may begin a byte order mark
  bool any_ = false;  // the line holds anything
};

// Why a text or a file is not taken in. Nothing of a refused one is taken.
enum class LogRefusal {
  None,
  Unreadable,   // it could not be opened or read
  Empty,        // it holds nothing
  TooLarge,     // it, or an entry of it, is larger than the limit
  NotALog,      // not one of the game's logs (another CSV, a picture)
  OtherGame,    // a log of the same form whose rows are all another game's
  Formula,      // a cell a spreadsheet would run as a formula
  NotAZip,      // an archive that cannot be read
  Torn,         // an archive not saved whole (cut short, or its data damaged)
  Unsupported,  // an archive packed in a way not read here
  NoLogsInZip,  // an archive without the game's logs
  NotWritten,   // the logs could not be written (rows added before stay)
  Stopped,      // the import was asked to stop (rows added before stay)
  ManyPeople,   // a centre file: several people's backups, each to be read on its own
};

// The refusal's name, the key of its sentence in a game's texts
// ("import.<name>"): unreadable, empty, too_large, not_log, other_game,
// formula, not_zip, torn, unsupported, no_logs, later (NotWritten), stopped,
// many_people.
std::string_view refusal_key(LogRefusal why);

// One CSV text (a file, an entry of an archive) read by the rules: its
// header tells which log it is; then each row is checked, and those of this
// game, well-formed, are handed to `take` with the fields the log's full
// layout has.
class LogText {
 public:
  enum class Kind { Undecided, Log, Origins, Other };

  struct Counts {
    std::size_t ok = 0;
    std::size_t skipped = 0;     // rows that cannot be read, those of other games among them
    std::size_t other_game = 0;  // rows of another game of the same form
  };

  LogText(const LogRules& rules,
          std::function<void(const LogShape&, std::vector<std::string>&)> take,
          std::function<void(std::string key, std::string device)> origin = {});

  // False once nothing more of the text is wanted: not a log, or a formula.
  bool feed(std::string_view bytes);
  void end();

  Kind kind() const { return kind_; }
  // The log, when kind() is Log.
  const LogShape* shape() const { return shape_; }
  const Counts& counts() const { return counts_; }
  bool formula() const { return formula_; }
  // Why the text is refused once it was read: None for a log or an origins
  // file (whatever rows it has), NotALog, Empty, Formula or OtherGame.
  LogRefusal refusal() const;

 private:
  void record(LogLineReader::Record& r);

  const LogRules& rules_;
  std::function<void(const LogShape&, std::vector<std::string>&)> take_;
  std::function<void(std::string, std::string)> origin_;
  LogLineReader reader_;
  Kind kind_ = Kind::Undecided;
  const LogShape* shape_ = nullptr;
  std::size_t game_column_ = 0;
  Counts counts_;
  bool formula_ = false;
  bool stop_ = false;
  bool any_ = false;
};

// A row's identity in its log: the rows of one group (the session's start)
// are kept together.
struct RowKey {
  std::string group;
  std::string entry;
};
RowKey row_key(const LogShape& shape, const std::vector<std::string>& fields);

// Rows known by their identity, kept together by group: each group's
// entries are one text, so a million rows take a few megabytes.
class KnownRows {
 public:
  bool contains(const RowKey& key) const;
  // Adds the row; false when it was known already.
  bool add(const RowKey& key);
  void clear() { groups_.clear(); }
  bool has_group(const std::string& group) const { return groups_.contains(group); }

 private:
  std::unordered_map<std::string, std::string> groups_;
};

// Whose records a backup holds, on a device that keeps one history per
// person: the person's id (what people are matched by, never their name),
// their name (may be "") and their mark (a picture's key, or none).
struct PersonNote {
  std::string id;
  std::string name;
  std::optional<std::string> mark;
  bool operator==(const PersonNote&) const = default;
};

// The person a note's member "person" names, checked: an id of 1 to 64
// letters, digits, '-', '_' or '.' of ASCII; a name of text (control
// characters dropped, at most 80 bytes of whole UTF-8 characters); a mark
// that is a picture's key (1 to 64 bytes, no control character, slash or
// backslash, no dot first; any other mark is none). Nothing when `person` is
// no object or its id is missing or not one.
std::optional<PersonNote> person_note(const json::Value& person);

// Where the sessions of one archive or set of files came from: its maker's
// device (a backup's backup.json) and the origins it carries (an origins
// file: the sessions it was given).
struct Provenance {
  std::string device;     // the backup's device text; "" for files that do not say
  std::string device_id;  // the backup's store, when it says
  std::map<std::string, std::string> origins;  // session key -> device
  // A person's backup: whose records (backup.json's "person").
  std::optional<PersonNote> person;
};

// The device a session brought in came from, or nothing when it is the
// reading device's own session (its own backup brought back): the device
// its origins name, else the backup's own device, unless that backup is
// `own_device_id`'s.
std::optional<std::string> session_origin(const Provenance& from, const std::string& session_key,
                                          std::string_view own_device_id);

// backup.json's text: its device and device_id members, and the person it
// names (the rest is not read).
Provenance backup_note(std::string_view json);

}  // namespace lumen
