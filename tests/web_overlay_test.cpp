// The browser overlay driven natively with a page of the test's own.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <deque>
#include <fstream>
#include <functional>
#include <limits>
#include <map>
#include <sstream>

#include "core/frame_clock.h"
#include "core/json_text.h"
#include "fake_page.h"
#include "game.h"
#include "game_test_peer.h"
#include "media/media.h"
#include "test_support.h"
#include "web_dom_overlay.h"

namespace orchard {
namespace {

using lumen::InputEvent;
using lumen::Key;
using lumen::web::CanvasMetrics;
using lumen::web::JsValue;
using lumen::web::PageError;
using testing_support::FakePage;
using testing_support::read_file;
using testing_support::TempDir;

const std::string kMenuPayload =
    R"({"menuVisible": true, "hudVisible": false, "modalVisible": false, "blockPointer": true, )"
    R"("leftLines": [], "rightLines": [], "centerLine": "", "contentBlocks": [], "toastText": "", )"
    R"("modalKicker": "", "modalTitle": "", "modalBody": "", "modalLines": [], )"
    R"("primaryAction": "", "primaryLabel": "", "secondaryAction": "", "secondaryLabel": "", )"
    R"("phase": ""})";

// A game at 1440 x 900 with the overlay on a fake page; frames run the
// browser's order: events, one page action, update, drawing, hand-over.
class WebOverlayTest : public ::testing::Test {
 public:
  TempDir dir;
  FakePage page;
  std::unique_ptr<Game> game;
  std::unique_ptr<WebOverlay> overlay;

  void SetUp() override {
    GameOptions options;
    options.seed = 5;
    options.display = DisplaySettings::for_size({1440, 900});
    options.log_dir = dir.path() / "logs";
    game = std::make_unique<Game>(options);
    overlay = apply_web_dom_overlay(*game, "orchard_44", &page);
    ASSERT_NE(overlay, nullptr);
  }
  void TearDown() override { GameTestPeer::finish_session(*game, "stopped"); }

  void frame(const std::vector<InputEvent>& events = {}, std::optional<std::string> action = {}) {
    if (action) page.actions.push_back(JsValue::string(*action));
    game->handle_event_batch(events);
    overlay->wrapped_update();
    overlay->wrapped_draw();
  }
  lumen::json::Value payload() const {
    return _build_payload(*game, overlay->_lumen_overlay_capture);
  }
  const lumen::json::Object& object() const {
    last_ = payload();
    return std::get<lumen::json::Object>(last_.data);
  }
  const lumen::json::Value& member(std::string_view key) const {
    for (const auto& [k, v] : object())
      if (k == key) return v;
    throw std::runtime_error("no member " + std::string(key));
  }
  std::string text_of(std::string_view key) const {
    return std::get<std::string>(member(key).data);
  }
  bool flag(std::string_view key) const { return std::get<bool>(member(key).data); }
  std::vector<std::string> lines(std::string_view key) const {
    std::vector<std::string> out;
    for (const auto& v : std::get<lumen::json::Array>(member(key).data))
      out.push_back(std::get<std::string>(v.data));
    return out;
  }
  // Runs the round to its end without drawing each pass, then draws once.
  void play_level_out() {
    while (game->state() == GAME_STATES.PLAYING) overlay->wrapped_update();
    overlay->wrapped_draw();
  }
  std::string log_text() const {
    const auto path = game->session_logger.log_path();
    return std::filesystem::exists(path) ? read_file(path) : std::string();
  }

