// The controller driven frame by frame, headless, through SDL's event queue.
#include "game.h"

#include <gtest/gtest.h>

#include <algorithm>

#include "levels.h"
#include "media.h"
#include "test_support.h"

namespace orchard {
namespace {

using lumen::InputEvent;
using lumen::Key;
using testing_support::read_file;
using testing_support::TempDir;

// A level's row of the level table, and the targets its round holds.
LevelConfig level(int index) { return get_level_config(index); }
int targets_of(int index) { return target_count(level(index).count, level(index).target_ratio); }
// Frames the pictures of a level's round are shown in all.
int round_frames(int index) { return level(index).count * level(index).frames; }
// The summary line of hits against targets.
std::string hits_line(int hits, int targets) {
  return "맞게 누른 것 " + std::to_string(hits) + " / " + std::to_string(targets);
}
// The per-picture rows' time shown, at 16 ms a pass: the first picture of a
// round shows a pass less, the pass of the starting press being the run's first.
std::string shown_ms(int index, bool first_picture) {
  return std::to_string((level(index).frames - (first_picture ? 1 : 0)) * 16);
}

class GameTest : public ::testing::Test {
 public:
  TempDir dir;
  lumen::LocalTime now = lumen::LocalTime{} + std::chrono::hours(24 * 20000);
  std::unique_ptr<Game> game;
  bool running = true;
  int constructed = 0;

  void SetUp() override {
    GameOptions options;
    options.seed = 424242;
    // Each construction logs to a directory of its own.
    options.log_dir = dir.path() / std::to_string(++constructed) / "session_logs";
    options.log_clock = [this] { return now; };
    options.steady_ms = [this] { return clock_ms; };
    options.display = DisplaySettings::for_size({1440, 900});
    game = std::make_unique<Game>(options);
  }

  // The steady clock the game reads, and the start of the last timed frame.
  double clock_ms = 0;
  double frame_start = 0;
  // One pass of the loop, drawn, 16 ms after the last: its events arrived
  // 8 ms before the pass began (stamped so), and its frame is presented 2 ms
  // after the pass began.
  void timed_frame(std::vector<InputEvent> events = {}) {
    frame_start += 16;
    clock_ms = frame_start;
    for (InputEvent& e : events) e.time_ms = frame_start - 8;
    running = game->handle_event_batch(events);
    game->update();
    clock_ms = frame_start + 2;
    game->draw();
  }
  // The CR LF records of a file, the header included; none when it is missing.
  // Text after the last line break is a fault of the file, and a record too.
  static std::vector<std::string> records(const std::filesystem::path& path) {
    std::vector<std::string> rows;
    if (!std::filesystem::exists(path)) return rows;
    const std::string text = read_file(path);
    for (std::size_t start = 0; start < text.size();) {
      const std::size_t end = text.find("\r\n", start);
      if (end == std::string::npos) {
        ADD_FAILURE() << lumen::path_text(path) << " ends inside a record";
        rows.push_back(text.substr(start));
        break;
      }
      rows.push_back(text.substr(start, end - start));
      start = end + 2;
    }
    return rows;
  }
  std::vector<std::string> picture_rows() const {
    std::vector<std::string> rows = records(game->picture_log_path());
    if (rows.empty()) return rows;
    EXPECT_EQ(rows.at(0),
              "game,session_started_at,level,position,picture,target,pressed,outcome,"
              "response_ms,shown_ms,session_id");
    rows.erase(rows.begin());
    return rows;
  }

  // One pass of the loop with these events waiting in the queue. The rules
  // do not depend on drawing, so most passes skip it to keep the tests quick.
  void frame(const std::vector<InputEvent>& events = {}, bool draw = false) {
    for (const InputEvent& e : events) ASSERT_TRUE(lumen::media::push_event(e));
    running = game->handle_events();
    game->update();
    if (draw) game->draw();
  }
  void press() { frame({InputEvent::key_down(Key::Space)}); }
  void frames(int n) {
    for (int i = 0; i < n; ++i) frame();
  }

