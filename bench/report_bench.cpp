// orchard_44_report_bench <history folder> <scratch folder>
//
// The logs and the report over a history of play (orchard_44_make_history),
// as JSON on standard output. The history is copied to the scratch folder
// first; everything is measured there:
// - writing 기록 보기.html (the writer thread's work), and the page's size
//   (that page is kept as report-at-start.html, for opening in a browser);
// - appending one round's picture rows, and one session row;
// - a session's end on the game's thread: a real controller, hooked to the
//   report as the desktop program is, ending a session cut short (its
//   picture rows, its session row and both hooks);
// - the game's passes (events, update, draw), one each 1/60 s, while the
//   page is being written after that, against passes with nothing written.
// Run with SDL_VIDEODRIVER=dummy.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <unistd.h>
#endif

#include "../tools/command_line.h"
#include "bench_stats.h"
#include "game_driver.h"
#include "picture_log.h"
#include "progress_report.h"
#include "records/csv_log_file.h"
#include "records/shared_session_logger.h"

namespace {

using bench::Clock;
using bench::count_lines;
using bench::ms_since;
using bench::Stats;

constexpr std::string_view USAGE =
    "usage: orchard_44_report_bench <history folder> <scratch folder>\n"
    "Measures the logs and the report over a copy of the history in the scratch folder, and\n"
    "prints the costs as JSON.\n";

}  // namespace

int main(int argc, char** argv) {
  const tool::CommandLine line(argc, argv, USAGE, {});
  const std::vector<std::string>& args = line.arguments(2, 2);
  namespace fs = std::filesystem;
  const fs::path history = args[0];
  const fs::path dir = args[1];
  const std::string key(orchard::Game::SESSION_NAME);
  bench::copy_logs(history, dir);
#ifndef _WIN32
  // The copies on the disk first: a log's first synced append would
  // otherwise wait for the whole copy, as no log the game writes ever does.
  ::sync();
#endif
  lumen::SessionLogger sessions_log(key, dir);
  const fs::path pictures = orchard::pictures_log_path(dir, key);
  const std::size_t sessions = count_lines(sessions_log.log_path()) - 1;
  const std::size_t picture_rows = count_lines(pictures) - 1;
  const auto pictures_bytes = fs::file_size(pictures);

  // The page, written as the writer's thread writes it.
  Stats page_write;
  for (int i = 0; i < 3; ++i) {
    const auto t = Clock::now();
    orchard::write_progress_report(dir, key);
    page_write.add(ms_since(t));
  }
  const auto page_bytes = fs::file_size(dir / orchard::progress_report_name());
  fs::copy_file(dir / orchard::progress_report_name(), dir / "report-at-start.html",
                fs::copy_options::overwrite_existing);

  // Appending: one round's picture rows, one session row.
  Stats round_rows, session_row;
  {
    lumen::CsvAppender appender(pictures,
                                std::vector<std::string>(std::begin(orchard::PICTURE_COLUMNS),
                                                         std::end(orchard::PICTURE_COLUMNS)));
    lumen::SessionLogger logger(key, dir);
    for (int i = 0; i < 40; ++i) {
      logger.start();
      orchard::RoundRecord record;
      record.begin(logger.started_at, 1);
      for (int p = 0; p < orchard::get_level_config(0).count; ++p) {
        record.show("컵", p % 3 == 1);
        record.presented(p * 1250.0);
      }
      for (const auto& row : record.rows(key, 15000.0)) appender.add(row);
      auto t = Clock::now();
      appender.flush();
      round_rows.add(ms_since(t));
      t = Clock::now();
      logger.finish("stopped");
      session_row.add(ms_since(t));
    }
  }

  // A session's end on the game's thread, and the passes that follow it
  // while the page is written.
  Stats session_end, busy_frames, quiet_frames;
  {
    orchard::GameOptions options;
    options.log_dir = dir;
    options.seed = 44;
    orchard::ReportWriter report(dir, key, std::cerr);
    orchard::GameDriver driver(std::move(options));
    orchard::Game& game = driver.game();
    game.session_logger.on_row_written = [&report] { report.request(); };
    game.on_picture_rows_written = game.session_logger.on_row_written;
    const auto pass = [&game] {
      game.handle_event_batch({});
      game.update();
      game.draw();
    };
    // Passes at the game's pace, each one timed.
    const auto paced = [&pass](Stats& stats, const std::function<bool(int)>& more) {
      auto next = Clock::now();
      for (int n = 0; more(n); ++n) {
        std::this_thread::sleep_until(next);
        next += std::chrono::microseconds(16667);
        const auto t = Clock::now();
        pass();
        stats.add(ms_since(t));
      }
    };
    // The menu reads the pictures ahead first, one each pass.
    for (int f = 0; f < 200; ++f) pass();
    for (int i = 0; i < 12; ++i) {
      game.start_level(0);
      driver.begin_running();
      // Two pictures shown, a third up.
      for (int f = 0; f < 2 * orchard::get_level_config(0).frames; ++f) pass();
      const auto t = Clock::now();
      driver.stop_session();
      session_end.add(ms_since(t));
      // The game goes on (the menu) while the page is written.
      paced(busy_frames, [&report](int) { return report.busy(); });
      paced(quiet_frames, [](int n) { return n < 60; });
    }
    report.finish();
  }

  std::cout << "{\"sessions\": " << sessions << ", \"picture_rows\": " << picture_rows
            << ", \"pictures_bytes\": " << pictures_bytes << ", \"page_bytes\": " << page_bytes
            << ", \"page_write_ms\": " << page_write.json()
            << ", \"append_round_rows_ms\": " << round_rows.json()
            << ", \"append_session_row_ms\": " << session_row.json()
            << ", \"session_end_ms\": " << session_end.json()
            << ", \"passes_while_writing_ms\": " << busy_frames.json()
            << ", \"passes_quiet_ms\": " << quiet_frames.json() << "}\n";
  return 0;
}
