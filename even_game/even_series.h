// 짝수 누르기 as the series runs it (lumen::SeriesGame, lumen::run_game):
// its controller with its board and fonts, what the page is shown and takes,
// its one log, and the scripted player its tests ask for.
//
//   lumen_test_even [--log-dir DIR] [--seed N] [--frames N] [--press-evens] [--rounds N]
//
// --log-dir names the log folder (no fallback then); --frames sets how many
// passes each number shows; --press-evens has the program put a Space key
// into its own event queue whenever an even number appears, and --rounds N
// one to start each of N rounds from the menu and back from its summary,
// then the window's close request (a scripted player for the tests).
#pragma once

#include <memory>
#include <string_view>

#include "even_game.h"
#include "shell/series_game.h"

namespace even_game {

inline constexpr lumen::GameIdentity IDENTITY{
    GAME_KEY, PROGRAM_NAME, FPS,
    "[--log-dir DIR] [--seed N] [--frames N] [--press-evens] [--rounds N]"};

// The game for the series' runner; throws lumen::CommandLineRefused for a
// command line it does not take.
std::unique_ptr<lumen::SeriesGame> make(lumen::GameStart start);

}  // namespace even_game
