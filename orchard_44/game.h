// The controller: window, frame clock, state machine, frame-counted timing.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <utility>
#include <variant>
#include <vector>

#include "constants.h"
#include "core/frame_clock.h"
#include "language.h"
#include "levels.h"
#include "media/input_events.h"
#include "media/media_types.h"
#include "media/picture_cache.h"
#include "picture_log.h"
#include "platform_utils.h"
#include "record_rules.h"
#include "records/log_folder.h"
#include "records/shared_session_logger.h"
#include "ui.h"

namespace lumen::media {
class Screen;
struct Picture;
}  // namespace lumen::media
namespace lumen::json {
struct Value;
}  // namespace lumen::json

namespace orchard {

inline constexpr std::string_view PHASE_READY = "ready";
inline constexpr std::string_view PHASE_RUNNING = "running";

// Frames the board's border shows the colour of a scored press.
inline constexpr int FLASH_FRAMES = 14;
// The largest side of the target picture shown before the pictures begin.
inline constexpr int TARGET_PICTURE_SIZE = 240;

// The board's own texts, in Korean (the board shows them in the language in
// use: "board.ready_instruction", "board.hint_prefix").
inline constexpr std::string_view READY_INSTRUCTION =
    lumen::text_of(TEXTS_KO, "board.ready_instruction");
inline constexpr std::string_view HINT_PREFIX = lumen::text_of(TEXTS_KO, "board.hint_prefix");

// A value of a content block's field: a whole number, a real number or a text.
using BlockValue = std::variant<long long, double, std::string>;

// A text box handed to the host page instead of being drawn: the five base
// fields, then the producer's extra fields in its order.
struct ContentBlock {
  int x = 0;
  int y = 0;
  int w = 0;
  int h = 0;
  std::string text;
  std::vector<std::pair<std::string, BlockValue>> extra;
  friend bool operator==(const ContentBlock&, const ContentBlock&) = default;
};

// A picture of assets/icons fitted within max_size x max_size, loaded once per
// (file name, size) for the whole run through one process-wide
// lumen::PictureCache; failures are remembered too.
std::shared_ptr<const lumen::media::Picture> load_icon(std::string_view file_name, int max_size);
// The same, resolved against another resource directory.
std::shared_ptr<const lumen::media::Picture> load_icon(const std::filesystem::path& base,
                                                       std::string_view file_name, int max_size);

// What a test or a tool may choose; the program itself uses the defaults.
struct GameOptions {
  std::optional<std::uint32_t> seed;             // unseeded when absent
  std::optional<std::filesystem::path> log_dir;  // session_logs/ beside the program
  // Where log rows that cannot be written by the end of the run are kept.
  std::optional<std::filesystem::path> fallback_dir;
  // The monotonic clock, in milliseconds, read right after each present and
  // for presses without a timestamp; lumen::media::now_ms when empty.
  std::function<double()> steady_ms;
  lumen::SessionLogger::Clock log_clock = &lumen::local_now;
  std::optional<DisplaySettings> display;  // the run's computed settings
  FontSources fonts;
  std::filesystem::path resource_dir = resource_base_dir();
};

class Game;

// What runs the controller from outside: the browser overlay (web_dom_overlay)
// and the desktop entry (main).
struct CaptureRecord;
class WebOverlay;
lumen::json::Value _build_payload(const Game& game, const CaptureRecord& capture);
void run_web();
int main(lumen::LogPlace log_place);

// The controller. Its window, clock, renderer and logs are its parts, open to
// the program and the overlay; its state (the screen, the phase, the timers,
// the round) changes only through its own operations: the rules below and the
// named operations the browser overlay calls. Its operations that begin with
// an underscore are its own, reached from outside only by what runs it: the
// desktop entry, the browser overlay, GameDriver (the tools and the benches)
// and, for tests, GameTestPeer.
class Game {
 public:
  static constexpr std::string_view CAPTION = GAME_TITLE;
  static constexpr std::string_view SESSION_NAME = LOG_GAME_KEY;
  // The statuses a session's row ends with (_finish_session).
  static constexpr std::string_view SESSION_STATUSES[] = {"completed", "stopped"};

  explicit Game(GameOptions options = {});
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

 private:
  bool media_started_;  // set up first: the environment, then the media library

 public:
  const DisplaySettings display;
  std::unique_ptr<lumen::media::Screen> screen;
  lumen::FrameClock clock;
  LanguageManager language_manager;

 private:
  LevelManager level_manager_;

 public:
  UIRenderer ui_renderer;
  lumen::SessionLogger session_logger;
  // Called after per-picture rows reached their file, like the session
  // logger's on_row_written for session rows. A round's rows arrive after the
  // first frame that follows its last picture, so those of a completed
  // session's last round come just after its session row.
  std::function<void()> on_picture_rows_written;
  // Called with a file dropped on the window (the desktop takes it in as
  // another device's records); nothing when empty.
  std::function<void(const std::filesystem::path&)> on_file_dropped;
  std::function<double()> steady_ms;
  const std::filesystem::path resource_dir;

