// orchard_44_progress_report <log folder>
// orchard_44_progress_report --installed
//
// Writes the progress report 기록 보기.html into the log folder from the game's
// logs there, as the game does after each session; a folder without logs gets
// the page that says there is no record yet. With --installed the folder is
// the one an installed game keeps its logs in (the user's data directory),
// found as the game finds it (orchard::log_folders). Prints the report's path
// on standard output; exit status 0 when written.
#include "progress_report.h"

#include <filesystem>
#include <iostream>
#include <string_view>

#include "csv_log_file.h"
#include "game.h"
#include "main.h"
#ifdef _WIN32
#include "open_page.h"
#endif

int main(int argc, char** argv) {
  if (argc != 2) {
    std::cerr << "usage: orchard_44_progress_report <log folder> | --installed\n";
    return 2;
  }
  const std::filesystem::path dir = std::string_view(argv[1]) == "--installed"
                                        ? orchard::log_folders(orchard::LogPlace::UserData).log_dir
                                        : std::filesystem::path(argv[1]);
  std::error_code ec;
  std::filesystem::create_directories(dir, ec);
  if (!orchard::update_progress_report(dir, orchard::Game::SESSION_NAME, std::cerr)) return 1;
  std::cout << lumen::path_text(dir / orchard::progress_report_name()) << '\n';
#ifdef _WIN32
  if (!orchard::open_page(dir / orchard::progress_report_name())) return 1;
#endif
  return 0;
}
