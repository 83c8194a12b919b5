// 짝수 누르기 on the desktop and in the browser, on the series' shell.
//
//   lumen_test_even [--log-dir DIR] [--seed N] [--frames N] [--press-evens]
//
// --frames sets how many passes each number shows; --press-evens has the
// program put a Space key into its own event queue whenever an even number
// appears (a scripted player for the tests).
#include <cstdlib>
#include <iostream>
#include <optional>
#include <string>
#include <string_view>

#include "builtin_font.h"
#include "even_game.h"
#include "even_texts.h"
#include "font_search.h"
#include "frame_clock.h"
#include "input_events.h"
#include "log_folder.h"

namespace {

using even_game::EvenGame;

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

}  // namespace

int main(int argc, char** argv) {
  const std::optional<Args> args = parse(argc, argv);
  if (!args) {
    std::cerr << "usage: lumen_test_even [--log-dir DIR] [--seed N] [--frames N] [--press-evens]\n";
    return 2;
  }
  if (!lumen::media::init()) return 1;
  int status = 0;
  try {
    lumen::media::Screen screen(std::string(even_game::text("title")), even_game::BOARD_SIZE, true);
    const auto big = lumen::open_font_with_fallback(
        std::nullopt, nullptr, lumen::builtin_font_data(), even_game::NUMBER_SIZE);
    const auto small =
        lumen::open_font_with_fallback(std::nullopt, nullptr, lumen::builtin_font_data(), 36);
    EvenGame game(args->options);
    lumen::FrameClock clock;
    std::optional<double> event_time;
    bool running = true;
    std::optional<int> shown;
    while (running) {
      running = lumen::dispatch_events(lumen::media::poll_events(),
                                       {[&game] { game.leave(); },
                                        [&game](lumen::Key k) { game.key(k); },
                                        [&game](const lumen::InputEvent&) { game.press(); },
                                        {},
                                        {}},
                                       event_time);
      game.update();
      if (args->press_evens && game.number() != shown) {
        shown = game.number();
        if (shown && even_game::is_target(*shown))
          lumen::media::push_event(lumen::InputEvent::key_down(lumen::Key::Space));
      }
      game.draw(screen, *big, *small);
      clock.tick(even_game::FPS);
    }
    game.end_run();
  } catch (const std::exception& e) {
    std::cerr << even_game::GAME_KEY << ": " << e.what() << '\n';
    status = 1;
  }
  lumen::media::shutdown();
  return status;
}
