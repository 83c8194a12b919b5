// The thin layer over SDL2: start-up and shut-down, the desktop size, the
// event queue and the window with its renderer. Nothing outside lumen/media*.cpp
// includes an SDL header, so the games' rules stay plain C++.
#pragma once

#include <optional>
#include <string>
#include <vector>

#include "media_types.h"

struct SDL_Window;
struct SDL_Renderer;

namespace lumen::media {

// Starts SDL's video, events and timer subsystems. Starting what already runs
// changes nothing. False when SDL cannot start.
bool init();

// Shuts SDL and its companion libraries down. Harmless when repeated.
void shutdown();

// The desktop's current display mode, or nothing when it cannot be read.
// Starts SDL when needed.
std::optional<Size> desktop_size();

// Takes every pending event from the queue, in arrival order. Synthetic mouse
// events that SDL derives from touches are left out, so a touch acts once.
std::vector<InputEvent> poll_events();

// Puts an event into SDL's queue as if the system had delivered it.
bool push_event(const InputEvent& event);

// A window with its renderer. Drawing happens in a fixed logical frame of
// `size` pixels; a larger window shows the whole frame scaled to fit.
class Screen {
 public:
  Screen(const std::string& caption, Size size, bool resizable);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  Size size() const { return size_; }
  std::string caption() const;

  void fill(Color color);
  void present();

  // The colour of one pixel of the frame being drawn (for tests and checks).
  Color read_pixel(Point at) const;

  SDL_Renderer* renderer() const { return renderer_; }

 private:
  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  Size size_;
};

}  // namespace lumen::media
