#include "web_dom_overlay.h"

#include <utility>

#include "constants.h"
#include "csv_log_file.h"
#include "game.h"
#include "main.h"
#include "media.h"
#include "picture_log.h"
#include "web_loop.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>  // EMSCRIPTEN_KEEPALIVE: the page's handler below
#endif

namespace orchard {

using lumen::json::Array;
using lumen::json::Object;
using lumen::json::Value;

namespace {

std::string said(std::string_view key) { return std::string(text(key)); }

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
  return {said("dialog.guide_kicker"),
          said("dialog.guide_title"),
          said("dialog.guide_body"),
          {},
          std::string(PAGE_ACTIONS.MENU),
          said("dialog.main"),
          "",
          ""};
}

DialogRecord _capture_level_complete(const std::vector<std::string>& summary_lines,
                                     bool is_last_level) {
  if (is_last_level) {
    return {
        said("dialog.round_kicker"),    said("dialog.last_round_title"),
        said("dialog.last_round_body"), summary_lines,
        std::string(PAGE_ACTIONS.NEXT), said("dialog.last_round_next"),
        std::string(PAGE_ACTIONS.MENU), said("dialog.main"),
    };
  }
  return {
      said("dialog.round_kicker"),    said("dialog.round_title"),
      said("dialog.round_body"),      summary_lines,
      std::string(PAGE_ACTIONS.NEXT), said("dialog.round_next"),
      std::string(PAGE_ACTIONS.MENU), said("dialog.main"),
  };
}

DialogRecord _capture_game_complete(const std::vector<std::string>& summary_lines) {
  return {said("dialog.complete_kicker"),
          said("dialog.complete_title"),
          said("dialog.complete_body"),
          summary_lines,
          std::string(PAGE_ACTIONS.MENU),
          said("dialog.main"),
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

WebOverlay::WebOverlay(Game& g, std::string bundle, lumen::web::Page& page)
    : game(g), bundle_id(std::move(bundle)), bridge(&page) {}

void WebOverlay::wrapped_update() {
  if (shown_at_) _exclude_hidden_time();
  _handle_action(bridge.consume_action());
  game.update();
}

void WebOverlay::keep_journal(lumen::SessionJournal& kept) {
  journal = &kept;
  Game* g = &game;
  kept.follow({&g->session_logger,
               [g] {
                 return std::vector<lumen::JournalFile>{
                     {std::string(PICTURES_KIND), g->picture_log_path()},
                     {std::string(lumen::SESSIONS_KIND), g->session_logger.log_path()}};
               },
               [g](double cut_at) -> std::optional<lumen::OpenRound> {
                 const RoundRecord& round = g->round_record;
                 if (round.empty()) return std::nullopt;
                 std::string text;
                 for (const auto& row : round.rows(Game::SESSION_NAME, cut_at))
                   text += lumen::csv_record(row);
                 return lumen::OpenRound{std::string(PICTURES_KIND), g->picture_rows.header(),
                                         round.session_id, std::move(text)};
               },
               [g] { return g->steady_ms(); }});
  game.session_logger.on_row_written = [&kept] { kept.rows_written(); };
  game.on_picture_rows_written = [&kept] { kept.rows_written(); };
}

void WebOverlay::page_hidden() {
  if (!hidden_since_) hidden_since_ = game.steady_ms();
  shown_at_.reset();
  if (journal != nullptr) journal->touch(!game.round_record.empty());
}

void WebOverlay::page_left() {
  auto stop = [this] {
    _exclude_hidden_time();
    if (journal != nullptr) journal->touch(!game.round_record.empty());
    try {
      stop_session();
    } catch (...) {
    }
    try {
      lumen::media::poll_events();
    } catch (...) {
    }
  };
  if (journal != nullptr) {
    journal->leave(stop);
  } else {
    stop();
  }
}

void WebOverlay::page_shown() {
  if (hidden_since_) shown_at_ = game.steady_ms();
}

void WebOverlay::_exclude_hidden_time() {
  if (!hidden_since_) return;
  const double to = shown_at_ ? *shown_at_ : game.steady_ms();
  game.round_record.exclude(*hidden_since_, to);
  hidden_since_.reset();
  shown_at_.reset();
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
    const RoundRecord& round = game.round_record;
    const bool up = !round.shown.empty();
    journal->note(activity_,
                  {round.shown.size(), up && round.shown.back().pressed,
                   up && round.shown.back().first_present.has_value(), round.played_out});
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
  if (*action == PAGE_ACTIONS.START && state == MENU_STATE) {
    _reset_start_fields();
    game.start_level(0);
  } else if (*action == PAGE_ACTIONS.NEXT && state == LEVEL_COMPLETE_STATE) {
    _advance_level();
  } else if (*action == PAGE_ACTIONS.RESTART && state == GAME_OVER_STATE) {
    game.start_level(game.level_manager.current_level);
  } else if (*action == PAGE_ACTIONS.MENU &&
             (state == LEVEL_COMPLETE_STATE || state == GAME_COMPLETE_STATE ||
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
  std::unique_ptr<lumen::SessionJournal> journal;  // outlives the game, whose log clock it is
  std::unique_ptr<Game> game;
  std::unique_ptr<WebOverlay> overlay;
  std::unique_ptr<lumen::web::WebLoop> loop;
};

WebRun& web_run() {
  static WebRun run;
  return run;
}

// The end of the run: the session closed, the game gone, the media shut down.
void finish_web_run() {
  WebRun& run = web_run();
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

}  // namespace

void run_web() {
  print_banner();
  WebRun& run = web_run();
  lumen::web::Page* page = lumen::web::browser_page();
  try {
    run.journal = std::make_unique<lumen::SessionJournal>(*page, std::string(Game::SESSION_NAME));
    run.journal->take_legacy();
  } catch (...) {
  }
  lumen::SessionJournal* journal = run.journal.get();
  lumen::web::watch_page("orchard_page_seen");
  try {
    GameOptions options;
    if (journal != nullptr) options.log_clock = [journal] { return journal->now(); };
    run.game = std::make_unique<Game>(std::move(options));
    run.overlay = apply_web_dom_overlay(*run.game, PROGRAM_NAME, page);
    if (run.overlay && journal != nullptr) run.overlay->keep_journal(*journal);
  } catch (...) {
    lumen::web::show_stopped();
    finish_web_run();
    return;
  }
  run.loop = std::make_unique<lumen::web::WebLoop>(
      FPS, lumen::web::WebLoop::Steps{[&run] { return run.game->handle_events(); },
                                      [&run] {
                                        run.overlay->wrapped_update();
                                        run.overlay->wrapped_draw();
                                      },
                                      finish_web_run, lumen::web::note_pass});
  lumen::web::request_animation_frames([&run](double now_ms) { return run.loop->frame(now_ms); });
}

}  // namespace orchard

// The page went away, out of sight or into sight again (lumen::web::PageSeen).
extern "C" EMSCRIPTEN_KEEPALIVE void orchard_page_seen(int seen) {
  using namespace orchard;
  using lumen::web::PageSeen;
  WebRun& run = web_run();
  if (!run.overlay || !run.game || !run.loop || run.loop->ended()) return;
  try {
    if (seen == static_cast<int>(PageSeen::Left)) {
      run.overlay->page_left();
    } else if (seen == static_cast<int>(PageSeen::Hidden)) {
      run.overlay->page_hidden();
    } else {
      run.overlay->page_shown();
    }
  } catch (...) {
  }
}

namespace orchard {

#else

void run_web() {}

#endif

}  // namespace orchard
