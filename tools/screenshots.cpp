// Draws every screen headless, through the game's own code, into PNG files:
//   orchard_44_screenshots [output directory]
// (by default "screenshots" in the working folder).
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "game.h"
#include "media/media.h"

namespace {

constexpr std::string_view USAGE =
    "usage: orchard_44_screenshots [output directory]\n"
    "Draws every screen at 1440 x 900 and 1100 x 740 into PNG files (by default in\n"
    "screenshots/).\n";

using lumen::InputEvent;
using lumen::Key;
using orchard::Game;

void frame(Game& game, const std::vector<InputEvent>& events = {}) {
  game.handle_event_batch(events);
  game.update();
}

void press(Game& game) { frame(game, {InputEvent::key_down(Key::Space)}); }

bool target_showing(const Game& game) {
  const orchard::Round& round = *game.level_manager().get_round();
  const std::string* item = round.current_item();
  return item != nullptr && *item == round.target;
}

bool shoot(Game& game, const std::filesystem::path& dir, const std::string& prefix,
           const std::string& name) {
  game.draw();  // draw() presents; read the frame back by drawing it once more unpresented
  game.draw();
  const auto path = dir / (prefix + "-" + name + ".png");
  const bool ok = game.screen->save_png(path);
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.string().c_str());
  return ok;
}

bool shoot_size(const std::filesystem::path& dir, orchard::ScreenSize size) {
  orchard::GameOptions options;
  options.seed = 7;
  options.display = orchard::DisplaySettings::for_size(size);
  options.log_dir = std::filesystem::temp_directory_path() / "orchard_44_screenshots_log";
  const std::string prefix = std::to_string(size.width) + "x" + std::to_string(size.height);
  bool ok = true;
  {
    Game game(options);
    ok &= shoot(game, dir, prefix, "menu");
    press(game);
    ok &= shoot(game, dir, prefix, "ready");
    press(game);
    while (target_showing(game)) frame(game);
    ok &= shoot(game, dir, prefix, "running");
    press(game);
    ok &= shoot(game, dir, prefix, "flash-error");
    while (!target_showing(game)) frame(game);
    press(game);
    ok &= shoot(game, dir, prefix, "flash-success");
    while (game.state() == orchard::GAME_STATES.PLAYING) {
      if (target_showing(game) && !game.pressed_this_item()) {
        press(game);
      } else {
        frame(game);
      }
    }
    ok &= shoot(game, dir, prefix, "level-complete");
    orchard::GameTestPeer::level_manager(game).current_level = 18;
    press(game);
    press(game);
    while (game.state() == orchard::GAME_STATES.PLAYING) frame(game);
    ok &= shoot(game, dir, prefix, "game-complete");
    press(game);
    frame(game, {InputEvent::key_down(Key::I)});
    ok &= shoot(game, dir, prefix, "guide-0");
    frame(game, {InputEvent::wheel(-2)});
    ok &= shoot(game, dir, prefix, "guide-2");
    game._finish_session("stopped");
  }
  std::filesystem::remove_all(*options.log_dir);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const tool::CommandLine line(argc, argv, USAGE, {});
  const std::vector<std::string>& args = line.arguments(0, 1);
  const std::filesystem::path dir = args.empty() ? "screenshots" : args[0];
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_RENDER_DRIVER", "software", 0);
  std::filesystem::create_directories(dir);
  bool ok = shoot_size(dir, {1440, 900});
  ok &= shoot_size(dir, {1100, 740});
  lumen::media::shutdown();
  return ok ? 0 : 1;
}
