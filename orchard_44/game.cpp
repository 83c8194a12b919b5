#include "game.h"

#include "media/css_color.h"
#include "media/input_events.h"
#include "media/media.h"
#include "platform_utils.h"
#include "records/game_logs.h"
#include "shell/game_shell.h"
#include "shell/senior_helpers.h"

namespace orchard {
namespace {

bool start_media() {
  setup_media_environment();
  if (!lumen::media::init()) throw std::runtime_error("the media library did not start");
  return true;
}

LevelManager make_level_manager(const std::optional<std::uint32_t>& seed) {
  return seed ? LevelManager(*seed) : LevelManager();
}

// Every picture a round can show, at both sizes the board shows it.
std::vector<lumen::PictureWanted> every_picture(int running_size) {
  std::vector<lumen::PictureWanted> every;
  for (std::string_view name : ICON_POOL) {
    every.push_back({std::string(name), TARGET_PICTURE_SIZE});
    every.push_back({std::string(name), running_size});
  }
  return every;
}

}  // namespace

Game::Game(GameOptions options)
    : media_started_(start_media()),
      display(options.display.value_or(display_settings())),
      screen(std::make_unique<lumen::media::Screen>(
          std::string(text("title")), lumen::Size{display.SCREEN_WIDTH, display.SCREEN_HEIGHT},
          !IS_WEB_PLATFORM)),
      clock(lumen::pumping_time_source()),
      level_manager_(make_level_manager(options.seed)),
      ui_renderer(*screen, language_manager, display, options.fonts),
      session_logger(std::string(SESSION_NAME), options.log_dir, options.log_clock),
      steady_ms(options.steady_ms ? std::move(options.steady_ms) : &lumen::media::now_ms),
      resource_dir(std::move(options.resource_dir)),
      picture_rows_(
          {}, std::vector<std::string>(std::begin(PICTURE_COLUMNS), std::end(PICTURE_COLUMNS))),
      read_ahead_(every_picture(_running_picture_size()),
                  [this](const std::string& name, int size) { _read_picture(name, size); }) {
  session_logger.fallback_dir = std::move(options.fallback_dir);
}

Game::~Game() {
  try {
    _settle_logs();
  } catch (...) {
  }
}

void Game::_ensure_session_started() {
  if (session_active_) return;
  // The session counts from here even when its folder cannot be made yet.
  session_active_ = true;
  lumen::start_session(session_logger, language_manager.get_current_language());
}

std::filesystem::path Game::picture_log_path() const {
  return pictures_log_path(session_logger.log_dir, SESSION_NAME);
}

void Game::_write_round_record(std::optional<double> cut_at) {
  if (!round_record_.empty()) {
    for (const auto& row : round_record_.rows(SESSION_NAME, cut_at)) picture_rows_.add(row);
    round_record_.clear();
  }
  const std::size_t written = lumen::write_rows(picture_rows_, picture_log_path(),
                                                session_logger.fallback_dir, "picture log");
  if (written == 0 || !on_picture_rows_written) return;
  try {
    on_picture_rows_written();
  } catch (...) {
    // The rows are in the file; what follows is best effort.
  }
}

void Game::_finish_session(std::string_view status) {
  // A round cut short: the pictures shown so far, before the session's row.
  if (!round_record_.played_out) _write_round_record(steady_ms());
  if (!session_active_) return;
  session_active_ = false;
  lumen::finish_session(session_logger, status);
}

void Game::_settle_logs() {
  _write_round_record(steady_ms());
  lumen::settle_logs(picture_rows_, "picture log", session_logger);
}

void Game::start_level(int level_index) {
  _ensure_session_started();
  level_manager_.start_level(level_index);
  phase_ = PHASE_READY;
  pressed_this_item_ = false;
  state_ = GAME_STATES.PLAYING;
  _load_round_pictures();
}

void Game::start_game() {
  license_scroll_offset_ = 0;
  summary_lines_.clear();
  start_level(0);
}

void Game::next_level_or_complete() {
  bool last = false;
  try {
    last = level_manager_.is_last_level();
  } catch (...) {
    last = false;
  }
  if (last) {
    state_ = GAME_STATES.GAME_COMPLETE;
    try {
      _finish_session("completed");
    } catch (...) {
    }
    return;
  }
  level_manager_.next_level();
  start_level(level_manager_.current_level);
}

void Game::restart_level() { start_level(level_manager_.current_level); }

void Game::go_to_menu() {
  if (state_ != GAME_STATES.MENU && state_ != GAME_STATES.GAME_COMPLETE) {
    try {
      _finish_session("stopped");
    } catch (...) {
    }
  }
  license_scroll_offset_ = 0;
  summary_lines_.clear();
  state_ = GAME_STATES.MENU;
}

void Game::exclude_time(double from, double to) { round_record_.exclude(from, to); }

void Game::use_page(MetricsSource metrics) {
  web_mode_ = true;
  canvas_metrics_ = std::move(metrics);
}

lumen::Rect Game::_board_rect() const {
  const int w = display.SCREEN_WIDTH;
  const int board_w = std::min(900, w - 120);
  return {(w - board_w) / 2, 160, board_w, display.SCREEN_HEIGHT - 260};
}

int Game::_running_picture_size() const { return std::min(360, _board_rect().h - 120); }

void Game::_read_picture(const std::string& name, int size) const {
  // Made ready over the board's white, where it is drawn.
  const auto picture = load_icon(resource_dir, name + ".png", size);
  if (picture && screen) screen->prepare(*picture, COLORS.WHITE);
}

void Game::_load_round_pictures() const {
  const Round* round = level_manager_.get_round();
  if (round == nullptr) return;
  std::vector<lumen::PictureWanted> pictures{{round->target, TARGET_PICTURE_SIZE}};
  for (const std::string& item : round->items) pictures.push_back({item, _running_picture_size()});
  read_ahead_.read_round(pictures);
}

void Game::_read_pictures_ahead() { read_ahead_.pass(false); }

void Game::_begin_running() {
  phase_ = PHASE_RUNNING;
  item_timer_ = level_manager_.get_round()->frames;
  pressed_this_item_ = false;
  // A round played out whose end was never presented is handed on first.
  _write_round_record(steady_ms());
  const Round& round = *level_manager_.get_round();
  round_record_.begin(session_logger.started_at, level_manager_.current_level + 1);
  if (const std::string* item = round.current_item()) {
    round_record_.show(*item, *item == round.target);
  }
}

void Game::_press() {
  if (phase_ != PHASE_RUNNING || pressed_this_item_) return;
  pressed_this_item_ = true;
  const auto result = level_manager_.register_press();
  if (result) round_record_.press(event_time_ ? *event_time_ : steady_ms());
  if (result == PRESS_HIT) {
    flash_color_ = COLORS.SUCCESS;
    session_logger.increment("correct_actions", 1);
  } else if (result == PRESS_FALSE) {
    flash_color_ = COLORS.ERROR;
    session_logger.increment("wrong_actions", 1);
  }
  flash_timer_ = FLASH_FRAMES;
}

void Game::_finish_round() {
  const LevelInfo info = level_manager_.get_level_info();
  const std::string hits = std::to_string(info.hits);
  const std::string targets = std::to_string(info.total_targets);
  const std::string misses = std::to_string(info.misses);
  const std::string false_presses = std::to_string(info.false_alarms);
  summary_lines_ = {
      lumen::fill_text(text("board.summary_hits"), {{"hits", hits}, {"targets", targets}}),
      lumen::fill_text(text("board.summary_misses"),
                       {{"misses", misses}, {"false_presses", false_presses}}),
  };
  session_logger.set_metric("score", info.hits);
  if (level_manager_.is_last_level()) {
    state_ = GAME_STATES.GAME_COMPLETE;
    _finish_session("completed");
  } else {
    state_ = GAME_STATES.LEVEL_COMPLETE;
  }
}

void Game::_go_next_level() {
  level_manager_.next_level();
  start_level(level_manager_.current_level);
}

void Game::_act() {
  if (state_ == GAME_STATES.MENU) {
    start_level(0);
  } else if (state_ == GAME_STATES.PLAYING) {
    if (phase_ == PHASE_READY) {
      _begin_running();
    } else {
      _press();
    }
  } else if (state_ == GAME_STATES.LEVEL_COMPLETE) {
    _go_next_level();
  } else if (state_ == GAME_STATES.GAME_COMPLETE) {
    state_ = GAME_STATES.MENU;
  }
}

void Game::_pointer_pressed(lumen::Point /*pointer_pos*/) {
  // Like Space and Enter, except that a press also leaves the guide.
  if (state_ == GAME_STATES.LICENSE) {
    state_ = GAME_STATES.MENU;
  } else {
    _act();
  }
}

void Game::_handle_key(lumen::Key key) {
  using lumen::Key;
  switch (key) {
    case Key::I:
      if (state_ == GAME_STATES.MENU) state_ = GAME_STATES.LICENSE;
      break;
    case Key::Escape:
      if (state_ == GAME_STATES.LICENSE) {
        state_ = GAME_STATES.MENU;
      } else if (state_ == GAME_STATES.PLAYING) {
        _finish_session("stopped");
        state_ = GAME_STATES.MENU;
      }
      break;
    case Key::Space:
    case Key::Return: _act(); break;
    default: break;
  }
}

lumen::InputHandlers Game::_input_handlers() {
  return {[this] { _finish_session("stopped"); }, [this](lumen::Key key) { _handle_key(key); },
          [this](const lumen::InputEvent& event) {
            const lumen::Size surface{display.SCREEN_WIDTH, display.SCREEN_HEIGHT};
            if (auto pos = get_touch_pos(event, surface, canvas_metrics_)) _pointer_pressed(*pos);
          },
          [this](int wheel_y) {
            if (state_ == GAME_STATES.LICENSE) {
              license_scroll_offset_ = std::max(0, license_scroll_offset_ - wheel_y);
            }
          },
          [this](const std::string& path) {
            if (on_file_dropped) {
              on_file_dropped(std::filesystem::path(std::u8string(path.begin(), path.end())));
            }
          }};
}

bool Game::handle_events() { return lumen::handle_pending_events(_input_handlers(), event_time_); }

bool Game::handle_event_batch(const std::vector<lumen::InputEvent>& events) {
  return lumen::dispatch_events(events, _input_handlers(), event_time_);
}

void Game::update() {
  if (flash_timer_ > 0) --flash_timer_;
  if (state_ != GAME_STATES.PLAYING || phase_ != PHASE_RUNNING) {
    _read_pictures_ahead();
    return;
  }
  --item_timer_;
  if (item_timer_ > 0) return;
  level_manager_.advance(pressed_this_item_);
  pressed_this_item_ = false;
  const Round& round = *level_manager_.get_round();
  if (round.is_done()) {
    round_record_.played_out = true;
    _finish_round();
    return;
  }
  if (const std::string* item = round.current_item()) {
    round_record_.show(*item, *item == round.target);
  }
  item_timer_ = round.frames;
}

std::shared_ptr<const lumen::media::Picture> load_icon(const std::filesystem::path& base,
                                                       std::string_view file_name, int max_size) {
  // One cache for the whole run, keyed by the resource directory too: one run
  // may draw from several.
  static lumen::PictureCache cache([](const std::filesystem::path& dir, std::string_view name) {
    return get_resource_path(dir, "assets/icons/" + std::string(name));
  });
  return cache.get(base, file_name, max_size);
}

std::shared_ptr<const lumen::media::Picture> load_icon(std::string_view file_name, int max_size) {
  return load_icon(resource_base_dir(), file_name, max_size);
}

std::string Game::_css_color(lumen::Color value) { return lumen::css_color(value); }

BlockValue Game::_css_color(const BlockValue& value) { return value; }

void Game::_add_web_content_block(lumen::Rect rect, std::string_view text,
                                  std::vector<std::pair<std::string, BlockValue>> extra) {
  if (!web_mode_ || text.empty()) return;
  _web_content_blocks.push_back(
      ContentBlock{rect.x, rect.y, rect.w, rect.h, std::string(text), std::move(extra)});
}

void Game::_draw_text_in(lumen::Rect rect, std::string_view text, int font_size,
                         std::optional<lumen::Color> color) {
  const lumen::Color colour = color.value_or(COLORS.BLACK);
  if (web_mode_) {
    _add_web_content_block(rect, text,
                           {{"fontSize", static_cast<long long>(font_size)},
                            {"fontWeight", 800LL},
                            {"color", _css_color(colour)},
                            {"paddingX", 14LL},
                            {"paddingY", 8LL},
                            {"lineHeight", 1.25}});
  } else {
    lumen::draw_wrapped_text(*screen, text, *ui_renderer.font_medium, colour, rect);
  }
}

void Game::_draw_board() {
  using lumen::Anchor;
  using lumen::Rect;
  const LevelInfo info = level_manager_.get_level_info();
  const Round& round = *level_manager_.get_round();
  const std::string level = language_manager.get_text("level") + " " + std::to_string(info.level);
  const std::string question = language_manager.get_text("question") + " " +
                               std::to_string(info.question) + " / " +
                               std::to_string(info.total_questions);
  const std::string score = language_manager.get_text("score") + " " + std::to_string(info.hits);
  ui_renderer.draw_top_bar({level, question}, language_manager.get_text("watch_now"), Lines{score});

  const int m = display.FONT_SIZE_MEDIUM;
  const Rect board = _board_rect();
  const lumen::Color border = flash_timer_ > 0 ? flash_color_ : COLORS.PANEL_BORDER;
  lumen::draw_panel(*screen, board, COLORS.WHITE, border, 26, 6);

  if (phase_ == PHASE_READY) {
    if (auto picture = load_icon(resource_dir, round.target + ".png", TARGET_PICTURE_SIZE)) {
      screen->blit(*picture, Anchor::MidTop, {board.centerx(), board.top() + 60});
    }
    const Rect box{board.left() + 40, board.bottom() - static_cast<int>(m * 3.4), board.w - 80,
                   static_cast<int>(m * 3.0)};
    _draw_text_in(box, text("board.ready_instruction"), m);
    return;
  }
  if (const std::string* item = round.current_item()) {
    if (auto picture = load_icon(resource_dir, *item + ".png", _running_picture_size())) {
      screen->blit(*picture, Anchor::Center, board.center());
    }
  }
  const Rect hint{board.left(), board.bottom() + 12, board.w, static_cast<int>(m * 1.6)};
  _draw_text_in(hint, std::string(text("board.hint_prefix")).append(picture_name(round.target)), m,
                COLORS.HEADER);
}

void Game::draw() {
  _web_content_blocks.clear();
  screen->fill(COLORS.BACKGROUND);
  if (state_ == GAME_STATES.MENU) {
    ui_renderer.draw_menu();
  } else if (state_ == GAME_STATES.PLAYING) {
    _draw_board();
  } else if (state_ == GAME_STATES.LEVEL_COMPLETE) {
    ui_renderer.draw_level_complete(summary_lines_, false);
  } else if (state_ == GAME_STATES.GAME_COMPLETE) {
    ui_renderer.draw_game_complete(summary_lines_);
  } else if (state_ == GAME_STATES.LICENSE) {
    ui_renderer.draw_license(license_scroll_offset_);
  }
  screen->present();
  if (!round_record_.empty()) {
    round_record_.presented(steady_ms());
    // The last picture's time ended with this frame: the round's rows go now.
    if (round_record_.played_out) _write_round_record(std::nullopt);
  }
}

void Game::run() {
  lumen::run_loop(clock, FPS,
                  {[this] { return handle_events(); }, [this] { update(); }, [this] { draw(); }});
  shutdown_media();
}

void Game::shutdown_media() {
  ui_renderer.font_large.reset();
  ui_renderer.font_medium.reset();
  ui_renderer.font_small.reset();
  screen.reset();
  lumen::media::shutdown();
}

}  // namespace orchard
