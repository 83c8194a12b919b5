// What a game of the series is, once: everything a game implements so that
// lumen runs it on the desktop and in the browser (lumen/shell/game_runner).
// A game gives
//
//   - its identity before it exists (GameIdentity: its logs' key, its
//     program's name, its passes per second, its command line's usage);
//   - a way to make it (MakeGame) from what lumen decided (GameStart: the log
//     folders, the log clock, the host page, the command line);
//   - one pass: events, update, draw; and the run's end (finish);
//   - the page: its payload (PageState: the page's members and its own) when
//     it changed, and its page actions;
//   - what the journal needs: its clock, the round being played and its
//     mark, the activity, the span out of sight taken out, the stop;
//   - its logs: the session logger, its files in order, the open round's
//     records, the hook told when rows reach their files;
//   - on the desktop, if it has them: its report beside the logs, the
//     records it takes in from other devices, a file dropped on the window;
//   - its facts, through its facts program (lumen/shell/facts_output.h:
//     GameFacts, facts_main).
//
// The loop, the page's bridge and the payload's hand-over, the hidden time,
// the journal, the log place, the report's and the import's wiring and the
// page's `lumen_page_seen` hook are lumen's: a game writes none of them.
#pragma once

#include <cstddef>
#include <filesystem>
#include <functional>
#include <iosfwd>
#include <memory>
#include <optional>
#include <stdexcept>
#include <string>
#include <string_view>
#include <vector>

#include "browser/page_state.h"
#include "browser/web_journal.h"
#include "browser/web_page.h"
#include "core/background_writer.h"
#include "records/log_folder.h"
#include "records/shared_session_logger.h"

namespace lumen {

// What lumen knows of a game before making it.
struct GameIdentity {
  std::string_view key;      // the logs' game key
  std::string_view program;  // the program's name: its folder in the user's data directory
  int fps = 60;              // passes per second
  std::string_view usage;    // its command line, said when refused ("" when it reads none)
};

// What a game is made with.
struct GameStart {
  // The command line after the program's name (the desktop's; empty in the browser).
  std::vector<std::string_view> args;
  // Where its logs go: lumen's one decision for the build tree, the Windows
  // zip, an installed program, the .deb and the browser (game_log_folders).
  LogFolders log_folders;
  // The clock of the session log's times (the journal's in the browser).
  SessionLogger::Clock log_clock = &local_now;
  // The host page, in the browser; nothing on the desktop.
  web::Page* page = nullptr;
};

// Thrown while a game is made for a command line it does not understand: the
// run says the usage on standard error and ends with status 2.
struct CommandLineRefused : std::invalid_argument {
  using std::invalid_argument::invalid_argument;
};

// Other devices' records taken in beside play, on the desktop.
class RecordsIntake {
 public:
  virtual ~RecordsIntake() = default;
  // Takes in what waits, without waiting for it.
  virtual void request() = 0;
  // Takes in a file dropped on the window.
  virtual void drop(const std::filesystem::path& file) = 0;
  // Ends what is under way; what it did not take waits for the next start.
  virtual void stop() noexcept = 0;
};

class SeriesGame {
 public:
  virtual ~SeriesGame() = default;

  // One pass, in this order. `events` handles every pending event (input)
  // and is false once the window was asked to close.
  virtual bool events() = 0;
  virtual void update() = 0;
  virtual void draw() = 0;
  // The run's end: a session still open ends "stopped", the rows that wait
  // are written or kept, the media the game holds are released.
  virtual void finish() = 0;

  // The page. Whether what the page is to show of this pass differs from
  // what it was to show at the last call (true at the first); the payload is
  // built only then (or after a hand-over that reached no page).
  virtual bool page_changed() = 0;
  // The payload: the page's members and the game's own (PageState::own).
  virtual PageState page_state() = 0;
  // One action from the page, before the pass's update; true when taken (the
  // canvas gets the focus back), false when the screen has no use for it.
  virtual bool take_action(std::string_view action) = 0;

  // What the journal and the page's comings and goings need.
  // The game's monotonic clock, in milliseconds.
  virtual double steady_ms() = 0;
  // Whether a round is being played whose items would be written.
  virtual bool round_open() = 0;
  // Takes the span from `from` to `to` (steady_ms) out of the round's times.
  virtual void exclude_time(double from, double to) = 0;
  // Finishes an open session as "stopped" and goes to the menu.
  virtual void stop() = 0;
  // The screen, phase and level as the journal's activity (a change is
  // activity too), and what it tells apart of the round being played.
  virtual const std::string& activity() = 0;
  virtual RoundMark round_mark() = 0;

  // The logs.
  virtual SessionLogger& session_log() = 0;
  // Its files, in the order their new records go to the page's store.
  virtual std::vector<JournalFile> log_files() = 0;
  // The round being played as leaving now would write it, the item still up
  // cut at `cut_at` (steady_ms); nothing without one or without such a file.
  virtual std::optional<OpenRound> open_round(double cut_at) = 0;
  // Called whenever rows reached one of its files.
  virtual void on_rows_written(std::function<void()> written) = 0;

  // The desktop's extras; none by default. The report beside the logs,
  // remade after each row; the records taken in from other devices, told
  // `imported` when rows were added; files dropped on the window.
  virtual std::unique_ptr<BackgroundWriter> report(std::ostream& /*err*/) { return nullptr; }
  virtual std::unique_ptr<RecordsIntake> records_intake(std::ostream& /*err*/,
                                                        std::function<void()> /*imported*/) {
    return nullptr;
  }
  virtual void on_file_dropped(std::function<void(const std::filesystem::path&)> /*dropped*/) {}
};

// Makes the game; throws CommandLineRefused for a command line it does not
// take, anything else when it cannot start.
using MakeGame = std::function<std::unique_ptr<SeriesGame>(GameStart start)>;

}  // namespace lumen
