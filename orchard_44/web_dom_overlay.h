// The browser overlay: the page draws the menu, the heads-up lines, the
// board's text boxes and the dialogs from a JSON state the game hands over
// after every frame, and sends back short actions.
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "game.h"
#include "json_text.h"
#include "shared_session_logger.h"
#include "web_page.h"

namespace orchard {

class WebOverlay;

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

// One session as the journal keeps it. While open, `status` is empty and
// `ended_at` is its last activity; once its row was written, `status` and
// `ended_at` are the row's and `saving` is the save of the files that keeps it.
struct JournalEntry {
  std::string status;
  lumen::LocalTime started_at{};
  lumen::LocalTime ended_at{};
  std::vector<std::int64_t> counters;  // in the order of SessionLogger::COUNTERS
  int saving = 0;
  friend bool operator==(const JournalEntry&, const JournalEntry&) = default;
};

// A closed tab must not lose its session. The journal keeps the open session
// (start to the microsecond, counters, last activity) in the page's
// synchronous storage, rewritten whenever it changes. When the page goes away
// the session is finished as "stopped" at one instant; at the next load a
// journal left behind becomes its row, unless the log already holds a row
// started at that second. A written row stays in the journal until the files
// holding it have been saved, so a save cut short by the tab closing is made
// up for at the next load and a save that did finish is not repeated.
class SessionJournal {
 public:
  SessionJournal(lumen::web::Page& page, std::string storage_key,
                 lumen::SessionLogger::Clock clock = &lumen::local_now);

  // The time for the game's logger: the clock's, held still while the page
  // is leaving so the journal and the row agree to the microsecond.
  lumen::LocalTime now() const;

  // Writes the rows of the sessions a previous visit left behind, each once,
  // through a logger for `game_key`'s log in `log_dir`.
  void recover(const std::string& game_key, const std::filesystem::path& log_dir);

  // After every pass: stores the logger's open session when it changed;
  // `activity` changing (the screen, the phase, the level) moves the last
  // activity without a change of counters.
  void note(const lumen::SessionLogger& logger, std::string_view activity = {});
  // A row of `logger`'s file was written: the entries it stands for wait for
  // the files to be saved, and a save starts.
  void row_written(const lumen::SessionLogger& logger);
  // Other rows reached the log's folder (the per-picture record): save the files.
  void files_written() { start_save(); }
  // The page is going away: the open session ends as "stopped" now.
  void leave(WebOverlay& overlay);
  // The page was hidden: the open session's last activity is now.
  void touch();

  const std::vector<JournalEntry>& entries() const { return entries_; }
  const std::string& storage_key() const { return key_; }

  // The stored text of `entries`, and back; lines that do not read are left out.
  static std::string encode(const std::vector<JournalEntry>& entries);
  static std::vector<JournalEntry> decode(std::string_view text);

 private:
  JournalEntry* open_entry();
  void store();
  void start_save();
  void saved(int request, bool ok);

  lumen::web::Page& page_;
  std::string key_;
  lumen::SessionLogger::Clock clock_;
  std::optional<lumen::LocalTime> held_;
  std::vector<JournalEntry> entries_;
  std::string activity_;
  int saves_started_ = 0;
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

  // Kept up to date after every pass when set.
  SessionJournal* journal = nullptr;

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
