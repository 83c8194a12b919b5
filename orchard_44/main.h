// Program start: the banner, and the game as the series' runner makes it.
#pragma once

#include <iosfwd>
#include <memory>

#include "constants.h"
#include "record_rules.h"
#include "records/log_folder.h"
#include "shell/series_game.h"

namespace orchard {

// The five-line start-up banner.
void print_banner(std::ostream& out);
void print_banner();

// Where the build keeps its session log (lumen/records/log_folder.h).
using LogPlace = lumen::LogPlace;

// The game's log folders for `log_place`; its folder in the user's data
// directory is named PROGRAM_NAME. The report tool asks here too.
lumen::LogFolders log_folders(LogPlace log_place);

// What the series' runner knows of the game before making it. It reads no
// command line.
inline constexpr lumen::GameIdentity IDENTITY{LOG_GAME_KEY, PROGRAM_NAME, FPS, ""};

// The game for the runner (lumen::run_game): the banner, the display
// settings fixed, the controller with the runner's log folders and clock,
// and on a page the overlay.
std::unique_ptr<lumen::SeriesGame> make_game(lumen::GameStart start);

}  // namespace orchard
