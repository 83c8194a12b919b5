// Paces a loop to a fixed number of passes per second with a steady period.
#pragma once

#include <chrono>
#include <functional>

namespace lumen {

class FrameClock {
 public:
  using clock = std::chrono::steady_clock;
  using time_point = clock::time_point;
  using duration = clock::duration;

  struct TimeSource {
    std::function<time_point()> now;
    std::function<void(time_point)> sleep_until;
  };

  FrameClock();
  explicit FrameClock(TimeSource source);

  // Waits until one period of 1/fps s has passed since the previous deadline.
  // Deadlines advance by exact periods, so rounding never drifts the rate; a
  // pass that ran more than a period late starts a new schedule from now
  // instead of rushing through a burst of short passes.
  void tick(int fps);

 private:
  TimeSource source_;
  time_point next_{};
  bool started_ = false;
};

}  // namespace lumen
