// The controller's logs: a session opened at the first level and closed with
// its status, the per-picture rows of each round handed to their file, and
// what still waits settled at the end of the run.
#include "game.h"
#include "records/game_logs.h"

namespace orchard {

void Game::_ensure_session_started() {
  if (session_active_) return;
  // The session counts from here even when its folder cannot be made yet.
  session_active_ = true;
  lumen::start_session(session_logger, language_manager.get_current_language());
}

std::filesystem::path Game::picture_log_path() const {
  return pictures_log_path(session_logger.log_dir, SESSION_NAME);
}

void Game::_write_round_record(std::optional<double> cut_at) {
  if (!round_record_.empty()) {
    for (const auto& row : round_record_.rows(SESSION_NAME, cut_at)) picture_rows_.add(row);
    round_record_.clear();
  }
  const std::size_t written = lumen::write_rows(picture_rows_, picture_log_path(),
                                                session_logger.fallback_dir, "picture log");
  if (written == 0 || !on_picture_rows_written) return;
  try {
    on_picture_rows_written();
  } catch (...) {
    // The rows are in the file; what follows is best effort.
  }
}

void Game::_finish_session(std::string_view status) {
  // A round cut short: the pictures shown so far, before the session's row.
  if (!round_record_.played_out) _write_round_record(steady_ms());
  if (!session_active_) return;
  session_active_ = false;
  lumen::finish_session(session_logger, status);
}

void Game::_settle_logs() {
  _write_round_record(steady_ms());
  lumen::settle_logs(picture_rows_, "picture log", session_logger);
}

void Game::exclude_time(double from, double to) { round_record_.exclude(from, to); }

}  // namespace orchard
