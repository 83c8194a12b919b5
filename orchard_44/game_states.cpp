// The controller's state changes: a level's start, a press scored, a round's
// end, the next level, and the named operations the browser overlay calls.
#include "game.h"

namespace orchard {

// The session opens first, since the round's record later takes its start time; the pictures are
// read last because their list comes from the round the level manager has just set up. The phase
// stays ready until _begin_running().
void Game::start_level(int level_index) {
  _ensure_session_started();
  level_manager_.start_level(level_index);
  phase_ = PHASE_READY;
  pressed_this_item_ = false;
  state_ = GAME_STATES.PLAYING;
  _load_round_pictures();
}

void Game::start_game() {
  license_scroll_offset_ = 0;
  summary_lines_.clear();
  start_level(0);
}

void Game::next_level_or_complete() {
  bool last = false;
  // A check that throws counts as not being the last level, so play goes on.
  try {
    last = level_manager_.is_last_level();
  } catch (...) {
    last = false;
  }
  if (last) {
    state_ = GAME_STATES.GAME_COMPLETE;
    try {
      _finish_session("completed");
    } catch (...) {
    }
    return;
  }
  level_manager_.next_level();
  start_level(level_manager_.current_level);
}

void Game::restart_level() { start_level(level_manager_.current_level); }

void Game::go_to_menu() {
  // On the game-complete screen the session has already been ended as completed, so only the other
  // screens end it as stopped.
  if (state_ != GAME_STATES.MENU && state_ != GAME_STATES.GAME_COMPLETE) {
    try {
      _finish_session("stopped");
    } catch (...) {
    }
  }
  license_scroll_offset_ = 0;
  summary_lines_.clear();
  state_ = GAME_STATES.MENU;
}

void Game::_press() {
  if (phase_ != PHASE_RUNNING || pressed_this_item_) return;
  // One press counts per picture; update() passes this flag to advance() and clears it for the
  // next.
  pressed_this_item_ = true;
  const auto result = level_manager_.register_press();
  // The event's own time is preferred, so a delay before it is handled does not shift the recorded
  // press.
  if (result) round_record_.press(event_time_ ? *event_time_ : steady_ms());
  if (result == PRESS_HIT) {
    flash_color_ = COLORS.SUCCESS;
    session_logger.increment("correct_actions", 1);
  } else if (result == PRESS_FALSE) {
    flash_color_ = COLORS.ERROR;
    session_logger.increment("wrong_actions", 1);
  }
  flash_timer_ = FLASH_FRAMES;
}

void Game::_finish_round() {
  const LevelInfo info = level_manager_.get_level_info();
  const std::string hits = std::to_string(info.hits);
  const std::string targets = std::to_string(info.total_targets);
  const std::string misses = std::to_string(info.misses);
  const std::string false_presses = std::to_string(info.false_alarms);
  summary_lines_ = {
      lumen::fill_text(text("board.summary_hits"), {{"hits", hits}, {"targets", targets}}),
      lumen::fill_text(text("board.summary_misses"),
                       {{"misses", misses}, {"false_presses", false_presses}}),
  };
  // Set before the session can be closed below, while the score can still belong to it. The
  // round's own rows wait for the next draw(), because update() has already set played_out and
  // _finish_session() then leaves them alone.
  session_logger.set_metric("score", info.hits);
  if (level_manager_.is_last_level()) {
    state_ = GAME_STATES.GAME_COMPLETE;
    _finish_session("completed");
  } else {
    state_ = GAME_STATES.LEVEL_COMPLETE;
  }
}

void Game::_go_next_level() {
  level_manager_.next_level();
  start_level(level_manager_.current_level);
}

void Game::_act() {
  if (state_ == GAME_STATES.MENU) {
    start_level(0);
  } else if (state_ == GAME_STATES.PLAYING) {
    if (phase_ == PHASE_READY) {
      _begin_running();
    } else {
      _press();
    }
  } else if (state_ == GAME_STATES.LEVEL_COMPLETE) {
    _go_next_level();
  } else if (state_ == GAME_STATES.GAME_COMPLETE) {
    state_ = GAME_STATES.MENU;
  }
}

}  // namespace orchard
