// The round's timing, counted in frames: the pictures begin, each stays its
// level's number of frames, and the border's flash counts down.
#include "game.h"

namespace orchard {

void Game::_begin_running() {
  phase_ = PHASE_RUNNING;
  item_timer_ = level_manager_.get_round()->frames;
  pressed_this_item_ = false;
  // A round played out whose end was never presented is handed on first.
  _write_round_record(steady_ms());
  const Round& round = *level_manager_.get_round();
  round_record_.begin(session_logger.started_at, level_manager_.current_level + 1);
  if (const std::string* item = round.current_item()) {
    round_record_.show(*item, *item == round.target);
  }
}

void Game::update() {
  if (flash_timer_ > 0) --flash_timer_;
  if (state_ != GAME_STATES.PLAYING || phase_ != PHASE_RUNNING) {
    _read_pictures_ahead();
    return;
  }
  --item_timer_;
  if (item_timer_ > 0) return;
  level_manager_.advance(pressed_this_item_);
  pressed_this_item_ = false;
  const Round& round = *level_manager_.get_round();
  if (round.is_done()) {
    round_record_.played_out = true;
    _finish_round();
    return;
  }
  if (const std::string* item = round.current_item()) {
    round_record_.show(*item, *item == round.target);
  }
  item_timer_ = round.frames;
}

}  // namespace orchard
