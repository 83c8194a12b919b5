// 짝수 누르기 on the series' shell: on the desktop in a window of its own
// (lumen::run_loop), in the browser in the series' page (run_web_game).
//
//   lumen_test_even [--log-dir DIR] [--seed N] [--frames N] [--press-evens]
//
// --frames sets how many passes each number shows; --press-evens has the
// program put a Space key into its own event queue whenever an even number
// appears (a scripted player for the tests).
#include <cstdlib>
#include <iostream>
#include <memory>
#include <optional>
#include <string>
#include <string_view>
#include <tuple>

#include "browser/web_overlay_shell.h"
#include "even_game.h"
#include "even_page.h"
#include "even_texts.h"
#include "media/builtin_font.h"
#include "media/font_search.h"
#include "records/log_folder.h"
#include "shell/game_shell.h"

#ifdef __EMSCRIPTEN__
#include <emscripten.h>
#endif

namespace {

using even_game::EvenGame;

struct Fonts {
  std::unique_ptr<lumen::media::Font> big = open(even_game::NUMBER_SIZE);
  std::unique_ptr<lumen::media::Font> small = open(36);

  static std::unique_ptr<lumen::media::Font> open(int size) {
    return lumen::open_font_with_fallback(std::nullopt, nullptr, lumen::builtin_font_data(), size);
  }
};

lumen::InputHandlers handlers(EvenGame& game) {
  return {[&game] { game.leave(); },
          [&game](lumen::Key k) { game.key(k); },
          [&game](const lumen::InputEvent&) { game.press(); },
          {},
          {}};
}

#ifdef __EMSCRIPTEN__

// Everything of one browser run, released at its end.
struct WebRun {
  lumen::media::Screen screen{std::string(even_game::text("title")), even_game::BOARD_SIZE, false};
  Fonts fonts;
  std::unique_ptr<EvenGame> game;
  std::unique_ptr<lumen::web::OverlayShell> overlay;
  // What the last payload was made of: the screen and the number's place.
  lumen::web::PayloadHandOver<std::tuple<std::string, std::string>> hand_over;
  std::optional<double> event_time;
};

lumen::web::WebGame make_web_game(lumen::SessionJournal* journal) {
  auto run = std::make_shared<WebRun>();
  even_game::Options options;
  if (journal != nullptr) options.log_clock = [journal] { return journal->now(); };
  run->game = std::make_unique<EvenGame>(std::move(options));
  EvenGame* game = run->game.get();
  game->page_shows_texts = true;
  run->overlay = std::make_unique<lumen::web::OverlayShell>(
      *lumen::web::browser_page(),
      lumen::web::OverlayGame{
          &lumen::media::now_ms, [] { return false; },  // no rows per number
          [](double, double) {}, [game] { game->leave(); },
          [game]() -> const std::string& { return game->state(); },
          [game] { return lumen::RoundMark{static_cast<std::size_t>(game->shown())}; }});
  if (journal != nullptr) {
    run->overlay->keep_journal(
        *journal,
        {&game->session_logger,
         [game] {
           return std::vector<lumen::JournalFile>{
               {std::string(lumen::SESSIONS_KIND), game->session_logger.log_path()}};
         },
         [](double) { return std::optional<lumen::OpenRound>(); }, &lumen::media::now_ms});
    game->session_logger.on_row_written = [journal] { journal->rows_written(); };
  }
  WebRun* r = run.get();
  return {run, r->overlay.get(),
          [r] { return lumen::handle_pending_events(handlers(*r->game), r->event_time); },
          [r] {
            if (const auto action = r->overlay->begin_pass()) {
              if (even_game::take_action(*r->game, *action)) r->overlay->bridge.focus();
            }
            r->game->update();
            r->game->draw(r->screen, *r->fonts.big, *r->fonts.small);
            const auto parts = [r] {
              return std::tuple(r->game->state(), r->game->position_line());
            };
            r->hand_over.hand_over(
                r->overlay->bridge, [&](const auto& last) { return last == parts(); }, parts,
                [r] { return even_game::payload(*r->game); });
            r->overlay->end_pass();
          },
          [r] { r->game->end_run(); }};
}

#else

struct Args {
  even_game::Options options;
  bool press_evens = false;
};

std::optional<Args> parse(int argc, char** argv) {
  Args args;
  lumen::LogFolders folders = lumen::log_folders(lumen::LogPlace::UserData, [] {
    return lumen::media::user_data_dir(even_game::PROGRAM_NAME);
  });
  args.options.log_dir = folders.log_dir;
  args.options.fallback_dir = folders.fallback_dir;
  for (int i = 1; i < argc; ++i) {
    const std::string_view arg = argv[i];
    const bool has_value = i + 1 < argc;
    if (arg == "--press-evens") {
      args.press_evens = true;
    } else if (arg == "--log-dir" && has_value) {
      args.options.log_dir = argv[++i];
      args.options.fallback_dir.reset();  // a folder named for a run keeps no fallback
    } else if (arg == "--seed" && has_value) {
      args.options.seed = static_cast<std::uint32_t>(std::strtoul(argv[++i], nullptr, 10));
    } else if (arg == "--frames" && has_value) {
      args.options.frames_per_number = std::atoi(argv[++i]);
    } else {
      return std::nullopt;
    }
  }
  return args;
}

int run_desktop(const Args& args) {
  lumen::media::Screen screen(std::string(even_game::text("title")), even_game::BOARD_SIZE, true);
  const Fonts fonts;
  EvenGame game(args.options);
  lumen::FrameClock clock(lumen::pumping_time_source());
  std::optional<double> event_time;
  std::optional<int> shown;
  lumen::run_loop(clock, even_game::FPS,
                  {[&] { return lumen::handle_pending_events(handlers(game), event_time); },
                   [&] {
                     game.update();
                     // The scripted player: a Space key for each even number, through the queue.
                     if (args.press_evens && game.number() != shown) {
                       shown = game.number();
                       if (shown && even_game::is_target(*shown))
                         lumen::media::push_event(lumen::InputEvent::key_down(lumen::Key::Space));
                     }
                   },
                   [&] { game.draw(screen, *fonts.big, *fonts.small); }});
  game.end_run();
  return 0;
}

#endif

}  // namespace

int main(int argc, char** argv) {
  if (!lumen::media::init()) return 1;
#ifdef __EMSCRIPTEN__
  (void)argc;
  (void)argv;
  lumen::web::run_web_game(even_game::GAME_KEY, "even_page_seen", even_game::FPS, &make_web_game);
  return 0;
#else
  const std::optional<Args> args = parse(argc, argv);
  if (!args) {
    std::cerr << "usage: lumen_test_even [--log-dir DIR] [--seed N] [--frames N] [--press-evens]\n";
    return 2;
  }
  int status = 0;
  try {
    status = run_desktop(*args);
  } catch (const std::exception& e) {
    std::cerr << even_game::GAME_KEY << ": " << e.what() << '\n';
    status = 1;
  }
  lumen::media::shutdown();
  return status;
#endif
}

#ifdef __EMSCRIPTEN__
// The page went away, out of sight or into sight again (lumen::web::PageSeen).
extern "C" EMSCRIPTEN_KEEPALIVE void even_page_seen(int seen) { lumen::web::page_seen(seen); }
#endif