 private:
  mutable lumen::json::Value last_;
};

TEST_F(WebOverlayTest, MenuPayloadIsByteExact) {
  frame();
  ASSERT_EQ(page.states.size(), 1u);
  EXPECT_EQ(page.states[0], kMenuPayload);
  frame();
  EXPECT_EQ(page.states.size(), 1u);  // unchanged text is not handed over again
}

TEST_F(WebOverlayTest, APageWhoseUiArrivesLateStillGetsTheUnchangedState) {
  page.ui = false;
  frame();
  frame();
  EXPECT_TRUE(page.states.empty());
  page.ui = true;
  frame();
  frame();
  EXPECT_EQ(page.states, std::vector<std::string>{kMenuPayload});
}

TEST_F(WebOverlayTest, PlayingHandsOverTheTopBarAndTheBoardsTextBoxes) {
  frame({}, "start");
  EXPECT_FALSE(flag("menuVisible"));
  EXPECT_TRUE(flag("hudVisible"));
  EXPECT_FALSE(flag("modalVisible"));
  EXPECT_FALSE(flag("blockPointer"));
  EXPECT_EQ(lines("leftLines"), (std::vector<std::string>{"단계 1", "장 1 / 12"}));
  EXPECT_EQ(lines("rightLines"), (std::vector<std::string>{"맞춘 수 0"}));
  EXPECT_EQ(text_of("centerLine"), "이 그림이 나오면 누르세요.");
  const std::string text = page.states.back();
  EXPECT_NE(text.find(R"("contentBlocks": [{"x": 310, "y": 634, "w": 820, "h": 147, )"
                      R"("text": "\uc774 \uadf8\ub9bc\uc774 \ub098\uc624\uba74 \ub20c\ub7ec )"
                      R"(\uc8fc\uc138\uc694.\n\uc900\ube44\ub418\uba74 \ud654\uba74\uc744 )"
                      R"(\ub204\ub974\uc138\uc694.", "fontSize": 49, "fontWeight": 800, )"
                      R"("color": "#2e363e", "paddingX": 14, "paddingY": 8, "lineHeight": 1.25}])"),
            std::string::npos)
      << text;

  frame({InputEvent::key_down(Key::Space)});
  const auto blocks = GameTestPeer::build_web_content_blocks(*game);
  ASSERT_EQ(blocks.size(), 1u);
  EXPECT_EQ(blocks[0].x, 270);
  EXPECT_EQ(blocks[0].y, 812);
  EXPECT_EQ(blocks[0].w, 900);
  EXPECT_EQ(blocks[0].h, 78);
  EXPECT_EQ(blocks[0].text, "찾는 그림: " + game->level_manager().get_round()->target);
  EXPECT_EQ(std::get<std::string>(blocks[0].extra[2].second), "#4884a2");
}

// The page learns that the pictures run from the payload's last member, never
// from a text: "ready" while a level shows its target, "running" while its
// pictures pass, "" on every other screen (the end of a round too, where the
// controller's phase is still "running").
TEST_F(WebOverlayTest, PhaseTellsThePageWhetherThePicturesRun) {
  struct Step {
    std::string_view name;
    std::function<void(WebOverlayTest&)> act;
    std::string_view phase;
  };
  const Step steps[] = {
      {"menu", [](WebOverlayTest& t) { t.frame(); }, ""},
      {"guide", [](WebOverlayTest& t) { t.frame({InputEvent::key_down(Key::I)}); }, ""},
      {"back to the menu", [](WebOverlayTest& t) { t.frame({}, "menu"); }, ""},
      {"a level's target", [](WebOverlayTest& t) { t.frame({}, "start"); }, "ready"},
      {"its pictures", [](WebOverlayTest& t) { t.frame({InputEvent::key_down(Key::Space)}); },
       "running"},
      {"the round's end", [](WebOverlayTest& t) { t.play_level_out(); }, ""},
      {"the next level's target", [](WebOverlayTest& t) { t.frame({}, "next"); }, "ready"},
      {"escape", [](WebOverlayTest& t) { t.frame({InputEvent::key_down(Key::Escape)}); }, ""},
  };
  for (const Step& step : steps) {
    step.act(*this);
    EXPECT_EQ(text_of("phase"), step.phase) << step.name;
    ASSERT_FALSE(page.states.empty());
    EXPECT_TRUE(page.states.back().ends_with(R"(, "phase": ")" + std::string(step.phase) + "\"}"))
        << step.name << ": " << page.states.back();
  }
  EXPECT_EQ(game->phase(), "ready");  // the controller keeps its own phase in the menu
}

