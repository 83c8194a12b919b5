// A game's pending events turned into its inputs: a close request, a key, a
// press (the left mouse button or a finger), the mouse wheel and a file
// dropped on the window, each handed to the game's handler in the order they
// came.
#pragma once

#include <functional>
#include <optional>
#include <string>
#include <vector>

#include "media/media_types.h"

namespace lumen {

// What a game does with each kind of input; an empty handler ignores it.
struct InputHandlers {
  std::function<void()> quit;                    // the window was asked to close
  std::function<void(Key)> key;                  // a key went down
  std::function<void(const InputEvent&)> press;  // the left mouse button or a finger went down
  std::function<void(int wheel_y)> wheel;        // the mouse wheel turned
  std::function<void(const std::string& path)> file_drop;  // a file was dropped (UTF-8 path)
};

// Hands each of `events` to its handler, in order. While one is handled,
// `event_time` holds its own timestamp (absent for events made in code); it
// is absent again afterwards. A close request drops the events after it and
// gives false; otherwise true. Other mouse buttons and other events are
// ignored.
bool dispatch_events(const std::vector<InputEvent>& events, const InputHandlers& handlers,
                     std::optional<double>& event_time);

}  // namespace lumen
