// CPU cost of one complete pass of the loop (events, update, draw, present)
// for each screen, at 1440 x 900 with the real pictures, in each font the
// game may find: the built-in one, and the system's Korean font (Noto Sans
// CJK KR through fontconfig on Linux).
//   direct/<screen>/<font>    a pass drawn straight into the window, as
//                             where no frame can be kept
//   compose/<screen>/<font>   a pass that composes the frame (something drawn
//                             changed), kept as the renderer keeps it
//   retained/<screen>/<font>  a pass that shows the kept frame again
// The fonts in use are printed in the report's context (font_builtin,
// font_system).
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <memory>
#include <string>
#include <string_view>

#include "../tools/command_line.h"
#include "game_driver.h"
#include "media/media.h"
#include "platform_utils.h"

namespace {

using lumen::InputEvent;
using lumen::Key;
using orchard::Game;
using orchard::GameDriver;
using Composition = lumen::media::Screen::Composition;

enum class Screen { Menu, Ready, Running, Flash, LevelComplete, GameComplete, Guide };
enum class FontChoice { Builtin, System };

void press(Game& game) { game.handle_event_batch({InputEvent::key_down(Key::Space)}); }

orchard::FontSources font_sources(FontChoice font) {
  orchard::FontSources sources;
  if (font == FontChoice::Builtin) {
    // No font file beside the program and no system font: the built-in one.
    sources.base_dir = std::filesystem::temp_directory_path() / "orchard_44_bench_no_fonts";
    sources.system_lookup = nullptr;
  }
  return sources;
}

std::unique_ptr<GameDriver> game_at(Screen screen, FontChoice font) {
  orchard::GameOptions options;
  options.seed = 11;
  options.display = orchard::DisplaySettings::for_size({1440, 900});
  options.log_dir = std::filesystem::temp_directory_path() / "orchard_44_bench_logs";
  options.fonts = font_sources(font);
  auto driver = std::make_unique<GameDriver>(options);
  Game& g = driver->game();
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
      press(g);
      if (screen == Screen::GameComplete) g.start_level(orchard::TOTAL_LEVELS - 1);
      press(g);
      while (g.state() == orchard::GAME_STATES.PLAYING) g.update();
      break;
  }
  return driver;
}

enum class Mode { Direct, Compose, Retained };

void BM_Frame(benchmark::State& state, Screen screen, FontChoice font, Mode mode) {
  auto driver = game_at(screen, font);
  Game& g = driver->game();
  if (mode == Mode::Direct) g.screen->set_composition(Composition::Direct);
  for (auto _ : state) {
    if (mode == Mode::Compose) g.screen->recompose();
    if (screen == Screen::Flash) driver->hold_flash(orchard::FLASH_FRAMES);
    if (screen == Screen::Running || screen == Screen::Flash)
      driver->hold_picture(50);  // stay on one picture
    g.handle_events();
    g.update();
    g.draw();
  }
  state.counters["composed_share"] =
      static_cast<double>(g.screen->composed_passes()) /
      static_cast<double>(std::max<std::uint64_t>(1, g.screen->presented_passes()));
  driver->stop_session();
}

constexpr std::string_view USAGE =
    "usage: orchard_44_frame_bench [--benchmark_<option>=<value> ...]\n"
    "The CPU cost of one pass of the loop for each screen, in each font, drawn directly,\n"
    "composed or retained. It takes Google Benchmark's options, which --help lists.\n";

void print_usage() {
  std::cout << USAGE << '\n' << std::flush;
  benchmark::PrintDefaultHelp();
}

std::string family(FontChoice font) {
  auto loaded = orchard::load_ui_font(20, font_sources(font));
  return loaded ? loaded->family() : "";
}

}  // namespace

int main(int argc, char** argv) {
  // Google Benchmark takes its own options (and answers --help); whatever it
  // leaves is refused.
  benchmark::Initialize(&argc, argv, print_usage);
  tool::CommandLine(argc, argv, USAGE, {}).arguments(0, 0);
  setenv("SDL_VIDEODRIVER", "dummy", 0);
  setenv("SDL_RENDER_DRIVER", "software", 0);
  lumen::media::init();
  const std::pair<const char*, Screen> screens[] = {
      {"menu", Screen::Menu},
      {"ready_board", Screen::Ready},
      {"running_board", Screen::Running},
      {"running_flash", Screen::Flash},
      {"level_complete", Screen::LevelComplete},
      {"game_complete", Screen::GameComplete},
      {"guide", Screen::Guide},
  };
  const std::pair<const char*, FontChoice> fonts[] = {{"builtin", FontChoice::Builtin},
                                                      {"system", FontChoice::System}};
  const std::pair<const char*, Mode> modes[] = {
      {"direct", Mode::Direct}, {"compose", Mode::Compose}, {"retained", Mode::Retained}};
  for (const auto& [font_name, font] : fonts) {
    benchmark::AddCustomContext(std::string("font_") + font_name, family(font));
  }
  for (const auto& [mode_name, mode] : modes) {
    for (const auto& [font_name, font] : fonts) {
      for (const auto& [screen_name, screen] : screens) {
        const std::string name = std::string(mode_name) + "/" + screen_name + "/" + font_name;
        benchmark::RegisterBenchmark(name.c_str(), BM_Frame, screen, font, mode)
            ->Unit(benchmark::kMicrosecond);
      }
    }
  }
  benchmark::RunSpecifiedBenchmarks();
  benchmark::Shutdown();
  lumen::media::shutdown();
  return 0;
}