TEST_F(WebOverlayTest, DialogsForTheEndScreensAndTheGuide) {
  frame({InputEvent::key_down(Key::I)});
  EXPECT_TRUE(flag("modalVisible"));
  EXPECT_TRUE(flag("blockPointer"));
  EXPECT_FALSE(flag("hudVisible"));
  EXPECT_EQ(text_of("modalKicker"), "GUIDE");
  EXPECT_EQ(text_of("primaryAction"), "menu");
  EXPECT_EQ(text_of("secondaryAction"), "");
  EXPECT_TRUE(lines("modalLines").empty());

  frame({}, "menu");
  frame({}, "start");
  frame({InputEvent::key_down(Key::Space)});
  play_level_out();
  EXPECT_EQ(text_of("modalKicker"), "ROUND CLEAR");
  EXPECT_EQ(text_of("modalTitle"), "단계를 마쳤습니다");
  EXPECT_EQ(text_of("primaryLabel"), "다음 단계");
  EXPECT_EQ(text_of("secondaryAction"), "menu");
  EXPECT_EQ(lines("modalLines"),
            (std::vector<std::string>{"맞게 누른 것 0 / 4", "놓친 것 4 · 잘못 누른 것 0"}));
  EXPECT_TRUE(lines("leftLines").empty());
  EXPECT_EQ(std::get<lumen::json::Array>(member("contentBlocks").data).size(), 0u);
}

TEST_F(WebOverlayTest, PayloadFallsBackOnDialogsBuiltFromNothing) {
  struct Case {
    std::string_view state, kicker, title;
  };
  const Case cases[] = {{"license", "GUIDE", "게임 안내"},
                        {"game_complete", "COMPLETE", "모든 단계를 마쳤습니다"},
                        {"level_complete", "ROUND CLEAR", "단계를 마쳤습니다"}};
  for (const Case& c : cases) {
    GameTestPeer::state(*game) = c.state;
    overlay->_lumen_overlay_capture = CaptureRecord{};
    EXPECT_EQ(text_of("modalKicker"), c.kicker);
    EXPECT_EQ(text_of("modalTitle"), c.title);
    EXPECT_TRUE(lines("modalLines").empty());
  }
  GameTestPeer::state(*game) = "game_over";
  EXPECT_FALSE(flag("modalVisible"));
  EXPECT_FALSE(flag("hudVisible"));
  const DialogRecord last = _capture_level_complete({"a"}, true);
  EXPECT_EQ(last.modalTitle, "마지막 단계를 마쳤습니다");
  EXPECT_EQ(last.primaryLabel, "마무리 보기");
  EXPECT_EQ(last.primaryAction, "next");
}

TEST_F(WebOverlayTest, PageActionsByState) {
  // start in the menu: fresh fields, level 1 ready, a session, one focus.
  GameTestPeer::license_scroll_offset(*game) = 4;
  GameTestPeer::summary_lines(*game) = {"old"};
  frame({}, "start");
  EXPECT_EQ(game->state(), "playing");
  EXPECT_EQ(game->phase(), "ready");
  EXPECT_EQ(game->license_scroll_offset(), 0);
  EXPECT_TRUE(game->summary_lines().empty());
  EXPECT_TRUE(game->session_active());
  EXPECT_EQ(page.focus_calls, 1);

  // Actions not valid while playing are dropped and not held over; once the
  // pictures run, "menu" is one of them.
  for (std::string_view dropped : {"start", "next", "restart", "START", "anything"}) {
    frame({}, std::string(dropped));
  }
  frame({InputEvent::key_down(Key::Space)});
  ASSERT_EQ(game->phase(), "running");
  for (std::string_view dropped : {"menu", "start", "next"}) frame({}, std::string(dropped));
  EXPECT_EQ(game->state(), "playing");
  EXPECT_EQ(game->phase(), "running");
  EXPECT_EQ(page.focus_calls, 1);
  EXPECT_TRUE(page.actions.empty());

  // next after level 3 starts level 4.
  GameTestPeer::level_manager(*game).current_level = 2;
  frame({InputEvent::key_down(Key::Space)});
  play_level_out();
  frame({}, "next");
  EXPECT_EQ(game->level_manager().current_level, 3);
  EXPECT_EQ(game->state(), "playing");
  EXPECT_EQ(game->phase(), "ready");
  EXPECT_EQ(page.focus_calls, 2);

  // menu from level complete: one stopped row, the menu payload.
  frame({InputEvent::key_down(Key::Space)});
  play_level_out();
  frame({}, "menu");
  EXPECT_EQ(game->state(), "menu");
  EXPECT_TRUE(game->summary_lines().empty());
  EXPECT_FALSE(game->session_active());
  EXPECT_NE(log_text().find(",stopped,"), std::string::npos);
  EXPECT_EQ(page.states.back(), kMenuPayload);
  EXPECT_EQ(page.focus_calls, 3);
}