  // The state, read-only.
  const std::string& state() const { return state_; }
  const std::string& phase() const { return phase_; }
  int item_timer() const { return item_timer_; }
  bool pressed_this_item() const { return pressed_this_item_; }
  int flash_timer() const { return flash_timer_; }
  lumen::Color flash_color() const { return flash_color_; }
  const std::vector<std::string>& summary_lines() const { return summary_lines_; }
  int license_scroll_offset() const { return license_scroll_offset_; }
  bool session_active() const { return session_active_; }
  const LevelManager& level_manager() const { return level_manager_; }
  bool web_mode() const { return web_mode_; }

  // What the browser overlay does to the game (its page actions and the
  // page's comings and goings).
  // A new game from the menu: the guide's scroll and the last summary go,
  // level 1 starts.
  void start_game();
  // The next level, or the end of the game after the last one.
  void next_level_or_complete();
  // The current level once more, from its start.
  void restart_level();
  // Back to the menu: a session still open (not a finished game) ends as
  // "stopped"; the guide's scroll and the last summary go.
  void go_to_menu();
  // Takes the span from `from` to `to` (steady_ms) out of the round's times.
  void exclude_time(double from, double to);
  // The board's text boxes go to the page as content blocks, and finger
  // presses are placed through the page's canvas (`metrics`).
  void use_page(MetricsSource metrics);

  // A level's round, shown from its target picture (game_states.cpp).
  void start_level(int level_index);

  // Handles every pending event; false once the window was asked to close
  // (game_input.cpp).
  bool handle_events();
  // The same for a batch already taken from the queue. A quit request drops
  // the events after it.
  bool handle_event_batch(const std::vector<lumen::InputEvent>& events);
  // One frame of time (game_timing.cpp).
  void update();
  // Composes and presents one frame (game_board.cpp).
  void draw();
  // The desktop loop (lumen::run_loop): events, update, draw, wait; then
  // shuts the media down.
  void run();

  // The per-picture file: beside the session log, named from the game key.
  std::filesystem::path picture_log_path() const;

  // Releases the window and shuts the media library down. Harmless twice.
  void shutdown_media();

 private:
  friend class WebOverlay;
  friend lumen::json::Value _build_payload(const Game& game, const CaptureRecord& capture);
  friend void run_web();
  friend int main(lumen::LogPlace log_place);
  friend class GameDriver;
  friend struct GameTestPeer;

  // The rules (game_states.cpp, game_timing.cpp).
  void _begin_running();
  void _press();
  void _finish_round();
  void _go_next_level();
  // What Space, Enter and a press do in the current state (nothing in the guide).
  void _act();

  // Input (game_input.cpp).
  void _pointer_pressed(lumen::Point pointer_pos);
  // What each kind of input does.
  lumen::InputHandlers _input_handlers();
  void _handle_key(lumen::Key key);

  // The frame (game_board.cpp).
  void _draw_board();
  // Where the board sits, and the largest side of the picture it shows while
  // the pictures run.
  lumen::Rect _board_rect() const;
  int _running_picture_size() const;
  void _draw_text_in(lumen::Rect rect, std::string_view text, int font_size,
                     std::optional<lumen::Color> color = std::nullopt);
  static std::string _css_color(lumen::Color value);
  static BlockValue _css_color(const BlockValue& value);
  void _add_web_content_block(lumen::Rect rect, std::string_view text,
                              std::vector<std::pair<std::string, BlockValue>> extra);
  std::vector<ContentBlock> _build_web_content_blocks() const { return _web_content_blocks; }
  // The board's text boxes of the last frame drawn in web mode.
  const std::vector<ContentBlock>& web_content_blocks() const { return _web_content_blocks; }

  // Pictures are read and made ready to draw before a round shows them
  // (lumen::PictureReadAhead): one in each pass while no pictures run, and at
  // a level's start whatever of its round is still missing (game_pictures.cpp).
  void _load_round_pictures() const;
  void _read_pictures_ahead();
  void _read_picture(const std::string& name, int size) const;

  // The logs (game_records.cpp).
  void _ensure_session_started();
  void _finish_session(std::string_view status);
  // The end of the run: rows that still wait are written, or kept in the
  // fallback file with one line on standard error. Also run on destruction.
  void _settle_logs();
  // Hands the round's rows to the per-picture file and writes what waits
  // there. A picture still up ends at `cut_at`.
  void _write_round_record(std::optional<double> cut_at);
  // The per-picture record: the round being played, and the file's rows that
  // wait to be written (beside the session log, with the same fallback).
  const RoundRecord& round_record() const { return round_record_; }
  const lumen::CsvAppender& picture_rows() const { return picture_rows_; }

  std::string state_{GAME_STATES.MENU};
  std::string phase_{PHASE_READY};
  int item_timer_ = 0;
  bool pressed_this_item_ = false;
  int flash_timer_ = 0;
  lumen::Color flash_color_ = COLORS.SUCCESS;
  std::vector<std::string> summary_lines_;
  int license_scroll_offset_ = 0;
  bool session_active_ = false;
  RoundRecord round_record_;
  lumen::CsvAppender picture_rows_;
  std::vector<ContentBlock> _web_content_blocks;
  bool web_mode_ = false;
  MetricsSource canvas_metrics_;
  lumen::PictureReadAhead read_ahead_;
  // The timestamp of the event being handled, when it has one.
  std::optional<double> event_time_;
};

}  // namespace orchard
