#include "web_dom_overlay.h"

#include <utility>

#include "browser/page_state.h"
#include "constants.h"
#include "game.h"
#include "language.h"
#include "main.h"
#include "media/media.h"
#include "picture_log.h"
#include "records/csv_log_file.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>  // EMSCRIPTEN_KEEPALIVE: the page's handler below
#endif

namespace orchard {

using lumen::json::Array;
using lumen::json::Object;
using lumen::json::Value;

namespace {

std::string said(std::string_view key) { return std::string(text(key)); }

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
  return game.state() == GAME_STATES.PLAYING && game.phase() == PHASE_READY;
}

// The payload's phase: whether a level shows its target, or its pictures run.
std::string_view payload_phase(const Game& game) {
  if (game.state() != GAME_STATES.PLAYING) return "";
  if (game.phase() == PHASE_READY) return PHASE_READY;
  if (game.phase() == PHASE_RUNNING) return PHASE_RUNNING;
  return "";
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
  const std::string& state = game.state();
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
  DialogRecord shown = dialog.value_or(DialogRecord{});
  lumen::PageState page;
  page.menu_visible = state == MENU_STATE;
  page.hud_visible = active;
  page.modal_visible = dialog.has_value();
  page.block_pointer = state == MENU_STATE || dialog.has_value();
  page.left_lines = hud.left_lines;
  page.right_lines = hud.right_lines;
  page.center_line = hud.center_line;
  page.content_blocks = std::move(blocks);
  page.toast_text = active ? capture.toast : std::string();
  page.modal_kicker = std::move(shown.modalKicker);
  page.modal_title = std::move(shown.modalTitle);
  page.modal_body = std::move(shown.modalBody);
  page.modal_lines = std::move(shown.modalLines);
  page.primary_action = std::move(shown.primaryAction);
  page.primary_label = std::move(shown.primaryLabel);
  page.secondary_action = std::move(shown.secondaryAction);
  page.secondary_label = std::move(shown.secondaryLabel);
  page.own = {{"phase", std::string(payload_phase(game))}};
  return lumen::page_payload(std::move(page));
}

WebOverlay::WebOverlay(Game& g, std::string bundle, lumen::web::Page& page)
    : game(g),
      bundle_id(std::move(bundle)),
      shell(page,
            {[g = &g] { return g->steady_ms(); }, [g = &g] { return !g->round_record().empty(); },
             [g = &g](double from, double to) { g->exclude_time(from, to); },
             [this] { stop_session(); }, [this]() -> const std::string& { return _activity(); },
             [g = &g] {
               const RoundRecord& round = g->round_record();
               const bool up = !round.shown.empty();
               return lumen::RoundMark{round.shown.size(), up && round.shown.back().pressed,
                                       up && round.shown.back().first_present.has_value(),
                                       round.played_out};
             }}),
      bridge(shell.bridge) {}

void WebOverlay::wrapped_update() {
  _handle_action(shell.begin_pass());
  game.update();
}

void WebOverlay::keep_journal(lumen::SessionJournal& kept) {
  Game* g = &game;
  shell.keep_journal(
      kept, {&g->session_logger,
             [g] {
               return std::vector<lumen::JournalFile>{
                   {std::string(PICTURES_KIND), g->picture_log_path()},
                   {std::string(lumen::SESSIONS_KIND), g->session_logger.log_path()}};
             },
             [g](double cut_at) -> std::optional<lumen::OpenRound> {
               const RoundRecord& round = g->round_record();
               if (round.empty()) return std::nullopt;
               std::string text;
               for (const auto& row : round.rows(Game::SESSION_NAME, cut_at))
                 text += lumen::csv_record(row);
               return lumen::OpenRound{std::string(PICTURES_KIND), g->picture_rows().header(),
                                       round.session_id, std::move(text)};
             },
             [g] { return g->steady_ms(); }});
  game.session_logger.on_row_written = [&kept] { kept.rows_written(); };
  game.on_picture_rows_written = [&kept] { kept.rows_written(); };
}

const std::string& WebOverlay::_activity() {
  const int level = game.level_manager().current_level;
  if (game.state() != activity_state_ || game.phase() != activity_phase_ ||
      level != activity_level_ || activity_.empty()) {
    activity_state_ = game.state();
    activity_phase_ = game.phase();
    activity_level_ = level;
    activity_ = game.state() + ' ' + game.phase() + ' ' + std::to_string(level);
  }
  return activity_;
}

void WebOverlay::wrapped_draw() {
  _lumen_overlay_capture = CaptureRecord{};
  game.draw();
  _hand_over_state();
  shell.end_pass();
  _ready_shown = waiting_to_begin(game);
}

void WebOverlay::_hand_over_state() {
  const std::vector<ContentBlock>& blocks = game.web_content_blocks();
  handed_over_.hand_over(
      bridge,
      [&](const HandedOver& last) {
        return last.state == game.state() && last.phase == game.phase() &&
               last.capture == _lumen_overlay_capture && last.blocks == blocks;
      },
      [&] {
        return HandedOver{game.state(), game.phase(), _lumen_overlay_capture, blocks};
      },
      [&] { return _build_payload(game, _lumen_overlay_capture); });
}

void WebOverlay::stop_session() {
  try {
    game._finish_session("stopped");
  } catch (...) {
  }
  game.go_to_menu();
}

void WebOverlay::_handle_action(const std::optional<std::string>& action) {
  if (!action) return;
  const std::string& state = game.state();
  if (*action == PAGE_ACTIONS.START && state == MENU_STATE) {
    game.start_game();
  } else if (*action == PAGE_ACTIONS.NEXT && state == LEVEL_COMPLETE_STATE) {
    game.next_level_or_complete();
  } else if (*action == PAGE_ACTIONS.RESTART && state == GAME_OVER_STATE) {
    game.restart_level();
  } else if (*action == PAGE_ACTIONS.MENU &&
             (state == LEVEL_COMPLETE_STATE || state == GAME_COMPLETE_STATE ||
              state == GAME_OVER_STATE || state == LICENSE_STATE ||
              (_ready_shown && waiting_to_begin(game)))) {
    game.go_to_menu();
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
  game.use_page([page]() -> std::optional<lumen::web::CanvasMetrics> {
    try {
      return page->canvas_metrics();
    } catch (...) {
      return std::nullopt;
    }
  });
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

void run_web() {
  if (lumen::web::browser_page() == nullptr) return;  // not in the browser
  choose_texts(lumen::media::preferred_languages());  // the browser's, once, before any text
  print_banner();
  lumen::web::run_web_game(
      Game::SESSION_NAME, "orchard_page_seen", FPS, [](lumen::SessionJournal* journal) {
        struct Objects {
          std::unique_ptr<Game> game;
          std::unique_ptr<WebOverlay> overlay;  // goes before the game
        };
        auto objects = std::make_shared<Objects>();
        GameOptions options;
        if (journal != nullptr) options.log_clock = [journal] { return journal->now(); };
        objects->game = std::make_unique<Game>(std::move(options));
        objects->overlay =
            apply_web_dom_overlay(*objects->game, PROGRAM_NAME, lumen::web::browser_page());
        if (objects->overlay && journal != nullptr) objects->overlay->keep_journal(*journal);
        Game* game = objects->game.get();
        WebOverlay* overlay = objects->overlay.get();
        return lumen::web::WebGame{objects, overlay ? &overlay->shell : nullptr,
                                   [game] { return game->handle_events(); },
                                   [overlay] {
                                     overlay->wrapped_update();
                                     overlay->wrapped_draw();
                                   },
                                   [game] {
                                     game->_finish_session("stopped");
                                     game->shutdown_media();
                                   }};
      });
}

}  // namespace orchard

#ifdef __EMSCRIPTEN__

// The page went away, out of sight or into sight again (lumen::web::PageSeen).
extern "C" EMSCRIPTEN_KEEPALIVE void orchard_page_seen(int seen) { lumen::web::page_seen(seen); }

#endif
