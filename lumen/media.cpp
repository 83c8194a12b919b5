#include "media.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <stdexcept>

namespace lumen::media {
namespace {

constexpr Uint32 kSubsystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER;

Key key_of(const SDL_Keysym& sym) {
  switch (sym.sym) {
    case SDLK_SPACE: return Key::Space;
    case SDLK_RETURN: return Key::Return;
    case SDLK_KP_ENTER: return Key::KeypadEnter;
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_i: return Key::I;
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
    default: return InputEvent{};
  }
}

}  // namespace

bool init() {
  // Touches reach the game as finger events only, and the mouse never as touches.
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
  return SDL_WasInit(kSubsystems) == kSubsystems || SDL_Init(kSubsystems) == 0;
}

void shutdown() {
  if (TTF_WasInit() > 0) TTF_Quit();
  IMG_Quit();
  SDL_Quit();
}

std::optional<Size> desktop_size() {
  if (!init()) return std::nullopt;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0) return std::nullopt;
  return Size{mode.w, mode.h};
}

std::vector<InputEvent> poll_events() {
  std::vector<InputEvent> events;
  SDL_Event e;
  while (SDL_PollEvent(&e) != 0) {
    if (auto converted = convert(e)) events.push_back(*converted);
  }
  return events;
}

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
    case InputEvent::Type::Other: e.type = SDL_USEREVENT; break;
  }
  return SDL_PushEvent(&e) == 1;
}

Screen::Screen(const std::string& caption, Size size, bool resizable) : size_(size) {
  Uint32 flags = SDL_WINDOW_SHOWN;
  if (resizable) flags |= SDL_WINDOW_RESIZABLE;
  window_ = SDL_CreateWindow(caption.c_str(), SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED,
                             size.w, size.h, flags);
  if (window_ == nullptr) throw std::runtime_error(SDL_GetError());
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_ == nullptr) {
    SDL_DestroyWindow(window_);
    throw std::runtime_error(SDL_GetError());
  }
  SDL_RenderSetLogicalSize(renderer_, size.w, size.h);
  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

Screen::~Screen() {
  // After SDL_Quit the window and renderer are gone already.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
}

std::string Screen::caption() const { return SDL_GetWindowTitle(window_); }

void Screen::fill(Color color) {
  SDL_SetRenderDrawColor(renderer_, color.r, color.g, color.b, 255);
  SDL_RenderClear(renderer_);
}

void Screen::present() { SDL_RenderPresent(renderer_); }

Color Screen::read_pixel(Point at) const {
  SDL_Rect r{at.x, at.y, 1, 1};
  Uint32 pixel = 0;
  if (SDL_RenderReadPixels(renderer_, &r, SDL_PIXELFORMAT_ARGB8888, &pixel, 4) != 0) return {};
  return {static_cast<std::uint8_t>((pixel >> 16) & 0xff),
          static_cast<std::uint8_t>((pixel >> 8) & 0xff), static_cast<std::uint8_t>(pixel & 0xff)};
}

}  // namespace lumen::media
