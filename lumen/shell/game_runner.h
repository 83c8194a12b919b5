// Runs a game of the series (lumen/shell/series_game.h): on the desktop in a
// window of its own, in the browser on the series' page. A game's `main` is
//
//   int main(int argc, char** argv) { return lumen::run_game(argc, argv, IDENTITY, make); }
#pragma once

#include <string_view>

#include "records/log_folder.h"
#include "shell/series_game.h"

namespace lumen {

// Where the build keeps a game's logs, decided once for every game: in the
// browser session_logs/ of its in-memory folder (the page's store keeps it),
// with no fallback; a program built for installing (the .deb) or a copy
// with the Windows installer's marker beside it in `program`'s folder of the
// user's data directory; otherwise (the build tree, the Windows zip) beside
// the program; the fallback folder in the user's data directory.
LogFolders game_log_folders(std::string_view program);

// The desktop: the console, the game made (for a game that reads a command
// line, --help says its usage on standard output and ends with status 0; a
// refused command line says it on standard error and ends with status 2), its report and its
// records intake wired to its logs and its window, the loop until the window is asked to close,
// then the game's end, the intake stopped, the last report written and the media shut down. A game
// that cannot start says why in one line on standard error; every other way out ends with status 0.
//
// The browser: the journal of the page's store, the game made with the
// journal's clock, its passes on the browser's frames (PageRun), the page
// watched through lumen_page_seen; returns 0 at once.
int run_game(int argc, char** argv, const GameIdentity& identity, const MakeGame& make);

}  // namespace lumen
