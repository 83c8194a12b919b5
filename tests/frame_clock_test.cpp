#include "frame_clock.h"

#include <gtest/gtest.h>

#include <vector>

namespace lumen {
namespace {

using namespace std::chrono;

// A clock that moves only when the code under test sleeps or a test says so.
struct FakeTime {
  FrameClock::time_point now{};
  std::vector<FrameClock::time_point> wakes;

  FrameClock make_clock() {
    return FrameClock({[this] { return now; },
                       [this](FrameClock::time_point t) {
                         wakes.push_back(t);
                         now = t;
                       }});
  }
};

TEST(FrameClock, KeepsASteadyPeriodWithoutDrift) {
  FakeTime time;
  FrameClock clock = time.make_clock();
  for (int i = 0; i < 600; ++i) {
    time.now += microseconds(3000);  // the work of one pass
    clock.tick(60);
  }
  ASSERT_EQ(time.wakes.size(), 600u);
  const auto ten_seconds = time.wakes.back() - time.wakes.front();
  // 599 periods of 1/60 s; the period is whole nanoseconds, so less than 1 us off.
  EXPECT_NEAR(duration<double>(ten_seconds).count(), 599.0 / 60.0, 1e-6);
  for (std::size_t i = 1; i < time.wakes.size(); ++i) {
    EXPECT_NEAR((duration<double, std::micro>(time.wakes[i] - time.wakes[i - 1]).count()),
                1e6 / 60.0, 1.0);
  }
}

TEST(FrameClock, ALatePassIsAbsorbedByTheNextSleep) {
  FakeTime time;
  FrameClock clock = time.make_clock();
  clock.tick(60);
  const auto start = time.now;
  time.now += microseconds(10000);  // half a frame late, still within the period
  clock.tick(60);
  EXPECT_EQ(time.now - start, duration_cast<FrameClock::duration>(duration<double>(1.0 / 60)));
}

TEST(FrameClock, NoBurstAfterAStall) {
  FakeTime time;
  FrameClock clock = time.make_clock();
  clock.tick(60);
  time.now += milliseconds(500);  // a stall of thirty frames
  const std::size_t sleeps_before = time.wakes.size();
  clock.tick(60);  // returns at once and starts a new schedule
  EXPECT_EQ(time.wakes.size(), sleeps_before);
  const auto resumed = time.now;
  clock.tick(60);  // the next pass waits a full period, not zero
  EXPECT_EQ(time.wakes.size(), sleeps_before + 1);
  EXPECT_NEAR((duration<double, std::milli>(time.now - resumed).count()), 1000.0 / 60, 0.01);
}

}  // namespace
}  // namespace lumen