TEST_F(WebOverlayTest, MenuBeforeThePicturesBeginStopsTheSession) {
  frame({}, "start");
  ASSERT_EQ(game->phase(), "ready");
  frame({}, "menu");
  EXPECT_EQ(game->state(), "menu");
  EXPECT_FALSE(game->session_active());
  EXPECT_EQ(page.focus_calls, 2);
  EXPECT_EQ(page.states.back(), kMenuPayload);
  const std::string log = log_text();
  std::size_t rows = 0;
  for (std::size_t at = log.find(",stopped,"); at != std::string::npos;
       at = log.find(",stopped,", at + 1))
    ++rows;
  EXPECT_EQ(rows, 1u);
}

// The page's menu action finishes the session like Escape: rows that waited
// while the folder failed go first, the pictures' rows too.
TEST_F(WebOverlayTest, MenuActionWritesTheRowsThatWaited) {
  const std::filesystem::path log_dir = game->session_logger.log_dir;
  { std::ofstream blocker(log_dir); }
  frame({}, "start");
  frame({InputEvent::key_down(Key::Space)});
  play_level_out();
  ASSERT_EQ(game->state(), "level_complete");
  EXPECT_EQ(GameTestPeer::picture_rows(*game).waiting(), 12u);
  std::filesystem::remove(log_dir);
  frame({}, "menu");
  EXPECT_EQ(game->state(), "menu");
  EXPECT_EQ(GameTestPeer::picture_rows(*game).waiting(), 0u);
  const std::string pictures = read_file(game->picture_log_path());
  EXPECT_EQ(std::count(pictures.begin(), pictures.end(), '\n'), 13);  // the header and 12 rows
  EXPECT_NE(log_text().find(",stopped,"), std::string::npos);
}

TEST_F(WebOverlayTest, MenuFromTheEndOfTheGameWritesNoSecondRow) {
  frame({}, "start");
  GameTestPeer::level_manager(*game).current_level = 19;
  game->start_level(19);
  frame({InputEvent::key_down(Key::Space)});
  play_level_out();
  ASSERT_EQ(game->state(), "game_complete");
  const std::string after_completion = log_text();
  EXPECT_NE(after_completion.find(",completed,"), std::string::npos);
  frame({}, "menu");
  EXPECT_EQ(game->state(), "menu");
  EXPECT_EQ(log_text(), after_completion);
}

TEST_F(WebOverlayTest, AKeyInTheSameFrameIsHandledBeforeTheAction) {
  frame({}, "start");
  frame({InputEvent::key_down(Key::Space)});
  play_level_out();
  ASSERT_EQ(game->state(), "level_complete");
  frame({InputEvent::key_down(Key::Space)}, "menu");
  EXPECT_EQ(game->state(), "playing");
  EXPECT_EQ(game->level_manager().current_level, 1);
}

TEST_F(WebOverlayTest, APageThatFailsChangesNothing) {
  page.fail_calls = true;
  frame({}, "start");
  EXPECT_EQ(game->state(), "menu");
  page.fail_calls = false;
  page.ui = false;
  frame({}, "start");
  EXPECT_EQ(game->state(), "menu");
  EXPECT_FALSE(page.actions.empty());  // nobody asked the page
  page.ui = true;
  frame();
  EXPECT_EQ(game->state(), "playing");
}

