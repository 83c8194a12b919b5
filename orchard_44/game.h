// The controller: window, frame clock, state machine, frame-counted timing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "constants.h"
#include "frame_clock.h"
#include "language.h"
#include "levels.h"
#include "media_types.h"
#include "shared_session_logger.h"

namespace lumen::media {
class Screen;
}

namespace orchard {

inline constexpr std::string_view PHASE_READY = "ready";
inline constexpr std::string_view PHASE_RUNNING = "running";

// Frames the board's border shows the colour of a scored press.
inline constexpr int FLASH_FRAMES = 14;

// What a test or a tool may choose; the program itself uses the defaults.
struct GameOptions {
  std::optional<std::uint32_t> seed;             // unseeded when absent
  std::optional<std::filesystem::path> log_dir;  // session_logs/ beside the program
  lumen::SessionLogger::Clock log_clock = &lumen::local_now;
  std::optional<DisplaySettings> display;  // the run's computed settings
};

class Game {
 public:
  static constexpr std::string_view CAPTION = "그림 파수꾼";
  static constexpr std::string_view SESSION_NAME = "orchard_44_sustained_attention";

  explicit Game(GameOptions options = {});
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

 private:
  bool media_started_;  // set up first: the environment, then the media library

 public:
  DisplaySettings display;
  std::unique_ptr<lumen::media::Screen> screen;
  lumen::FrameClock clock;
  LanguageManager language_manager;
  LevelManager level_manager;
  std::string state{GAME_STATES.MENU};
  std::string phase{PHASE_READY};
  int item_timer = 0;
  bool pressed_this_item = false;
  int flash_timer = 0;
  lumen::Color flash_color = COLORS.SUCCESS;
  std::vector<std::string> summary_lines;
  int license_scroll_offset = 0;
  lumen::SessionLogger session_logger;
  bool session_active = false;

  void start_level(int level_index);
  void _begin_running();
  void _press();
  void _finish_round();
  void _go_next_level();
  void _pointer_pressed(lumen::Point pointer_pos);

  // Handles every pending event; false once the window was asked to close.
  bool handle_events();
  // The same for a batch already taken from the queue. A quit request drops
  // the events after it.
  bool handle_event_batch(const std::vector<lumen::InputEvent>& events);
  void update();
  void draw();
  // The desktop loop: events, update, draw, wait; then shuts the media down.
  void run();

  void _ensure_session_started();
  void _finish_session(std::string_view status);

  // Releases the window and shuts the media library down. Harmless twice.
  void shutdown_media();

 private:
  void _handle_key(lumen::Key key);
};

}  // namespace orchard
