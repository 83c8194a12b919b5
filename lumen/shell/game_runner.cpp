/*
 * Builds a game from what the platform decides and carries it to its end, in the browser or on the
 * desktop as the build selects. Both paths fill a GameStart with the log folders and pass it to
 * the game's maker. In the browser the page then calls the passes through the callbacks it was
 * given; on the desktop the loop runs here, and everything is taken down in a fixed order after
 * it.
 */
#include "shell/game_runner.h"

#include <algorithm>
#include <exception>
#include <iostream>
#include <memory>
#include <utility>

#include "browser/web_overlay_shell.h"
#include "browser/web_page.h"
#include "core/console.h"
#include "core/executable_dir.h"
#include "core/frame_clock.h"
#include "media/media.h"
#include "shell/game_shell.h"
#include "shell/page_run.h"

namespace lumen {

LogFolders game_log_folders(std::string_view program) {
#if defined(__EMSCRIPTEN__)
  (void)program;
  return {program_log_dir(), std::nullopt};
#else
#if defined(LUMEN_INSTALLED)
  constexpr LogPlace built = LogPlace::UserData;
#else
  constexpr LogPlace built = LogPlace::BesideProgram;
#endif
  return log_folders(log_place(built, executable_dir()),
                     [program] { return media::user_data_dir(program); });
#endif
}

namespace {

#if defined(__EMSCRIPTEN__)

int run_in_browser(const GameIdentity& identity, const MakeGame& make) {
  web::Page* page = web::browser_page();
  if (page == nullptr) return 0;  // not in the browser
  web::run_web_game(identity.key, identity.fps, [&](SessionJournal* journal) {
    GameStart start;
    start.log_folders = game_log_folders(identity.program);
    if (journal != nullptr) start.log_clock = [journal] { return journal->now(); };
    start.page = page;
    // Members are destroyed in reverse order of declaration, and PageRun keeps a reference to the
    // game, so the two must stay in this order.
    struct Run {
      std::unique_ptr<SeriesGame> game;
      std::unique_ptr<PageRun> page;  // goes before the game
    };
    auto run = std::make_shared<Run>();
    run->game = make(std::move(start));
    run->page = std::make_unique<PageRun>(*run->game, *page);
    if (journal != nullptr) run->page->keep_journal(*journal);
    SeriesGame* game = run->game.get();
    PageRun* on_page = run->page.get();
    // The callbacks hold raw pointers; the shared `run` handed over with them is what keeps the
    // game and its PageRun alive.
    return web::WebGame{run, &on_page->shell, [game] { return game->events(); },
                        [on_page] { on_page->pass(); }, [game] { game->finish(); }};
  });
  return 0;
}

#else

int run_on_desktop(int argc, char** argv, const GameIdentity& identity, const MakeGame& make) {
  use_parent_console();
  GameStart start;
  // The arguments are views into argv, not copies.
  for (int i = 1; i < argc; ++i) start.args.emplace_back(argv[i]);
  // An empty usage marks a game that reads no command line; --help then reaches the game like any
  // other argument.
  const bool reads_command_line = !identity.usage.empty();
  if (reads_command_line && std::ranges::any_of(start.args, [](std::string_view arg) {
        return arg == "--help" || arg == "-h";
      })) {
    std::cout << "usage: " << identity.program << ' ' << identity.usage << '\n';
    return 0;
  }
  int status = 0;
  // The report outlives the game, whose last rows ask it for a page; the
  // intake too, which takes in beside play.
  std::unique_ptr<BackgroundWriter> report;
  std::unique_ptr<RecordsIntake> intake;
  std::unique_ptr<SeriesGame> game;
  try {
    start.log_folders = game_log_folders(identity.program);
    game = make(std::move(start));
    report = game->report(std::cerr);
    if (report) game->on_rows_written([writer = report.get()] { writer->request(); });
    // A game may have an intake without a report, so the writer is tested at each call.
    intake = game->records_intake(std::cerr, [writer = report.get()] {
      if (writer != nullptr) writer->request();
    });
    if (intake) {
      game->on_file_dropped(
          [taker = intake.get()](const std::filesystem::path& file) { taker->drop(file); });
      // Asked for once at the start, so records already waiting are taken in without a drop.
      intake->request();
    }
    FrameClock clock(pumping_time_source());
    run_loop(clock, identity.fps,
             {[&game] { return game->events(); }, [&game] { game->update(); },
              [&game] { game->draw(); }});
  } catch (const CommandLineRefused&) {
    std::cerr << "usage: " << identity.program << ' ' << identity.usage << '\n';
    status = 2;
  } catch (const std::exception& e) {
    std::cerr << identity.program << ": " << e.what() << '\n';
  } catch (...) {
  }
  // Null when the maker threw. After an exception out of the loop the game still finishes, and
  // whatever finish throws is dropped so that the shutdown below goes on.
  if (game) {
    try {
      game->finish();
    } catch (...) {
    }
    // The game goes while the writer and the intake that its hooks point to still exist.
    game.reset();
  }
  // An import under way ends first (what it did not take waits for the next
  // start); then the report asked for last is written.
  if (intake) intake->stop();
  if (report) report->finish();
  media::shutdown();
  return status;
}

#endif

}  // namespace

int run_game(int argc, char** argv, const GameIdentity& identity, const MakeGame& make) {
#if defined(__EMSCRIPTEN__)
  (void)argc;
  (void)argv;
  return run_in_browser(identity, make);
#else
  return run_on_desktop(argc, argv, identity, make);
#endif
}

}  // namespace lumen
