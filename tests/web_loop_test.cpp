// The browser loop's callbacks: the events once, then the passes that are
// due, and the end of the run after a close request or a failure.
#include "browser/web_loop.h"

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

namespace lumen::web {
namespace {

// What the steps were asked to do, in order: 'e' events (a callback that ran
// passes; '|' before each but the first), 'p' a pass, 'f' the clean-up; the
// notes as numbers.
struct Trace {
  std::string steps;
  std::vector<double> notes;
  bool running = true;
  int fail_on_pass = -1;
  int passes = 0;

  WebLoop loop() {
    return WebLoop(60, {[this] {
                          if (!steps.empty()) steps += '|';  // a new callback
                          steps += 'e';
                          return running;
                        },
                        [this] {
                          steps += 'p';
                          if (passes++ == fail_on_pass) throw std::runtime_error("pass");
                        },
                        [this] { steps += 'f'; }, [this](double t) { notes.push_back(t); }});
  }
};

TEST(WebLoop, EventsOnceThenEveryPassDue) {
  Trace trace;
  WebLoop loop = trace.loop();
  const double period = 1000.0 / 60;
  EXPECT_TRUE(loop.frame(0));
  EXPECT_TRUE(loop.frame(period / 2));  // nothing due: no events either
  EXPECT_TRUE(loop.frame(3 * period));  // late: the missed passes too
  EXPECT_TRUE(loop.frame(1000));        // a stall: at most the cap
  EXPECT_EQ(trace.steps, "ep|eppp|e" + std::string(PassPacer::kMaxPasses, 'p'));
  EXPECT_EQ(trace.notes.size(), 1u + 1u + 3u + PassPacer::kMaxPasses);
  EXPECT_EQ(trace.notes[1], -period / 2) << "a callback without a pass is noted negated";
  EXPECT_FALSE(loop.ended());
}

TEST(WebLoop, ACloseRequestOrAFailureEndsTheRunOnce) {
  const double period = 1000.0 / 60;
  {
    Trace trace;
    WebLoop loop = trace.loop();
    EXPECT_TRUE(loop.frame(0));
    trace.running = false;
    EXPECT_FALSE(loop.frame(2 * period)) << "the passes of that callback still run";
    EXPECT_FALSE(loop.frame(3 * period));
    EXPECT_EQ(trace.steps, "ep|eppf");
  }
  {
    Trace trace;
    trace.fail_on_pass = 1;
    WebLoop loop = trace.loop();
    EXPECT_TRUE(loop.frame(0));
    EXPECT_FALSE(loop.frame(3 * period));
    loop.end();
    EXPECT_EQ(trace.steps, "ep|epf") << "no pass after the failing one; one clean-up";
    EXPECT_TRUE(loop.ended());
  }
}

}  // namespace
}  // namespace lumen::web
