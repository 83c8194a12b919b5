// A game's loop in the browser, on the browser's animation frames: at each
// callback the events once, then every pass that is due (PassPacer), so game
// time keeps its passes per second when the browser calls back less often;
// the browser shows the last pass's picture.
#pragma once

#include <functional>

#include "core/frame_clock.h"

namespace lumen::web {

class WebLoop {
 public:
  struct Steps {
    // Handles the pending events; false once the window was asked to close.
    std::function<bool()> events;
    // One pass of the loop: update, drawing, hand-over to the page.
    std::function<void()> pass;
    // The run ends for good (a close request, or a failure in the steps):
    // the game's clean-up.
    std::function<void()> finish;
    // Notes each pass's callback time, and a callback that ran none negated
    // (note_pass); none when empty.
    std::function<void(double)> note;
  };

  WebLoop(double fps, Steps steps);

  // One browser callback at `now_ms`; false once the run has ended, so no
  // further callback is wanted.
  bool frame(double now_ms);
  // Ends the run: the page says the game stopped, then the clean-up runs.
  // Only the first call does anything.
  void end();
  bool ended() const { return ended_; }

 private:
  PassPacer pacer_;
  Steps steps_;
  bool ended_ = false;
};

}  // namespace lumen::web
