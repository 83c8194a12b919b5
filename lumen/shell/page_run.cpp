/*
 * Ties a game to the host page's shell through callbacks into the game. They hold it by reference,
 * so the game must outlive the PageRun.
 */
#include "shell/page_run.h"

#include <utility>

#include "browser/page_state.h"

namespace lumen {

PageRun::PageRun(SeriesGame& game, web::Page& page)
    : shell(page,
            {[&game] { return game.steady_ms(); }, [&game] { return game.round_open(); },
             [&game](double from, double to) { game.exclude_time(from, to); },
             [&game] { game.stop(); }, [&game]() -> const std::string& { return game.activity(); },
             [&game] { return game.round_mark(); }}),
      game_(game) {}

void PageRun::update() {
  // Taken before the update, so this same pass's update and drawing already show what the action
  // did.
  if (const auto action = shell.begin_pass()) {
    if (game_.take_action(*action)) shell.bridge.focus();
  }
  game_.update();
}

void PageRun::draw() {
  game_.draw();
  // Asked every pass, so the game compares with the pass before.
  const bool changed = game_.page_changed();
  // The first pass hands the payload over even without a change, and a hand-over that failed
  // leaves `handed_` false, so the next pass builds it again.
  if (changed || !handed_) handed_ = shell.bridge.sync(page_payload(game_.page_state()));
  shell.end_pass();
}

void PageRun::keep_journal(SessionJournal& kept) {
  SeriesGame* g = &game_;
  shell.keep_journal(
      kept, {&g->session_log(), [g] { return g->log_files(); },
             [g](double cut_at) { return g->open_round(cut_at); }, [g] { return g->steady_ms(); }});
  g->on_rows_written([&kept] { kept.rows_written(); });
}

}  // namespace lumen
