// CPU cost of one complete pass of the loop (events, update, draw, present)
// for each screen, at 1440 x 900 with the real fonts and pictures.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <memory>

#include "game.h"
#include "media.h"

namespace {

using lumen::InputEvent;
using lumen::Key;
using orchard::Game;

enum class Screen { Menu, Ready, Running, Flash, LevelComplete, GameComplete, Guide };

void press(Game& game) { game.handle_event_batch({InputEvent::key_down(Key::Space)}); }

std::unique_ptr<Game> game_at(Screen screen) {
  orchard::GameOptions options;
  options.seed = 11;
  options.display = orchard::DisplaySettings::for_size({1440, 900});
  options.log_dir = std::filesystem::temp_directory_path() / "orchard_44_bench_logs";
  auto game = std::make_unique<Game>(options);
  Game& g = *game;
  switch (screen) {
    case Screen::Menu: break;
    case Screen::Guide: g.handle_event_batch({InputEvent::key_down(Key::I)}); break;
    case Screen::Ready: press(g); break;
    case Screen::Running:
    case Screen::Flash:
      press(g);
      press(g);
      break;
    case Screen::LevelComplete:
    case Screen::GameComplete:
      if (screen == Screen::GameComplete) g.level_manager.current_level = 19;
      press(g);
      if (screen == Screen::GameComplete) g.start_level(19);
      press(g);
      while (g.state == orchard::GAME_STATES.PLAYING) g.update();
      break;
  }
  return game;
}

void BM_Frame(benchmark::State& state, Screen screen) {
  auto game = game_at(screen);
  Game& g = *game;
  for (auto _ : state) {
    if (screen == Screen::Flash) g.flash_timer = 14;
    if (screen == Screen::Running || screen == Screen::Flash)
      g.item_timer = 50;  // stay on one picture
    g.handle_events();
    g.update();
    g.draw();
  }
  g._finish_session("stopped");
}

BENCHMARK_CAPTURE(BM_Frame, menu, Screen::Menu)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Frame, ready_board, Screen::Ready)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Frame, running_board, Screen::Running)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Frame, running_flash, Screen::Flash)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Frame, level_complete, Screen::LevelComplete)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Frame, game_complete, Screen::GameComplete)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(BM_Frame, guide, Screen::Guide)->Unit(benchmark::kMicrosecond);

}  // namespace

int main(int argc, char** argv) {
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_RENDER_DRIVER", "software", 0);
  benchmark::Initialize(&argc, argv);
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  lumen::media::shutdown();
  return 0;
}
