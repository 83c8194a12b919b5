/*
 * Adapts one Game, and on a page its overlay, to the calls of the shared series shell. Passes,
 * logs and time go to the controller, page calls to the overlay, with plain defaults when there is
 * none. round_mark() and open_round() only read the running round, while the controller keeps and
 * writes its record. A run closes through finish(), a return to the menu through stop(), and both
 * end an open session as stopped.
 */
#include "game_series.h"

#include <utility>

#include "game.h"
#include "log_import.h"
#include "progress_report.h"
#include "records/csv_log_file.h"
#include "web_dom_overlay.h"

namespace orchard {

namespace {

// The desktop's import of other devices' records (log_import).
class Intake : public lumen::RecordsIntake {
 public:
  Intake(const Game& game, std::ostream& err, std::function<void()> imported)
      : importer_(game.session_logger.log_dir, game.session_logger.game_key, err,
                  std::move(imported)) {}
  void request() override { importer_.request(); }
  void drop(const std::filesystem::path& file) override { importer_.drop(file); }
  void stop() noexcept override { importer_.stop(); }

 private:
  RecordImporter importer_;
};

}  // namespace

GameSeries::GameSeries(Game& game, WebOverlay* overlay) : game_(game), overlay_(overlay) {}

// Members are initialised in the order the header declares them, so the owning pointers must stay
// ahead of game_ and overlay_, which are taken from them and not from the emptied parameters.
GameSeries::GameSeries(std::unique_ptr<Game> game, std::unique_ptr<WebOverlay> overlay)
    : owned_game_(std::move(game)),
      owned_overlay_(std::move(overlay)),
      game_(*owned_game_),
      overlay_(owned_overlay_.get()) {}

// Defined here because the header only forward-declares Game and WebOverlay, and unique_ptr needs
// the whole types to delete them.
GameSeries::~GameSeries() = default;

bool GameSeries::events() { return game_.handle_events(); }

void GameSeries::update() { game_.update(); }

void GameSeries::draw() {
  if (overlay_ != nullptr) overlay_->begin_capture();
  game_.draw();
  if (overlay_ != nullptr) overlay_->drawn();
}

// The session is closed first, so that settling also covers what closing it left waiting, and the
// media goes last. A session already closed is not finished a second time.
void GameSeries::finish() {
  game_._finish_session("stopped");
  game_._settle_logs();
  game_.shutdown_media();
}

bool GameSeries::page_changed() { return overlay_ == nullptr || overlay_->page_changed(); }

lumen::PageState GameSeries::page_state() {
  return overlay_ != nullptr ? overlay_->page_state() : lumen::PageState{};
}

bool GameSeries::take_action(std::string_view action) {
  return overlay_ != nullptr && overlay_->take_action(action);
}

double GameSeries::steady_ms() { return game_.steady_ms(); }

bool GameSeries::round_open() { return !game_.round_record().empty(); }

void GameSeries::exclude_time(double from, double to) { game_.exclude_time(from, to); }

void GameSeries::stop() {
  // A failed log must not keep the player from the menu. go_to_menu() may call _finish_session()
  // again, but that closes nothing twice, since session_active_ is cleared before the logger is
  // called.
  try {
    game_._finish_session("stopped");
  } catch (...) {
  }
  game_.go_to_menu();
}

const std::string& GameSeries::activity() {
  const int level = game_.level_manager().current_level;
  if (game_.state() != activity_state_ || game_.phase() != activity_phase_ ||
      level != activity_level_ || activity_.empty()) {
    activity_state_ = game_.state();
    activity_phase_ = game_.phase();
    activity_level_ = level;
    activity_ = game_.state() + ' ' + game_.phase() + ' ' + std::to_string(level);
  }
  return activity_;
}

lumen::RoundMark GameSeries::round_mark() {
  const RoundRecord& round = game_.round_record();
  // back() needs a picture in the list, so both flags stay false until one has been shown.
  const bool up = !round.shown.empty();
  return lumen::RoundMark{round.shown.size(), up && round.shown.back().pressed,
                          up && round.shown.back().first_present.has_value(), round.played_out};
}

lumen::SessionLogger& GameSeries::session_log() { return game_.session_logger; }

std::vector<lumen::JournalFile> GameSeries::log_files() {
  return {{std::string(PICTURES_KIND), game_.picture_log_path()},
          {std::string(lumen::SESSIONS_KIND), game_.session_logger.log_path()}};
}

// Reads the rows as if the round ended at cut_at, without clearing the record, so play goes on and
// the controller still writes the same round later.
std::optional<lumen::OpenRound> GameSeries::open_round(double cut_at) {
  const RoundRecord& round = game_.round_record();
  if (round.empty()) return std::nullopt;
  std::string text;
  for (const auto& row : round.rows(Game::SESSION_NAME, cut_at)) text += lumen::csv_record(row);
  return lumen::OpenRound{std::string(PICTURES_KIND), game_.picture_rows().header(),
                          round.session_id, std::move(text)};
}

void GameSeries::on_rows_written(std::function<void()> written) {
  // Copied here and moved below: moving first would leave an empty function for the second hook.
  game_.session_logger.on_row_written = written;
  // The last round of a finished game reaches its file just after the row.
  game_.on_picture_rows_written = std::move(written);
}

std::unique_ptr<lumen::BackgroundWriter> GameSeries::report(std::ostream& err) {
  // 기록 보기.html beside the log, remade after every row on a thread of its
  // own, so neither play nor a session's end waits for it; a failure only
  // says so.
  return std::make_unique<ReportWriter>(game_.session_logger.log_dir, game_.session_logger.game_key,
                                        err);
}

std::unique_ptr<lumen::RecordsIntake> GameSeries::records_intake(std::ostream& err,
                                                                 std::function<void()> imported) {
  // What waits in "가져올 기록" is taken in beside the first frames, and a
  // file dropped on the window is put there and taken in too.
  return std::make_unique<Intake>(game_, err, std::move(imported));
}

void GameSeries::on_file_dropped(std::function<void(const std::filesystem::path&)> dropped) {
  game_.on_file_dropped = std::move(dropped);
}

}  // namespace orchard
