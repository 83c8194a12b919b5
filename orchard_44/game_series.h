// 그림 파수꾼 as the series runs it (lumen::SeriesGame): the controller's
// passes, its logs, the journal's view of its round, the desktop's report
// and records taken in; on the page, what the overlay (web_dom_overlay)
// shows and takes. The controller's names stay its own; this only maps them.
#pragma once

#include <memory>
#include <string>

#include "shell/series_game.h"

namespace orchard {

class Game;
class WebOverlay;

class GameSeries : public lumen::SeriesGame {
 public:
  // Over a controller (and its overlay, on a page) that others own.
  GameSeries(Game& game, WebOverlay* overlay);
  // Owning both; the overlay goes before the controller.
  GameSeries(std::unique_ptr<Game> game, std::unique_ptr<WebOverlay> overlay);
  ~GameSeries() override;

  bool events() override;
  void update() override;
  void draw() override;
  void finish() override;

  bool page_changed() override;
  lumen::PageState page_state() override;
  bool take_action(std::string_view action) override;

  double steady_ms() override;
  bool round_open() override;
  void exclude_time(double from, double to) override;
  void stop() override;
  const std::string& activity() override;
  lumen::RoundMark round_mark() override;

  lumen::SessionLogger& session_log() override;
  std::vector<lumen::JournalFile> log_files() override;
  std::optional<lumen::OpenRound> open_round(double cut_at) override;
  void on_rows_written(std::function<void()> written) override;

  std::unique_ptr<lumen::BackgroundWriter> report(std::ostream& err) override;
  std::unique_ptr<lumen::RecordsIntake> records_intake(std::ostream& err,
                                                       std::function<void()> imported) override;
  void on_file_dropped(std::function<void(const std::filesystem::path&)> dropped) override;

 private:
  std::unique_ptr<Game> owned_game_;
  std::unique_ptr<WebOverlay> owned_overlay_;
  Game& game_;
  WebOverlay* overlay_;
  // The activity, made afresh only when the screen, phase or level changed.
  std::string activity_;
  std::string activity_state_;
  std::string activity_phase_;
  int activity_level_ = -1;
};

}  // namespace orchard
