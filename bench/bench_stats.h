// What the benchmarks share: a stopwatch in milliseconds, a set of timings
// with its percentiles as JSON, and a file's line count.
#pragma once

#include <algorithm>
#include <chrono>
#include <cstddef>
#include <filesystem>
#include <fstream>
#include <string>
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

}  // namespace bench
