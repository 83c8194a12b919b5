#include "frame_clock.h"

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

bool PassPacer::due(double now_ms) {
  // A callback a little early still takes the pass, so a 60 Hz display with
  // jitter runs a pass at every callback.
  const double tolerance = period_ms_ / 4;
  if (started_ && now_ms + tolerance < next_ms_) return false;
  if (!started_ || now_ms - next_ms_ > period_ms_)
    next_ms_ = now_ms;  // start, or resume after a stall
  started_ = true;
  next_ms_ += period_ms_;
  return true;
}

}  // namespace lumen
