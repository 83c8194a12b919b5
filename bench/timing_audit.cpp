// Plays one level of each band through the real loop with its real clock and
// timestamps every presented frame:
//   orchard_44_timing_audit audit [report.json]
//       prints the frame intervals and each picture's and round's presented
//       time against its nominal number of frames
//   orchard_44_timing_audit startup [builtin]
//       milliseconds from ORCHARD_LAUNCH_NS (the launcher's CLOCK_REALTIME in
//       nanoseconds) to the first presented frame; with `builtin`, in the
//       font built into the program rather than the system's
//   orchard_44_timing_audit cpu SECONDS
//       the process's CPU share while a round of pictures runs
//   orchard_44_timing_audit floor SECONDS
//       the same for a bare loop that clears the window and presents it at
//       60 passes a second, with the game's window and renderer: the least
//       any frame can cost here
//   orchard_44_timing_audit pictures [report.json]
//       plays a first-band level through the real loop, pressing every
//       target, and compares the per-picture record's shown_ms with the
//       nominal frames x 1000 / 60; and the press-to-record latency
#include <sys/resource.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <ctime>
#include <fstream>
#include <memory>
#include <numeric>
#include <string>
#include <string_view>
#include <vector>

#include "../tools/command_line.h"
#include "core/frame_clock.h"
#include "game_driver.h"
#include "media/media.h"

namespace {

using Clock = std::chrono::steady_clock;
using lumen::InputEvent;
using lumen::Key;
using orchard::Game;

// One band's first level: its zero-based index in the level table, the frames each picture stays
// and the number of pictures in a round. The nominal times in the report are worked out from these
// last two.
struct Band {
  int level_index;
  int frames;
  int count;
};

// The first level of each band: each level whose row of the level table
// differs from the one before.
std::vector<Band> first_level_of_each_band() {
  // Each row is compared only with the row just before it, so settings that come back after a
  // different row count as a new band. A change in any of count, frames or target ratio is enough.
  std::vector<Band> bands;
  for (int index = 0; index < orchard::TOTAL_LEVELS; ++index) {
    const orchard::LevelConfig c = orchard::get_level_config(index);
    const orchard::LevelConfig before = orchard::get_level_config(index - 1);
    if (index == 0 || c.count != before.count || c.frames != before.frames ||
        c.target_ratio != before.target_ratio) {
      bands.push_back({index, c.frames, c.count});
    }
  }
  return bands;
}

// What the present hook gathers during the run and the report reads afterwards. Entry b of
// picture_starts and of round_ends belongs to band b, which holds because the bands are played
// strictly in order, one round each.
struct Audit {
  std::vector<Clock::time_point> presents;
  // For each band: the present times at which each picture first showed, and
  // the time the end-of-round screen first showed.
  std::vector<std::vector<Clock::time_point>> picture_starts;
  std::vector<Clock::time_point> round_ends;
};

// A floating-point duration keeps the fraction of a millisecond, which an integer cast would cut
// off; deviations from a 16.667 ms frame depend on it.
double ms(Clock::duration d) { return std::chrono::duration<double, std::milli>(d).count(); }

// Sorts its own copy, so the caller's list keeps its time order, and interpolates between the two
// nearest ranks. With five values and p = 0.99, at is 3.96, so the result lies 96% of the way from
// v[3] to v[4]. The list must hold at least one value, as size() - 1 is unsigned.
double percentile(std::vector<double> v, double p) {
  std::sort(v.begin(), v.end());
  const double at = p * static_cast<double>(v.size() - 1);
  const auto lo = static_cast<std::size_t>(std::floor(at));
  // At p = 1 lo is already the last index; the clamp keeps hi inside the list.
  const auto hi = std::min(lo + 1, v.size() - 1);
  return v[lo] + (v[hi] - v[lo]) * (at - static_cast<double>(lo));
}

// User and system time together, summed over all of the process's threads. Only the difference
// between two calls measures a stretch of work; a single call gives the total since the process
// began.
double cpu_seconds() {
  rusage usage{};
  getrusage(RUSAGE_SELF, &usage);
  return static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
         static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) / 1e6;
}

// Sends the logs of these runs to a folder under the system's temporary directory, apart from
// where the game would otherwise keep them. The modes that remove their logs do so through this
// same log_dir.
orchard::GameOptions quiet_options() {
  orchard::GameOptions options;
  options.log_dir = std::filesystem::temp_directory_path() / "orchard_44_timing_logs";
  return options;
}