TEST(Bridge, ConsumeActionValueRules) {
  struct Case {
    std::string name;
    JsValue value;
    std::optional<std::string> expected;
  };
  JsValue null_value;
  null_value.type = JsValue::Type::Null;
  JsValue object;
  object.type = JsValue::Type::Other;
  object.text = "[object Object]";
  JsValue nan = JsValue::of_number(std::numeric_limits<double>::quiet_NaN());
  nan.text = "NaN";
  JsValue three = JsValue::of_number(3);
  three.text = "3";
  const Case cases[] = {
      {"undefined", JsValue{}, std::nullopt},
      {"null", null_value, std::nullopt},
      {"empty text", JsValue::string(""), std::nullopt},
      {"false", JsValue::of_bool(false), std::nullopt},
      {"zero", JsValue::of_number(0.0), std::nullopt},
      {"negative zero", JsValue::of_number(-0.0), std::nullopt},
      {"text", JsValue::string("start"), "start"},
      {"true", JsValue::of_bool(true), "true"},
      {"number", three, "3"},
      {"NaN", nan, "NaN"},
      {"object", object, "[object Object]"},
  };
  for (const Case& c : cases) {
    FakePage page;
    page.actions.push_back(c.value);
    BrowserOverlayBridge bridge(&page);
    EXPECT_EQ(bridge.consume_action(), c.expected) << c.name;
  }
  FakePage failing;
  failing.fail_calls = true;
  EXPECT_EQ(BrowserOverlayBridge(&failing).consume_action(), std::nullopt);
  EXPECT_EQ(BrowserOverlayBridge(nullptr).consume_action(), std::nullopt);
}

TEST(Bridge, SyncHandsOverOnlyChangedTexts) {
  FakePage page;
  BrowserOverlayBridge bridge(&page);
  const lumen::json::Value a = lumen::json::Object{{"a", 1}};
  const lumen::json::Value b = lumen::json::Object{{"b", 2}};
  for (const auto* v : {&a, &a, &b, &a}) bridge.sync(*v);
  EXPECT_EQ(page.states, (std::vector<std::string>{R"({"a": 1})", R"({"b": 2})", R"({"a": 1})"}));

  page.fail_calls = true;
  bridge.sync(b);
  bridge.sync(b);  // a failed hand-over counted as done
  EXPECT_EQ(page.states.size(), 4u);

  page.ui = false;
  bridge.sync(a);
  EXPECT_EQ(bridge._cache, R"({"b": 2})");  // not even encoded without a page

  FakePage focusing;
  BrowserOverlayBridge(&focusing).focus();
  EXPECT_EQ(focusing.focus_calls, 1);
  focusing.fail_calls = true;
  EXPECT_NO_THROW(BrowserOverlayBridge(&focusing).focus());
}

TEST(JsonText, EscapesEverythingOutsidePrintableAscii) {
  struct Case {
    std::string in, out;
  };
  const Case cases[] = {
      {"plain / text", R"("plain / text")"},
      {"\"\\\b\f\n\r\t", R"("\"\\\b\f\n\r\t")"},
      {std::string("\x01\x1f\x7f", 3), R"("\u0001\u001f\u007f")"},
      {"그림 · é", R"("\uadf8\ub9bc \u00b7 \u00e9")"},
      {"\xF0\x9F\x98\x80", R"("\ud83d\ude00")"},
      {std::string("a\xff"
                   "b\xe0\x80",
                   5),
       R"("a\ufffdb\ufffd\ufffd")"},
      {std::string("\0", 1), R"("\u0000")"},
  };
  for (const Case& c : cases) EXPECT_EQ(lumen::json::encode(c.in), c.out);
  EXPECT_EQ(lumen::json::encode(
                lumen::json::Object{{"k", lumen::json::Array{1, 1.25, 2.0, true, nullptr}}}),
            R"({"k": [1, 1.25, 2.0, true, null]})");
  EXPECT_EQ(lumen::json::number_text(0.1), "0.1");
  EXPECT_EQ(lumen::json::number_text(std::nan("")), "null");
}

