// What the benchmarks share: a stopwatch in milliseconds, a set of timings
// with its percentiles as JSON, a file's line count, a history's logs
// copied into a fresh scratch folder, and a game played at 60 passes a
// second beside what is measured.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

namespace bench {

using Clock = std::chrono::steady_clock;

inline double ms_since(Clock::time_point t) {
  return std::chrono::duration<double, std::milli>(Clock::now() - t).count();
}

struct Stats {
  std::vector<double> v;
  void add(double x) { v.push_back(x); }
  double at(double q) {
    std::sort(v.begin(), v.end());
    return v.empty() ? 0 : v[static_cast<std::size_t>(q * static_cast<double>(v.size() - 1) + 0.5)];
  }
  std::string json() {
    return "{\"count\": " + std::to_string(v.size()) + ", \"p50\": " + std::to_string(at(0.5)) +
           ", \"p99\": " + std::to_string(at(0.99)) + ", \"max\": " + std::to_string(at(1.0)) + "}";
  }
};

inline std::size_t count_lines(const std::filesystem::path& path) {
  std::ifstream in(path, std::ios::binary);
  std::size_t n = 0;
  std::string line;
  while (std::getline(in, line)) ++n;
  return n;
}

// `dir` emptied (made when missing) and the CSV logs of `history` copied in.
inline void copy_logs(const std::filesystem::path& history, const std::filesystem::path& dir) {
  std::filesystem::remove_all(dir);
  std::filesystem::create_directories(dir);
  for (const auto& entry : std::filesystem::directory_iterator(history)) {
    if (entry.path().extension() == ".csv")
      std::filesystem::copy_file(entry.path(), dir / entry.path().filename());
  }
}

// A game's first 200 passes at its menu, which read the pictures ahead
// (`game` is a driver of a game: orchard::GameDriver).
template <typename Driver>
void warm_up(Driver& game) {
  for (int f = 0; f < 200; ++f) {
    game.pass();
    game.draw();
  }
}

// Passes of `game` at 60 a second while `go(n)` holds: a level started every
// two seconds and cut short a second later (its picture rows and its row
// written on this thread), each pass and each session's end timed.
template <typename Driver, typename Go>
void play_levels(Driver& game, Go&& go, Stats& passes_ms, Stats& session_end_ms) {
  auto next = Clock::now();
  for (int n = 0; go(n); ++n) {
    std::this_thread::sleep_until(next);
    next += std::chrono::microseconds(16667);
    if (n % 120 == 0) {
      game.start_level(0);
      game.begin_running();
    }
    auto t = Clock::now();
    if (n % 120 == 60) {
      game.stop_session();
      session_end_ms.add(ms_since(t));
      t = Clock::now();
    }
    game.pass();
    game.draw();
    passes_ms.add(ms_since(t));
  }
}

}  // namespace bench
