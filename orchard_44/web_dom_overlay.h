// The browser overlay: the page draws the menu, the heads-up lines, the
// board's text boxes and the dialogs from a JSON state the game hands over
// after every frame, and sends back short actions.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/web_journal.h"
#include "browser/web_overlay_shell.h"
#include "browser/web_page.h"
#include "core/json_text.h"
#include "game.h"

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

// The state payload of the controller's current frame: the 17 members of
// the page contract in order, then "phase": "ready" while a level shows its
// target picture, "running" while the pictures run, "" on every other screen.
lumen::json::Value _build_payload(const Game& game, const CaptureRecord& capture);

// Reaches the page's UI object afresh at every call and swallows every
// failure (the shell's bridge).
using BrowserOverlayBridge = lumen::web::PageBridge;

// The game's half of the overlay: what the page is shown of each frame (the
// capture, the payload), what its actions do to the controller (through the
// controller's named operations), and the controller's activity and logs for
// the journal. The rest is the shell's (lumen::web::OverlayShell).
class WebOverlay {
 public:
  WebOverlay(Game& game, std::string bundle_id, lumen::web::Page& page);
  WebOverlay(const WebOverlay&) = delete;
  WebOverlay& operator=(const WebOverlay&) = delete;

  Game& game;
  std::string bundle_id;
  lumen::web::OverlayShell shell;
  BrowserOverlayBridge& bridge;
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

  // The window's journal follows the game's logs and the round being played
  // from now on.
  void keep_journal(lumen::SessionJournal& kept);

  // The page went out of sight, came back into it, or is going away
  // (lumen::web::OverlayShell).
  void page_hidden() { shell.page_hidden(); }
  void page_shown() { shell.page_shown(); }
  void page_left() { shell.page_left(); }
  // Takes a span out of sight out of the round's times now.
  void _exclude_hidden_time() { shell.exclude_hidden_time(); }

 private:
  // The screen, phase and level as the journal's activity, made afresh only
  // when one of them changed.
  const std::string& _activity();
  // What the last payload the page received was made of.
  struct HandedOver {
    std::string state;
    std::string phase;
    CaptureRecord capture;
    std::vector<ContentBlock> blocks;
  };
  lumen::web::PayloadHandOver<HandedOver> handed_over_;
  std::string activity_;
  std::string activity_state_;
  std::string activity_phase_;
  int activity_level_ = -1;
  // The page was last handed a level waiting for its first press.
  bool _ready_shown = false;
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
