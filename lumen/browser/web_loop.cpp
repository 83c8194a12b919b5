/*
 * Each callback asks the pacer how many passes are due, handles events once and then runs them; a
 * close request or a throw leads to end().
 */
#include "browser/web_loop.h"

#include <utility>

#include "browser/web_page.h"

namespace lumen::web {

WebLoop::WebLoop(double fps, Steps steps) : pacer_(fps), steps_(std::move(steps)) {}

void WebLoop::end() {
  if (ended_) return;
  // Set before the clean-up, so a nested end() returns at once.
  ended_ = true;
  show_stopped();
  try {
    if (steps_.finish) steps_.finish();
  } catch (...) {
  }
}

bool WebLoop::frame(double now_ms) {
  if (ended_) return false;
  const int passes = pacer_.passes_due(now_ms);
  if (passes == 0) {
    if (steps_.note) steps_.note(-now_ms);
    return true;
  }
  try {
    const bool running = steps_.events();
    for (int i = 0; i < passes; ++i) {
      if (steps_.note) steps_.note(now_ms);
      steps_.pass();
    }
    if (!running) end();
  } catch (...) {
    end();
  }
  return !ended_;
}

}  // namespace lumen::web
