#include "core/frame_clock.h"

#include <cmath>
#include <thread>

namespace lumen {
namespace {

// The system's sleep may overshoot by a fraction of a millisecond; the last
// stretch is waited out with yields so each deadline is met closely.
constexpr auto kSpinMargin = std::chrono::microseconds(400);

void sleep_then_yield(FrameClock::time_point deadline) {
  if (FrameClock::clock::now() + kSpinMargin < deadline) {
    std::this_thread::sleep_until(deadline - kSpinMargin);
  }
  while (FrameClock::clock::now() < deadline) std::this_thread::yield();
}

}  // namespace

FrameClock::FrameClock() : FrameClock(TimeSource{&clock::now, &sleep_then_yield}) {}

FrameClock::FrameClock(TimeSource source) : source_(std::move(source)) {}

void FrameClock::tick(int fps) {
  const auto period =
      std::chrono::duration_cast<duration>(std::chrono::duration<double>(1.0 / fps));
  const time_point now = source_.now();
  if (!started_) {
    started_ = true;
    next_ = now;
  }
  next_ += period;
  if (next_ + period < now) {
    next_ = now;  // far behind: resume at the normal rate from here
    return;
  }
  if (now < next_) source_.sleep_until(next_);
}

int PassPacer::passes_due(double now_ms) {
  if (!started_) {
    started_ = true;
    next_ms_ = now_ms + period_ms_;
    return 1;
  }
  // A deadline a quarter period away counts as reached, so a display that
  // calls back at the pass rate with some jitter runs one pass per callback.
  const double tolerance = period_ms_ / 4;
  const double ahead = now_ms + tolerance - next_ms_;
  if (ahead < 0) return 0;
  const double due = 1 + std::floor(ahead / period_ms_);
  if (due > kMaxPasses) {
    next_ms_ = now_ms + period_ms_;  // a stall: resume at the normal rate from here
    return kMaxPasses;
  }
  next_ms_ += due * period_ms_;
  return static_cast<int>(due);
}

}  // namespace lumen
