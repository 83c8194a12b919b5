// A controller driven without a player, a pass at a time: what the shipped
// tools (the screenshots, the self-play) and the benches do to a game. It
// starts a level, holds a picture or the flash up, presses, runs passes,
// draws and keeps a picture of the screen, and reads the state and the logs.
#pragma once

#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "game.h"

namespace orchard {

class GameDriver {
 public:
  explicit GameDriver(GameOptions options = {});
  GameDriver(const GameDriver&) = delete;
  GameDriver& operator=(const GameDriver&) = delete;

  // The controller itself, for its public operations and parts (its window,
  // its loop, its logger).
  Game& game() { return *game_; }
  const Game& game() const { return *game_; }

  // Passes in which no frame is drawn draw one every `draw_every` passes
  // (never when 0); `passes_run` counts them.
  int draw_every = 0;
  long passes_run = 0;

  // One pass: the events handled in order, then a frame of time. False once
  // a quit request came.
  bool pass(const std::vector<lumen::InputEvent>& events = {});
  // A pass with Space pressed: what a press does in the current state.
  bool press();
  void passes(int count);
  // Composes and presents one frame.
  void draw();
  // The screen as it is now, in a PNG file; false when it could not be written.
  bool save_screen(const std::filesystem::path& file);

  // Starts the level (0-based) at its target picture, a session opening if
  // none is.
  void start_level(int level_index);
  // The pictures begin, as a press on the target picture does, in no pass.
  void begin_running();
  // The picture showing now stays `frames` more passes; the border shows the
  // last press's colour `frames` more passes.
  void hold_picture(int frames);
  void hold_flash(int frames);
  // Plays the round to its end, pressing every target once.
  void play_round();

  // The state and the outcome.
  const std::string& state() const { return game_->state(); }
  const std::string& phase() const { return game_->phase(); }
  const Round& round() const { return *game_->level_manager().get_round(); }
  bool target_showing() const;
  const RoundRecord& round_record() const { return game_->round_record(); }
  std::filesystem::path session_log_path() const { return game_->session_logger.log_path(); }
  std::filesystem::path picture_log_path() const { return game_->picture_log_path(); }

  // An open session ends as "stopped" (its round's pictures so far first).
  void stop_session();
  // What still waits for the logs is written, or kept in the fallback file.
  void settle_logs();

 private:
  std::unique_ptr<Game> game_;
};

}  // namespace orchard
