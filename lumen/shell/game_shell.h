// The desktop half of a game's shell: the frame clock's wait, which takes
// the system's events in meanwhile, and the loop of passes (events, update,
// drawing, the clock's wait). A game gives its steps; the window, the events
// and the drawing stay in the media layer.
#pragma once

#include <functional>
#include <optional>

#include "core/frame_clock.h"
#include "media/input_events.h"

namespace lumen {

// The frame clock's wait, taking the system's events into the media
// library's queue every 2 ms meanwhile: an event is stamped when it is
// queued, so a press is stamped within about 2 ms of its arrival instead of
// when the next pass polls. The last stretch is slept and then waited out
// with yields, as the clock does.
void wait_pumping_events(FrameClock::time_point deadline);

// The time source of a desktop game's frame clock: the steady clock, and
// wait_pumping_events.
FrameClock::TimeSource pumping_time_source();

// Takes every pending event from the window's queue and hands each to its
// handler (dispatch_events); false once the window was asked to close.
bool handle_pending_events(const InputHandlers& handlers, std::optional<double>& event_time);

// What one pass of a game's loop does, in this order.
struct LoopSteps {
  // Handles every pending event; false once the window was asked to close.
  std::function<bool()> events;
  // The game's rules: timers and counters, one pass on.
  std::function<void()> update;
  // Composes and presents one frame.
  std::function<void()> draw;
};

// The desktop loop: passes until the window is asked to close, that pass
// completed; `clock` caps it at `fps` passes per second.
void run_loop(FrameClock& clock, int fps, const LoopSteps& steps);

}  // namespace lumen
