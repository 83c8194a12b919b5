#include "web_dom_overlay.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <exception>
#include <fstream>
#include <iterator>
#include <sstream>

#include "constants.h"
#include "game.h"
#include "main.h"
#include "media.h"
#include "platform_utils.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#include <emscripten/html5.h>
#endif

namespace orchard {

using lumen::json::Array;
using lumen::json::Object;
using lumen::json::Value;

namespace {

constexpr std::string_view kMainLabel = "메인으로";

Array texts(const std::vector<std::string>& lines) {
  Array out;
  for (const std::string& line : lines) out.emplace_back(line);
  return out;
}

bool is_overlay_state(std::string_view state) {
  return state == MENU_STATE || state == LEVEL_COMPLETE_STATE || state == GAME_COMPLETE_STATE ||
         state == GAME_OVER_STATE || state == LICENSE_STATE;
}

Value block_value(const BlockValue& value) {
  return std::visit([](const auto& v) { return Value(v); }, value);
}

Array content_blocks(const std::vector<ContentBlock>& blocks) {
  Array out;
  for (const ContentBlock& block : blocks) {
    Object record{
        {"x", block.x}, {"y", block.y}, {"w", block.w}, {"h", block.h}, {"text", block.text}};
    for (const auto& [name, value] : block.extra) record.emplace_back(name, block_value(value));
    out.emplace_back(std::move(record));
  }
  return out;
}

// A level showing its target picture before the pictures begin. The page may
// leave it with "menu" when that is what it was shown (not a level that a key
// started in the same frame); once the pictures run only Escape leaves.
bool waiting_to_begin(const Game& game) {
  return game.state == GAME_STATES.PLAYING && game.phase == PHASE_READY;
}

}  // namespace

DialogRecord _capture_license() {
  return {"GUIDE", "게임 안내", "메인으로 돌아가기 버튼이나 Esc 키로 빠져나올 수 있습니다.",
          {},      "menu",      std::string(kMainLabel),
          "",      ""};
}

DialogRecord _capture_level_complete(const std::vector<std::string>& summary_lines,
                                     bool is_last_level) {
  if (is_last_level) {
    return {"ROUND CLEAR",
            "마지막 단계를 마쳤습니다",
            "버튼이나 스페이스바로 마무리 화면으로 넘어갑니다.",
            summary_lines,
            "next",
            "마무리 보기",
            "menu",
            std::string(kMainLabel)};
  }
  return {"ROUND CLEAR",
          "단계를 마쳤습니다",
          "다음 단계 버튼이나 스페이스바로 계속 진행할 수 있습니다.",
          summary_lines,
          "next",
          "다음 단계",
          "menu",
          std::string(kMainLabel)};
}

DialogRecord _capture_game_complete(const std::vector<std::string>& summary_lines) {
  return {"COMPLETE",
          "모든 단계를 마쳤습니다",
          "메인으로 돌아가면 다시 처음부터 시작할 수 있습니다.",
          summary_lines,
          "menu",
          std::string(kMainLabel),
          "",
          ""};
}

Value _build_payload(const Game& game, const CaptureRecord& capture) {
  const std::string& state = game.state;
  const bool active = !is_overlay_state(state);

  std::optional<DialogRecord> dialog = capture.modal;
  if (!dialog) {
    if (state == LICENSE_STATE) dialog = _capture_license();
    if (state == GAME_COMPLETE_STATE) dialog = _capture_game_complete();
    if (state == LEVEL_COMPLETE_STATE) dialog = _capture_level_complete();
  }
  const HudRecord hud = capture.hud.value_or(HudRecord{});
  Array blocks;
  if (active) {
    try {
      blocks = content_blocks(game._build_web_content_blocks());
    } catch (...) {
      blocks.clear();
    }
  }
  const DialogRecord shown = dialog.value_or(DialogRecord{});
  return Object{
      {"menuVisible", state == MENU_STATE},
      {"hudVisible", active},
      {"modalVisible", dialog.has_value()},
      {"blockPointer", state == MENU_STATE || dialog.has_value()},
      {"leftLines", texts(hud.left_lines)},
      {"rightLines", texts(hud.right_lines)},
      {"centerLine", hud.center_line},
      {"contentBlocks", std::move(blocks)},
      {"toastText", active ? capture.toast : std::string()},
      {"modalKicker", shown.modalKicker},
      {"modalTitle", shown.modalTitle},
      {"modalBody", shown.modalBody},
      {"modalLines", texts(shown.modalLines)},
      {"primaryAction", shown.primaryAction},
      {"primaryLabel", shown.primaryLabel},
      {"secondaryAction", shown.secondaryAction},
      {"secondaryLabel", shown.secondaryLabel},
  };
}

lumen::web::Page* BrowserOverlayBridge::_bridge() {
  if (page_ == nullptr) return nullptr;
  try {
    return page_->has_ui() ? page_ : nullptr;
  } catch (...) {
    return nullptr;
  }
}

void BrowserOverlayBridge::focus() {
  lumen::web::Page* page = _bridge();
  if (page == nullptr) return;
  try {
    page->focus_canvas();
  } catch (...) {
  }
}

std::optional<std::string> BrowserOverlayBridge::consume_action() {
  using Type = lumen::web::JsValue::Type;
  lumen::web::Page* page = _bridge();
  if (page == nullptr) return std::nullopt;
  lumen::web::JsValue value;
  try {
    value = page->consume_action();
  } catch (...) {
    return std::nullopt;
  }
  switch (value.type) {
    case Type::Undefined:
    case Type::Null: return std::nullopt;
    case Type::Boolean:
      if (!value.boolean) return std::nullopt;
      break;
    case Type::Number:
      if (value.number == 0.0) return std::nullopt;
      break;
    case Type::String:
      if (value.text.empty()) return std::nullopt;
      break;
    case Type::Other: break;
  }
  return value.text;
}

bool BrowserOverlayBridge::sync(const Value& payload) {
  lumen::web::Page* page = _bridge();
  if (page == nullptr) return false;
  std::string text = lumen::json::encode(payload);
  if (_cache == text) return true;
  _cache = text;  // a hand-over that fails still counts as done
  try {
    page->set_state(text);
  } catch (...) {
  }
  return true;
}

namespace {

using lumen::LocalTime;
using lumen::SessionLogger;
using Micros = std::chrono::microseconds;

constexpr std::size_t kCounterCount = std::size(SessionLogger::COUNTERS);

std::int64_t micros_of(LocalTime t) { return t.time_since_epoch().count(); }

std::optional<std::int64_t> whole_number(std::string_view text) {
  std::int64_t value = 0;
  const char* end = text.data() + text.size();
  const auto [ptr, ec] = std::from_chars(text.data(), end, value);
  if (ec != std::errc() || ptr != end || text.empty()) return std::nullopt;
  return value;
}

std::vector<std::string_view> split(std::string_view text, char separator) {
  std::vector<std::string_view> parts;
  for (;;) {
    const std::size_t at = text.find(separator);
    parts.push_back(text.substr(0, at));
    if (at == std::string_view::npos) return parts;
    text.remove_prefix(at + 1);
  }
}

// "YYYY-MM-DDTHH:MM:SS" as a local time, or nothing.
std::optional<LocalTime> parse_local_time(std::string_view text) {
  if (text.size() != 19 || text[4] != '-' || text[7] != '-' || text[10] != 'T' || text[13] != ':' ||
      text[16] != ':')
    return std::nullopt;
  const auto y = whole_number(text.substr(0, 4)), mo = whole_number(text.substr(5, 2)),
             d = whole_number(text.substr(8, 2)), h = whole_number(text.substr(11, 2)),
             mi = whole_number(text.substr(14, 2)), s = whole_number(text.substr(17, 2));
  if (!y || !mo || !d || !h || !mi || !s) return std::nullopt;
  using namespace std::chrono;
  const year_month_day date{year{static_cast<int>(*y)}, month{static_cast<unsigned>(*mo)},
                            day{static_cast<unsigned>(*d)}};
  if (!date.ok()) return std::nullopt;
  return LocalTime{local_days{date}} + hours{*h} + minutes{*mi} + seconds{*s};
}

// The records of the log at `path` that belong to `game_key`, as fields.
// Rows of this game never need quoting, so a plain split reads them.
std::vector<std::vector<std::string>> log_records(const std::filesystem::path& path,
                                                  std::string_view game_key) {
  std::vector<std::vector<std::string>> records;
  std::ifstream in(path, std::ios::binary);
  if (!in) return records;
  std::ostringstream text;
  text << in.rdbuf();
  const std::string all = text.str();
  for (std::string_view line : split(all, '\n')) {
    if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
    const auto fields = split(line, ',');
    if (fields.size() != std::size(SessionLogger::COLUMNS) || fields[0] != game_key) continue;
    records.emplace_back(fields.begin(), fields.end());
  }
  return records;
}

const std::vector<std::string>* record_started_at(
    const std::vector<std::vector<std::string>>& records, LocalTime started_at) {
  const std::string text = lumen::format_local_time(started_at);
  for (const auto& record : records)
    if (record[2] == text) return &record;
  return nullptr;
}

}  // namespace

SessionJournal::SessionJournal(lumen::web::Page& page, std::string storage_key,
                               SessionLogger::Clock clock)
    : page_(page), key_(std::move(storage_key)), clock_(std::move(clock)) {}

LocalTime SessionJournal::now() const { return held_ ? *held_ : clock_(); }

std::string SessionJournal::encode(const std::vector<JournalEntry>& entries) {
  std::string text;
  for (const JournalEntry& e : entries) {
    text += e.status.empty() ? "-" : e.status;
    text += ' ' + std::to_string(micros_of(e.started_at));
    text += ' ' + std::to_string(micros_of(e.ended_at));
    text += ' ' + std::to_string(e.saving);
    for (std::int64_t value : e.counters) text += ' ' + std::to_string(value);
    text += '\n';
  }
  return text;
}

std::vector<JournalEntry> SessionJournal::decode(std::string_view text) {
  std::vector<JournalEntry> entries;
  for (std::string_view line : split(text, '\n')) {
    const auto fields = split(line, ' ');
    if (fields.size() != 4 + kCounterCount) continue;
    const std::string_view status = fields[0];
    if (status.empty() || !std::all_of(status.begin(), status.end(), [](char c) {
          return (c >= 'a' && c <= 'z') || c == '_' || c == '-';
        }))
      continue;
    JournalEntry e;
    e.status = status == "-" ? "" : std::string(status);
    const auto started = whole_number(fields[1]), ended = whole_number(fields[2]),
               saving = whole_number(fields[3]);
    if (!started || !ended || !saving || *saving < 0 || *saving > INT32_MAX) continue;
    e.started_at = LocalTime{Micros{*started}};
    e.ended_at = LocalTime{Micros{*ended}};
    e.saving = static_cast<int>(*saving);
    bool ok = true;
    for (std::size_t i = 0; i < kCounterCount && ok; ++i) {
      const auto value = whole_number(fields[4 + i]);
      ok = value.has_value();
      if (ok) e.counters.push_back(*value);
    }
    if (ok) entries.push_back(std::move(e));
  }
  return entries;
}

JournalEntry* SessionJournal::open_entry() {
  for (JournalEntry& e : entries_)
    if (e.status.empty()) return &e;
  return nullptr;
}

void SessionJournal::store() {
  try {
    if (entries_.empty()) {
      page_.remove_storage(key_);
    } else {
      page_.write_storage(key_, encode(entries_));
    }
  } catch (...) {
    // Without storage the session is only as safe as the page staying open.
  }
}

void SessionJournal::start_save() {
  store();
  const int request = ++saves_started_;
  try {
    page_.save_files([this, request](bool ok) { saved(request, ok); });
  } catch (...) {
  }
}

void SessionJournal::saved(int request, bool ok) {
  if (!ok) return;  // the entries stay; the next load sees whether their rows arrived
  const auto before = entries_.size();
  std::erase_if(entries_,
                [request](const JournalEntry& e) { return e.saving > 0 && e.saving <= request; });
  if (entries_.size() != before) store();
}

void SessionJournal::note(const SessionLogger& logger, std::string_view activity) {
  const bool moved = activity != activity_;
  if (moved) activity_ = std::string(activity);
  const bool is_open = logger.active && logger.started_at.has_value();
  bool changed = false;
  JournalEntry* open = open_entry();
  if (open != nullptr && (!is_open || open->started_at != *logger.started_at)) {
    // Closed without its row reaching the log: the next load writes it.
    open->status = "stopped";
    open = nullptr;
    changed = true;
  }
  if (is_open) {
    // Runs after every pass: an unchanged session is told apart without
    // building anything.
    auto counter = [&logger](std::size_t i) {
      const std::int64_t* value = logger.metrics.find(SessionLogger::COUNTERS[i]);
      return value ? *value : 0;
    };
    if (open != nullptr && !moved && open->counters.size() == kCounterCount) {
      bool same = true;
      for (std::size_t i = 0; i < kCounterCount && same; ++i)
        same = open->counters[i] == counter(i);
      if (same) return;
    }
    std::vector<std::int64_t> counters;
    for (std::size_t i = 0; i < kCounterCount; ++i) counters.push_back(counter(i));
    if (open == nullptr) {
      entries_.push_back({"", *logger.started_at, now(), std::move(counters), 0});
      changed = true;
    } else if (open->counters != counters || moved) {
      open->counters = std::move(counters);
      open->ended_at = now();
      changed = true;
    }
  }
  if (changed) store();
}

void SessionJournal::touch() {
  if (JournalEntry* open = open_entry()) {
    open->ended_at = now();
    store();
  }
}

void SessionJournal::row_written(const SessionLogger& logger) {
  const auto records = log_records(logger.log_path(), logger.game_key);
  const int request = saves_started_ + 1;
  for (JournalEntry& e : entries_) {
    if (e.saving != 0) continue;
    if (logger.active && logger.started_at == e.started_at) continue;  // still open
    const auto* record = record_started_at(records, e.started_at);
    if (record == nullptr) continue;
    std::vector<std::int64_t> counters;
    for (std::size_t i = 0; i < kCounterCount; ++i) {
      counters.push_back(whole_number((*record)[6 + i]).value_or(0));
    }
    // The end instant that gives back the row's end and duration exactly.
    const auto ended = parse_local_time((*record)[3]);
    const auto duration = whole_number((*record)[4]);
    if (!ended || !duration) continue;
    e.status = (*record)[1];
    e.ended_at = std::max(*ended, e.started_at + std::chrono::seconds(*duration));
    e.counters = std::move(counters);
    e.saving = request;
  }
  start_save();
}

void SessionJournal::leave(WebOverlay& overlay) {
  held_ = clock_();
  note(overlay.game.session_logger, activity_);
  touch();
  try {
    overlay.stop_session();
  } catch (...) {
  }
  held_.reset();
}

void SessionJournal::recover(const std::string& game_key, const std::filesystem::path& log_dir) {
  const std::optional<std::string> text = page_.read_storage(key_);
  if (!text) return;
  entries_ = decode(*text);
  const int request = saves_started_ + 1;
  bool wrote = false;
  const std::filesystem::path log_path = SessionLogger(game_key, log_dir).log_path();
  const auto records = log_records(log_path, game_key);
  std::vector<JournalEntry> kept;
  for (JournalEntry& e : entries_) {
    // A row started at that second reached the browser's storage before.
    if (record_started_at(records, e.started_at) != nullptr) continue;
    const LocalTime ended = std::max(e.ended_at, e.started_at);
    SessionLogger logger(game_key, log_dir, [ended] { return ended; });
    logger.active = true;
    logger.started_at = e.started_at;
    for (std::size_t i = 0; i < kCounterCount; ++i) {
      logger.metrics[SessionLogger::COUNTERS[i]] = i < e.counters.size() ? e.counters[i] : 0;
    }
    if (e.status.empty()) e.status = "stopped";
    try {
      logger.finish(e.status);
    } catch (...) {
    }
    if (record_started_at(log_records(log_path, game_key), e.started_at) != nullptr) {
      e.ended_at = ended;
      e.saving = request;
      wrote = true;
    } else {
      e.saving = 0;  // tried again at the next load
    }
    kept.push_back(std::move(e));
  }
  entries_ = std::move(kept);
  if (wrote) {
    start_save();
  } else {
    store();
  }
}

WebOverlay::WebOverlay(Game& g, std::string bundle, lumen::web::Page& page)
    : game(g), bundle_id(std::move(bundle)), bridge(&page) {}

void WebOverlay::wrapped_update() {
  _handle_action(bridge.consume_action());
  game.update();
}

void WebOverlay::wrapped_draw() {
  _lumen_overlay_capture = CaptureRecord{};
  game.draw();
  _hand_over_state();
  if (journal != nullptr) {
    const int level = game.level_manager.current_level;
    if (game.state != activity_state_ || game.phase != activity_phase_ ||
        level != activity_level_ || activity_.empty()) {
      activity_state_ = game.state;
      activity_phase_ = game.phase;
      activity_level_ = level;
      activity_ = game.state + ' ' + game.phase + ' ' + std::to_string(level);
    }
    journal->note(game.session_logger, activity_);
  }
  _ready_shown = waiting_to_begin(game);
}

void WebOverlay::_hand_over_state() {
  const std::vector<ContentBlock>& blocks = game._web_content_blocks;
  if (handed_over_ && handed_over_->state == game.state &&
      handed_over_->capture == _lumen_overlay_capture && handed_over_->blocks == blocks)
    return;
  if (bridge.sync(_build_payload(game, _lumen_overlay_capture))) {
    handed_over_ = HandedOver{game.state, _lumen_overlay_capture, blocks};
  } else {
    handed_over_.reset();
  }
}

void WebOverlay::stop_session() {
  try {
    game._finish_session("stopped");
  } catch (...) {
  }
  _go_menu();
}

void WebOverlay::_reset_start_fields() {
  game.license_scroll_offset = 0;
  game.summary_lines.clear();
}

void WebOverlay::_go_menu() {
  if (game.state != MENU_STATE && game.state != GAME_COMPLETE_STATE) {
    try {
      game._finish_session("stopped");
    } catch (...) {
    }
  }
  _reset_start_fields();
  game.state = MENU_STATE;
}

void WebOverlay::_advance_level() {
  bool last = false;
  try {
    last = game.level_manager.is_last_level();
  } catch (...) {
    last = false;
  }
  if (last) {
    game.state = GAME_COMPLETE_STATE;
    try {
      game._finish_session("completed");
    } catch (...) {
    }
    return;
  }
  game.level_manager.next_level();
  game.start_level(game.level_manager.current_level);
}

void WebOverlay::_handle_action(const std::optional<std::string>& action) {
  if (!action) return;
  const std::string& state = game.state;
  if (*action == "start" && state == MENU_STATE) {
    _reset_start_fields();
    game.start_level(0);
  } else if (*action == "next" && state == LEVEL_COMPLETE_STATE) {
    _advance_level();
  } else if (*action == "restart" && state == GAME_OVER_STATE) {
    game.start_level(game.level_manager.current_level);
  } else if (*action == "menu" && (state == LEVEL_COMPLETE_STATE || state == GAME_COMPLETE_STATE ||
                                   state == GAME_OVER_STATE || state == LICENSE_STATE ||
                                   (_ready_shown && waiting_to_begin(game)))) {
    _go_menu();
  } else {
    return;  // dropped: not held over, nothing focused
  }
  bridge.focus();
}

std::unique_ptr<WebOverlay> apply_web_dom_overlay(Game& game, std::string_view bundle_id,
                                                  lumen::web::Page* page) {
  if (page == nullptr) return nullptr;
  auto overlay = std::make_unique<WebOverlay>(game, std::string(bundle_id), *page);
  WebOverlay* o = overlay.get();
  game.web_mode = true;
  game.canvas_metrics = [page]() -> std::optional<lumen::web::CanvasMetrics> {
    try {
      return page->canvas_metrics();
    } catch (...) {
      return std::nullopt;
    }
  };
  ScreenOps& ops = game.ui_renderer.ops;
  ops.draw_menu = [] {};
  ops.draw_license = [o](int) { o->_lumen_overlay_capture.modal = _capture_license(); };
  ops.draw_feedback = [o](const std::string& text, lumen::Color) {
    o->_lumen_overlay_capture.toast = text;
  };
  ops.draw_level_complete = [o](const Lines& lines, bool is_last_level) {
    o->_lumen_overlay_capture.modal = _capture_level_complete(lines, is_last_level);
  };
  ops.draw_game_complete = [o](const Lines& lines) {
    o->_lumen_overlay_capture.modal = _capture_game_complete(lines);
  };
  ops.draw_top_bar = [o](const Lines& left, const std::optional<std::string>& center,
                         const std::optional<Lines>& right) {
    o->_lumen_overlay_capture.hud = HudRecord{left, center.value_or(""), right.value_or(Lines{})};
  };
  return overlay;
}

#ifdef __EMSCRIPTEN__

namespace {

// Everything the browser's frame callbacks need, for the whole run.
struct WebRun {
  std::unique_ptr<SessionJournal> journal;  // outlives the game, whose log clock it is
  std::unique_ptr<Game> game;
  std::unique_ptr<WebOverlay> overlay;
  lumen::PassPacer pacer{FPS};
  bool ended = false;  // no further frame callback is asked for
};

WebRun& web_run() {
  static WebRun run;
  return run;
}

// The page's "game stopped" notice, with its way to load the page again.
// clang-format off
EM_JS(void, orchard_show_stopped, (), {
  try {
    if (typeof window.__lumenGameStopped === 'function') window.__lumenGameStopped();
  } catch (e) {
  }
});
// clang-format on

// Ends the run for good: the game is gone, so the page says so.
void finish_web_run() {
  WebRun& run = web_run();
  run.ended = true;
  orchard_show_stopped();
  if (run.game) {
    try {
      run.game->_finish_session("stopped");
      run.game->shutdown_media();
    } catch (...) {
    }
  }
  run.overlay.reset();
  run.game.reset();
  lumen::media::shutdown();
}

// For measurements: when the page keeps a window.__orchardPassLog array
// (set before the game starts), each pass of the loop is noted in it with its
// callback's time just before it runs, and a callback that ran no pass with
// its time negated. The array is looked for once, so a page without one pays
// next to nothing.
// clang-format off
EM_JS(void, orchard_note_pass, (double now), {
  try {
    if (Module.orchardPassLog === undefined) {
      const log = window.__orchardPassLog;
      Module.orchardPassLog = Array.isArray(log) ? log : null;
    }
    if (Module.orchardPassLog !== null) Module.orchardPassLog.push(now);
  } catch (e) {
  }
});
// clang-format on

// One browser callback: the events once, then every pass that is due, so game
// time keeps 60 passes a second when the browser calls back less often; the
// browser shows the last pass's picture. Asks for the next callback while the
// run goes on.
EM_BOOL web_frame(double animation_time, void* /*unused*/) {
  WebRun& run = web_run();
  if (run.ended) return EM_FALSE;
  // The frame's time as the browser gives it, on the clock of
  // performance.now(): steadier than a reading taken now, and no call out.
  const double now = animation_time;
  const int passes = run.pacer.passes_due(now);
  if (passes == 0) {
    orchard_note_pass(-now);
    return EM_TRUE;
  }
  try {
    const bool running = run.game->handle_events();
    for (int i = 0; i < passes; ++i) {
      orchard_note_pass(now);
      run.overlay->wrapped_update();
      run.overlay->wrapped_draw();
    }
    if (!running) finish_web_run();
  } catch (...) {
    finish_web_run();
  }
  return run.ended ? EM_FALSE : EM_TRUE;
}

// The page leaving (closed, reloaded, navigated away) and the page hidden
// reach orchard_page_hidden.
// clang-format off
EM_JS(void, orchard_watch_page, (), {
  try {
    window.addEventListener('pagehide', function() { _orchard_page_hidden(1); });
    document.addEventListener('visibilitychange', function() {
      if (document.visibilityState === 'hidden') _orchard_page_hidden(0);
    });
  } catch (e) {
  }
});
// clang-format on

}  // namespace

void run_web() {
  print_banner();
  WebRun& run = web_run();
  lumen::web::Page* page = lumen::web::browser_page();
  run.journal =
      std::make_unique<SessionJournal>(*page, std::string(Game::SESSION_NAME) + ".open_session");
  SessionJournal* journal = run.journal.get();
  try {
    const lumen::SessionLogger log{std::string(Game::SESSION_NAME)};
    journal->recover(log.game_key, log.log_dir);
  } catch (...) {
  }
  orchard_watch_page();
  try {
    GameOptions options;
    options.log_clock = [journal] { return journal->now(); };
    run.game = std::make_unique<Game>(std::move(options));
    lumen::SessionLogger& logger = run.game->session_logger;
    logger.on_row_written = [journal, &logger] { journal->row_written(logger); };
    run.game->on_picture_rows_written = [journal] { journal->files_written(); };
    run.overlay = apply_web_dom_overlay(*run.game, "orchard_44", page);
    if (run.overlay) run.overlay->journal = journal;
  } catch (...) {
    finish_web_run();
    return;
  }
  // Straight on the browser's animation frames, without a runtime main loop
  // between them and the game.
  emscripten_request_animation_frame_loop(web_frame, nullptr);
}

}  // namespace orchard

// The page went away (leaving = 1) or out of sight (0).
extern "C" EMSCRIPTEN_KEEPALIVE void orchard_page_hidden(int leaving) {
  using namespace orchard;
  WebRun& run = web_run();
  if (!run.journal || !run.overlay || !run.game) return;
  try {
    if (leaving != 0) {
      run.journal->leave(*run.overlay);
    } else {
      run.journal->touch();
    }
  } catch (...) {
  }
}

namespace orchard {

#else

void run_web() {}

#endif

}  // namespace orchard
