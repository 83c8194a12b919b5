// The browser overlay: the page draws the menu, the heads-up lines, the
// board's text boxes and the dialogs from a JSON state the game hands over
// after every frame, and sends back short actions.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game.h"
#include "json_text.h"
#include "web_journal.h"
#include "web_page.h"

namespace orchard {

// The overlay's names for the states that are not play.
inline constexpr std::string_view MENU_STATE = "menu";
inline constexpr std::string_view LEVEL_COMPLETE_STATE = "level_complete";
inline constexpr std::string_view GAME_COMPLETE_STATE = "game_complete";
inline constexpr std::string_view GAME_OVER_STATE = "game_over";
inline constexpr std::string_view LICENSE_STATE = "license";

struct HudRecord {
  std::vector<std::string> left_lines;
  std::string center_line;
  std::vector<std::string> right_lines;
  friend bool operator==(const HudRecord&, const HudRecord&) = default;
};

struct DialogRecord {
  std::string modalKicker;
  std::string modalTitle;
  std::string modalBody;
  std::vector<std::string> modalLines;
  std::string primaryAction;
  std::string primaryLabel;
  std::string secondaryAction;
  std::string secondaryLabel;
  friend bool operator==(const DialogRecord&, const DialogRecord&) = default;
};

// What the page is to show for the frame being drawn.
struct CaptureRecord {
  std::optional<HudRecord> hud;
  std::string toast;
  std::optional<DialogRecord> modal;
  friend bool operator==(const CaptureRecord&, const CaptureRecord&) = default;
};

DialogRecord _capture_license();
DialogRecord _capture_level_complete(const std::vector<std::string>& summary_lines = {},
                                     bool is_last_level = false);
DialogRecord _capture_game_complete(const std::vector<std::string>& summary_lines = {});

// The state payload of the controller's current frame: 17 members in order.
lumen::json::Value _build_payload(const Game& game, const CaptureRecord& capture);

// Reaches the page's UI object afresh at every call and swallows every failure.
class BrowserOverlayBridge {
 public:
  explicit BrowserOverlayBridge(lumen::web::Page* page) : page_(page) {}

  void focus();
  // The pending action as text; nothing for no value, "", false or 0.
  std::optional<std::string> consume_action();
  // Hands the payload over when its text differs from the last one handed
  // over; false when there was no page to hand it to.
  bool sync(const lumen::json::Value& payload);

  std::optional<std::string> _cache;

 private:
  lumen::web::Page* _bridge();
  lumen::web::Page* page_;
};

class WebOverlay {
 public:
  WebOverlay(Game& game, std::string bundle_id, lumen::web::Page& page);

  Game& game;
  std::string bundle_id;
  BrowserOverlayBridge bridge;
  CaptureRecord _lumen_overlay_capture;

  // One page action, then the controller's own update.
  void wrapped_update();
  // A fresh capture, the controller's own drawing, then the payload to the page.
  void wrapped_draw();
  void _handle_action(const std::optional<std::string>& action);
  // The payload to the page, built and encoded only when what it is made of
  // changed since the last one the page received.
  void _hand_over_state();
  // Finishes an open session as "stopped" and returns to the menu.
  void stop_session();

  // Kept up to date after every pass when set (keep_journal).
  lumen::SessionJournal* journal = nullptr;
  // The window's journal follows the game's logs and the round being played
  // from now on.
  void keep_journal(lumen::SessionJournal& kept);

  // The page went out of sight, and came back into it: the span is no time
  // a picture was seen, and the first pass after it takes it out of the
  // round's times.
  void page_hidden();
  void page_shown();
  // The page is going away: the journal takes what leaving writes, the open
  // session ends as "stopped", and presses that reached the game before the
  // page began to go start nothing.
  void page_left();
  // Takes a span out of sight out of the round's times now.
  void _exclude_hidden_time();

 private:
  void _reset_start_fields();
  void _go_menu();
  void _advance_level();
  // What the last payload the page received was made of.
  struct HandedOver {
    std::string state;
    CaptureRecord capture;
    std::vector<ContentBlock> blocks;
  };
  std::optional<HandedOver> handed_over_;
  // The screen, phase and level as the journal's activity, and its parts.
  std::string activity_;
  std::string activity_state_;
  std::string activity_phase_;
  int activity_level_ = -1;
  // The page was last handed a level waiting for its first press.
  bool _ready_shown = false;
  // When the page went out of sight, and came back into it.
  std::optional<double> hidden_since_;
  std::optional<double> shown_at_;
};

// Installs the overlay on the controller when there is a page (the browser
// build, or a test's page); without one the controller stays as it is and
// nothing is returned.
std::unique_ptr<WebOverlay> apply_web_dom_overlay(Game& game, std::string_view bundle_id,
                                                  lumen::web::Page* page);

// The browser entry: banner, controller, overlay, then one pass per frame
// of the browser, 60 passes per second at most.
void run_web();

}  // namespace orchard
