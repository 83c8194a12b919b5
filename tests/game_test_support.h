// The game driven frame by frame, headless, for the controller's tests: a
// fresh game logging to a folder of its own, its passes with and without the
// clock's times, and the rows it wrote.
#pragma once

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "game.h"
#include "game_test_peer.h"
#include "levels.h"
#include "media/media.h"
#include "test_support.h"

namespace orchard::game_test_support {

using lumen::InputEvent;
using lumen::Key;
using testing_support::read_file;
using testing_support::TempDir;

// A level's row of the level table, and the targets its round holds.
inline LevelConfig level(int index) { return get_level_config(index); }
inline int targets_of(int index) {
  return target_count(level(index).count, level(index).target_ratio);
}
// Frames the pictures of a level's round are shown in all.
inline int round_frames(int index) { return level(index).count * level(index).frames; }
// The summary line of hits against targets.
inline std::string hits_line(int hits, int targets) {
  return "맞게 누른 것 " + std::to_string(hits) + " / " + std::to_string(targets);
}
// The per-picture rows' time shown, at 16 ms a pass: the first picture of a
// round shows a pass less, the pass of the starting press being the run's first.
inline std::string shown_ms(int index, bool first_picture) {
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

}  // namespace orchard::game_test_support
