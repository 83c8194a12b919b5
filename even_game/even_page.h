// What 짝수 누르기 hands the series' page after each frame, and what the
// page's buttons send back.
#pragma once

#include <string_view>

#include "browser/page_state.h"
#include "core/json_text.h"
#include "even_game.h"

namespace even_game {

// The page's actions this game takes: the menu's start button, the
// summary's button.
inline constexpr std::string_view ACTION_START = lumen::PAGE_ACTIONS.START;
inline constexpr std::string_view ACTION_MENU = lumen::PAGE_ACTIONS.MENU;

// The state payload: the page's members in their order, then the phase
// ("running" while the numbers pass, else "").
lumen::PageState page_state(const EvenGame& game);
lumen::json::Value payload(const EvenGame& game);

// One action from the page; an action the screen has no use for is dropped.
// True when it was taken.
bool take_action(EvenGame& game, std::string_view action);

}  // namespace even_game
