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
#include "frame_clock.h"
#include "language.h"
#include "levels.h"
#include "media_types.h"
#include "picture_log.h"
#include "platform_utils.h"
#include "shared_session_logger.h"
#include "ui.h"

namespace lumen::media {
class Screen;
struct Picture;
}  // namespace lumen::media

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
// (file name, size) for the whole run; failures are remembered too.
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

class Game {
 public:
  static constexpr std::string_view CAPTION = GAME_TITLE;
  static constexpr std::string_view SESSION_NAME = "orchard_44_sustained_attention";
  // The statuses a session's row ends with (_finish_session).
  static constexpr std::string_view SESSION_STATUSES[] = {"completed", "stopped"};

  explicit Game(GameOptions options = {});
  ~Game();
  Game(const Game&) = delete;
  Game& operator=(const Game&) = delete;

 private:
  bool media_started_;  // set up first: the environment, then the media library

 public:
  DisplaySettings display;
  std::unique_ptr<lumen::media::Screen> screen;
  lumen::FrameClock clock;
  LanguageManager language_manager;
  LevelManager level_manager;
  UIRenderer ui_renderer;
  std::string state{GAME_STATES.MENU};
  std::string phase{PHASE_READY};
  int item_timer = 0;
  bool pressed_this_item = false;
  int flash_timer = 0;
  lumen::Color flash_color = COLORS.SUCCESS;
  std::vector<std::string> summary_lines;
  int license_scroll_offset = 0;
  lumen::SessionLogger session_logger;
  bool session_active = false;
  // The per-picture record: the round being played, and the file's rows that
  // wait to be written (beside the session log, with the same fallback).
  RoundRecord round_record;
  lumen::CsvAppender picture_rows;
  // Called after per-picture rows reached their file, like the session
  // logger's on_row_written for session rows. A round's rows arrive after the
  // first frame that follows its last picture, so those of a completed
  // session's last round come just after its session row.
  std::function<void()> on_picture_rows_written;
  // Called with a file dropped on the window (the desktop takes it in as
  // another device's records); nothing when empty.
  std::function<void(const std::filesystem::path&)> on_file_dropped;
  std::function<double()> steady_ms;
  std::vector<ContentBlock> _web_content_blocks;
  std::filesystem::path resource_dir;
  // Set by the browser overlay: the board's text boxes go to the page as
  // content blocks, and finger presses are placed through the page's canvas.
  bool web_mode = false;
  MetricsSource canvas_metrics;

  void start_level(int level_index);
  void _begin_running();
  void _press();
  void _finish_round();
  void _go_next_level();
  void _pointer_pressed(lumen::Point pointer_pos);

  // Handles every pending event; false once the window was asked to close.
  bool handle_events();
  // The same for a batch already taken from the queue. A quit request drops
  // the events after it.
  bool handle_event_batch(const std::vector<lumen::InputEvent>& events);
  void update();
  // Composes and presents one frame.
  void draw();
  void _draw_board();
  // Where the board sits, and the largest side of the picture it shows while
  // the pictures run.
  lumen::Rect _board_rect() const;
  int _running_picture_size() const;
  // Pictures are read and made ready to draw before a round shows them, so
  // none is first decoded or uploaded in the frame that shows it, and without
  // holding up a frame: one in each pass while no pictures run (the menu, the
  // target, the end of a round), and at a level's start whatever of its round
  // is still missing.
  void _load_round_pictures() const;
  void _read_pictures_ahead();
  void _read_picture(const std::string& name, int size) const;
  std::size_t _pictures_read_ahead = 0;  // of the pool, at its two sizes
  void _draw_text_in(lumen::Rect rect, std::string_view text, int font_size,
                     std::optional<lumen::Color> color = std::nullopt);
  static std::string _css_color(lumen::Color value);
  static BlockValue _css_color(const BlockValue& value);
  void _add_web_content_block(lumen::Rect rect, std::string_view text,
                              std::vector<std::pair<std::string, BlockValue>> extra);
  std::vector<ContentBlock> _build_web_content_blocks() const { return _web_content_blocks; }
  // The desktop loop: events, update, draw, wait; then shuts the media down.
  void run();

  void _ensure_session_started();
  void _finish_session(std::string_view status);
  // The end of the run: rows that still wait are written, or kept in the
  // fallback file with one line on standard error. Also run on destruction.
  void _settle_logs();
  // The per-picture file: beside the session log, named from the game key.
  std::filesystem::path picture_log_path() const;
  // Hands the round's rows to the per-picture file and writes what waits
  // there. A picture still up ends at `cut_at`.
  void _write_round_record(std::optional<double> cut_at);

  // Releases the window and shuts the media library down. Harmless twice.
  void shutdown_media();

 private:
  // The timestamp of the event being handled, when it has one.
  std::optional<double> event_time_;

  void _handle_key(lumen::Key key);
  // What Space, Enter and a press do in the current state (nothing in the guide).
  void _act();
};

}  // namespace orchard
