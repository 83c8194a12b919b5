// Taking in the logs of another device (a browser's backup zip, or CSV log
// files of a browser or another computer) once only: the rows the logs lack
// are appended to them through the locked, synced append of csv_log_file,
// and the logs are never written otherwise. A row is recognised by what it
// holds, so bringing the same file in again adds nothing. Files are
// recognised by their content, never by their names.
#pragma once

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

namespace lumen {

// A file, or an entry of a zip archive uncompressed, larger than this is
// refused before it is read.
inline constexpr std::uint64_t IMPORT_SIZE_LIMIT = std::uint64_t{300} << 20;

// One of a game's logs as an import reads and writes it.
struct ImportLog {
  std::string kind;  // log_file_name's kind
  std::vector<std::string> columns;
  // A file of an older header, the first `older_columns` columns, is read
  // too (its rows get empty fields for the later columns); 0: none.
  std::size_t older_columns = 0;
  // Whether a row (as many fields as `columns`, its game checked already)
  // is well-formed.
  std::function<bool(const std::vector<std::string>&)> well_formed;
  // A row's identity: these columns when none of them is empty; otherwise
  // the whole row.
  std::vector<std::size_t> identity;
  // The column whose rows are kept together when they are looked up (the
  // session's start): any column that rows of one session share.
  std::size_t group = 0;
  // Its rows are sessions: they are counted as such, and the device that an
  // added one came from is kept in the origins file.
  bool sessions = false;
};

struct ImportSetup {
  std::string game_key;
  std::filesystem::path log_dir;
  std::vector<ImportLog> logs;
  // Asked between pieces read and written: true when the import is to stop
  // now (the program is ending). What was appended stays; the file being
  // taken, and those after it, wait for the next import, which adds the rest.
  std::function<bool()> stop;
};

// Why a file was not taken in. Nothing of a refused file is taken.
enum class ImportRefusal {
  None,
  Unreadable,   // it could not be opened or read
  Empty,        // it holds nothing
  TooLarge,     // it, or an entry of it, is larger than IMPORT_SIZE_LIMIT
  NotALog,      // not one of the game's logs (another CSV, a picture)
  OtherGame,    // a log of the same form whose rows are all another game's
  Formula,      // a cell a spreadsheet would run as a formula
  NotAZip,      // a damaged archive
  NoLogsInZip,  // an archive without the game's logs
  NotWritten,   // the log could not be written (rows appended before stay)
  Stopped,      // the import was asked to stop (rows appended before stay)
};

struct ImportOutcome {
  ImportRefusal refusal = ImportRefusal::None;
  std::string detail;  // for the console: what exactly failed
  std::size_t sessions_added = 0;
  std::size_t sessions_there = 0;  // already in the log, or twice in the files
  std::size_t rows_added = 0;      // rows of the other logs
  std::size_t rows_there = 0;
  std::size_t skipped = 0;  // rows that could not be read
  std::string device;       // the backup's device text; empty for CSV files
  bool refused() const { return refusal != ImportRefusal::None; }
};

// Takes files in, one after another, into the logs of `setup`. The logs are
// read once (a piece at a time) when the first file is taken; what was
// added to them since, by the game or another program, is read under the
// log's lock before each append, so no row goes in twice. Rows go in in
// pieces, each appended whole under the log's lock, so a game writing the
// same log waits for one piece at most.
class RecordImport {
 public:
  explicit RecordImport(ImportSetup setup);
  ~RecordImport();
  RecordImport(const RecordImport&) = delete;
  RecordImport& operator=(const RecordImport&) = delete;

  // Takes in the rows of `file` that the logs lack. Never throws: a file
  // that cannot be taken says why in its outcome.
  ImportOutcome take(const std::filesystem::path& file);

  // Bytes appended in one piece (tests make it small).
  std::size_t piece_size = 64 * 1024;

 private:
  struct State;
  std::unique_ptr<State> state_;
};

// Gives the calling thread a lower priority than the game's (best effort),
// for a thread that takes files in beside play.
void lower_thread_priority() noexcept;

// A session's key in the origins file and the report: its fields joined by
// commas.
std::string session_key(const std::vector<std::string>& fields);

// The origins file of `game_key` in `log_dir`: each session taken in, by its
// key, with the device it came from ("" when the files did not say).
std::filesystem::path origins_path(const std::filesystem::path& log_dir, std::string_view game_key);
inline constexpr std::string_view ORIGIN_COLUMNS[] = {"session", "device"};
// Its rows; none when there is no such file. Throws std::runtime_error when
// it cannot be read.
std::vector<std::pair<std::string, std::string>> read_origins(const std::filesystem::path& log_dir,
                                                              std::string_view game_key);

// Checks of a field, for ImportLog::well_formed.
namespace import_fields {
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
}  // namespace import_fields

}  // namespace lumen
