// The browser overlay: the page draws the menu, the heads-up lines, the
// board's text boxes and the dialogs from a JSON state the game hands over
// after every frame, and sends back short actions.
#pragma once

#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "browser/page_state.h"
#include "browser/web_journal.h"
#include "browser/web_overlay_shell.h"
#include "browser/web_page.h"
#include "core/json_text.h"
#include "game.h"
#include "game_series.h"
#include "shell/page_run.h"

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
lumen::PageState _build_page_state(const Game& game, const CaptureRecord& capture);
lumen::json::Value _build_payload(const Game& game, const CaptureRecord& capture);

// Reaches the page's UI object afresh at every call and swallows every
// failure (the series' bridge).
using BrowserOverlayBridge = lumen::web::PageBridge;

// The game's half of the overlay: what the page is shown of each frame (the
// capture, the payload) and what its actions do to the controller (through
// the controller's named operations). The rest is the series' (lumen::PageRun
// over GameSeries): the bridge, the hand-over, the journal, the page's
// comings and goings. Driven on its own (tests, tools), it runs the passes
// through a PageRun of its own, made at the first call that needs one.
class WebOverlay {
 public:
  WebOverlay(Game& game, std::string bundle_id, lumen::web::Page& page);
  ~WebOverlay();
  WebOverlay(const WebOverlay&) = delete;
  WebOverlay& operator=(const WebOverlay&) = delete;

  Game& game;
  std::string bundle_id;
  CaptureRecord _lumen_overlay_capture;

  // Around the controller's drawing: a fresh capture, and after it what the
  // page is now shown of a level waiting to begin.
  void begin_capture() { _lumen_overlay_capture = CaptureRecord{}; }
  void drawn();
  // Whether the payload would differ from the one of the last call.
  bool page_changed();
  lumen::PageState page_state() const { return _build_page_state(game, _lumen_overlay_capture); }
  // One page action; false when dropped (not held over, nothing focused).
  bool take_action(std::string_view action);
  // One page action, then the controller's own update.
  void wrapped_update();
  // A fresh capture, the controller's own drawing, then the payload to the page.
  void wrapped_draw();
  // The window's journal follows the game's logs and the round being played
  // from now on.
  void keep_journal(lumen::SessionJournal& kept);
  // The page went out of sight, came back into it, or is going away.
  void page_hidden();
  void page_shown();
  void page_left();
  // Takes a span out of sight out of the round's times now.
  void _exclude_hidden_time();

 private:
  lumen::PageRun& run();
  lumen::web::Page& page_;
  // What the payload of the last page_changed() was made of.
  struct Parts {
    std::string state;
    std::string phase;
    CaptureRecord capture;
    std::vector<ContentBlock> blocks;
  };
  std::optional<Parts> last_;
  // The page was last handed a level waiting for its first press.
  bool _ready_shown = false;
  std::unique_ptr<GameSeries> series_;
  std::unique_ptr<lumen::PageRun> run_;
};

// Installs the overlay on the controller when there is a page (the browser
// build, or a test's page); without one the controller stays as it is and
// nothing is returned.
std::unique_ptr<WebOverlay> apply_web_dom_overlay(Game& game, std::string_view bundle_id,
                                                  lumen::web::Page* page);

}  // namespace orchard