// Runs the game only as far as its first present. Without ORCHARD_LAUNCH_NS it still opens and
// closes the game, but prints nothing and returns 1.
int startup(bool builtin_font) {
  const char* launched = std::getenv("ORCHARD_LAUNCH_NS");
  orchard::GameOptions options = quiet_options();
  // Both ways to another font are turned aside, the folder and the system lookup, so that the
  // search ends at the font built into the program.
  if (builtin_font) {
    options.fonts.base_dir = std::filesystem::temp_directory_path() / "orchard_44_no_fonts";
    options.fonts.system_lookup = nullptr;
  }
  Game game(options);
  // The wall clock is read here, not the steady clock used elsewhere, because the launcher's stamp
  // comes from CLOCK_REALTIME and the two can only be subtracted on the same clock.
  game.screen->on_present = [&] {
    timespec now{};
    clock_gettime(CLOCK_REALTIME, &now);
    const double now_ns = static_cast<double>(now.tv_sec) * 1e9 + static_cast<double>(now.tv_nsec);
    if (launched != nullptr) {
      // The process's own CPU time beside it: the wall time also holds every
      // wait for a busy machine and X server.
      std::printf("startup_to_first_frame_ms %.2f\nstartup_cpu_ms %.2f\n",
                  (now_ns - std::atof(launched)) / 1e6, cpu_seconds() * 1000);
    }
    // The close request goes through the event queue, so run() leaves its loop in the ordinary way
    // and this function can return.
    lumen::media::push_event(InputEvent::quit());
    game.screen->on_present = nullptr;
  };
  game.run();
  return launched != nullptr ? 0 : 1;
}

// Everything happens in the present hook, which counts frames: it starts a round, keeps rounds
// going, takes a baseline at frame 60 and reports once the measured frames have passed. For 10
// seconds that is 600 frames, from frame 60 to frame 660.
int cpu(double seconds) {
  Game game(quiet_options());
  int frames = 0;
  double cpu_start = 0;
  std::uint64_t composed_start = 0;
  Clock::time_point wall_start;
  const int settle = 60;
  const int measured = static_cast<int>(seconds * 60);
  game.screen->on_present = [&] {
    ++frames;
    // The level is chosen first and the Space press queued after it, since the press is what
    // starts the round of the level just set.
    if (frames == 2) {
      game.start_level(0);
      lumen::media::push_event(InputEvent::key_down(Key::Space));
    }
    // Keep the pictures passing: restart the round whenever it ends.
    if (game.state() == orchard::GAME_STATES.LEVEL_COMPLETE) {
      game.start_level(0);
      lumen::media::push_event(InputEvent::key_down(Key::Space));
    }
    // The baselines are taken only after 60 frames, about a second, so that opening the window and
    // the first frames do not count toward the share. All three must be read at the same frame to
    // cover the same stretch.
    if (frames == settle) {
      composed_start = game.screen->composed_passes();
      cpu_start = cpu_seconds();
      wall_start = Clock::now();
    }
    // An exact match, so the figures are printed once even if more frames are presented before the
    // quit event is read. The share is CPU time over wall time, so 0.5 s of CPU in 10 s gives 5%,
    // and work on several threads at once can take it above 100.
    if (frames == settle + measured) {
      const double wall = std::chrono::duration<double>(Clock::now() - wall_start).count();
      std::printf(
          "cpu_share_percent %.2f\nwall_seconds %.2f\nframes %d\ncomposed %llu\nrenderer %s\n",
          100.0 * (cpu_seconds() - cpu_start) / wall, wall, measured,
          static_cast<unsigned long long>(game.screen->composed_passes() - composed_start),
          game.screen->renderer_name().c_str());
      lumen::media::push_event(InputEvent::quit());
    }
  };
  game.run();
  return 0;
}

