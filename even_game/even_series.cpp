/*
 * Fits the even-number game into the series' shell: the command line becomes options and a script,
 * and an adapter object owns the window, the fonts and the game and passes the shell's calls on to
 * them. On each update the game moves first and the scripted player then reacts to its new state
 * by queueing events, which are handled on a later pass. With a page attached, the same object
 * also hands over state and takes actions.
 */
#include "even_series.h"

#include <charconv>
#include <optional>
#include <stdexcept>
#include <string>
#include <system_error>
#include <utility>

#include "even_page.h"
#include "even_texts.h"
#include "media/builtin_font.h"
#include "media/font_search.h"
#include "media/media.h"
#include "shell/game_shell.h"

namespace even_game {

namespace {

// What the command line asks for beside the game's options.
struct Script {
  // Without these two the game waits for a real player. They are independent: rounds can run by
  // themselves with no even number pressed.
  bool press_evens = false;
  std::optional<int> rounds;
};

// The whole text must be one number that fits an int and is at least `least`. "12x" stops before
// its end, "-5" falls below a least of 0, and an overflowing value sets the error; each is
// refused.
int number_of(std::string_view text, int least) {
  int value = 0;
  const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
  if (error != std::errc() || end != text.data() + text.size() || value < least)
    throw lumen::CommandLineRefused("not a number: " + std::string(text));
  return value;
}

// Moves the log folders and clock out of `start`, so the caller must not use those afterwards. An
// option that needs a value but comes last fails its has_value test and ends up refused as
// unknown.
std::pair<Options, Script> read_command_line(lumen::GameStart& start) {
  Options options;
  options.log_dir = std::move(start.log_folders.log_dir);
  options.fallback_dir = std::move(start.log_folders.fallback_dir);
  options.log_clock = std::move(start.log_clock);
  Script script;
  const auto& args = start.args;
  for (std::size_t i = 0; i < args.size(); ++i) {
    const std::string_view arg = args[i];
    const bool has_value = i + 1 < args.size();
    if (arg == "--press-evens") {
      script.press_evens = true;
    } else if (arg == "--log-dir" && has_value) {
      options.log_dir = std::string(args[++i]);
      options.fallback_dir.reset();  // a folder named for a run keeps no fallback
    } else if (arg == "--seed" && has_value) {
      options.seed = static_cast<std::uint32_t>(number_of(args[++i], 0));
    } else if (arg == "--frames" && has_value) {
      options.frames_per_number = number_of(args[++i], 1);
    } else if (arg == "--rounds" && has_value) {
      script.rounds = number_of(args[++i], 0);
    } else {
      throw lumen::CommandLineRefused("unknown argument: " + std::string(arg));
    }
  }
  return {std::move(options), script};
}

// The media library started, before the window and the fonts.
bool start_media() {
  // Throws on failure and otherwise returns true, which lets a member's initializer run it.
  if (!lumen::media::init()) throw std::runtime_error("the media library did not start");
  return true;
}

// Passes neither a font folder nor a system lookup, so the built-in font is used and numbers look
// the same on each machine.
std::unique_ptr<lumen::media::Font> open_font(int size) {
  return lumen::open_font_with_fallback(std::nullopt, nullptr, lumen::builtin_font_data(), size);
}

class EvenSeries : public lumen::SeriesGame {
 public:
  EvenSeries(Options options, Script script, bool on_page)
      : started_(start_media()),
        screen_(std::string(text("title")), BOARD_SIZE, !on_page),
        big_(open_font(NUMBER_SIZE)),
        small_(open_font(36)),
        game_(std::move(options)),
        script_(script) {
    game_.page_shows_texts = on_page;
  }

  bool events() override {
    return lumen::handle_pending_events({[this] { game_.leave(); },
                                         [this](lumen::Key k) { game_.key(k); },
                                         [this](const lumen::InputEvent&) { game_.press(); },
                                         {},
                                         {}},
                                        event_time_);
  }
  void update() override {
    game_.update();
    play_script();
  }
  void draw() override { game_.draw(screen_, *big_, *small_); }
  void finish() override { game_.end_run(); }

  // True on the first call, as nothing has been handed over yet, and after that only when the
  // screen or the position line differs from the last payload.
  bool page_changed() override {
    auto parts = std::pair(game_.state(), game_.position_line());
    if (handed_ == parts) return false;
    handed_ = std::move(parts);
    return true;
  }
  lumen::PageState page_state() override { return even_game::page_state(game_); }
  bool take_action(std::string_view action) override {
    return even_game::take_action(game_, action);
  }

  double steady_ms() override { return lumen::media::now_ms(); }
  bool round_open() override { return false; }  // no rows per number
  void exclude_time(double, double) override {}
  void stop() override { game_.leave(); }
  const std::string& activity() override { return game_.state(); }
  lumen::RoundMark round_mark() override {
    return lumen::RoundMark{static_cast<std::size_t>(game_.shown())};
  }

  lumen::SessionLogger& session_log() override { return game_.session_logger; }
  std::vector<lumen::JournalFile> log_files() override {
    return {{std::string(lumen::SESSIONS_KIND), game_.session_logger.log_path()}};
  }
  std::optional<lumen::OpenRound> open_round(double) override { return std::nullopt; }
  void on_rows_written(std::function<void()> written) override {
    game_.session_logger.on_row_written = std::move(written);
  }

 private:
  // The scripted player: its keys and its close request go through the
  // window's queue, as a player's would.
  void play_script() {
    // Acts only when the number changes, so each even number gets one press. This works because a
    // round never shows the same number twice in a row.
    if (script_.press_evens && game_.number() != shown_) {
      shown_ = game_.number();
      if (shown_ && is_target(*shown_))
        lumen::media::push_event(lumen::InputEvent::key_down(lumen::Key::Space));
    }
    // Each screen is answered once, when it is entered; without this a new key would be queued on
    // every update.
    if (!script_.rounds || game_.state() == scripted_state_) return;
    scripted_state_ = game_.state();
    if (scripted_state_ == MENU) {
      // With --rounds 2 the first two visits to the menu start a round and the third asks to
      // close; with 0 the first visit closes.
      const bool more = rounds_started_++ < *script_.rounds;
      lumen::media::push_event(more ? lumen::InputEvent::key_down(lumen::Key::Space)
                                    : lumen::InputEvent::quit());
    } else if (scripted_state_ == SUMMARY) {
      lumen::media::push_event(lumen::InputEvent::key_down(lumen::Key::Space));
    }
  }

  // Declared first because members are built in this order: the media library must be running
  // before the window and fonts open.
  bool started_;
  lumen::media::Screen screen_;
  std::unique_ptr<lumen::media::Font> big_;
  std::unique_ptr<lumen::media::Font> small_;
  EvenGame game_;
  Script script_;
  std::optional<double> event_time_;
  // What the last payload was made of: the screen and the number's place.
  std::optional<std::pair<std::string, std::string>> handed_;
  std::optional<int> shown_;
  std::string scripted_state_;
  int rounds_started_ = 0;
};

}  // namespace

std::unique_ptr<lumen::SeriesGame> make(lumen::GameStart start) {
  // start.page is still read after this call, which is fine because only the log folders and the
  // clock are moved out.
  auto [options, script] = read_command_line(start);
  return std::make_unique<EvenSeries>(std::move(options), script, start.page != nullptr);
}

}  // namespace even_game
