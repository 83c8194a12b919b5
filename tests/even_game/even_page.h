// What 짝수 누르기 hands the series' page after each frame, and what the
// page's buttons send back.
#pragma once

#include <string_view>

#include "core/json_text.h"
#include "even_game.h"

namespace even_game {

// The page's actions: the menu's start button, the summary's button.
inline constexpr std::string_view ACTION_START = "start";
inline constexpr std::string_view ACTION_MENU = "menu";

// The state payload: the page's members in their order, then the phase
// ("running" while the numbers pass, else "").
lumen::json::Value payload(const EvenGame& game);

// One action from the page; an action the screen has no use for is dropped.
// True when it was taken.
bool take_action(EvenGame& game, std::string_view action);

}  // namespace even_game
