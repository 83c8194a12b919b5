// Rounds: building one per level, the picture showing now, and scoring.
#pragma once

#include <cstdint>
#include <optional>
#include <random>
#include <string>
#include <string_view>
#include <vector>

namespace orchard {

inline constexpr std::string_view PRESS_HIT = "hit";
inline constexpr std::string_view PRESS_FALSE = "false";

struct Round {
  std::string target;
  std::vector<std::string> items;
  int frames = 0;
  int index = 0;
  int hits = 0;
  int misses = 0;
  int false_alarms = 0;

  Round(std::string target, std::vector<std::string> items, int frames);

  // The picture showing now, or nothing once the round has run out.
  const std::string* current_item() const;
  bool is_done() const;
  int total_targets() const;
};

struct LevelInfo {
  int level = 0;
  int question = 0;
  int total_questions = 0;
  int score = 0;
  std::string target;
  int hits = 0;
  int misses = 0;
  int false_alarms = 0;
  int total_targets = 0;
};

// max(2, count * ratio truncated): 4, 4 and 5 for the three bands.
int target_count(int count, double target_ratio);

// Breaks up neighbouring targets by moving the later one of a pair to the
// lowest position whose entry and both neighbours are not targets.
void repair_adjacent_targets(std::vector<std::string>& items, const std::string& target);

class LevelManager {
 public:
  // Unseeded: every run draws differently.
  LevelManager();
  // Seeded, for reproducible rounds.
  explicit LevelManager(std::uint32_t seed);

  int current_level = 0;
  std::optional<Round> round;
  int score = 0;

  int get_total_levels() const;
  void start_level(int level_index);
  Round* get_round() { return round ? &*round : nullptr; }
  const Round* get_round() const { return round ? &*round : nullptr; }
  std::optional<std::string_view> register_press();
  void advance(bool pressed);
  bool is_last_level() const;
  void next_level();
  LevelInfo get_level_info() const;

 private:
  std::mt19937 rng_;
};

}  // namespace orchard
