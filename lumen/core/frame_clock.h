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

// Decides, at each callback of a display that may call back at any rate, how
// many passes of the loop are due, so the loop keeps 60 passes a second of
// game time: never more than one pass per callback while callbacks come 60
// times a second or faster (60, 120, 144 Hz), and as many as are due when they
// come less often (two at 30 Hz, now and then two at 50 Hz). After a stall of
// more than `kMaxPasses` periods the pacer runs `kMaxPasses` passes and starts
// a new schedule from there instead of racing through the whole backlog.
class PassPacer {
 public:
  static constexpr int kMaxPasses = 4;

  explicit PassPacer(double fps) : period_ms_(1000.0 / fps) {}

  // `now_ms` is the callback's time in milliseconds; the result is 0 to
  // kMaxPasses.
  int passes_due(double now_ms);

 private:
  double period_ms_;
  double next_ms_ = 0.0;
  bool started_ = false;
};

}  // namespace lumen