  const Round& round() const { return *game->level_manager().get_round(); }
  bool target_showing() const {
    const std::string* item = round().current_item();
    return item != nullptr && *item == round().target;
  }
  // Plays the running round to its end, pressing every target once.
  void play_round_perfectly() {
    while (game->state() == GAME_STATES.PLAYING) {
      if (target_showing() && !game->pressed_this_item()) {
        press();
      } else {
        frame();
      }
    }
  }
  std::vector<std::string> log_rows() const {
    std::vector<std::string> rows = records(game->session_logger.log_path());
    if (!rows.empty()) rows.erase(rows.begin());  // the header
    return rows;
  }
};

TEST_F(GameTest, ConstructionOpensTheWindowInTheMenu) {
  EXPECT_EQ(game->screen->caption(), "그림 파수꾼");
  EXPECT_EQ(game->screen->size(), (lumen::Size{1440, 900}));
  EXPECT_EQ(game->state(), "menu");
  EXPECT_EQ(game->phase(), "ready");
  EXPECT_EQ(game->level_manager().get_round(), nullptr);
  EXPECT_FALSE(game->session_active());
  frame({}, true);
  EXPECT_EQ(game->screen->read_pixel({700, 450}), COLORS.BACKGROUND);
}

TEST_F(GameTest, KeysAndPressesByState) {
  struct Case {
    std::string_view name;
    std::function<void(GameTest&)> arrange;
    InputEvent event;
    std::string_view state, phase;
  };
  auto in_menu = [](GameTest&) {};
  auto in_guide = [](GameTest& t) { t.frame({InputEvent::key_down(Key::I)}); };
  auto ready = [](GameTest& t) { t.press(); };
  auto level_done = [](GameTest& t) {
    t.press();
    t.press();
    t.frames(round_frames(0));
  };
  const InputEvent space = InputEvent::key_down(Key::Space);
  const InputEvent enter = InputEvent::key_down(Key::Return);
  const InputEvent keypad = InputEvent::key_down(Key::KeypadEnter);
  const InputEvent escape = InputEvent::key_down(Key::Escape);
  const InputEvent i_key = InputEvent::key_down(Key::I);
  const InputEvent click = InputEvent::mouse_down(1, {5, 5});
  const InputEvent right_click = InputEvent::mouse_down(3, {5, 5});
  const InputEvent finger = InputEvent::finger_down(0.5, 0.5);
  const Case cases[] = {
      {"space in menu", in_menu, space, "playing", "ready"},
      {"enter in menu", in_menu, enter, "playing", "ready"},
      {"click in menu", in_menu, click, "playing", "ready"},
      {"finger in menu", in_menu, finger, "playing", "ready"},
      {"keypad enter in menu", in_menu, keypad, "menu", "ready"},
      {"right click in menu", in_menu, right_click, "menu", "ready"},
      {"escape in menu", in_menu, escape, "menu", "ready"},
      {"I in menu", in_menu, i_key, "license", "ready"},
      {"space in guide", in_guide, space, "license", "ready"},
      {"enter in guide", in_guide, enter, "license", "ready"},
      {"escape in guide", in_guide, escape, "menu", "ready"},
      {"click in guide", in_guide, click, "menu", "ready"},
      {"space when ready", ready, space, "playing", "running"},
      {"finger when ready", ready, finger, "playing", "running"},
      {"I when ready", ready, i_key, "playing", "ready"},
      {"escape when ready", ready, escape, "menu", "ready"},
      {"escape after the round", level_done, escape, "level_complete", "running"},
      {"I after the round", level_done, i_key, "level_complete", "running"},
      {"click after the round", level_done, click, "playing", "ready"},
  };
  for (const Case& c : cases) {
    SetUp();
    c.arrange(*this);
    frame({c.event});
    EXPECT_EQ(game->state(), c.state) << c.name;
    EXPECT_EQ(game->phase(), c.phase) << c.name;
  }
}

TEST_F(GameTest, AFirstLevelRoundLastsItsPictureFramesLessOneFromTheStartingPress) {
  const int frames = level(0).frames;
  press();  // menu to level 1
  press();  // the run begins in this frame, which shows the first picture
  std::vector<int> shown(static_cast<std::size_t>(level(0).count), 0);
  shown[0] = 1;
  int picture_frames = 1;
  for (frame(); game->state() == GAME_STATES.PLAYING; frame()) {
    ++shown[static_cast<std::size_t>(round().index)];
    ++picture_frames;
  }
  EXPECT_EQ(picture_frames, round_frames(0) - 1);
  EXPECT_EQ(shown.front(), frames - 1);
  EXPECT_TRUE(std::all_of(shown.begin() + 1, shown.end(), [&](int n) { return n == frames; }));
  EXPECT_EQ(game->state(), "level_complete");
  EXPECT_EQ(game->item_timer(), 0);
  EXPECT_EQ(game->phase(), "running");
}

// The press's own frame counts the flash down once already, so it shows in
// one frame less than the flash lasts.
TEST_F(GameTest, OnlyTheFirstPressOnAPictureCountsAndFlashesForItsFramesLessOne) {
  press();
  press();
  while (!target_showing()) frame();
  frame({InputEvent::key_down(Key::Space), InputEvent::key_down(Key::Space)});
  EXPECT_EQ(round().hits, 1);
  EXPECT_EQ(game->flash_color(), COLORS.SUCCESS);
  int flashed = 1;  // the frame of the press
  for (int i = 0; i < 2 * FLASH_FRAMES; ++i) {
    const int timer_before = game->flash_timer();
    press();  // more presses on the same picture change nothing
    if (round().index != 0 && timer_before == 0) break;
    if (game->flash_timer() > 0) ++flashed;
  }
  EXPECT_EQ(round().hits, 1);
  EXPECT_EQ(round().false_alarms, 0);
  EXPECT_EQ(flashed, FLASH_FRAMES - 1);
  EXPECT_EQ(*game->session_logger.metrics.find("correct_actions"), 1);
}

TEST_F(GameTest, PressOnAnotherPictureIsAFalsePress) {
  press();
  press();
  while (target_showing()) frame();
  press();
  EXPECT_EQ(round().false_alarms, 1);
  EXPECT_EQ(game->flash_color(), COLORS.ERROR);
  EXPECT_EQ(game->flash_timer(), FLASH_FRAMES - 1);
  EXPECT_EQ(*game->session_logger.metrics.find("wrong_actions"), 1);
}

TEST_F(GameTest, ThePressThatBeginsTheRunIsNotScored) {
  press();
  press();
  EXPECT_EQ(round().hits + round().false_alarms, 0);
  EXPECT_EQ(game->flash_timer(), 0);
  // A second press in the same frame as the starting one scores the first picture.
  SetUp();
  press();
  frame({InputEvent::key_down(Key::Space), InputEvent::key_down(Key::Return)});
  EXPECT_EQ(round().hits + round().false_alarms, 1);
}

TEST_F(GameTest, UnpressedTargetsAreMissesAndTheSummaryIsBuilt) {
  press();
  press();
  frames(round_frames(0));
  ASSERT_EQ(game->state(), "level_complete");
  const int targets = targets_of(0);
  EXPECT_EQ(round().misses, targets);
  EXPECT_EQ(game->summary_lines(),
            (std::vector<std::string>{hits_line(0, targets),
                                      "놓친 것 " + std::to_string(targets) + " · 잘못 누른 것 0"}));
}

TEST_F(GameTest, FlashRunsOnThroughTheEndOfTheRound) {
  press();
  press();
  // A press this many frames before the last picture ends.
  constexpr int kBeforeTheEnd = 5;
  ASSERT_GT(FLASH_FRAMES, kBeforeTheEnd + 2);
  while (round().index < level(0).count - 1) frame();
  while (game->item_timer() > kBeforeTheEnd) frame();
  press();
  frames(kBeforeTheEnd);
  ASSERT_EQ(game->state(), "level_complete");
  EXPECT_EQ(game->flash_timer(), FLASH_FRAMES - 1 - kBeforeTheEnd);
  press();  // on to level 2: the flash goes on counting down
  EXPECT_EQ(game->flash_timer(), FLASH_FRAMES - 2 - kBeforeTheEnd);
  EXPECT_EQ(game->level_manager().current_level, 1);
}

TEST_F(GameTest, WheelScrollsOnlyTheGuideAndNeverBelowZero) {
  frame({InputEvent::wheel(-3)});
  EXPECT_EQ(game->license_scroll_offset(), 0);
  frame({InputEvent::key_down(Key::I)});
  frame({InputEvent::wheel(-3), InputEvent::wheel(-2)});
  EXPECT_EQ(game->license_scroll_offset(), 5);
  frame({InputEvent::wheel(2)});
  EXPECT_EQ(game->license_scroll_offset(), 3);
  frame({InputEvent::wheel(10)});
  EXPECT_EQ(game->license_scroll_offset(), 0);
  frame({InputEvent::wheel(-4), InputEvent::key_down(Key::Escape)});
  frame({InputEvent::key_down(Key::I)});
  EXPECT_EQ(game->license_scroll_offset(), 4);  // kept between visits
}

TEST_F(GameTest, QuitRequestDropsTheRestOfItsBatch) {
  frame({InputEvent::quit(), InputEvent::key_down(Key::Space)});
  EXPECT_FALSE(running);
  EXPECT_EQ(game->state(), "menu");
  EXPECT_TRUE(lumen::media::poll_events().empty());
}

TEST_F(GameTest, AllLevelsLeadToTheEndAndBackToTheMenu) {
  press();
  for (int level = 0; level < TOTAL_LEVELS; ++level) {
    ASSERT_EQ(game->level_manager().current_level, level);
    ASSERT_EQ(game->phase(), "ready");
    press();
    play_round_perfectly();
    if (level < TOTAL_LEVELS - 1) {
      ASSERT_EQ(game->state(), "level_complete");
      press();
    }
  }
  EXPECT_EQ(game->state(), "game_complete");
  const int last_targets = targets_of(TOTAL_LEVELS - 1);
  EXPECT_EQ(game->summary_lines(), (std::vector<std::string>{hits_line(last_targets, last_targets),
                                                             "놓친 것 0 · 잘못 누른 것 0"}));
  EXPECT_FALSE(game->session_active());
  const auto rows = log_rows();
  ASSERT_EQ(rows.size(), 1u);
  EXPECT_TRUE(rows[0].starts_with("orchard_44_sustained_attention,completed,")) << rows[0];
  // Every target of every level hit; the last round's hits as the score.
  int all_targets = 0;
  for (int index = 0; index < TOTAL_LEVELS; ++index) all_targets += targets_of(index);
  EXPECT_TRUE(rows[0].ends_with(",ko,0," + std::to_string(all_targets) + ",0,0,0," +
                                std::to_string(last_targets)))
      << rows[0];

  frame({InputEvent::mouse_down(1, {1, 1})});
  EXPECT_EQ(game->state(), "menu");
  press();  // a new session begins at level 1
  EXPECT_EQ(game->level_manager().current_level, 0);
  EXPECT_TRUE(game->session_active());
  frame({InputEvent::key_down(Key::Escape)});
  EXPECT_EQ(log_rows().size(), 2u);
}

TEST_F(GameTest, SessionRowsForEachWayOut) {
  // The guide and back, then a close: no session was opened.
  frame({InputEvent::key_down(Key::I)});
  frame({InputEvent::key_down(Key::Escape)});
  frame({InputEvent::quit()});
  EXPECT_TRUE(log_rows().empty());

  // Escape while the target is shown: a stopped row with zero counters.
  SetUp();
  press();
  frame({InputEvent::key_down(Key::Escape)});
  ASSERT_EQ(log_rows().size(), 1u);
  EXPECT_TRUE(
      log_rows()[0].ends_with(",stopped,2024-10-04T00:00:00,2024-10-04T00:00:00,0,ko,"
                              "0,0,0,0,0,0"))
      << log_rows()[0];
  press();  // the menu restarts at level 1
  EXPECT_EQ(game->level_manager().current_level, 0);

  // A close on the level-complete screen keeps that round's hits as the score;
  // the program's own last step then finds nothing left to write.
  SetUp();
  press();
  press();
  play_round_perfectly();
  now += std::chrono::seconds(20);
  frame({InputEvent::quit()});
  EXPECT_FALSE(running);
  game->_finish_session("stopped");
  ASSERT_EQ(log_rows().size(), 1u);
  const std::string first = std::to_string(targets_of(0));
  EXPECT_TRUE(log_rows()[0].ends_with(",20,ko,0," + first + ",0,0,0," + first)) << log_rows()[0];
}

TEST_F(GameTest, AnUnwritableLogNeverStopsThePlayNorLosesASession) {
  // The log directory's place is taken by a file: sessions open and count all
  // the same, and each keeps a row of its own.
  const std::filesystem::path log_dir = game->session_logger.log_dir;
  std::filesystem::create_directories(log_dir.parent_path());
  { std::ofstream blocker(log_dir); }
  press();
  EXPECT_EQ(game->state(), "playing");
  EXPECT_TRUE(game->session_active());
  press();
  play_round_perfectly();
  press();  // level 2
  now += std::chrono::seconds(30);
  frame({InputEvent::key_down(Key::Escape)});
  EXPECT_EQ(game->state(), "menu");
  EXPECT_FALSE(game->session_active());

  press();  // a second session, also while the folder fails
  now += std::chrono::seconds(5);
  frame({InputEvent::key_down(Key::Escape)});
  EXPECT_EQ(game->session_logger.waiting_rows(), 2u);

  // Once the directory can be made, the next finish writes all three in order.
  std::filesystem::remove(log_dir);
  press();
  now += std::chrono::seconds(1);
  frame({InputEvent::quit()});
  const std::string first = std::to_string(targets_of(0));
  EXPECT_EQ(log_rows(), (std::vector<std::string>{
                            "orchard_44_sustained_attention,stopped,2024-10-04T00:00:00,"
                            "2024-10-04T00:00:30,30,ko,0," +
                                first + ",0,0,0," + first,
                            "orchard_44_sustained_attention,stopped,2024-10-04T00:00:30,"
                            "2024-10-04T00:00:35,5,ko,0,0,0,0,0,0",
                            "orchard_44_sustained_attention,stopped,2024-10-04T00:00:35,"
                            "2024-10-04T00:00:36,1,ko,0,0,0,0,0,0",
                        }));
}

TEST_F(GameTest, RowsStillWaitingAtTheEndAreKeptAndWrittenByTheNextRun) {
  const auto log_dir = dir.path() / "shared" / "session_logs";
  const auto unsaved = dir.path() / "unsaved";
  auto make_game = [&] {
    GameOptions options;
    options.seed = 1;
    options.log_dir = log_dir;
    options.fallback_dir = unsaved;
    options.log_clock = [this] { return now; };
    options.display = DisplaySettings::for_size({1440, 900});
    return std::make_unique<Game>(options);
  };
  game.reset();
  game = make_game();
  std::filesystem::create_directories(game->session_logger.log_path());  // the name is taken
  press();
  frame({InputEvent::quit()});
  const auto log_path = game->session_logger.log_path();
  game->_settle_logs();
  const auto kept = unsaved / log_path.filename();
  ASSERT_TRUE(std::filesystem::exists(kept));
  game.reset();

  std::filesystem::remove(log_path);
  now += std::chrono::hours(1);
  game = make_game();
  press();
  frame({InputEvent::key_down(Key::Escape)});
  const auto rows = log_rows();
  ASSERT_EQ(rows.size(), 2u);
  EXPECT_TRUE(rows[0].starts_with("orchard_44_sustained_attention,stopped,2024-10-04T00:00:00,"));
  EXPECT_TRUE(rows[1].starts_with("orchard_44_sustained_attention,stopped,2024-10-04T01:00:00,"));
  EXPECT_FALSE(std::filesystem::exists(kept));
}

// Events taken from SDL's queue carry SDL's own stamp, put on the clock that
// times the presents: it lies between the instants around the push and the
// poll, within SDL's resolution (a millisecond either side, and as much again
// for the offset's first estimate).
TEST(EventTimes, PolledEventsAreStampedOnThePresentsClock) {
  ASSERT_TRUE(lumen::media::init());
  lumen::media::poll_events();
  const double before = lumen::media::now_ms();
  ASSERT_TRUE(lumen::media::push_event(InputEvent::key_down(Key::Space)));
  const auto events = lumen::media::poll_events();
  const double after = lumen::media::now_ms();
  ASSERT_EQ(events.size(), 1u);
  ASSERT_TRUE(events[0].time_ms.has_value());
  EXPECT_GE(*events[0].time_ms, before - 2.0);
  EXPECT_LE(*events[0].time_ms, after + 2.0);
  EXPECT_FALSE(InputEvent::key_down(Key::Space).time_ms.has_value());
}

// The per-picture record of a level played frame by frame: outcomes, response
// times from the events' own stamps, and each picture's time from the presents.
TEST_F(GameTest, EachPictureShownIsRecordedWithItsTimes) {
  int notified = 0;
  game->on_picture_rows_written = [&] { ++notified; };
  // The session starts 4321 microseconds into its second: the rows name the
  // second, and the session by its start to the microsecond.
  now += std::chrono::microseconds(4321);
  timed_frame({InputEvent::key_down(Key::Space)});  // level 1: the target
  timed_frame({InputEvent::key_down(Key::Space)});  // the pictures begin
  const Round plan = round();
  ASSERT_EQ(static_cast<int>(plan.items.size()), level(0).count);
  std::size_t last_target = 0;
  std::size_t first_other = plan.items.size();
  for (std::size_t i = 0; i < plan.items.size(); ++i) {
    if (plan.items[i] == plan.target) last_target = i;
    if (plan.items[i] != plan.target && first_other == plan.items.size()) first_other = i;
  }
  // Every target but the last is pressed on its 10th frame, the first other
  // picture on its 20th (twice: the second press counts nothing).
  std::size_t seen = plan.items.size();
  int age = 0;
  while (game->state() == GAME_STATES.PLAYING) {
    const std::size_t index = static_cast<std::size_t>(round().index);
    if (index != seen) {
      seen = index;
      age = 0;
    }
    ++age;
    const bool target = plan.items[index] == plan.target;
    const bool press_now = (target && index != last_target && age == 10) ||
                           (index == first_other && (age == 20 || age == 21));
    timed_frame(press_now ? std::vector<InputEvent>{InputEvent::key_down(Key::Space)}
                          : std::vector<InputEvent>{});
  }
  ASSERT_EQ(game->state(), "level_complete");

  std::vector<std::string> expected;
  for (std::size_t i = 0; i < plan.items.size(); ++i) {
    const bool target = plan.items[i] == plan.target;
    std::string pressed = "0", outcome = target ? "miss" : "pass", response;
    if (target && i != last_target) {
      pressed = "1", outcome = "hit", response = "150";  // 10 frames of 16 ms, less 8 and 2
    } else if (i == first_other) {
      pressed = "1", outcome = "false_press", response = "310";
    }
    const std::string shown = shown_ms(0, i == 0);
    expected.push_back("orchard_44_sustained_attention,2024-10-04T00:00:00,1," +
                       std::to_string(i + 1) + "," + plan.items[i] + "," + (target ? "1" : "0") +
                       "," + pressed + "," + outcome + "," + response + "," + shown +
                       ",2024-10-04T00:00:00.004321");
  }
  EXPECT_EQ(picture_rows(), expected);
  EXPECT_EQ(notified, 1);

  // The next round appends its own rows after these, once it is over.
  timed_frame({InputEvent::key_down(Key::Space)});
  timed_frame({InputEvent::key_down(Key::Space)});
  for (int f = 0; f < round_frames(1) / 2; ++f) timed_frame();
  const std::size_t first_rows = plan.items.size();
  EXPECT_EQ(picture_rows().size(), first_rows);  // nothing while pictures show
  while (game->state() == GAME_STATES.PLAYING) timed_frame();
  const auto rows = picture_rows();
  ASSERT_EQ(rows.size(), first_rows + static_cast<std::size_t>(level(1).count));
  EXPECT_TRUE(
      rows[first_rows].starts_with("orchard_44_sustained_attention,2024-10-04T00:00:00,2,1,"));
}

// A round cut short writes the pictures shown so far, the one still up ending
// at the cut, when its session is finished.
TEST_F(GameTest, ARoundCutShortWritesOnlyItsShownPictures) {
  struct Case {
    std::string name;
    std::function<void(GameTest&)> cut;
    std::string last_shown;
  };
  const Case cases[] = {
      // Cut while the next pass is handled: 11 frames less the 2 ms to the present.
      {"escape", [](GameTest& t) { t.timed_frame({InputEvent::key_down(Key::Escape)}); }, "174"},
      {"window close", [](GameTest& t) { t.timed_frame({InputEvent::quit()}); }, "174"},
      // The program's last step, right after the last present.
      {"program end",
       [](GameTest& t) {
         t.game->_finish_session("stopped");
         t.game->_settle_logs();
       },
       "160"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    SetUp();
    frame_start = 0;
    timed_frame({InputEvent::key_down(Key::Space)});
    timed_frame({InputEvent::key_down(Key::Space)});
    while (round().index < 2) timed_frame();
    for (int f = 0; f < 10; ++f) timed_frame();
    EXPECT_TRUE(picture_rows().empty());
    c.cut(*this);
    const auto rows = picture_rows();
    ASSERT_EQ(rows.size(), 3u);
    const std::string id = ",2024-10-04T00:00:00.000000";
    EXPECT_TRUE(rows[0].ends_with("," + shown_ms(0, true) + id));
    EXPECT_TRUE(rows[1].ends_with("," + shown_ms(0, false) + id));
    EXPECT_TRUE(rows[2].starts_with("orchard_44_sustained_attention,2024-10-04T00:00:00,1,3,"));
    EXPECT_TRUE(rows[2].ends_with("," + c.last_shown + id)) << rows[2];
    EXPECT_EQ(log_rows().size(), 1u);
  }
}

TEST_F(GameTest, PictureRowsWaitWhileTheFolderFails) {
  const std::filesystem::path log_dir = game->session_logger.log_dir;
  std::filesystem::create_directories(log_dir.parent_path());
  { std::ofstream blocker(log_dir); }
  timed_frame({InputEvent::key_down(Key::Space)});
  timed_frame({InputEvent::key_down(Key::Space)});
  while (game->state() == GAME_STATES.PLAYING) timed_frame();
  const std::size_t first = static_cast<std::size_t>(level(0).count);
  EXPECT_EQ(game->picture_rows().waiting(), first);

  std::filesystem::remove(log_dir);
  timed_frame({InputEvent::key_down(Key::Space)});  // level 2
  timed_frame({InputEvent::key_down(Key::Space)});
  while (game->state() == GAME_STATES.PLAYING) timed_frame();
  const auto rows = picture_rows();
  ASSERT_EQ(rows.size(), first + static_cast<std::size_t>(level(1).count));
  for (std::size_t i = 0; i < rows.size(); ++i) {
    const std::string level_number = i < first ? "1" : "2";
    const std::size_t position = i < first ? i + 1 : i - first + 1;
    EXPECT_TRUE(rows[i].starts_with("orchard_44_sustained_attention,2024-10-04T00:00:00," +
                                    level_number + "," + std::to_string(position) + ","))
        << rows[i];
  }
  EXPECT_EQ(game->picture_rows().waiting(), 0u);
}

}  // namespace
}  // namespace orchard