// Uses no Game at all, only a Screen and a FrameClock, with the same settling and measured frame
// counts as cpu, so that the two shares can be set side by side.
int floor_loop(double seconds) {
  if (!lumen::media::init()) return 1;
  lumen::media::Screen screen(std::string(Game::CAPTION), {1440, 900}, true);
  screen.set_composition(lumen::media::Screen::Composition::Direct);
  lumen::FrameClock clock;
  const int settle = 60;
  const int measured = static_cast<int>(seconds * 60);
  double cpu_start = 0;
  Clock::time_point wall_start;
  for (int frame = 0; frame < settle + measured; ++frame) {
    if (frame == settle) {
      cpu_start = cpu_seconds();
      wall_start = Clock::now();
    }
    // The events are taken off the queue and dropped: there is no game to act on them, yet the
    // window's queue still has to be emptied on every pass.
    lumen::media::poll_events();
    screen.fill(orchard::COLORS.BACKGROUND);
    screen.present();
    // Paces the loop. Without it the share would show how fast the machine can clear and present,
    // not what a frame costs at the game's rate.
    clock.tick(orchard::FPS);
  }
  const double wall = std::chrono::duration<double>(Clock::now() - wall_start).count();
  std::printf("cpu_share_percent %.2f\nwall_seconds %.2f\nframes %d\nrenderer %s\n",
              100.0 * (cpu_seconds() - cpu_start) / wall, wall, measured,
              screen.renderer_name().c_str());
  return 0;
}

// The 10 seconds named here are the starting value of `seconds` in main; change the two together.
constexpr std::string_view USAGE =
    "usage: orchard_44_timing_audit [audit [report.json]]\n"
    "       orchard_44_timing_audit startup [builtin]\n"
    "       orchard_44_timing_audit cpu [SECONDS]\n"
    "       orchard_44_timing_audit floor [SECONDS]\n"
    "       orchard_44_timing_audit pictures [report.json]\n"
    "Plays through the real loop and measures its frames (audit), the time to the first\n"
    "frame from ORCHARD_LAUNCH_NS (startup), the CPU share of a round and of a bare loop\n"
    "over SECONDS (10; cpu, floor) or the per-picture record against the frames\n"
    "(pictures); the report goes to standard output, and into report.json when given.\n";

}  // namespace

// Declared ahead because main, which calls them, stands before their definitions.
int audit(const std::string& report);
int picture_record(const std::string& report);

// Checks the mode and its second argument in full before any mode opens a window, then runs just
// one mode and gives its result as the exit status. With no arguments the mode is audit.
int main(int argc, char** argv) {
  const tool::CommandLine line(argc, argv, USAGE, {});
  const std::vector<std::string>& args = line.arguments(0, 2);
  const std::string mode = args.empty() ? "audit" : args[0];
  const std::string given = args.size() > 1 ? args[1] : "";
  double seconds = 10.0;
  if (mode == "startup") {
    if (!given.empty() && given != "builtin") line.refuse("startup takes only builtin");
  } else if (mode == "cpu" || mode == "floor") {
    if (!given.empty()) seconds = line.positive_number(given, "SECONDS");
  } else if (mode != "audit" && mode != "pictures") {
    line.refuse("unknown mode " + mode);
  }
  int status = 1;
  if (mode == "startup") {
    status = startup(given == "builtin");
  } else if (mode == "floor") {
    status = floor_loop(seconds);
  } else if (mode == "cpu") {
    status = cpu(seconds);
  } else if (mode == "pictures") {
    status = picture_record(given);
  } else {
    status = audit(given);
  }
  // Each mode keeps its Game or Screen inside its own function, so those objects are already
  // destroyed when the library is shut down here.
  lumen::media::shutdown();
  return status;
}

