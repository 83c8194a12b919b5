/*
 * Walks a list of events once, calling the matching handler for each and keeping the shared time
 * slot in step.
 */
#include "media/input_events.h"

namespace lumen {

bool dispatch_events(const std::vector<InputEvent>& events, const InputHandlers& handlers,
                     std::optional<double>& event_time) {
  using Type = InputEvent::Type;
  struct EventTime {  // the event's own time while it is handled
    std::optional<double>& slot;
    // Clearing in a destructor covers the early return on Quit and a handler that throws, as well
    // as the normal end.
    ~EventTime() { slot.reset(); }
  } scope{event_time};
  for (const InputEvent& event : events) {
    event_time = event.time_ms;
    switch (event.type) {
      case Type::Quit:
        if (handlers.quit) handlers.quit();
        return false;
      case Type::KeyDown:
        if (handlers.key) handlers.key(event.key);
        break;
      case Type::MouseButtonDown:
      case Type::FingerDown:
        // Both press types share this case, so the button is checked for the mouse alone.
        if (event.type == Type::MouseButtonDown && event.button != 1) break;
        if (handlers.press) handlers.press(event);
        break;
      case Type::MouseWheel:
        if (handlers.wheel) handlers.wheel(event.wheel_y);
        break;
      case Type::FileDrop:
        if (handlers.file_drop) handlers.file_drop(event.path);
        break;
      case Type::Other: break;
    }
  }
  return true;
}

}  // namespace lumen
