#include "main.h"

#include <iostream>
#include <memory>
#include <string>
#include <utility>

#include "core/console.h"
#include "game.h"
#include "language.h"
#include "log_import.h"
#include "media/media.h"
#include "platform_utils.h"
#include "progress_report.h"
#include "records/shared_session_logger.h"

namespace orchard {

void print_banner(std::ostream& out) {
  const std::string rule(60, '=');
  out << rule << '\n'
      << text("title") << '\n'
      << text("subtitle") << '\n'
      << rule << '\n'
      << text("banner.platform") << get_platform() << '\n';
  out.flush();
}

void print_banner() { print_banner(std::cout); }

lumen::LogFolders log_folders(LogPlace log_place) {
  return lumen::log_folders(log_place, [] { return lumen::media::user_data_dir(PROGRAM_NAME); });
}

int main(LogPlace log_place) {
  lumen::use_parent_console();
  choose_texts(lumen::media::preferred_languages());  // the language, once, before any text
  display_settings();                                 // fixed once, before anything else
  print_banner();
  // Outlives the game, whose last rows ask it for a page.
  std::unique_ptr<ReportWriter> report;
  // Takes in other devices' records beside play; outlives the game too.
  std::unique_ptr<RecordImporter> importer;
  std::unique_ptr<Game> game;
  try {
    GameOptions options;
    lumen::LogFolders folders = log_folders(log_place);
    options.log_dir = std::move(folders.log_dir);
    options.fallback_dir = std::move(folders.fallback_dir);
    game = std::make_unique<Game>(std::move(options));
    // 기록 보기.html beside the log, remade after every row on a thread of its
    // own, so neither play nor a session's end waits for it; a failure only
    // says so.
    report = std::make_unique<ReportWriter>(game->session_logger.log_dir,
                                            game->session_logger.game_key, std::cerr);
    game->session_logger.on_row_written = [writer = report.get()] { writer->request(); };
    // The last round of a finished game reaches its file just after the row.
    game->on_picture_rows_written = game->session_logger.on_row_written;
    // What waits in "가져올 기록" is taken in beside the first frames, and a
    // file dropped on the window is put there and taken in too.
    importer = std::make_unique<RecordImporter>(game->session_logger.log_dir,
                                                game->session_logger.game_key, std::cerr,
                                                [writer = report.get()] { writer->request(); });
    game->on_file_dropped = [imp = importer.get()](const std::filesystem::path& file) {
      imp->drop(file);
    };
    importer->request();
    game->run();
  } catch (...) {
    // Any way out ends the same: the session closed, the media shut down, 0.
  }
  if (game) {
    try {
      game->_finish_session("stopped");
      game->_settle_logs();
      game->shutdown_media();
    } catch (...) {
    }
    game.reset();
  }
  // An import under way ends first (what it did not take waits in the
  // folder for the next start); then the page asked for last is written.
  if (importer) importer->stop();
  if (report) report->finish();
  lumen::media::shutdown();
  return 0;
}

}  // namespace orchard