// The hook on each present plays one round per band as a small state machine: 30 idle frames, the
// starting press, the pictures, then the end-of-round screen, which moves on to the next band. The
// report is worked out only after run() has returned, so the arithmetic cannot disturb the frames
// being timed.
int audit(const std::string& report) {
  const std::vector<Band> bands = first_level_of_each_band();
  const orchard::GameOptions options = quiet_options();
  auto game = std::make_unique<Game>(options);
  Game& g = *game;
  Audit audit;
  std::size_t band = 0;
  int last_index = -1;
  bool waiting = true;  // between rounds
  int idle_frames = 0;

  g.screen->on_present = [&] {
    const auto now = Clock::now();
    // Every present is kept, idle frames between rounds included, so the interval figures cover
    // the whole run and not just the pictures.
    audit.presents.push_back(now);
    // All bands are played: 30 more frames pass and then one quit event is queued. The count
    // starts from zero because the end of the last round reset it.
    if (band >= bands.size()) {
      if (++idle_frames == 30) lumen::media::push_event(InputEvent::quit());
      return;
    }
    if (waiting) {
      // A settled loop before each round: 30 frames, then the starting press.
      if (++idle_frames == 30) {
        g.start_level(bands[band].level_index);
        lumen::media::push_event(InputEvent::key_down(Key::Space));
        // The list for this round is added before its first picture can show, so back() below is
        // the current band's list.
        audit.picture_starts.emplace_back();
        waiting = false;
        // No picture has index -1, so the first picture of the new round is taken as new even if
        // the last round ended on the same index.
        last_index = -1;
      }
      return;
    }
    if (g.state() == orchard::GAME_STATES.PLAYING && g.phase() == orchard::PHASE_RUNNING) {
      const orchard::Round& round = *g.level_manager().get_round();
      // A picture is presented many times; only the first present with a new index is its start.
      if (round.index != last_index) {
        audit.picture_starts.back().push_back(now);
        last_index = round.index;
        const std::string* item = round.current_item();
        // Presses once for each target, straight after the present that first shows it, so the
        // rounds run with input as in real play.
        if (item != nullptr && *item == round.target) {
          lumen::media::push_event(InputEvent::key_down(Key::Space));
        }
      }
    } else if (g.state() == orchard::GAME_STATES.LEVEL_COMPLETE) {
      // The first present of the end screen closes the last picture. Setting waiting sends the
      // following presents to the idle branch, so the end is recorded once for each band.
      audit.round_ends.push_back(now);
      ++band;
      waiting = true;
      idle_frames = 0;
    }
  };
  g.run();

  std::vector<double> intervals;
  for (std::size_t i = 1; i < audit.presents.size(); ++i) {
    intervals.push_back(ms(audit.presents[i] - audit.presents[i - 1]));
  }
  const double nominal = 1000.0 / 60.0;
  // Distance from 16.667 ms in either direction: a frame that comes 2 ms early and one that comes
  // 2 ms late weigh the same.
  std::vector<double> deviation;
  for (double v : intervals) deviation.push_back(std::abs(v - nominal));
  const double mean = std::accumulate(intervals.begin(), intervals.end(), 0.0) /
                      static_cast<double>(intervals.size());
  // Counts clearly late frames: at 60 a second an interval of 17 ms is ordinary jitter, while a
  // skipped refresh gives about 33 ms.
  const auto over20 =
      std::count_if(intervals.begin(), intervals.end(), [](double v) { return v > 20; });

  std::string json = "{\n";
  char line[256];
  std::snprintf(line, sizeof line,
                "  \"frames\": %zu,\n  \"interval_ms\": {\"mean\": %.4f, \"p50\": %.4f, "
                "\"p99\": %.4f, \"max\": %.4f, \"over_20ms\": %ld},\n"
                "  \"abs_deviation_ms\": {\"p50\": %.4f, \"p99\": %.4f, \"max\": %.4f},\n",
                intervals.size() + 1, mean, percentile(intervals, 0.5), percentile(intervals, 0.99),
                *std::max_element(intervals.begin(), intervals.end()), static_cast<long>(over20),
                percentile(deviation, 0.5), percentile(deviation, 0.99),
                *std::max_element(deviation.begin(), deviation.end()));
  json += line;
  json += "  \"rounds\": [\n";
  bool all_within_a_frame = true;
  // Goes over the rounds that ended, not over the bands, so a run closed early still reports its
  // finished rounds; the size check at the end then makes it fail.
  for (std::size_t b = 0; b < audit.round_ends.size(); ++b) {
    const auto& starts = audit.picture_starts[b];
    // The first picture is due for one frame less than the others. With 45 frames and 20 pictures
    // that is 44 + 19 x 45 = 899 frames, or 14983.3 ms.
    const int nominal_frames = bands[b].frames * bands[b].count - 1;
    const double total = ms(audit.round_ends[b] - starts.front());
    // The round's error in frames, positive when it ran long. For 899 nominal frames, 14991.7 ms
    // presented is 899.5 frames, so the error is 0.5 and within the limit of one frame.
    const double off_frames = total / nominal - nominal_frames;
    all_within_a_frame = all_within_a_frame && std::abs(off_frames) <= 1.0;
    double worst_picture = 0;
    std::string pictures;
    for (std::size_t p = 0; p < starts.size(); ++p) {
      // A picture lasts until the next one first shows; the last has no successor and ends at the
      // end-of-round screen.
      const auto end = p + 1 < starts.size() ? starts[p + 1] : audit.round_ends[b];
      const int frames = bands[b].frames - (p == 0 ? 1 : 0);
      const double shown = ms(end - starts[p]);
      worst_picture = std::max(worst_picture, std::abs(shown - frames * nominal));
      std::snprintf(line, sizeof line, "%s%.3f", p == 0 ? "" : ", ", shown);
      pictures += line;
    }
    std::snprintf(line, sizeof line,
                  "    {\"level\": %d, \"pictures\": %zu, \"nominal_frames\": %d, "
                  "\"nominal_ms\": %.3f, \"presented_ms\": %.3f, \"off_by_frames\": %.4f, "
                  "\"worst_picture_error_ms\": %.3f,\n     \"picture_ms\": [",
                  bands[b].level_index + 1, starts.size(), nominal_frames, nominal_frames * nominal,
                  total, off_frames, worst_picture);
    // The comma follows every row but the last, as JSON allows none before the closing bracket.
    json += line + pictures + "]}" + (b + 1 < audit.round_ends.size() ? ",\n" : "\n");
  }
  json += "  ]\n}\n";
  std::fputs(json.c_str(), stdout);
  if (!report.empty()) std::ofstream(report) << json;
  std::filesystem::remove_all(*options.log_dir);
  // Succeeds only if every band's round was finished and each round's total was within one frame
  // of its nominal length. The single-picture errors and the interval figures are reported but do
  // not decide the status.
  return all_within_a_frame && audit.round_ends.size() == bands.size() ? 0 : 1;
}

