// 짝수 누르기: on the desktop in a window of its own, in the browser on the
// series' page; lumen runs it (lumen/shell/game_runner).
#include "even_series.h"
#include "shell/game_runner.h"

int main(int argc, char** argv) {
  return lumen::run_game(argc, argv, even_game::IDENTITY, &even_game::make);
}
