#include "main.h"

#include <iostream>
#include <memory>
#include <string>

#include "game.h"
#include "language.h"
#include "media.h"
#include "platform_utils.h"

namespace orchard {

void print_banner(std::ostream& out) {
  const std::string rule(60, '=');
  out << rule << '\n'
      << GAME_TITLE << '\n'
      << GAME_SUBTITLE << '\n'
      << rule << '\n'
      << "현재 플랫폼: " << get_platform() << '\n';
  out.flush();
}

void print_banner() { print_banner(std::cout); }

int main() {
  display_settings();  // fixed once, before anything else
  print_banner();
  std::unique_ptr<Game> game;
  try {
    game = std::make_unique<Game>();
    game->run();
  } catch (...) {
    // Any way out ends the same: the session closed, the media shut down, 0.
  }
  if (game) {
    try {
      game->_finish_session("stopped");
      game->shutdown_media();
    } catch (...) {
    }
    game.reset();
  }
  lumen::media::shutdown();
  return 0;
}

}  // namespace orchard
