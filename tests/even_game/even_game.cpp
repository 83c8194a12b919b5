#include "even_game.h"

#include <iostream>

#include "even_texts.h"
#include "records/game_logs.h"

namespace even_game {
EvenGame::EvenGame(Options options)
    : session_logger(std::string(GAME_KEY), options.log_dir, std::move(options.log_clock)),
      next_seed_(options.seed),
      frames_per_number_(options.frames_per_number) {
  session_logger.fallback_dir = std::move(options.fallback_dir);
}

std::optional<int> EvenGame::number() const {
  return state_ == PLAYING && round_ ? round_->current() : std::nullopt;
}

std::string EvenGame::position_line() const {
  if (!number()) return {};
  return std::string(text("position")) + " " + std::to_string(round_->position()) + " / " +
         std::to_string(round_->length());
}

std::vector<std::string> EvenGame::summary_lines() const {
  if (state_ != SUMMARY || !round_) return {};
  const Tally& t = round_->tally();
  return {std::string(text("summary_hits")) + ": " + std::to_string(t.hits),
          std::string(text("summary_misses")) + ": " + std::to_string(t.misses),
          std::string(text("summary_false_presses")) + ": " + std::to_string(t.false_presses)};
}

void EvenGame::start() {
  if (state_ == PLAYING) return;
  round_.emplace(make_numbers(next_seed_++), frames_per_number_);
  state_ = PLAYING;
  session_open_ = true;
  lumen::start_session(session_logger, "ko");
}

void EvenGame::press() {
  if (state_ == MENU) {
    start();
  } else if (state_ == PLAYING) {
    round_->press();
  } else {
    menu();
  }
}

void EvenGame::menu() {
  if (state_ == SUMMARY) state_ = MENU;
}

void EvenGame::leave() {
  if (state_ != PLAYING) return;
  finish("stopped");
  state_ = MENU;
}

void EvenGame::key(lumen::Key key) {
  if (key == lumen::Key::Escape) {
    leave();
  } else if (key == lumen::Key::Space || key == lumen::Key::Return) {
    press();
  }
}

void EvenGame::update() {
  if (state_ != PLAYING) return;
  round_->tick();
  if (!round_->done()) return;
  finish("completed");
  state_ = SUMMARY;
}

void EvenGame::finish(std::string_view status) {
  if (!session_open_) return;
  session_open_ = false;
  const Tally& t = round_->tally();
  session_logger.set_metric("levels_cleared", status == "completed" ? 1 : 0);
  session_logger.set_metric("correct_actions", t.right());
  session_logger.set_metric("wrong_actions", t.wrong());
  session_logger.set_metric("score", t.hits);
  lumen::finish_session(session_logger, status);
}

void EvenGame::end_run() {
  leave();
  try {
    session_logger.settle();
  } catch (const std::exception& e) {
    std::cerr << "session log: " << e.what() << '\n';
  }
}

void EvenGame::draw(lumen::media::Screen& screen, const lumen::media::Font& big,
                    const lumen::media::Font& small) const {
  using lumen::Anchor;
  screen.fill(BACKGROUND);
  const lumen::Point middle{BOARD_SIZE.w / 2, BOARD_SIZE.h / 2};
  if (page_shows_texts) {
    if (number()) screen.fill_rounded_rect(number_card(), CARD, 32);
  } else if (state_ == MENU) {
    screen.draw_text(big, text("title"), INK, Anchor::Center, {middle.x, 200});
    screen.draw_text(small, text("menu_line"), INK, Anchor::Center, {middle.x, 360});
    screen.draw_text(small, text("start_line"), INK, Anchor::Center, {middle.x, 430});
  } else if (const auto n = number()) {
    screen.fill_rounded_rect(number_card(), CARD, 32);
    screen.draw_text(big, std::to_string(*n), INK, Anchor::Center, middle);
    screen.draw_text(small, position_line(), INK, Anchor::Center, {middle.x, 40});
    screen.draw_text(small, text("running_line"), INK, Anchor::Center, {middle.x, 600});
  } else if (state_ == SUMMARY) {
    screen.draw_text(small, text("summary_title"), INK, Anchor::Center, {middle.x, 150});
    int y = 250;
    for (const std::string& line : summary_lines()) {
      screen.draw_text(small, line, INK, Anchor::Center, {middle.x, y});
      y += 70;
    }
    screen.draw_text(small, text("summary_line"), INK, Anchor::Center, {middle.x, 520});
  }
  screen.present();
}

}  // namespace even_game
