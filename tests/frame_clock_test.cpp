#include "core/frame_clock.h"

#include <gtest/gtest.h>

#include <algorithm>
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

// Passes a display calling back `hz` times a second (each callback a little
// early or late) gets from the pacer over ten seconds.
struct PacerRun {
  int passes = 0;
  int most_in_one_callback = 0;
};

PacerRun run_pacer(double hz, double seconds = 10) {
  PassPacer pacer(60);
  PacerRun run;
  const int callbacks = static_cast<int>(hz * seconds);
  for (int i = 0; i < callbacks; ++i) {
    const double jitter = ((i * 7919) % 11 - 5) * 0.2;
    const int n = pacer.passes_due(i * 1000.0 / hz + jitter);
    run.passes += n;
    run.most_in_one_callback = std::max(run.most_in_one_callback, n);
  }
  return run;
}

TEST(PassPacer, SixtyPassesASecondAtAnyCallbackRate) {
  const struct {
    double hz;
    int passes;  // in ten seconds
    int most_per_callback;
  } cases[] = {
      {240, 600, 1}, {144, 600, 1},   {120, 600, 1}, {75, 600, 1},
      {60, 600, 1},  {59.94, 600, 1}, {50, 600, 2},  // now and then two
      {30, 600, 2},                                  // energy savers and low-power modes
      {20, 600, 3},  {15, 600, 4},    {10, 400, 4},  // beyond the cap game time slows rather than
                                                     // racing
  };
  for (const auto& c : cases) {
    const PacerRun run = run_pacer(c.hz);
    // Within one callback's worth: the first callback runs a single pass.
    EXPECT_NEAR(run.passes, c.passes, c.most_per_callback + 1) << c.hz << " Hz";
    EXPECT_EQ(run.most_in_one_callback, c.most_per_callback) << c.hz << " Hz";
  }
}

TEST(PassPacer, ResumesAfterAStallWithoutRacing) {
  PassPacer pacer(60);
  EXPECT_EQ(pacer.passes_due(0), 1);
  EXPECT_EQ(pacer.passes_due(8), 0);
  EXPECT_EQ(pacer.passes_due(1000), PassPacer::kMaxPasses);  // a second-long stall
  int passes = 0;
  for (int i = 1; i <= 12; ++i) passes += pacer.passes_due(1000 + i * 1000.0 / 144);
  EXPECT_LE(passes, 5);  // 83 ms at 144 Hz: about five passes, not a catch-up burst

  // A single late callback at 60 Hz is made up at once, and the next on-time
  // callback runs its usual one pass.
  PassPacer late(60);
  const double period = 1000.0 / 60;
  EXPECT_EQ(late.passes_due(0), 1);
  EXPECT_EQ(late.passes_due(2 * period), 2);
  EXPECT_EQ(late.passes_due(3 * period), 1);
}

}  // namespace
}  // namespace lumen
