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

// Decides, at each callback of a display that may refresh at any rate, whether
// a pass of the loop is due: at most one pass per callback and 60 passes per
// second on average whether the display calls back 60, 120 or 144 times.
class PassPacer {
 public:
  explicit PassPacer(double fps) : period_ms_(1000.0 / fps) {}

  // `now_ms` is the callback's time in milliseconds.
  bool due(double now_ms);

 private:
  double period_ms_;
  double next_ms_ = 0.0;
  bool started_ = false;
};

}  // namespace lumen
