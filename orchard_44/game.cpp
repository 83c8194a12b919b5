// The controller's life: its construction in the order the program needs,
// the desktop loop and the media's shutdown.
#include "game.h"

#include "media/media.h"
#include "platform_utils.h"
#include "shell/game_shell.h"

namespace orchard {
namespace {

bool start_media() {
  setup_media_environment();
  if (!lumen::media::init()) throw std::runtime_error("the media library did not start");
  return true;
}

LevelManager make_level_manager(const std::optional<std::uint32_t>& seed) {
  return seed ? LevelManager(*seed) : LevelManager();
}

// Every picture a round can show, at both sizes the board shows it.
std::vector<lumen::PictureWanted> every_picture(int running_size) {
  std::vector<lumen::PictureWanted> every;
  for (std::string_view name : ICON_POOL) {
    every.push_back({std::string(name), TARGET_PICTURE_SIZE});
    every.push_back({std::string(name), running_size});
  }
  return every;
}

}  // namespace

Game::Game(GameOptions options)
    : media_started_(start_media()),
      display(options.display.value_or(display_settings())),
      screen(std::make_unique<lumen::media::Screen>(
          std::string(text("title")), lumen::Size{display.SCREEN_WIDTH, display.SCREEN_HEIGHT},
          !IS_WEB_PLATFORM)),
      clock(lumen::pumping_time_source()),
      level_manager_(make_level_manager(options.seed)),
      ui_renderer(*screen, language_manager, display, options.fonts),
      session_logger(std::string(SESSION_NAME), options.log_dir, options.log_clock),
      steady_ms(options.steady_ms ? std::move(options.steady_ms) : &lumen::media::now_ms),
      resource_dir(std::move(options.resource_dir)),
      picture_rows_(
          {}, std::vector<std::string>(std::begin(PICTURE_COLUMNS), std::end(PICTURE_COLUMNS))),
      read_ahead_(every_picture(_running_picture_size()),
                  [this](const std::string& name, int size) { _read_picture(name, size); }) {
  session_logger.fallback_dir = std::move(options.fallback_dir);
}

Game::~Game() {
  try {
    _settle_logs();
  } catch (...) {
  }
}

void Game::run() {
  lumen::run_loop(clock, FPS,
                  {[this] { return handle_events(); }, [this] { update(); }, [this] { draw(); }});
  shutdown_media();
}

void Game::shutdown_media() {
  ui_renderer.font_large.reset();
  ui_renderer.font_medium.reset();
  ui_renderer.font_small.reset();
  screen.reset();
  lumen::media::shutdown();
}

}  // namespace orchard
