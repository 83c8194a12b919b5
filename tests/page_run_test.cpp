// A game of the series on the host page (lumen::PageRun), with a game and a
// page of the test's own: what a pass does in which order, the payload built
// only when the game says it changed (or after a page that took none), and
// a span out of sight taken out of the round before the next update.
#include "shell/page_run.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "fake_page.h"

namespace {

using lumen::web::JsValue;
using testing_support::FakePage;

// Notes every call the runner makes; the payload says how often it was built.
class NotingGame : public lumen::SeriesGame {
 public:
  std::vector<std::string> calls;
  bool changed = true;
  bool takes_actions = true;
  double now = 0;
  int builds = 0;
  std::string activity_ = "menu";
  lumen::SessionLogger logger{"noting_game", std::filesystem::path("unused")};

  bool events() override { return true; }
  void update() override { calls.push_back("update"); }
  void draw() override { calls.push_back("draw"); }
  void finish() override {}
  bool page_changed() override { return changed; }
  lumen::PageState page_state() override {
    calls.push_back("payload");
    lumen::PageState s;
    s.center_line = std::to_string(++builds);
    return s;
  }
  bool take_action(std::string_view action) override {
    calls.push_back("action " + std::string(action));
    return takes_actions;
  }
  double steady_ms() override { return now; }
  bool round_open() override { return false; }
  void exclude_time(double from, double to) override {
    calls.push_back("exclude " + std::to_string(int(from)) + "-" + std::to_string(int(to)));
  }
  void stop() override { calls.push_back("stop"); }
  const std::string& activity() override { return activity_; }
  lumen::RoundMark round_mark() override { return {}; }
  lumen::SessionLogger& session_log() override { return logger; }
  std::vector<lumen::JournalFile> log_files() override { return {}; }
  std::optional<lumen::OpenRound> open_round(double) override { return std::nullopt; }
  void on_rows_written(std::function<void()>) override {}
};

TEST(PageRun, APassTakesTheActionThenUpdatesDrawsAndHandsOver) {
  struct Case {
    const char* name;
    bool taken;
    int focus_calls;
  };
  for (const Case& c : {Case{"taken", true, 1}, Case{"dropped", false, 0}}) {
    SCOPED_TRACE(c.name);
    FakePage page;
    NotingGame game;
    game.takes_actions = c.taken;
    lumen::PageRun run(game, page);
    page.actions.push_back(JsValue::string("start"));
    run.pass();
    EXPECT_EQ(game.calls, (std::vector<std::string>{"action start", "update", "draw", "payload"}));
    EXPECT_EQ(page.focus_calls, c.focus_calls);
    game.calls.clear();
    run.pass();  // no action waits: none is taken
    EXPECT_EQ(game.calls, (std::vector<std::string>{"update", "draw", "payload"}));
  }
}

TEST(PageRun, ThePayloadIsBuiltOnlyWhenChangedOrAfterAPageThatTookNone) {
  FakePage page;
  NotingGame game;
  lumen::PageRun run(game, page);
  run.pass();
  game.changed = false;
  run.pass();
  EXPECT_EQ(game.builds, 1);
  game.changed = true;
  run.pass();
  EXPECT_EQ(game.builds, 2);
  EXPECT_EQ(page.states.size(), 2u);

  page.ui = false;  // built, but no page took it
  run.pass();
  EXPECT_EQ(game.builds, 3);
  page.ui = true;
  game.changed = false;  // unchanged, yet the page has not got it
  run.pass();
  EXPECT_EQ(game.builds, 4);
  run.pass();
  EXPECT_EQ(game.builds, 4);
  EXPECT_EQ(page.states.size(), 3u);
}

TEST(PageRun, ASpanOutOfSightLeavesTheRoundBeforeTheNextUpdate) {
  FakePage page;
  NotingGame game;
  lumen::PageRun run(game, page);
  game.now = 100;
  run.page_hidden();
  game.now = 150;
  run.page_shown();
  game.now = 400;
  run.pass();
  EXPECT_EQ(game.calls, (std::vector<std::string>{"exclude 100-150", "update", "draw", "payload"}));
  game.calls.clear();
  run.pass();  // taken out once
  EXPECT_EQ(game.calls, (std::vector<std::string>{"update", "draw", "payload"}));
  run.page_left();  // with no journal the session stops at once
  EXPECT_EQ(game.calls.back(), "stop");
}

}  // namespace
