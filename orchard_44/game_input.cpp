// The controller's input: keys, presses of the mouse and fingers, the wheel,
// a window's close request and a dropped file, each turned into the rules'
// actions; finger presses placed through the page's canvas when there is one.
#include "game.h"
#include "shell/game_shell.h"

namespace orchard {

void Game::use_page(MetricsSource metrics) {
  web_mode_ = true;
  canvas_metrics_ = std::move(metrics);
}

void Game::_pointer_pressed(lumen::Point /*pointer_pos*/) {
  // Like Space and Enter, except that a press also leaves the guide.
  if (state_ == GAME_STATES.LICENSE) {
    state_ = GAME_STATES.MENU;
  } else {
    _act();
  }
}

void Game::_handle_key(lumen::Key key) {
  using lumen::Key;
  switch (key) {
    case Key::I:
      if (state_ == GAME_STATES.MENU) state_ = GAME_STATES.LICENSE;
      break;
    case Key::Escape:
      if (state_ == GAME_STATES.LICENSE) {
        state_ = GAME_STATES.MENU;
      } else if (state_ == GAME_STATES.PLAYING) {
        _finish_session("stopped");
        state_ = GAME_STATES.MENU;
      }
      break;
    case Key::Space:
    case Key::Return: _act(); break;
    default: break;
  }
}

lumen::InputHandlers Game::_input_handlers() {
  return {[this] { _finish_session("stopped"); }, [this](lumen::Key key) { _handle_key(key); },
          [this](const lumen::InputEvent& event) {
            const lumen::Size surface{display.SCREEN_WIDTH, display.SCREEN_HEIGHT};
            if (auto pos = get_touch_pos(event, surface, canvas_metrics_)) _pointer_pressed(*pos);
          },
          [this](int wheel_y) {
            if (state_ == GAME_STATES.LICENSE) {
              license_scroll_offset_ = std::max(0, license_scroll_offset_ - wheel_y);
            }
          },
          [this](const std::string& path) {
            if (on_file_dropped) {
              on_file_dropped(std::filesystem::path(std::u8string(path.begin(), path.end())));
            }
          }};
}

bool Game::handle_events() { return lumen::handle_pending_events(_input_handlers(), event_time_); }

bool Game::handle_event_batch(const std::vector<lumen::InputEvent>& events) {
  return lumen::dispatch_events(events, _input_handlers(), event_time_);
}

}  // namespace orchard
