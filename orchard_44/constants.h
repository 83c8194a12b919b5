// Fixed numbers shared by every part of the game: window and layout size, frame
// rate, palette, font sizes, state names, the level table and the picture pool.
#pragma once

#include <array>
#include <optional>
#include <string_view>
#include <utility>

#include "browser/page_state.h"
#include "media/media_types.h"

namespace orchard {

using lumen::Color;

inline constexpr int FPS = 60;
inline constexpr int TOTAL_LEVELS = 20;

// The program's name: its files (orchard_44.js, .wasm, .data, the web
// manifest), its folder in the user's data directory and the overlay's
// bundle identifier.
inline constexpr std::string_view PROGRAM_NAME = "orchard_44";

struct ScreenSize {
  int width = 0;
  int height = 0;
  friend bool operator==(const ScreenSize&, const ScreenSize&) = default;
};

// The browser's fixed drawing size, which the page's canvas keeps.
inline constexpr ScreenSize BROWSER_SCREEN_SIZE{1440, 900};

// The window size for a desktop of the given size; the browser's fixed size
// when the desktop size is unknown.
ScreenSize screen_size_for_desktop(std::optional<ScreenSize> desktop);

// Window size: the browser's fixed 1440 x 900, or a size that fits the desktop.
// Initialises the media library on the desktop to read the desktop size.
ScreenSize get_optimal_screen_size();

// Window size and font sizes, fixed for a run. Layout happens in this space.
struct DisplaySettings {
  int SCREEN_WIDTH = 1440;
  int SCREEN_HEIGHT = 900;
  int FONT_SIZE_LARGE = 67;
  int FONT_SIZE_MEDIUM = 49;
  int FONT_SIZE_SMALL = 34;

  static DisplaySettings for_size(ScreenSize size);
};

// The settings of this run, computed on first use and never again.
const DisplaySettings& display_settings();

struct Palette {
  Color WHITE{255, 255, 255};
  Color BLACK{46, 54, 62};
  Color DARK_GRAY{106, 116, 126};
  Color LIGHT_GRAY{234, 240, 244};
  Color BACKGROUND{247, 250, 252};
  Color PANEL{232, 241, 246};
  Color PANEL_BORDER{148, 178, 198};
  Color SUCCESS{66, 162, 105};
  Color ERROR{211, 98, 92};
  Color ACCENT{250, 189, 92};
  Color HEADER{72, 132, 162};
  Color SOFT_BLUE{224, 238, 246};
};
inline constexpr Palette COLORS{};

// The palette by name, in the order of its fields: what the page, its web
// manifest and its icons take (tools/game_facts.cpp).
inline constexpr std::array<std::pair<std::string_view, Color Palette::*>, 12> COLOR_NAMES{{
    {"WHITE", &Palette::WHITE},
    {"BLACK", &Palette::BLACK},
    {"DARK_GRAY", &Palette::DARK_GRAY},
    {"LIGHT_GRAY", &Palette::LIGHT_GRAY},
    {"BACKGROUND", &Palette::BACKGROUND},
    {"PANEL", &Palette::PANEL},
    {"PANEL_BORDER", &Palette::PANEL_BORDER},
    {"SUCCESS", &Palette::SUCCESS},
    {"ERROR", &Palette::ERROR},
    {"ACCENT", &Palette::ACCENT},
    {"HEADER", &Palette::HEADER},
    {"SOFT_BLUE", &Palette::SOFT_BLUE},
}};
static_assert(sizeof(Palette) == COLOR_NAMES.size() * sizeof(Color), "every colour has its name");

// The actions the page's buttons send back to the game: the series' page's.
using PageActionNames = lumen::PageActionNames;
inline constexpr const PageActionNames& PAGE_ACTIONS = lumen::PAGE_ACTIONS;

struct GameStateNames {
  std::string_view MENU = "menu";
  std::string_view PLAYING = "playing";
  std::string_view FEEDBACK = "feedback";
  std::string_view LEVEL_COMPLETE = "level_complete";
  std::string_view GAME_COMPLETE = "game_complete";
  std::string_view LICENSE = "license";
};
inline constexpr GameStateNames GAME_STATES{};

struct LevelConfig {
  int count = 0;   // pictures in the round
  int frames = 0;  // frames each picture stays on screen
  double target_ratio = 0.0;
};

LevelConfig get_level_config(int level_index);

inline constexpr std::array<std::string_view, 14> ICON_POOL{
    "사과",   "우산",   "가위",   "열쇠", "컵",   "모자", "책",
    "숟가락", "주전자", "빗자루", "신발", "부채", "냄비", "전화기",
};

}  // namespace orchard
