#include "main.h"

#include <iostream>
#include <string>
#include <utility>

#include "game.h"
#include "game_series.h"
#include "language.h"
#include "media/media.h"
#include "platform_utils.h"
#include "web_dom_overlay.h"

namespace orchard {

void print_banner(std::ostream& out) {
  const std::string rule(60, '=');
  out << rule << '\n'
      << text("title") << '\n'
      << text("subtitle") << '\n'
      << rule << '\n'
      << text("banner.platform") << get_platform() << '\n';
  out.flush();
}

void print_banner() { print_banner(std::cout); }

lumen::LogFolders log_folders(LogPlace log_place) {
  return lumen::log_folders(log_place, [] { return lumen::media::user_data_dir(PROGRAM_NAME); });
}

std::unique_ptr<lumen::SeriesGame> make_game(lumen::GameStart start) {
  choose_texts(lumen::media::preferred_languages());  // the language, once, before any text
  display_settings();                                 // fixed once, before anything else
  print_banner();
  GameOptions options;
  options.log_dir = std::move(start.log_folders.log_dir);
  options.fallback_dir = std::move(start.log_folders.fallback_dir);
  options.log_clock = std::move(start.log_clock);
  auto game = std::make_unique<Game>(std::move(options));
  std::unique_ptr<WebOverlay> overlay = apply_web_dom_overlay(*game, PROGRAM_NAME, start.page);
  return std::make_unique<GameSeries>(std::move(game), std::move(overlay));
}

}  // namespace orchard