TEST(TouchMapping, BrowserPlacesFingersThroughTheCanvasMetrics) {
  const lumen::Size surface{1440, 900};
  struct Case {
    std::string name;
    std::optional<CanvasMetrics> metrics;
    InputEvent event;
    std::optional<lumen::Point> expected;
  };
  CanvasMetrics placed{100, 50, 720, 450, 460, 275, std::nullopt, std::nullopt};
  CanvasMetrics left_of{100, 50, 720, 450, 20, 275, std::nullopt, std::nullopt};
  CanvasMetrics right_of{100, 50, 720, 450, 2000, 275, std::nullopt, std::nullopt};
  CanvasMetrics viewport{0, 0, 720, 450, std::nullopt, std::nullopt, 720, 450};
  CanvasMetrics zero_width{0, 0, 0, 450, 100, 100, 720, 450};
  CanvasMetrics negative{0, 0, -720, -450, 100, 100, 720, 450};
  CanvasMetrics huge{0, 0, 1e300, 1e300, 1e300, 1e300, 1e300, 1e300};
  const Case cases[] = {
      {"client point", placed, InputEvent::finger_down(0.9, 0.9), lumen::Point{720, 450}},
      {"left of the canvas", left_of, InputEvent::finger_down(0.5, 0.5), lumen::Point{0, 450}},
      {"right of the canvas", right_of, InputEvent::finger_down(0.5, 0.5), lumen::Point{1440, 450}},
      {"viewport fractions", viewport, InputEvent::finger_down(0.25, 0.5), lumen::Point{360, 450}},
      {"zero width", zero_width, InputEvent::finger_down(0.5, 0.5), lumen::Point{720, 450}},
      {"no metrics", std::nullopt, InputEvent::finger_down(0.5, 0.25), lumen::Point{720, 225}},
      {"mouse keeps its own", placed, InputEvent::mouse_down(1, {10, 20}), lumen::Point{10, 20}},
      {"negative size", negative, InputEvent::finger_down(0.5, 0.5), lumen::Point{0, 0}},
      {"huge", huge, InputEvent::finger_down(0.5, 0.5), lumen::Point{1440, 900}},
  };
  for (const Case& c : cases) {
    const MetricsSource source = [&] { return c.metrics; };
    EXPECT_EQ(get_touch_pos(c.event, surface, source), c.expected) << c.name;
  }
  // Wherever the finger and the page's client point are, even far off the
  // canvas, the press lands on the surface.
  const double spots[] = {-1e300, -3.0, -0.01, 0.0, 0.37, 1.0, 1.01, 5.0, 1e300};
  for (const Case& c : cases) {
    for (double x : spots) {
      for (double y : spots) {
        std::optional<CanvasMetrics> metrics = c.metrics;
        if (metrics && metrics->clientX) {
          metrics->clientX = x * 2000;
          metrics->clientY = y * 2000;
        }
        const MetricsSource source = [&] { return metrics; };
        const auto pos = get_touch_pos(InputEvent::finger_down(x, y), surface, source);
        ASSERT_TRUE(pos.has_value()) << c.name << " at " << x << ", " << y;
        EXPECT_TRUE(pos->x >= 0 && pos->x <= 1440 && pos->y >= 0 && pos->y <= 900)
            << c.name << " at " << x << ", " << y << ": " << pos->x << ", " << pos->y;
      }
    }
  }
}

TEST(WebOverlay, DesktopWithoutAPageKeepsTheController) {
  TempDir dir;
  GameOptions options;
  options.log_dir = dir.path();
  Game game(options);
  EXPECT_EQ(apply_web_dom_overlay(game, "orchard_44", nullptr), nullptr);
  EXPECT_FALSE(game.web_mode());
  EXPECT_EQ(lumen::web::browser_page(), nullptr);
}

}  // namespace
}  // namespace orchard
