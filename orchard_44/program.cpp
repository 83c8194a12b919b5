// The executable: everything lives in the library that the tests link too,
// and the series' runner runs it (the log place, the loop, the page).
#include "main.h"
#include "shell/game_runner.h"

int main(int argc, char** argv) {
  return lumen::run_game(argc, argv, orchard::IDENTITY, &orchard::make_game);
}
