/*
 * Runs a desktop game's passes and takes in the system's events during the waits between them. A
 * clock built on pumping_time_source does its waiting in wait_pumping_events.
 */
#include "shell/game_shell.h"

#include <thread>

#include "media/media.h"

namespace lumen {

void wait_pumping_events(FrameClock::time_point deadline) {
  using std::chrono::steady_clock;
  constexpr auto kSlice = std::chrono::milliseconds(2);
  constexpr auto kSpinMargin = std::chrono::microseconds(400);
  // A slice starts only with more than 2.4 ms left. From 5 ms it sleeps to about 3, then to about
  // 1; the next sleep ends 0.4 ms before the deadline.
  while (steady_clock::now() + kSlice + kSpinMargin < deadline) {
    std::this_thread::sleep_for(kSlice);
    media::pump_events();
  }
  if (steady_clock::now() + kSpinMargin < deadline) {
    std::this_thread::sleep_until(deadline - kSpinMargin);
  }
  while (steady_clock::now() < deadline) std::this_thread::yield();
}

FrameClock::TimeSource pumping_time_source() {
  return FrameClock::TimeSource{&FrameClock::clock::now, &wait_pumping_events};
}

bool handle_pending_events(const InputHandlers& handlers, std::optional<double>& event_time) {
  return dispatch_events(media::poll_events(), handlers, event_time);
}

void run_loop(FrameClock& clock, int fps, const LoopSteps& steps) {
  bool running = true;
  while (running) {
    running = steps.events();
    steps.update();
    steps.draw();
    clock.tick(fps);
  }
}

}  // namespace lumen
