/*
 * Runs a Game that it owns by feeding it events and stepping it directly. press(), passes() and
 * play_round() all come down to pass(), which handles events, updates and perhaps draws, while the
 * hold calls write straight into the controller's frame counters.
 */
#include "game_driver.h"

#include "media/media.h"

namespace orchard {

GameDriver::GameDriver(GameOptions options) : game_(std::make_unique<Game>(std::move(options))) {}

bool GameDriver::pass(const std::vector<lumen::InputEvent>& events) {
  const bool running = game_->handle_event_batch(events);
  game_->update();
  // Passes are counted only while draw_every is positive; with 3, the frames come on passes 3, 6
  // and 9.
  if (draw_every > 0 && ++passes_run % draw_every == 0) game_->draw();
  return running;
}

bool GameDriver::press() { return pass({lumen::InputEvent::key_down(lumen::Key::Space)}); }

void GameDriver::passes(int count) {
  for (int i = 0; i < count; ++i) pass();
}

void GameDriver::draw() { game_->draw(); }

bool GameDriver::save_screen(const std::filesystem::path& file) {
  // draw() presents; the frame is read back by drawing it once more unpresented.
  game_->draw();
  game_->draw();
  return game_->screen->save_png(file);
}

void GameDriver::start_level(int level_index) { game_->start_level(level_index); }

void GameDriver::begin_running() { game_->_begin_running(); }

void GameDriver::hold_picture(int frames) { game_->item_timer_ = frames; }

void GameDriver::hold_flash(int frames) { game_->flash_timer_ = frames; }

bool GameDriver::target_showing() const {
  const Round* round = game_->level_manager().get_round();
  const std::string* item = round != nullptr ? round->current_item() : nullptr;
  return item != nullptr && *item == round->target;
}

void GameDriver::play_round() {
  // The pictures must already be running, since a pass without a press never leaves the ready
  // phase; the loop ends when update() finishes the round and changes the state.
  while (game_->state() == GAME_STATES.PLAYING) {
    if (target_showing() && !game_->pressed_this_item()) {
      press();
    } else {
      pass();
    }
  }
}

void GameDriver::stop_session() { game_->_finish_session("stopped"); }

void GameDriver::settle_logs() { game_->_settle_logs(); }

}  // namespace orchard
