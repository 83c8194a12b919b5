#include "web_dom_overlay.h"

#include <utility>

#include "browser/page_state.h"
#include "constants.h"
#include "game.h"
#include "language.h"
#include "media/media.h"
#include "picture_log.h"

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

lumen::PageState _build_page_state(const Game& game, const CaptureRecord& capture) {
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
  return page;
}

Value _build_payload(const Game& game, const CaptureRecord& capture) {
  return lumen::page_payload(_build_page_state(game, capture));
}

WebOverlay::WebOverlay(Game& g, std::string bundle, lumen::web::Page& page)
    : game(g), bundle_id(std::move(bundle)), page_(page) {}

WebOverlay::~WebOverlay() = default;

lumen::PageRun& WebOverlay::run() {
  if (!run_) {
    series_ = std::make_unique<GameSeries>(game, this);
    run_ = std::make_unique<lumen::PageRun>(*series_, page_);
  }
  return *run_;
}

void WebOverlay::wrapped_update() { run().update(); }
void WebOverlay::wrapped_draw() { run().draw(); }
void WebOverlay::keep_journal(lumen::SessionJournal& kept) { run().keep_journal(kept); }
void WebOverlay::page_hidden() { run().page_hidden(); }
void WebOverlay::page_shown() { run().page_shown(); }
void WebOverlay::page_left() { run().page_left(); }
void WebOverlay::_exclude_hidden_time() { run().exclude_hidden_time(); }

void WebOverlay::drawn() { _ready_shown = waiting_to_begin(game); }

bool WebOverlay::page_changed() {
  const std::vector<ContentBlock>& blocks = game.web_content_blocks();
  if (last_ && last_->state == game.state() && last_->phase == game.phase() &&
      last_->capture == _lumen_overlay_capture && last_->blocks == blocks)
    return false;
  last_ = Parts{game.state(), game.phase(), _lumen_overlay_capture, blocks};
  return true;
}

bool WebOverlay::take_action(std::string_view action) {
  const std::string& state = game.state();
  if (action == PAGE_ACTIONS.START && state == MENU_STATE) {
    game.start_game();
  } else if (action == PAGE_ACTIONS.NEXT && state == LEVEL_COMPLETE_STATE) {
    game.next_level_or_complete();
  } else if (action == PAGE_ACTIONS.RESTART && state == GAME_OVER_STATE) {
    game.restart_level();
  } else if (action == PAGE_ACTIONS.MENU &&
             (state == LEVEL_COMPLETE_STATE || state == GAME_COMPLETE_STATE ||
              state == GAME_OVER_STATE || state == LICENSE_STATE ||
              (_ready_shown && waiting_to_begin(game)))) {
    game.go_to_menu();
  } else {
    return false;
  }
  return true;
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

}  // namespace orchard
