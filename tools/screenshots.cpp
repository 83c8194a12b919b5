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
#include "game_driver.h"
#include "media/media.h"

namespace {

// One scripted play-through runs for each window size: main calls shoot_size, which steers a
// GameDriver from the menu to the guide and has shoot save a picture at each stop. The steps
// depend on their order, since each press or pass acts on the screen the one before it left. A
// picture that cannot be saved does not end the run; it only turns the exit status to 1.
constexpr std::string_view USAGE =
    "usage: orchard_44_screenshots [output directory]\n"
    "Draws every screen at 1440 x 900 and 1100 x 740 into PNG files (by default in\n"
    "screenshots/).\n";

using lumen::InputEvent;
using lumen::Key;
using orchard::GameDriver;

bool shoot(GameDriver& driver, const std::filesystem::path& dir, const std::string& prefix,
           const std::string& name) {
  const auto path = dir / (prefix + "-" + name + ".png");
  const bool ok = driver.save_screen(path);
  std::printf("%s %s\n", ok ? "wrote" : "FAILED", path.string().c_str());
  return ok;
}

bool shoot_size(const std::filesystem::path& dir, orchard::ScreenSize size) {
  orchard::GameOptions options;
  // A fixed seed, the same for both sizes.
  options.seed = 7;
  options.display = orchard::DisplaySettings::for_size(size);
  options.log_dir = std::filesystem::temp_directory_path() / "orchard_44_screenshots_log";
  // Keeps the two sizes apart in one folder: 1440 by 900 gives "1440x900-menu.png".
  const std::string prefix = std::to_string(size.width) + "x" + std::to_string(size.height);
  bool ok = true;
  {
    // Lives in its own block, so the driver is gone before its log folder is removed below.
    GameDriver game(options);
    // &= does not short-circuit, so the later pictures are still taken after a failure.
    ok &= shoot(game, dir, prefix, "menu");
    game.press();
    ok &= shoot(game, dir, prefix, "ready");
    game.press();
    while (game.target_showing()) game.pass();
    ok &= shoot(game, dir, prefix, "running");
    // Pressed once no target shows, for the error flash; the success flash below waits for a
    // target first.
    game.press();
    ok &= shoot(game, dir, prefix, "flash-error");
    while (!game.target_showing()) game.pass();
    game.press();
    ok &= shoot(game, dir, prefix, "flash-success");
    game.play_round();
    ok &= shoot(game, dir, prefix, "level-complete");
    // The last level, from the end of the first.
    game.start_level(orchard::TOTAL_LEVELS - 1);
    game.pass();
    game.press();
    while (game.state() == orchard::GAME_STATES.PLAYING) game.pass();
    ok &= shoot(game, dir, prefix, "game-complete");
    game.press();
    game.pass({InputEvent::key_down(Key::I)});
    ok &= shoot(game, dir, prefix, "guide-0");
    game.pass({InputEvent::wheel(-2)});
    ok &= shoot(game, dir, prefix, "guide-2");
    game.stop_session();
  }
  std::filesystem::remove_all(*options.log_dir);
  return ok;
}

}  // namespace

int main(int argc, char** argv) {
  const tool::CommandLine line(argc, argv, USAGE, {});
  const std::vector<std::string>& args = line.arguments(0, 1);
  const std::filesystem::path dir = args.empty() ? "screenshots" : args[0];
  // The last argument 0 keeps a value already in the environment; both must be set before SDL
  // picks its drivers.
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_RENDER_DRIVER", "software", 0);
  std::filesystem::create_directories(dir);
  bool ok = shoot_size(dir, {1440, 900});
  ok &= shoot_size(dir, {1100, 740});
  lumen::media::shutdown();
  return ok ? 0 : 1;
}
