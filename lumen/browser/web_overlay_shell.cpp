/*
 * Connects a game to the browser page for one run. run_web_game makes the journal, then the game
 * that may use it, then the loop, and keeps them in one static WebRun shared by the frame
 * callbacks and page_seen. Hiding and showing the page only record times; the next begin_pass
 * after a return, or page_left, takes the span out of the round.
 */
#include "browser/web_overlay_shell.h"

#include <utility>

#include "browser/web_loop.h"
#include "media/media.h"

namespace lumen::web {

Page* PageBridge::_bridge() {
  if (page_ == nullptr) return nullptr;
  try {
    return page_->has_ui() ? page_ : nullptr;
  } catch (...) {
    return nullptr;
  }
}

void PageBridge::focus() {
  Page* page = _bridge();
  if (page == nullptr) return;
  try {
    page->focus_canvas();
  } catch (...) {
  }
}

std::optional<std::string> PageBridge::consume_action() {
  using Type = JsValue::Type;
  Page* page = _bridge();
  if (page == nullptr) return std::nullopt;
  JsValue value;
  try {
    value = page->consume_action();
  } catch (...) {
    return std::nullopt;
  }
  // The test goes by type, so the number 0 gives nothing while the string "0" is returned as an
  // action.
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

bool PageBridge::sync(const json::Value& payload) {
  Page* page = _bridge();
  if (page == nullptr) return false;
  std::string text = json::encode(payload);
  if (_cache == text) return true;
  _cache = text;  // a hand-over that fails still counts as done
  try {
    page->set_state(text);
  } catch (...) {
  }
  return true;
}

OverlayShell::OverlayShell(Page& page, OverlayGame game) : bridge(&page), game_(std::move(game)) {}

void OverlayShell::keep_journal(SessionJournal& kept, SessionJournal::Source source) {
  journal = &kept;
  kept.follow(std::move(source));
}

std::optional<std::string> OverlayShell::begin_pass() {
  // While the page is still hidden shown_at_ is empty, so a pass run then leaves the span open.
  if (shown_at_) exclude_hidden_time();
  return bridge.consume_action();
}

void OverlayShell::end_pass() {
  if (journal != nullptr) journal->note(game_.activity(), game_.round_mark());
}

void OverlayShell::page_hidden() {
  // A second hide before any pass extends the first span: hidden at 100, shown at 300, hidden at
  // 400 and shown at 900 takes out 100 to 900 once.
  if (!hidden_since_) hidden_since_ = game_.steady_ms();
  shown_at_.reset();
  if (journal != nullptr) journal->touch(game_.round_open());
}

void OverlayShell::page_shown() {
  if (hidden_since_) shown_at_ = game_.steady_ms();
}

void OverlayShell::page_left() {
  auto stop = [this] {
    // Comes before the stop, so the round's times already lack the hidden span when the session
    // ends.
    exclude_hidden_time();
    if (journal != nullptr) journal->touch(game_.round_open());
    try {
      game_.stop();
    } catch (...) {
    }
    try {
      media::poll_events();
    } catch (...) {
    }
  };
  if (journal != nullptr) {
    journal->leave(stop);
  } else {
    stop();
  }
}

void OverlayShell::exclude_hidden_time() {
  if (!hidden_since_) return;
  // Without a recorded return the span runs to now: hidden at 100 and left at 250 takes out 100 to
  // 250.
  const double to = shown_at_ ? *shown_at_ : game_.steady_ms();
  game_.exclude_time(*hidden_since_, to);
  hidden_since_.reset();
  shown_at_.reset();
}

namespace {

// Everything the browser's frame callbacks need, for the whole run.
struct WebRun {
  std::unique_ptr<SessionJournal> journal;  // outlives the game, whose log clock it is
  WebGame game;
  std::unique_ptr<WebLoop> loop;
};

WebRun& web_run() {
  static WebRun run;
  return run;
}

// The end of the run: the session closed, the game gone, the media shut down.
void finish_web_run() {
  WebRun& run = web_run();
  if (run.game.finish) {
    try {
      run.game.finish();
    } catch (...) {
    }
  }
  // Drops the run's hold on the game's objects before media shuts down, and clears overlay, which
  // page_seen tests.
  run.game = WebGame{};
  media::shutdown();
}

}  // namespace

void run_web_game(std::string_view game_key, const char* page_seen_handler, double fps,
                  MakeWebGame make) {
  Page* page = browser_page();
  if (page == nullptr) return;
  WebRun& run = web_run();
  try {
    // A throw here leaves the journal null and the game is still made; a throw from take_legacy
    // keeps the journal already built.
    run.journal = std::make_unique<SessionJournal>(*page, std::string(game_key));
    run.journal->take_legacy();
  } catch (...) {
  }
  watch_page(page_seen_handler);
  try {
    run.game = make(run.journal.get());
  } catch (...) {
    show_stopped();
    finish_web_run();
    return;
  }
  run.loop = std::make_unique<WebLoop>(
      fps, WebLoop::Steps{[&run] { return run.game.events(); }, [&run] { run.game.pass(); },
                          finish_web_run, note_pass});
  // The run is static, so the reference captured here stays valid after this function returns.
  request_animation_frames([&run](double now_ms) { return run.loop->frame(now_ms); });
}

void page_seen(int seen) {
  WebRun& run = web_run();
  // The page is watched before the game and loop exist, so events that come too early, or after
  // the end, are dropped.
  if (run.game.overlay == nullptr || !run.game.owner || !run.loop || run.loop->ended()) return;
  try {
    if (seen == static_cast<int>(PageSeen::Left)) {
      run.game.overlay->page_left();
    } else if (seen == static_cast<int>(PageSeen::Hidden)) {
      run.game.overlay->page_hidden();
    } else {
      run.game.overlay->page_shown();
    }
  } catch (...) {
  }
}

}  // namespace lumen::web
