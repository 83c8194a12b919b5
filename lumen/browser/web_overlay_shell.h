// The game-neutral half of a game's browser overlay: the bridge to the host
// page, the payload handed over only when it changed, the page going out of
// sight, into sight and away, the journal of the game's logs, and the run of
// the game on the browser's animation frames. The game gives what is its own
// (its rules and drawing, its payload's content, its activity and its log
// files); the page's calls stay in web_page.
#pragma once

#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "browser/web_journal.h"
#include "browser/web_page.h"
#include "core/json_text.h"

namespace lumen::web {

// Reaches the page's UI object afresh at every call and swallows every failure.
class PageBridge {
 public:
  explicit PageBridge(Page* page) : page_(page) {}

  void focus();
  // The pending action as text; nothing for no value, "", false or 0.
  std::optional<std::string> consume_action();
  // Hands the payload over when its text differs from the last one handed
  // over; false when there was no page to hand it to.
  bool sync(const json::Value& payload);

  // The text last handed over.
  std::optional<std::string> _cache;

 private:
  Page* _bridge();
  Page* page_;
};

// The payload to the page, built and encoded only when what it is made of
// (`Parts`, compared with ==) changed since the last one the page received.
template <class Parts>
class PayloadHandOver {
 public:
  // `same(last)` tells whether the parts now are `last`; `take()` copies
  // them; `build()` makes the payload.
  template <class Same, class Take, class Build>
  void hand_over(PageBridge& bridge, Same same, Take take, Build build) {
    if (last_ && same(*last_)) return;
    if (bridge.sync(build())) {
      last_ = take();
    } else {
      last_.reset();
    }
  }

 private:
  std::optional<Parts> last_;
};

// What the overlay's shell asks of the game.
struct OverlayGame {
  // The game's monotonic clock, in milliseconds.
  std::function<double()> steady_ms;
  // Whether a round is being played (its items so far would be written).
  std::function<bool()> round_open;
  // Takes the span from `from` to `to` (steady_ms) out of the round's times.
  std::function<void(double from, double to)> exclude_time;
  // Finishes an open session as "stopped" and goes to the menu.
  std::function<void()> stop;
  // The screen, phase and level as the journal's activity (changing is
  // activity too), and what the journal tells apart of the round.
  std::function<const std::string&()> activity;
  std::function<RoundMark()> round_mark;
};

class OverlayShell {
 public:
  OverlayShell(Page& page, OverlayGame game);

  PageBridge bridge;
  // Kept up to date after every pass when set (keep_journal).
  SessionJournal* journal = nullptr;

  // The journal follows the game's logs (`source`) and the round being
  // played from now on.
  void keep_journal(SessionJournal& kept, SessionJournal::Source source);

  // Before each pass's update: a span out of sight ends, and the pending
  // page action, if any.
  std::optional<std::string> begin_pass();
  // After each pass's drawing and hand-over: the journal notes the pass.
  void end_pass();

  // The page went out of sight, and came back into it: the span is no time
  // an item was seen, and the first pass after it takes it out of the
  // round's times.
  void page_hidden();
  void page_shown();
  // The page is going away: the journal takes what leaving writes, the open
  // session ends as "stopped", and presses that reached the game before the
  // page began to go start nothing.
  void page_left();
  // Takes a span out of sight out of the round's times now.
  void exclude_hidden_time();

 private:
  OverlayGame game_;
  // When the page went out of sight, and came back into it.
  std::optional<double> hidden_since_;
  std::optional<double> shown_at_;
};

// A game's browser run, as the game makes it once the journal is there.
struct WebGame {
  // The game's objects, released at the end of the run.
  std::shared_ptr<void> owner;
  // The overlay's shell, told when the page is left, hidden or shown.
  OverlayShell* overlay = nullptr;
  // Handles the pending events; false once the window was asked to close.
  std::function<bool()> events;
  // One pass: the page's action and the update, the drawing, the hand-over.
  std::function<void()> pass;
  // The end of the run, before `owner` goes: the open session closed, the
  // media released.
  std::function<void()> finish;
};

// Makes the game for a journal of the page's log store (none when it could
// not be opened); throws when the game cannot start.
using MakeWebGame = std::function<WebGame(SessionJournal* journal)>;

// The browser entry's run: the journal for `game_key` (and what the build
// before left), the page watched through the exported function named
// `page_seen_handler` (which calls page_seen), the game, then one pass per
// frame of the browser, `fps` passes per second at most. A game that cannot
// start shows the page's "stopped" notice. Does nothing without a page.
void run_web_game(std::string_view game_key, const char* page_seen_handler, double fps,
                  MakeWebGame make);

// How the page was seen (PageSeen), for the running game's overlay.
void page_seen(int seen);

}  // namespace lumen::web
