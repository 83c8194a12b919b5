// orchard_44_progress_report <log folder>
// orchard_44_progress_report --installed
// orchard_44_progress_report --help
//
// Writes the progress report 기록 보기.html into the log folder from the game's
// logs there, as the game does after each session; a folder without logs gets
// the page that says there is no record yet. The folder must exist: a mistyped
// path is reported, never made. With --installed the folder is the one an
// installed game keeps its logs in (the user's data directory), found as the
// game finds it (orchard::log_folders), and made when the game has not run
// yet. An argument starting with "-" that is none of these is refused before
// anything is made; "--" ends the options, for a folder whose name starts
// with "-". Prints the report's path on standard output; exit status 0 when
// written, 1 when it could not be, 2 for arguments it does not understand.
// "--texts pseudo" (for the tests) writes it in the made-up language that
// marks every word.
#include "progress_report.h"

#include <filesystem>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "game.h"
#include "language.h"
#include "main.h"
#include "media/media.h"
#include "records/csv_log_file.h"
#ifdef _WIN32
#include "open_page.h"
#endif

namespace {

constexpr std::string_view USAGE =
    "usage: orchard_44_progress_report <log folder> | --installed | --help\n"
    "Writes 기록 보기.html into the log folder and prints its path.\n";

}  // namespace

int main(int argc, char** argv) {
  const tool::CommandLine line(argc, argv, USAGE, {{"--installed"}, {"--texts", true}});
  const std::vector<std::string>& args = line.arguments(0, 1);
  const bool installed = line.has("--installed");
  if (installed == !args.empty()) line.refuse("give a log folder or --installed");
  std::optional<std::filesystem::path> folder;
  if (!args.empty()) folder = std::filesystem::path(args[0]);
  // The language of the game's, from the system's preferred ones.
  orchard::choose_texts(lumen::media::preferred_languages());
  if (const auto texts = line.value("--texts")) {
    if (*texts != "pseudo") line.refuse("--texts takes only pseudo");
    orchard::use_texts_for_testing(&orchard::pseudo_texts());
  }

  std::filesystem::path dir;
  std::error_code ec;
  if (installed) {
    dir = orchard::log_folders(orchard::LogPlace::UserData).log_dir;
    std::filesystem::create_directories(dir, ec);
  } else {
    dir = *folder;
    if (!std::filesystem::is_directory(dir, ec)) {
      std::cerr << "orchard_44_progress_report: no such folder: " << lumen::path_text(dir) << '\n';
      return 1;
    }
  }
  if (!orchard::update_progress_report(dir, orchard::Game::SESSION_NAME, std::cerr)) return 1;
  std::cout << lumen::path_text(dir / orchard::progress_report_name()) << '\n';
#ifdef _WIN32
  if (!orchard::open_page(dir / orchard::progress_report_name())) return 1;
#endif
  return 0;
}
