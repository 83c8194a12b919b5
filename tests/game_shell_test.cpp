// The game shell's parts on their own, as a second game would use them: the
// loop's order, the pictures read ahead and cached, the logs' failure lines
// and settling, and the payload handed over only when it changed.
#include "shell/game_shell.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "browser/web_overlay_shell.h"
#include "core/frame_clock.h"
#include "fake_page.h"
#include "media/media.h"
#include "media/picture_cache.h"
#include "platform_utils.h"
#include "records/game_logs.h"
#include "test_support.h"

namespace {

using testing_support::FakePage;
using testing_support::read_file;
using testing_support::TempDir;

std::size_t line_count(const std::string& text) {
  return static_cast<std::size_t>(std::count(text.begin(), text.end(), '\n'));
}

TEST(GameShell, EachPassRunsEventsUpdateDrawThenTheClockAndTheClosingPassCompletes) {
  std::vector<std::string> steps;
  // A clock standing still: every pass waits for its deadline.
  lumen::FrameClock clock(lumen::FrameClock::TimeSource{
      [] { return lumen::FrameClock::time_point{}; },
      [&](lumen::FrameClock::time_point) { steps.push_back("wait"); }});
  int passes = 0;
  lumen::run_loop(clock, 60,
                  {[&] {
                     steps.push_back("events");
                     return ++passes < 3;  // the window is asked to close in the third pass
                   },
                   [&] { steps.push_back("update"); }, [&] { steps.push_back("draw"); }});
  std::vector<std::string> expected;
  for (int i = 0; i < 3; ++i) {
    for (const char* step : {"events", "update", "draw", "wait"}) expected.push_back(step);
  }
  EXPECT_EQ(steps, expected);
}

TEST(PictureReadAhead, OneEachPassWhileNoPicturesRunAndARoundAtOnce) {
  std::vector<std::string> read;
  lumen::PictureReadAhead ahead({{"a", 240}, {"a", 360}, {"b", 240}},
                                [&](const std::string& name, int size) {
                                  read.push_back(name + ":" + std::to_string(size));
                                });
  ahead.pass(false);  // the first pass: its frame is not held up
  EXPECT_TRUE(read.empty());
  ahead.pass(true);  // pictures running: nothing read
  EXPECT_TRUE(read.empty());
  ahead.pass(false);
  EXPECT_EQ(read, (std::vector<std::string>{"a:240"}));
  for (int i = 0; i < 5; ++i) ahead.pass(false);
  EXPECT_EQ(read, (std::vector<std::string>{"a:240", "a:360", "b:240"}));
  EXPECT_EQ(ahead.read_ahead(), 3u);
  read.clear();
  ahead.read_round({{"c", 240}, {"a", 360}});
  EXPECT_EQ(read, (std::vector<std::string>{"c:240", "a:360"}));
}

TEST(PictureCache, EachPictureIsLookedForOnceFailuresIncluded) {
  ASSERT_TRUE(lumen::media::init());
  const std::filesystem::path real = orchard::get_resource_path("assets/icons/가위.png");
  ASSERT_TRUE(std::filesystem::exists(real));
  std::vector<std::string> located;
  lumen::PictureCache cache([&](const std::filesystem::path& base, std::string_view name) {
    located.push_back(base.string() + "|" + std::string(name));
    return name == "missing.png" ? base / "missing.png" : real;
  });
  const auto first = cache.get("one", "scissors.png", 100);
  ASSERT_NE(first, nullptr);
  EXPECT_LE(std::max(first->w, first->h), 100);
  EXPECT_EQ(cache.get("one", "scissors.png", 100), first);    // the same picture, not read again
  EXPECT_NE(cache.get("one", "scissors.png", 50), first);     // another size is another picture
  EXPECT_NE(cache.get("two", "scissors.png", 100), nullptr);  // another resource directory too
  EXPECT_EQ(cache.get("one", "missing.png", 100), nullptr);
  EXPECT_EQ(cache.get("one", "missing.png", 100), nullptr);
  EXPECT_EQ(located, (std::vector<std::string>{"one|scissors.png", "one|scissors.png",
                                               "two|scissors.png", "one|missing.png"}));
}

// The logs' failures are told in one line each and never thrown at the game.
class GameLogsTest : public ::testing::Test {
 public:
  TempDir dir;
  std::filesystem::path log_dir = dir.path() / "logs";
  std::filesystem::path fallback = dir.path() / "unsaved";
  // The log folder's place is taken by a file.
  void block() { std::ofstream blocker(log_dir); }
};

TEST_F(GameLogsTest, RowsThatCannotBeWrittenWaitOrGoToTheFallbackAndComeBackLater) {
  struct Case {
    std::string name;
    std::optional<std::filesystem::path> fallback;
    std::string line_end;  // of the failure's line
    std::size_t waiting;   // rows still in memory after the failure
  };
  const Case cases[] = {
      {"no fallback", std::nullopt, " (2 waiting)\n", 2},
      {"fallback", dir.path() / "unsaved",
       "; the rows are kept in " + lumen::path_text(dir.path() / "unsaved" / "items.csv") + "\n",
       0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(log_dir);
    std::ostringstream lines;
    lumen::CsvAppender items({}, {"a", "b"});
    block();
    items.add({"1", "x"});
    items.add({"2", "y"});
    EXPECT_EQ(lumen::write_rows(items, log_dir / "items.csv", c.fallback, "item log", lines), 0u);
    EXPECT_EQ(items.waiting(), c.waiting);
    EXPECT_TRUE(lines.str().starts_with("item log: ")) << lines.str();
    EXPECT_TRUE(lines.str().ends_with(c.line_end)) << lines.str();
    EXPECT_EQ(line_count(lines.str()), 1);

    // Once the folder can be made, the next row brings the earlier ones first.
    std::filesystem::remove(log_dir);
    items.add({"3", "z"});
    EXPECT_GT(lumen::write_rows(items, log_dir / "items.csv", c.fallback, "item log", lines), 0u);
    EXPECT_EQ(read_file(log_dir / "items.csv"), "a,b\r\n1,x\r\n2,y\r\n3,z\r\n");
    EXPECT_EQ(items.waiting(), 0u);
    EXPECT_EQ(line_count(lines.str()), 1);
  }
}

TEST_F(GameLogsTest, SessionFailuresAreToldAndTheEndKeepsOrLosesWhatStillWaits) {
  struct Case {
    std::string name;
    std::optional<std::filesystem::path> fallback;
    std::string items_line, session_line;
  };
  const Case cases[] = {
      {"fallback", fallback, "item log: 1 rows could not be written to ",
       "session log: 1 rows could not be written to "},
      {"nowhere to keep them", std::nullopt,
       "item log: 1 rows are lost: ", "session log: 1 rows are lost: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    std::filesystem::remove_all(dir.path() / "logs");
    std::filesystem::remove_all(fallback);
    std::ostringstream lines;
    lumen::CsvAppender items({}, {"a", "b"});
    lumen::SessionLogger sessions("shell_test", log_dir);
    block();
    lumen::start_session(sessions, "ko", lines);
    EXPECT_TRUE(lines.str().starts_with("session log: ")) << lines.str();
    lines.str("");
    lumen::finish_session(sessions, "stopped", lines);
    EXPECT_TRUE(lines.str().starts_with("session log: ")) << lines.str();
    EXPECT_TRUE(lines.str().ends_with(" (1 waiting)\n")) << lines.str();
    items.add({"1", "x"});
    lumen::write_rows(items, log_dir / "items.csv", std::nullopt, "item log", lines);
    ASSERT_EQ(items.waiting(), 1u);

    // The end of the run, the folder still failing.
    if (c.fallback) items.fallback_path = *c.fallback / "items.csv";
    sessions.fallback_dir = c.fallback;
    lines.str("");
    lumen::settle_logs(items, "item log", sessions, lines);
    const std::string told = lines.str();
    EXPECT_TRUE(told.starts_with(c.items_line)) << told;
    EXPECT_NE(told.find("\n" + c.session_line), std::string::npos) << told;
    EXPECT_EQ(line_count(told), 2);
    if (c.fallback) {
      EXPECT_NE(told.find("; kept in " + lumen::path_text(*c.fallback / "items.csv") + "\n"),
                std::string::npos)
          << told;
      EXPECT_EQ(read_file(*c.fallback / "items.csv"), "a,b\r\n1,x\r\n");
      EXPECT_TRUE(std::filesystem::exists(*c.fallback / sessions.log_path().filename()));

      // Nothing waits any more: nothing to tell.
      lines.str("");
      lumen::settle_logs(items, "item log", sessions, lines);
      EXPECT_EQ(lines.str(), "");
    }
  }
}

TEST(PayloadHandOver, BuildsOnlyWhenThePartsChangedAndAgainAfterAPageWithoutUi) {
  FakePage page;
  lumen::web::PageBridge bridge(&page);
  lumen::web::PayloadHandOver<int> hand_over;
  int builds = 0;
  auto offer = [&](int parts) {
    hand_over.hand_over(
        bridge, [&](const int& last) { return last == parts; }, [&] { return parts; },
        [&] {
          ++builds;
          return lumen::json::Value(lumen::json::Object{{"n", parts}});
        });
  };
  offer(1);
  offer(1);
  offer(2);
  EXPECT_EQ(builds, 2);
  EXPECT_EQ(page.states, (std::vector<std::string>{R"({"n": 1})", R"({"n": 2})"}));
  page.ui = false;
  offer(3);  // built, but no page took it
  page.ui = true;
  offer(3);
  EXPECT_EQ(builds, 4);
  EXPECT_EQ(page.states.back(), R"({"n": 3})");
}

}  // namespace
