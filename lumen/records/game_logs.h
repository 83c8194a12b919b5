// A game's logs through its run: the session log and a file of rows beside
// it (one row per item a round showed), their failures told on a stream of
// the program's own (standard error) and never stopping the play, and what
// still waits at the end of the run written or kept in the fallback folder.
#pragma once

#include <cstddef>
#include <filesystem>
#include <iostream>
#include <optional>
#include <string_view>

#include "records/csv_log_file.h"
#include "records/shared_session_logger.h"

namespace lumen {

// Starts a session; when its folder cannot be made the session counts all
// the same (its row is written later), and the failure is one line on `err`.
void start_session(SessionLogger& logger, std::string_view language, std::ostream& err = std::cerr);

// Finishes the open session with `status`; a row that cannot be written
// waits for the next finish or the end of the run, told in one line.
void finish_session(SessionLogger& logger, std::string_view status, std::ostream& err = std::cerr);

// Writes what waits in `rows` to `path`, moving in what the fallback file in
// `fallback_dir` kept; returns the rows written. A failure is one line on
// `err` starting with `label` ("picture log"), and the rows wait for the
// next call or the end of the run.
std::size_t write_rows(CsvAppender& rows, const std::filesystem::path& path,
                       const std::optional<std::filesystem::path>& fallback_dir,
                       std::string_view label, std::ostream& err = std::cerr);

// The end of the run: the rows that still wait in `rows` and in `logger` are
// written, or kept in their fallback files with one line on `err` each, or
// told lost when they could be kept nowhere. `rows_label` names the rows'
// file in those lines.
void settle_logs(CsvAppender& rows, std::string_view rows_label, SessionLogger& logger,
                 std::ostream& err = std::cerr);

}  // namespace lumen
