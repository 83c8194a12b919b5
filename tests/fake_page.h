// A host page of the test's own: the UI object's three operations and the
// canvas metrics, with failures on demand.
#pragma once

#include <deque>
#include <optional>
#include <string>
#include <vector>

#include "browser/web_page.h"

namespace testing_support {

using lumen::web::CanvasMetrics;
using lumen::web::JsValue;
using lumen::web::PageError;

class FakePage : public lumen::web::Page {
 public:
  bool ui = true;
  bool fail_calls = false;
  std::vector<std::string> states;
  int focus_calls = 0;
  std::deque<JsValue> actions;
  std::optional<CanvasMetrics> metrics;

  bool has_ui() override { return ui; }
  void focus_canvas() override {
    if (fail_calls) throw PageError("focus");
    ++focus_calls;
  }
  JsValue consume_action() override {
    if (fail_calls) throw PageError("consume");
    if (actions.empty()) return {};
    JsValue v = actions.front();
    actions.pop_front();
    return v;
  }
  void set_state(const std::string& text) override {
    states.push_back(text);
    if (fail_calls) throw PageError("set");
  }
  std::optional<CanvasMetrics> canvas_metrics() override { return metrics; }
};

}  // namespace testing_support
