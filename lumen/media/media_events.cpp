// The event queue: SDL's events reduced to the games' InputEvent, stamped on
// now_ms()'s time base, and events pushed as if the system had sent them.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "media/media.h"

namespace lumen::media {
namespace {

Key key_of(const SDL_Keysym& sym) {
  switch (sym.sym) {
    case SDLK_SPACE: return Key::Space;
    case SDLK_RETURN: return Key::Return;
    case SDLK_KP_ENTER: return Key::KeypadEnter;
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_i: return Key::I;
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_UP: return Key::Up;
    case SDLK_DOWN: return Key::Down;
    default: break;
  }
  // A non-Latin keyboard layout still has the I key in the same place.
  return sym.scancode == SDL_SCANCODE_I ? Key::I : Key::Other;
}

SDL_Keycode keycode_of(Key key) {
  switch (key) {
    case Key::Space: return SDLK_SPACE;
    case Key::Return: return SDLK_RETURN;
    case Key::KeypadEnter: return SDLK_KP_ENTER;
    case Key::Escape: return SDLK_ESCAPE;
    case Key::I: return SDLK_i;
    case Key::Left: return SDLK_LEFT;
    case Key::Right: return SDLK_RIGHT;
    case Key::Up: return SDLK_UP;
    case Key::Down: return SDLK_DOWN;
    case Key::Other: break;
  }
  return SDLK_F13;
}

std::optional<InputEvent> convert(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT: return InputEvent::quit();
    case SDL_KEYDOWN:
      // A held key counts once: the system's repeats are not presses.
      if (e.key.repeat != 0) return std::nullopt;
      return InputEvent::key_down(key_of(e.key.keysym));
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.which == SDL_TOUCH_MOUSEID) return std::nullopt;
      return InputEvent::mouse_down(e.button.button, {e.button.x, e.button.y});
    case SDL_MOUSEWHEEL: {
      int dy = e.wheel.y;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dy = -dy;
      return InputEvent::wheel(dy);
    }
    case SDL_FINGERDOWN: return InputEvent::finger_down(e.tfinger.x, e.tfinger.y);
    case SDL_DROPFILE: {
      // SDL hands over the path, UTF-8, for the receiver to free.
      std::string path = e.drop.file ? e.drop.file : "";
      SDL_free(e.drop.file);
      if (path.empty()) return InputEvent{};
      return InputEvent::file_drop(std::move(path));
    }
    default: return InputEvent{};
  }
}

}  // namespace

namespace {

// now_ms() less SDL_GetTicks64() at the same instant, averaged. SDL's ticks
// are whole milliseconds counted from its start (computed so that a reading
// may lie up to a millisecond either side of the exact elapsed time), so one
// sample is within a millisecond of the true offset and an event's stamp errs
// the same way: the mean of the samples puts stamps on now_ms()'s time base
// without a bias. Each sample is the least of three quick reads, which drops
// a read held up by the scheduler. SDL restarts its ticks when it is started
// again; a sample far from the mean starts it afresh.
double tick_offset_ms() {
  static double mean = 0.0;
  static bool started = false;
  double sample = std::numeric_limits<double>::infinity();
  for (int i = 0; i < 3; ++i) {
    const Uint64 ticks = SDL_GetTicks64();
    sample = std::min(sample, now_ms() - static_cast<double>(ticks));
  }
  if (!started || std::abs(sample - mean) > 4.0) {
    mean = sample;
    started = true;
  } else {
    mean += (sample - mean) / 64.0;
  }
  return mean;
}

// An event's 32-bit tick stamp on now_ms()'s time base.
double event_time_ms(Uint32 stamp, double offset) {
  const Uint64 ticks = SDL_GetTicks64();
  const Uint32 age = static_cast<Uint32>(ticks) - stamp;  // wraps correctly
  return static_cast<double>(ticks) - static_cast<double>(age) + offset;
}

}  // namespace

std::vector<InputEvent> poll_events() {
  // The offset's mean is fed every eighth poll, and whenever there is an
  // event to stamp: as good a mean, with the clocks read a fraction as often.
  static unsigned polls = 0;
  std::vector<InputEvent> events;
  std::optional<double> offset;
  if (++polls % 8 == 0) offset = tick_offset_ms();
  // One pump, then the queue drained as it stands: SDL_PollEvent would add
  // and take a marker event of its own at every call.
  SDL_PumpEvents();
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    if (auto converted = convert(e)) {
      if (!offset) offset = tick_offset_ms();
      converted->time_ms = event_time_ms(e.common.timestamp, *offset);
      events.push_back(*converted);
    }
  }
  return events;
}

void pump_events() { SDL_PumpEvents(); }

bool push_event(const InputEvent& event) {
  SDL_Event e{};
  switch (event.type) {
    case InputEvent::Type::Quit: e.type = SDL_QUIT; break;
    case InputEvent::Type::KeyDown:
      e.type = SDL_KEYDOWN;
      e.key.state = SDL_PRESSED;
      e.key.keysym.sym = keycode_of(event.key);
      e.key.keysym.scancode = SDL_GetScancodeFromKey(e.key.keysym.sym);
      break;
    case InputEvent::Type::MouseButtonDown:
      e.type = SDL_MOUSEBUTTONDOWN;
      e.button.button = static_cast<Uint8>(event.button);
      e.button.state = SDL_PRESSED;
      e.button.clicks = 1;
      e.button.x = event.pos ? event.pos->x : 0;
      e.button.y = event.pos ? event.pos->y : 0;
      break;
    case InputEvent::Type::MouseWheel:
      e.type = SDL_MOUSEWHEEL;
      e.wheel.y = event.wheel_y;
      e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
      break;
    case InputEvent::Type::FingerDown:
      e.type = SDL_FINGERDOWN;
      e.tfinger.x = static_cast<float>(event.x.value_or(0.0));
      e.tfinger.y = static_cast<float>(event.y.value_or(0.0));
      e.tfinger.pressure = 1.0f;
      break;
    case InputEvent::Type::FileDrop: {
      e.type = SDL_DROPFILE;
      // Freed by whoever takes the event, as SDL's own.
      char* file = static_cast<char*>(SDL_malloc(event.path.size() + 1));
      if (!file) return false;
      std::copy(event.path.begin(), event.path.end(), file);
      file[event.path.size()] = '\0';
      e.drop.file = file;
      e.drop.windowID = 0;
      break;
    }
    case InputEvent::Type::Other: e.type = SDL_USEREVENT; break;
  }
  const bool pushed = SDL_PushEvent(&e) == 1;
  if (!pushed && e.type == SDL_DROPFILE) SDL_free(e.drop.file);
  return pushed;
}

}  // namespace lumen::media
