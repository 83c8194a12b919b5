// A game of the series (SeriesGame) on the host page: the page's action
// before the update, the payload handed over after the drawing only when the
// game says it changed, the journal of its logs, and the page going out of
// sight, into sight and away (lumen::web::OverlayShell).
#pragma once

#include "browser/web_journal.h"
#include "browser/web_overlay_shell.h"
#include "browser/web_page.h"
#include "shell/series_game.h"

namespace lumen {

class PageRun {
 public:
  PageRun(SeriesGame& game, web::Page& page);
  PageRun(const PageRun&) = delete;
  PageRun& operator=(const PageRun&) = delete;

  web::OverlayShell shell;

  // A span out of sight ends, the page's pending action goes to the game,
  // then the game's update.
  void update();
  // The game's drawing, the payload to the page when it changed, then the
  // journal notes the pass.
  void draw();
  // Both: one pass of the browser's loop after its events.
  void pass() {
    update();
    draw();
  }

  // The journal follows the game's logs and the round being played from now on.
  void keep_journal(SessionJournal& kept);

  void page_hidden() { shell.page_hidden(); }
  void page_shown() { shell.page_shown(); }
  void page_left() { shell.page_left(); }
  // Takes a span out of sight out of the round's times now.
  void exclude_hidden_time() { shell.exclude_hidden_time(); }

 private:
  SeriesGame& game_;
  // The page received the payload last built.
  bool handed_ = false;
};

}  // namespace lumen
