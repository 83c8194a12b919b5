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

#include "records/log_rules.h"

namespace lumen {

// A game's logs as an import reads and writes them (log_rules).
using ImportLog = LogShape;

struct ImportSetup : LogRules {
  std::filesystem::path log_dir;
  // Asked between pieces read and written: true when the import is to stop
  // now (the program is ending). What was appended stays; the file being
  // taken, and those after it, wait for the next import, which adds the rest.
  std::function<bool()> stop;
  // Whether a file whose first line is `first_line` is the import folder's
  // own result file (moved in with the logs): taken, with nothing to add.
  std::function<bool(std::string_view first_line)> own_result;
};

// Why a file was not taken in (log_rules). Nothing of a refused file is taken.
using ImportRefusal = LogRefusal;

struct ImportOutcome {
  ImportRefusal refusal = ImportRefusal::None;
  std::string detail;  // for the console: what exactly failed
  std::size_t sessions_added = 0;
  std::size_t sessions_there = 0;  // already in the log, or twice in the files
  std::size_t rows_added = 0;      // rows of the other logs
  std::size_t rows_there = 0;
  std::size_t skipped = 0;        // rows that could not be read
  std::size_t origins_added = 0;  // devices of sessions, from an origins file
  bool own_result = false;        // the import folder's result file: nothing to add
  std::string device;             // the backup's device text; empty for CSV files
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

// The origins file of `game_key` in `log_dir`: each session taken in, by its
// key, with the device it came from ("" when the files did not say).
std::filesystem::path origins_path(const std::filesystem::path& log_dir, std::string_view game_key);
// Its rows; none when there is no such file. Throws std::runtime_error when
// it cannot be read.
std::vector<std::pair<std::string, std::string>> read_origins(const std::filesystem::path& log_dir,
                                                              std::string_view game_key);

namespace import_fields = log_fields;

}  // namespace lumen
