// orchard_44_make_history <log folder> [sessions] [--seed N]
//
// Writes a long history of play into an empty log folder, for measuring the
// logs and the report at the size years of play make them: by default three
// sessions a day for ten years from 1 January 2015 (10957 sessions, about a
// million per-picture rows). Each session plays from level 1 up to a level
// between 4 and 10 with the game's own rounds (levels), and each round's rows
// come from the game's own per-picture record (picture_log): the files are
// the game's, row for row. Presses, misses, false presses and response times
// are drawn at random from the seed.
#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <iostream>
#include <random>
#include <string>
#include <string_view>
#include <vector>

#include "command_line.h"
#include "game.h"
#include "levels.h"
#include "picture_log.h"
#include "progress_report.h"
#include "records/csv_log_file.h"
#include "records/shared_session_logger.h"

namespace {

using namespace std::chrono;
using orchard::Game;

constexpr int kDefaultSessions = 3 * 3652 + 1;  // ten years from 2015, three a day
// The sessions' times of day: morning, afternoon and evening.
constexpr int kStartMinutes[] = {9 * 60 + 10, 14 * 60 + 30, 19 * 60 + 50};

constexpr std::string_view USAGE =
    "usage: orchard_44_make_history <log folder> [sessions] [--seed N]\n"
    "Writes years of play into an empty log folder (by default three sessions a day for ten\n"
    "years from 2015), drawn at random from the seed (44).\n";

}  // namespace

int main(int argc, char** argv) {
  const tool::CommandLine line(argc, argv, USAGE, {{"--seed", true}});
  const std::vector<std::string>& args = line.arguments(1, 2);
  const std::filesystem::path dir = args[0];
  const int sessions =
      args.size() > 1
          ? static_cast<int>(line.whole_number(args[1], 1, 1'000'000, "the number of sessions"))
          : kDefaultSessions;
  const auto seed = static_cast<std::uint32_t>(
      line.whole_number(line.value("--seed").value_or("44"), 0, UINT32_MAX, "the seed"));

  const std::string key(Game::SESSION_NAME);
  lumen::LocalTime now{};
  lumen::SessionLogger logger(key, dir, [&now] { return now; });
  const std::filesystem::path pictures = orchard::pictures_log_path(dir, key);
  std::error_code ec;
  if (std::filesystem::exists(logger.log_path(), ec) || std::filesystem::exists(pictures, ec)) {
    std::cerr << "make history: " << lumen::path_text(dir) << " already holds logs\n";
    return 1;
  }
  const std::string header = lumen::csv_record(std::vector<std::string>(
      std::begin(orchard::PICTURE_COLUMNS), std::end(orchard::PICTURE_COLUMNS)));

  std::mt19937 rng(seed);
  std::uniform_int_distribution<int> top_level(4, 10);
  std::uniform_int_distribution<int> seconds_into(0, 59 * 60 + 59);
  std::uniform_int_distribution<int> micros(0, 999999);
  std::normal_distribution<double> reaction(560.0, 110.0);
  std::uniform_real_distribution<double> chance(0.0, 1.0);
  orchard::LevelManager levels(seed);
  const lumen::LocalTime first_day{local_days{year{2015} / January / 1}};

  std::string rows;
  long long picture_rows = 0;
  try {
    for (int s = 0; s < sessions; ++s) {
      const lumen::LocalTime started = first_day + days{s / 3} + minutes{kStartMinutes[s % 3]} +
                                       seconds{seconds_into(rng)} + microseconds{micros(rng)};
      now = started;
      logger.start();
      double clock_ms = 0;  // the session's own steady clock
      int last_hits = 0;
      const int top = top_level(rng);
      for (int level = 1; level <= top; ++level) {
        levels.start_level(level - 1);
        const orchard::Round& round = *levels.get_round();
        const double frame_ms = 1000.0 / 60.0;
        orchard::RoundRecord record;
        record.begin(started, level);
        last_hits = 0;
        for (const std::string& item : round.items) {
          const bool target = item == round.target;
          record.show(item, target);
          const double first = clock_ms + frame_ms;  // the frame that first shows it
          record.presented(first);
          const double shown = round.frames * frame_ms;
          const bool press = target ? chance(rng) < 0.88 : chance(rng) < 0.04;
          if (press) {
            const double at = std::clamp(reaction(rng), 250.0, shown - 20.0);
            record.press(first - 4.0 + at);
            if (target) {
              ++last_hits;
              logger.increment("correct_actions");
            } else {
              logger.increment("wrong_actions");
            }
          }
          clock_ms = first + shown - frame_ms;
        }
        record.played_out = true;
        record.presented(clock_ms + frame_ms);
        clock_ms += 3000;  // the end of the round and the next level's target
        for (const auto& row : record.rows(key, std::nullopt)) rows += lumen::csv_record(row);
        picture_rows += static_cast<long long>(round.items.size());
        logger.set_metric("score", last_hits);
      }
      now = started + milliseconds{static_cast<long long>(clock_ms)};
      logger.finish("stopped");  // below level 20
      if (rows.size() > (8u << 20)) {
        lumen::append_records(pictures, header, rows);
        rows.clear();
      }
    }
    if (!rows.empty()) lumen::append_records(pictures, header, rows);
  } catch (const std::exception& e) {
    std::cerr << "make history: " << e.what() << '\n';
    return 1;
  }
  std::cout << sessions << " sessions, " << picture_rows << " picture rows in "
            << lumen::path_text(dir) << '\n';
  return 0;
}
