#include "game.h"

#include <iostream>

#include "media.h"
#include "platform_utils.h"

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

}  // namespace

Game::Game(GameOptions options)
    : media_started_(start_media()),
      display(options.display.value_or(display_settings())),
      screen(std::make_unique<lumen::media::Screen>(
          std::string(CAPTION), lumen::Size{display.SCREEN_WIDTH, display.SCREEN_HEIGHT},
          !IS_WEB_PLATFORM)),
      level_manager(make_level_manager(options.seed)),
      session_logger(std::string(SESSION_NAME), options.log_dir, options.log_clock) {}

Game::~Game() = default;

void Game::_ensure_session_started() {
  if (session_active) return;
  try {
    session_logger.start(language_manager.get_current_language());
    session_active = true;
  } catch (const std::exception& e) {
    // The player is mid-game: the log failing must not stop the play.
    std::cerr << "session log: " << e.what() << '\n';
  }
}

void Game::_finish_session(std::string_view status) {
  if (!session_active) return;
  try {
    session_logger.finish(status);
    session_active = false;
  } catch (const std::exception& e) {
    // The session stays open with its counters; the next finish writes it.
    std::cerr << "session log: " << e.what() << '\n';
  }
}

void Game::start_level(int level_index) {
  _ensure_session_started();
  level_manager.start_level(level_index);
  phase = PHASE_READY;
  pressed_this_item = false;
  state = GAME_STATES.PLAYING;
}

void Game::_begin_running() {
  phase = PHASE_RUNNING;
  item_timer = level_manager.get_round()->frames;
  pressed_this_item = false;
}

void Game::_press() {
  if (phase != PHASE_RUNNING || pressed_this_item) return;
  pressed_this_item = true;
  const auto result = level_manager.register_press();
  if (result == PRESS_HIT) {
    flash_color = COLORS.SUCCESS;
    session_logger.increment("correct_actions", 1);
  } else if (result == PRESS_FALSE) {
    flash_color = COLORS.ERROR;
    session_logger.increment("wrong_actions", 1);
  }
  flash_timer = FLASH_FRAMES;
}

void Game::_finish_round() {
  const LevelInfo info = level_manager.get_level_info();
  summary_lines = {
      "맞게 누른 것 " + std::to_string(info.hits) + " / " + std::to_string(info.total_targets),
      "놓친 것 " + std::to_string(info.misses) + " · 잘못 누른 것 " +
          std::to_string(info.false_alarms),
  };
  session_logger.set_metric("score", info.hits);
  if (level_manager.is_last_level()) {
    state = GAME_STATES.GAME_COMPLETE;
    _finish_session("completed");
  } else {
    state = GAME_STATES.LEVEL_COMPLETE;
  }
}

void Game::_go_next_level() {
  level_manager.next_level();
  start_level(level_manager.current_level);
}

void Game::_pointer_pressed(lumen::Point /*pointer_pos*/) {
  if (state == GAME_STATES.MENU) {
    start_level(0);
  } else if (state == GAME_STATES.PLAYING) {
    if (phase == PHASE_READY) {
      _begin_running();
    } else {
      _press();
    }
  } else if (state == GAME_STATES.LEVEL_COMPLETE) {
    _go_next_level();
  } else if (state == GAME_STATES.GAME_COMPLETE || state == GAME_STATES.LICENSE) {
    state = GAME_STATES.MENU;
  }
}

void Game::_handle_key(lumen::Key key) {
  using lumen::Key;
  switch (key) {
    case Key::I:
      if (state == GAME_STATES.MENU) state = GAME_STATES.LICENSE;
      break;
    case Key::Escape:
      if (state == GAME_STATES.LICENSE) {
        state = GAME_STATES.MENU;
      } else if (state == GAME_STATES.PLAYING) {
        _finish_session("stopped");
        state = GAME_STATES.MENU;
      }
      break;
    case Key::Space:
    case Key::Return:
      if (state == GAME_STATES.MENU) {
        start_level(0);
      } else if (state == GAME_STATES.PLAYING) {
        if (phase == PHASE_READY) {
          _begin_running();
        } else {
          _press();
        }
      } else if (state == GAME_STATES.LEVEL_COMPLETE) {
        _go_next_level();
      } else if (state == GAME_STATES.GAME_COMPLETE) {
        state = GAME_STATES.MENU;
      }
      break;
    case Key::KeypadEnter:
    case Key::Other: break;
  }
}

bool Game::handle_events() { return handle_event_batch(lumen::media::poll_events()); }

bool Game::handle_event_batch(const std::vector<lumen::InputEvent>& events) {
  using Type = lumen::InputEvent::Type;
  for (const lumen::InputEvent& event : events) {
    switch (event.type) {
      case Type::Quit: _finish_session("stopped"); return false;
      case Type::KeyDown: _handle_key(event.key); break;
      case Type::MouseButtonDown:
      case Type::FingerDown: {
        if (event.type == Type::MouseButtonDown && event.button != 1) break;
        const lumen::Size surface{display.SCREEN_WIDTH, display.SCREEN_HEIGHT};
        if (auto pos = get_touch_pos(event, surface)) _pointer_pressed(*pos);
        break;
      }
      case Type::MouseWheel:
        if (state == GAME_STATES.LICENSE) {
          license_scroll_offset = std::max(0, license_scroll_offset - event.wheel_y);
        }
        break;
      case Type::Other: break;
    }
  }
  return true;
}

void Game::update() {
  if (flash_timer > 0) --flash_timer;
  if (state != GAME_STATES.PLAYING || phase != PHASE_RUNNING) return;
  --item_timer;
  if (item_timer > 0) return;
  level_manager.advance(pressed_this_item);
  pressed_this_item = false;
  if (level_manager.get_round()->is_done()) {
    _finish_round();
    return;
  }
  item_timer = level_manager.get_round()->frames;
}

void Game::draw() {
  screen->fill(COLORS.BACKGROUND);
  screen->present();
}

void Game::run() {
  bool running = true;
  while (running) {
    running = handle_events();
    update();
    draw();
    clock.tick(FPS);
  }
  shutdown_media();
}

void Game::shutdown_media() {
  screen.reset();
  lumen::media::shutdown();
}

}  // namespace orchard