// The per-picture record against the frames. Presses are put in SDL's queue
// right after the present that first shows each target; the latency is from
// there to the controller having recorded the press (the loop's wait for the
// next pass), and the stamp error is the event's own time less that instant.
int picture_record(const std::string& report) {
  orchard::GameOptions options = quiet_options();
  options.log_dir = std::filesystem::temp_directory_path() / "orchard_44_picture_audit";
  // Clears what an interrupted run may have left, so that the folder holds only this run's rows.
  std::filesystem::remove_all(*options.log_dir);
  orchard::GameDriver driver(options);
  Game& g = driver.game();
  const orchard::LevelConfig first_level = orchard::get_level_config(0);
  const int kFrames = first_level.frames;
  const std::size_t kPictures = static_cast<std::size_t>(first_level.count);
  int idle = 0;
  bool started = false;
  int last_index = -1;
  // Holds the time of a press that is queued but not yet seen as recorded, and is empty otherwise.
  std::optional<double> pushed_at;
  std::vector<double> press_to_record, stamp_error;
  std::vector<double> firsts;  // each picture's first present, then the round's end, as seen here
  g.screen->on_present = [&] {
    if (!started) {
      if (++idle == 30) {
        g.start_level(0);
        lumen::media::push_event(InputEvent::key_down(Key::Space));
        started = true;
      }
      return;
    }
    // The size test lets the end in once, and only after every picture was seen: the push makes
    // the list one longer than kPictures, so later presents of the end screen fail it.
    if (g.state() == orchard::GAME_STATES.LEVEL_COMPLETE && firsts.size() == kPictures) {
      firsts.push_back(lumen::media::now_ms());  // the round's end
    }
    if (g.state() != orchard::GAME_STATES.PLAYING || g.phase() != orchard::PHASE_RUNNING) return;
    const orchard::Round& round = *g.level_manager().get_round();
    if (round.index == last_index) return;
    last_index = round.index;
    firsts.push_back(lumen::media::now_ms());
    const std::string* item = round.current_item();
    if (item != nullptr && *item == round.target) {
      // Read just before the push, so the latency includes the time the push itself takes.
      pushed_at = lumen::media::now_ms();
      lumen::media::push_event(InputEvent::key_down(Key::Space));
    }
  };
  bool running = true;
  int after_round = 0;
  while (running && after_round < 10) {
    running = g.handle_events();
    // Checked directly after the events and before update(), which could move the round on to the
    // next picture. The record must not be empty, since its last entry is read below.
    if (pushed_at && g.pressed_this_item() && !driver.round_record().empty()) {
      press_to_record.push_back(lumen::media::now_ms() - *pushed_at);
      if (auto stamp = driver.round_record().shown.back().pressed_at) {
        stamp_error.push_back(*stamp - *pushed_at);
      }
      // Cleared after the first match, so that one press gives one latency however many passes its
      // picture stays.
      pushed_at.reset();
    }
    g.update();
    g.draw();
    g.clock.tick(orchard::FPS);
    if (g.state() == orchard::GAME_STATES.LEVEL_COMPLETE) ++after_round;
  }
  const auto csv = g.picture_log_path();
  g.shutdown_media();

  // position (column 4) and shown_ms (column 10) of each row.
  std::ifstream in(csv, std::ios::binary);
  std::string row;
  std::getline(in, row);  // the header
  const double nominal = 1000.0 / 60.0;
  std::vector<double> errors, against_presents;
  while (std::getline(in, row)) {
    // Splits at each comma and keeps empty fields, so columns hold their places: "a,,b" gives
    // three. Quotes have no special meaning here, and the carriage return that the binary read
    // leaves at the end is dropped.
    std::vector<std::string> fields(1);
    for (char c : row) {
      if (c == ',') {
        fields.emplace_back();
      } else if (c != '\r') {
        fields.back() += c;
      }
    }
    // Rows with another number of columns or with no shown_ms are passed over; they then are
    // missing from the count that decides the exit status.
    if (fields.size() != std::size(orchard::PICTURE_COLUMNS) || fields[9].empty()) continue;
    const int frames = kFrames - (fields[3] == "1" ? 1 : 0);
    const double shown = std::atof(fields[9].c_str());
    errors.push_back(shown - frames * nominal);
    // Positions start at 1, so picture 1 lasts from firsts[0] to firsts[1], and the last picture
    // needs the round's end as its upper entry. If that end was never noted, the bound leaves the
    // last picture out of this comparison.
    const auto position = static_cast<std::size_t>(std::atoi(fields[3].c_str()));
    if (position >= 1 && position < firsts.size()) {
      against_presents.push_back(shown - (firsts[position] - firsts[position - 1]));
    }
  }
  // These helpers give 0 for an empty list, so a run with no rows or presses still prints valid
  // numbers. worst ignores the sign, while largest and smallest keep it, because a stamp can also
  // lie before the push.
  auto mean = [](const std::vector<double>& v) {
    return v.empty() ? 0.0
                     : std::accumulate(v.begin(), v.end(), 0.0) / static_cast<double>(v.size());
  };
  auto worst = [](const std::vector<double>& v) {
    double w = 0;
    for (double x : v) w = std::max(w, std::abs(x));
    return w;
  };
  auto largest = [](const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::max_element(v.begin(), v.end());
  };
  auto smallest = [](const std::vector<double>& v) {
    return v.empty() ? 0.0 : *std::min_element(v.begin(), v.end());
  };
  // Signed errors cancel in a mean: +2 ms and -2 ms average to 0, but their sizes average to 2.
  // The report gives both.
  std::vector<double> abs_errors;
  for (double e : errors) abs_errors.push_back(std::abs(e));
  char text[1024];
  std::snprintf(text, sizeof text,
                "{\n  \"pictures\": %zu,\n"
                "  \"shown_error_ms\": {\"mean\": %.3f, \"mean_abs\": %.3f, \"worst\": %.3f},\n"
                "  \"against_presents_ms\": {\"mean\": %.3f, \"worst\": %.3f},\n"
                "  \"presses\": %zu,\n"
                "  \"press_to_record_ms\": {\"mean\": %.3f, \"max\": %.3f},\n"
                "  \"stamp_minus_push_ms\": {\"mean\": %.3f, \"min\": %.3f, \"max\": %.3f}\n}\n",
                errors.size(), mean(errors), mean(abs_errors), worst(errors),
                mean(against_presents), worst(against_presents), press_to_record.size(),
                mean(press_to_record), largest(press_to_record), mean(stamp_error),
                smallest(stamp_error), largest(stamp_error));
  std::fputs(text, stdout);
  if (!report.empty()) std::ofstream(report) << text;
  std::filesystem::remove_all(*options.log_dir);
  // Passes when every picture of the level left a usable row; the sizes of the errors are for the
  // reader to judge.
  return errors.size() == kPictures ? 0 : 1;
}
