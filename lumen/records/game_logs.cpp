#include "records/game_logs.h"

#include <string>

namespace lumen {
namespace {

constexpr std::string_view kSessionLabel = "session log";

// After a log's failure line: how many rows still wait in memory (none when
// they were kept in the fallback file, which the message names).
std::string waiting_note(std::size_t waiting) {
  return waiting == 0 ? std::string() : " (" + std::to_string(waiting) + " waiting)";
}

}  // namespace

void start_session(SessionLogger& logger, std::string_view language, std::ostream& err) {
  try {
    logger.start(language);
  } catch (const std::exception& e) {
    // The player is mid-game: the log failing must not stop the play.
    err << kSessionLabel << ": " << e.what() << '\n';
  }
}

void finish_session(SessionLogger& logger, std::string_view status, std::ostream& err) {
  try {
    logger.finish(status);
  } catch (const std::exception& e) {
    // The row is fixed and waits; the next finish or the end of the run writes it.
    err << kSessionLabel << ": " << e.what() << waiting_note(logger.waiting_rows()) << '\n';
  }
}

std::size_t write_rows(CsvAppender& rows, const std::filesystem::path& path,
                       const std::optional<std::filesystem::path>& fallback_dir,
                       std::string_view label, std::ostream& err) {
  if (rows.waiting() == 0) return 0;
  rows.path = path;
  rows.fallback_path.reset();
  if (fallback_dir) rows.fallback_path = *fallback_dir / path.filename();
  try {
    return rows.flush();
  } catch (const std::exception& e) {
    // The rows wait for the next call or the end of the run.
    err << label << ": " << e.what() << waiting_note(rows.waiting()) << '\n';
    return 0;
  }
}

void settle_logs(CsvAppender& rows, std::string_view rows_label, SessionLogger& logger,
                 std::ostream& err) {
  const std::size_t rows_waiting = rows.waiting();
  try {
    if (auto kept = rows.settle()) {
      err << rows_label << ": " << rows_waiting << " rows could not be written to "
          << path_text(rows.path) << "; kept in " << path_text(*kept) << '\n';
    }
  } catch (const std::exception& e) {
    err << rows_label << ": " << rows_waiting << " rows are lost: " << e.what() << '\n';
  }
  const std::size_t waiting = logger.waiting_rows();
  try {
    if (auto kept = logger.settle()) {
      err << kSessionLabel << ": " << waiting << " rows could not be written to "
          << path_text(logger.log_path()) << "; kept in " << path_text(*kept) << '\n';
    }
  } catch (const std::exception& e) {
    err << kSessionLabel << ": " << waiting << " rows are lost: " << e.what() << '\n';
  }
}

}  // namespace lumen
