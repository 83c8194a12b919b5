// 짝수 누르기's controller: the menu, a round of numbers and its summary,
// and the session's row in the series' log under the game's own key. The
// series' shell runs it; nothing here loops, pumps events or talks to a page.
#pragma once

#include <cstdint>
#include <filesystem>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "even_rules.h"
#include "media/media.h"
#include "records/shared_session_logger.h"

namespace even_game {

inline constexpr const char* PROGRAM_NAME = "lumen_test_even";
inline constexpr lumen::Size BOARD_SIZE{960, 640};
inline constexpr int FPS = 60;
// The board's colours: its ground, its texts, the card under the numbers.
inline constexpr lumen::Color BACKGROUND{245, 241, 232};
inline constexpr lumen::Color INK{40, 40, 48};
inline constexpr lumen::Color CARD{255, 255, 255};
// The card the numbers show on, and their size.
inline constexpr int NUMBER_SIZE = 160;
constexpr lumen::Rect number_card() {
  return {BOARD_SIZE.w / 2 - 180, BOARD_SIZE.h / 2 - 180, 360, 360};
}

// The screens, as the page names them.
inline constexpr std::string_view MENU = "menu";
inline constexpr std::string_view PLAYING = "playing";
inline constexpr std::string_view SUMMARY = "summary";

struct Options {
  std::optional<std::filesystem::path> log_dir;
  std::optional<std::filesystem::path> fallback_dir;
  std::uint32_t seed = 1;
  int frames_per_number = FRAMES_PER_NUMBER;
  lumen::SessionLogger::Clock log_clock = &lumen::local_now;
};

class EvenGame {
 public:
  explicit EvenGame(Options options);

  const std::string& state() const { return state_; }
  // The number showing, while a round runs.
  std::optional<int> number() const;
  // How many numbers of the running round have shown so far (0 off the board).
  int shown() const { return number() ? round_->position() : 0; }
  // "숫자 3 / 12" while a round runs.
  std::string position_line() const;
  // The finished round's lines, on the summary.
  std::vector<std::string> summary_lines() const;

  // The named operations: a new round from the menu, a press (Space, Enter,
  // a click or a touch) on whatever shows, back to the menu from the summary,
  // and leaving a round (Escape, or the window or page closing).
  void start();
  void press();
  void menu();
  void leave();
  void key(lumen::Key key);
  // One pass of the loop.
  void update();
  // The frame; its texts only where the page does not show them in its own
  // lines (`page_shows_texts`, in the browser).
  void draw(lumen::media::Screen& screen, const lumen::media::Font& big,
            const lumen::media::Font& small) const;
  bool page_shows_texts = false;
  // At the run's end: a round still open ends "stopped", waiting rows are written.
  void end_run();

  lumen::SessionLogger session_logger;

 private:
  void finish(std::string_view status);

  std::uint32_t next_seed_;
  int frames_per_number_;
  std::string state_{MENU};
  std::optional<Round> round_;
  bool session_open_ = false;
};

}  // namespace even_game
