#include "game.h"

#include <iostream>
#include <map>
#include <thread>
#include <tuple>

#include "css_color.h"
#include "input_events.h"
#include "media.h"
#include "platform_utils.h"
#include "senior_helpers.h"

namespace orchard {
namespace {

bool start_media() {
  setup_media_environment();
  if (!lumen::media::init()) throw std::runtime_error("the media library did not start");
  return true;
}

// After a log's failure line: how many rows still wait in memory (none when
// they were kept in the fallback file, which the message names).
std::string waiting_note(std::size_t waiting) {
  return waiting == 0 ? std::string() : " (" + std::to_string(waiting) + " waiting)";
}

LevelManager make_level_manager(const std::optional<std::uint32_t>& seed) {
  return seed ? LevelManager(*seed) : LevelManager();
}

// The frame clock's wait, taking the system's events into SDL's queue every
// 2 ms meanwhile: SDL stamps an event when it queues it, so a press is stamped
// within about 2 ms of its arrival instead of when the next pass polls. The
// last stretch is slept and then waited out with yields, as the clock does.
void wait_pumping_events(lumen::FrameClock::time_point deadline) {
  using std::chrono::steady_clock;
  constexpr auto kSlice = std::chrono::milliseconds(2);
  constexpr auto kSpinMargin = std::chrono::microseconds(400);
  while (steady_clock::now() + kSlice + kSpinMargin < deadline) {
    std::this_thread::sleep_for(kSlice);
    lumen::media::pump_events();
  }
  if (steady_clock::now() + kSpinMargin < deadline) {
    std::this_thread::sleep_until(deadline - kSpinMargin);
  }
  while (steady_clock::now() < deadline) std::this_thread::yield();
}

}  // namespace

Game::Game(GameOptions options)
    : media_started_(start_media()),
      display(options.display.value_or(display_settings())),
      screen(std::make_unique<lumen::media::Screen>(
          std::string(text("title")), lumen::Size{display.SCREEN_WIDTH, display.SCREEN_HEIGHT},
          !IS_WEB_PLATFORM)),
      clock(lumen::FrameClock::TimeSource{&lumen::FrameClock::clock::now, &wait_pumping_events}),
      level_manager(make_level_manager(options.seed)),
      ui_renderer(*screen, language_manager, display, options.fonts),
      session_logger(std::string(SESSION_NAME), options.log_dir, options.log_clock),
      picture_rows(
          {}, std::vector<std::string>(std::begin(PICTURE_COLUMNS), std::end(PICTURE_COLUMNS))),
      steady_ms(options.steady_ms ? std::move(options.steady_ms) : &lumen::media::now_ms),
      resource_dir(std::move(options.resource_dir)) {
  session_logger.fallback_dir = std::move(options.fallback_dir);
}

Game::~Game() {
  try {
    _settle_logs();
  } catch (...) {
  }
}

void Game::_ensure_session_started() {
  if (session_active) return;
  // The session counts from here even when its folder cannot be made yet.
  session_active = true;
  try {
    session_logger.start(language_manager.get_current_language());
  } catch (const std::exception& e) {
    // The player is mid-game: the log failing must not stop the play.
    std::cerr << "session log: " << e.what() << '\n';
  }
}

std::filesystem::path Game::picture_log_path() const {
  return pictures_log_path(session_logger.log_dir, SESSION_NAME);
}

void Game::_write_round_record(std::optional<double> cut_at) {
  if (!round_record.empty()) {
    for (const auto& row : round_record.rows(SESSION_NAME, cut_at)) picture_rows.add(row);
    round_record.clear();
  }
  if (picture_rows.waiting() == 0) return;
  picture_rows.path = picture_log_path();
  picture_rows.fallback_path.reset();
  if (session_logger.fallback_dir) {
    picture_rows.fallback_path = *session_logger.fallback_dir / picture_log_path().filename();
  }
  std::size_t written = 0;
  try {
    written = picture_rows.flush();
  } catch (const std::exception& e) {
    // The rows wait for the next round's end, a session's end or the end of the run.
    std::cerr << "picture log: " << e.what() << waiting_note(picture_rows.waiting()) << '\n';
  }
  if (written == 0 || !on_picture_rows_written) return;
  try {
    on_picture_rows_written();
  } catch (...) {
    // The rows are in the file; what follows is best effort.
  }
}

void Game::_finish_session(std::string_view status) {
  // A round cut short: the pictures shown so far, before the session's row.
  if (!round_record.played_out) _write_round_record(steady_ms());
  if (!session_active) return;
  session_active = false;
  try {
    session_logger.finish(status);
  } catch (const std::exception& e) {
    // The row is fixed and waits; the next finish or the end of the run writes it.
    std::cerr << "session log: " << e.what() << waiting_note(session_logger.waiting_rows()) << '\n';
  }
}

void Game::_settle_logs() {
  _write_round_record(steady_ms());
  const std::size_t pictures_waiting = picture_rows.waiting();
  try {
    if (auto kept = picture_rows.settle()) {
      std::cerr << "picture log: " << pictures_waiting << " rows could not be written to "
                << lumen::path_text(picture_rows.path) << "; kept in " << lumen::path_text(*kept)
                << '\n';
    }
  } catch (const std::exception& e) {
    std::cerr << "picture log: " << pictures_waiting << " rows are lost: " << e.what() << '\n';
  }
  const std::size_t waiting = session_logger.waiting_rows();
  try {
    if (auto kept = session_logger.settle()) {
      std::cerr << "session log: " << waiting << " rows could not be written to "
                << lumen::path_text(session_logger.log_path()) << "; kept in "
                << lumen::path_text(*kept) << '\n';
    }
  } catch (const std::exception& e) {
    std::cerr << "session log: " << waiting << " rows are lost: " << e.what() << '\n';
  }
}

void Game::start_level(int level_index) {
  _ensure_session_started();
  level_manager.start_level(level_index);
  phase = PHASE_READY;
  pressed_this_item = false;
  state = GAME_STATES.PLAYING;
  _load_round_pictures();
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
  const Round* round = level_manager.get_round();
  if (round == nullptr) return;
  _read_picture(round->target, TARGET_PICTURE_SIZE);
  for (const std::string& item : round->items) _read_picture(item, _running_picture_size());
}

void Game::_read_pictures_ahead() {
  // Every picture a round can show, at both sizes the board shows it.
  const std::size_t next = _pictures_read_ahead;
  if (next >= 2 * ICON_POOL.size()) return;
  ++_pictures_read_ahead;
  _read_picture(std::string(ICON_POOL[next / 2]),
                next % 2 == 0 ? TARGET_PICTURE_SIZE : _running_picture_size());
}

void Game::_begin_running() {
  phase = PHASE_RUNNING;
  item_timer = level_manager.get_round()->frames;
  pressed_this_item = false;
  // A round played out whose end was never presented is handed on first.
  _write_round_record(steady_ms());
  const Round& round = *level_manager.get_round();
  round_record.begin(session_logger.started_at, level_manager.current_level + 1);
  if (const std::string* item = round.current_item()) {
    round_record.show(*item, *item == round.target);
  }
}

void Game::_press() {
  if (phase != PHASE_RUNNING || pressed_this_item) return;
  pressed_this_item = true;
  const auto result = level_manager.register_press();
  if (result) round_record.press(event_time_ ? *event_time_ : steady_ms());
  if (result == PRESS_HIT) {
    flash_color = COLORS.SUCCESS;
    session_logger.increment("correct_actions", 1);
  } else if (result == PRESS_FALSE) {
    flash_color = COLORS.ERROR;
    session_logger.increment("wrong_actions", 1);
  }
  flash_timer = FLASH_FRAMES;
}

void Game::_finish_round() {
  const LevelInfo info = level_manager.get_level_info();
  const std::string hits = std::to_string(info.hits);
  const std::string targets = std::to_string(info.total_targets);
  const std::string misses = std::to_string(info.misses);
  const std::string false_presses = std::to_string(info.false_alarms);
  summary_lines = {
      lumen::fill_text(text("board.summary_hits"), {{"hits", hits}, {"targets", targets}}),
      lumen::fill_text(text("board.summary_misses"),
                       {{"misses", misses}, {"false_presses", false_presses}}),
  };
  session_logger.set_metric("score", info.hits);
  if (level_manager.is_last_level()) {
    state = GAME_STATES.GAME_COMPLETE;
    _finish_session("completed");
  } else {
    state = GAME_STATES.LEVEL_COMPLETE;
  }
}

void Game::_go_next_level() {
  level_manager.next_level();
  start_level(level_manager.current_level);
}

void Game::_act() {
  if (state == GAME_STATES.MENU) {
    start_level(0);
  } else if (state == GAME_STATES.PLAYING) {
    if (phase == PHASE_READY) {
      _begin_running();
    } else {
      _press();
    }
  } else if (state == GAME_STATES.LEVEL_COMPLETE) {
    _go_next_level();
  } else if (state == GAME_STATES.GAME_COMPLETE) {
    state = GAME_STATES.MENU;
  }
}

void Game::_pointer_pressed(lumen::Point /*pointer_pos*/) {
  // Like Space and Enter, except that a press also leaves the guide.
  if (state == GAME_STATES.LICENSE) {
    state = GAME_STATES.MENU;
  } else {
    _act();
  }
}

void Game::_handle_key(lumen::Key key) {
  using lumen::Key;
  switch (key) {
    case Key::I:
      if (state == GAME_STATES.MENU) state = GAME_STATES.LICENSE;
      break;
    case Key::Escape:
      if (state == GAME_STATES.LICENSE) {
        state = GAME_STATES.MENU;
      } else if (state == GAME_STATES.PLAYING) {
        _finish_session("stopped");
        state = GAME_STATES.MENU;
      }
      break;
    case Key::Space:
    case Key::Return: _act(); break;
    default: break;
  }
}

bool Game::handle_events() { return handle_event_batch(lumen::media::poll_events()); }

bool Game::handle_event_batch(const std::vector<lumen::InputEvent>& events) {
  return lumen::dispatch_events(
      events,
      {[this] { _finish_session("stopped"); }, [this](lumen::Key key) { _handle_key(key); },
       [this](const lumen::InputEvent& event) {
         const lumen::Size surface{display.SCREEN_WIDTH, display.SCREEN_HEIGHT};
         if (auto pos = get_touch_pos(event, surface, canvas_metrics)) _pointer_pressed(*pos);
       },
       [this](int wheel_y) {
         if (state == GAME_STATES.LICENSE) {
           license_scroll_offset = std::max(0, license_scroll_offset - wheel_y);
         }
       },
       [this](const std::string& path) {
         if (on_file_dropped) {
           on_file_dropped(std::filesystem::path(std::u8string(path.begin(), path.end())));
         }
       }},
      event_time_);
}

void Game::update() {
  if (flash_timer > 0) --flash_timer;
  if (state != GAME_STATES.PLAYING || phase != PHASE_RUNNING) {
    _read_pictures_ahead();
    return;
  }
  --item_timer;
  if (item_timer > 0) return;
  level_manager.advance(pressed_this_item);
  pressed_this_item = false;
  const Round& round = *level_manager.get_round();
  if (round.is_done()) {
    round_record.played_out = true;
    _finish_round();
    return;
  }
  if (const std::string* item = round.current_item()) {
    round_record.show(*item, *item == round.target);
  }
  item_timer = round.frames;
}

namespace {

// The picture cache's key, compared as plain texts: looking a picture up
// every frame copies nothing and walks no path components.
struct IconKey {
  std::filesystem::path::string_type base;
  std::string name;
  int max_size = 0;
};

struct IconKeyLess {
  using is_transparent = void;
  template <class Key>
  static auto view(const Key& k) {
    return std::make_tuple(std::basic_string_view<std::filesystem::path::value_type>(k.base),
                           std::string_view(k.name), k.max_size);
  }
  template <class A, class B>
  bool operator()(const A& a, const B& b) const {
    return view(a) < view(b);
  }
};

struct IconKeyView {
  std::basic_string_view<std::filesystem::path::value_type> base;
  std::string_view name;
  int max_size = 0;
};

}  // namespace

std::shared_ptr<const lumen::media::Picture> load_icon(const std::filesystem::path& base,
                                                       std::string_view file_name, int max_size) {
  // One cache for the whole run, failures included, so a missing file costs
  // no file access per frame.
  // Keyed by the resource directory too: one run may draw from several.
  static std::map<IconKey, std::shared_ptr<const lumen::media::Picture>, IconKeyLess> cache;
  const IconKeyView key{base.native(), file_name, max_size};
  if (auto found = cache.find(key); found != cache.end()) return found->second;
  const std::string relative = "assets/icons/" + std::string(file_name);
  auto picture = lumen::media::load_picture(get_resource_path(base, relative), max_size);
  cache.emplace(IconKey{base.native(), std::string(file_name), max_size}, picture);
  return picture;
}

std::shared_ptr<const lumen::media::Picture> load_icon(std::string_view file_name, int max_size) {
  return load_icon(resource_base_dir(), file_name, max_size);
}

std::string Game::_css_color(lumen::Color value) { return lumen::css_color(value); }

BlockValue Game::_css_color(const BlockValue& value) { return value; }

void Game::_add_web_content_block(lumen::Rect rect, std::string_view text,
                                  std::vector<std::pair<std::string, BlockValue>> extra) {
  if (!web_mode || text.empty()) return;
  _web_content_blocks.push_back(
      ContentBlock{rect.x, rect.y, rect.w, rect.h, std::string(text), std::move(extra)});
}

void Game::_draw_text_in(lumen::Rect rect, std::string_view text, int font_size,
                         std::optional<lumen::Color> color) {
  const lumen::Color colour = color.value_or(COLORS.BLACK);
  if (web_mode) {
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
  const LevelInfo info = level_manager.get_level_info();
  const Round& round = *level_manager.get_round();
  const std::string level = language_manager.get_text("level") + " " + std::to_string(info.level);
  const std::string question = language_manager.get_text("question") + " " +
                               std::to_string(info.question) + " / " +
                               std::to_string(info.total_questions);
  const std::string score = language_manager.get_text("score") + " " + std::to_string(info.hits);
  ui_renderer.draw_top_bar({level, question}, language_manager.get_text("watch_now"), Lines{score});

  const int m = display.FONT_SIZE_MEDIUM;
  const Rect board = _board_rect();
  const lumen::Color border = flash_timer > 0 ? flash_color : COLORS.PANEL_BORDER;
  lumen::draw_panel(*screen, board, COLORS.WHITE, border, 26, 6);

  if (phase == PHASE_READY) {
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
  if (state == GAME_STATES.MENU) {
    ui_renderer.draw_menu();
  } else if (state == GAME_STATES.PLAYING) {
    _draw_board();
  } else if (state == GAME_STATES.LEVEL_COMPLETE) {
    ui_renderer.draw_level_complete(summary_lines, false);
  } else if (state == GAME_STATES.GAME_COMPLETE) {
    ui_renderer.draw_game_complete(summary_lines);
  } else if (state == GAME_STATES.LICENSE) {
    ui_renderer.draw_license(license_scroll_offset);
  }
  screen->present();
  if (!round_record.empty()) {
    round_record.presented(steady_ms());
    // The last picture's time ended with this frame: the round's rows go now.
    if (round_record.played_out) _write_round_record(std::nullopt);
  }
}

void Game::run() {
  bool running = true;
  while (running) {
    running = handle_events();
    update();
    draw();
    clock.tick(FPS);
  }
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
