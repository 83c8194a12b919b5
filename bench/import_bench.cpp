// orchard_44_import_bench <history folder> <other device's history> <scratch folder>
//
// Bringing another device's years of records in (orchard_44_make_history
// writes both histories, with different seeds), as JSON on standard output.
// The first history is copied to the scratch folder as the log folder; the
// other's two CSV files are put into its folder "가져올 기록", as a player
// would. Then, as the desktop program does at its start, the import runs on
// its own thread while a real controller plays its passes at 60 a second and
// ends a session now and then (its rows wait for the log's lock behind at
// most one piece of the import); the passes and the session ends are timed.
// Then the same files are brought in again (nothing is added), without the
// game. Run with SDL_VIDEODRIVER=dummy.
#include <algorithm>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iostream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#ifndef _WIN32
#include <sys/resource.h>
#include <unistd.h>
#endif

#include "../tools/command_line.h"
#include "bench_stats.h"
#include "game_driver.h"
#include "log_import.h"
#include "picture_log.h"
#include "records/log_folder.h"
#include "records/record_import_folder.h"
#include "records/shared_session_logger.h"

namespace {

namespace fs = std::filesystem;
using bench::Clock;
using bench::count_lines;
using bench::ms_since;
using bench::Stats;

long peak_rss_kib() {
#ifndef _WIN32
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return usage.ru_maxrss;
#else
  return 0;
#endif
}

void put_files(const fs::path& from, const fs::path& log_dir) {
  const fs::path folder = lumen::import_dir(log_dir);
  fs::create_directories(folder);
  for (const auto& entry : fs::directory_iterator(from)) {
    if (entry.path().extension() == ".csv")
      fs::copy_file(entry.path(), folder / entry.path().filename(),
                    fs::copy_options::overwrite_existing);
  }
#ifndef _WIN32
  ::sync();
#endif
}

constexpr std::string_view USAGE =
    "usage: orchard_44_import_bench <history folder> <other device's history> <scratch folder>\n"
    "Brings the other device's history into a copy of the first in the scratch folder while\n"
    "the game plays, and prints the costs as JSON.\n";

}  // namespace

int main(int argc, char** argv) {
  const tool::CommandLine line(argc, argv, USAGE, {});
  const std::vector<std::string>& args = line.arguments(3, 3);
  const fs::path history = args[0];
  const fs::path other = args[1];
  const fs::path dir = args[2];
  const std::string key(orchard::Game::SESSION_NAME);
  bench::copy_logs(history, dir);
  put_files(other, dir);
  const fs::path sessions_log = lumen::SessionLogger(key, dir).log_path();
  const fs::path pictures_log = orchard::pictures_log_path(dir, key);
  const std::size_t sessions_before = count_lines(sessions_log) - 1;
  const std::size_t pictures_before = count_lines(pictures_log) - 1;

  // The import beside the game's passes.
  Stats passes, session_end, quiet_passes, quiet_session_end;
  double import_ms = 0;
  std::ostringstream said;
  {
    orchard::GameOptions options;
    options.log_dir = dir;
    options.seed = 44;
    orchard::GameDriver game(std::move(options));
    bench::warm_up(game);
    orchard::RecordImporter importer(dir, key, said, {});
    const auto started = Clock::now();
    importer.request();
    bench::play_levels(
        game, [&importer](int) { return importer.busy() || importer.written() == 0; }, passes,
        session_end);
    import_ms = ms_since(started);
    importer.finish();
    // The same passes and session ends with no import, for comparison.
    bench::play_levels(
        game, [](int n) { return n < 1200; }, quiet_passes, quiet_session_end);
  }
  const std::size_t sessions_after = count_lines(sessions_log) - 1;
  const std::size_t pictures_after = count_lines(pictures_log) - 1;
  const long rss_kib = peak_rss_kib();

  // The same files again: every row is there already.
  put_files(other, dir);
  const auto again_started = Clock::now();
  const lumen::FolderImport again = lumen::import_waiting_files(orchard::import_setup(dir, key));
  const double again_ms = ms_since(again_started);
  std::size_t again_added = 0, again_there = 0;
  for (const auto& [file, out] : again.files) {
    again_added += out.sessions_added + out.rows_added;
    again_there += out.sessions_there + out.rows_there;
  }

  std::cout << "{\"sessions_before\": " << sessions_before
            << ", \"picture_rows_before\": " << pictures_before
            << ", \"sessions_after\": " << sessions_after
            << ", \"picture_rows_after\": " << pictures_after << ", \"import_ms\": " << import_ms
            << ", \"peak_rss_kib\": " << rss_kib << ", \"passes_ms\": " << passes.json()
            << ", \"session_end_ms\": " << session_end.json()
            << ", \"quiet_passes_ms\": " << quiet_passes.json()
            << ", \"quiet_session_end_ms\": " << quiet_session_end.json()
            << ", \"again_ms\": " << again_ms << ", \"again_added\": " << again_added
            << ", \"again_there\": " << again_there << "}\n";
  return 0;
}
