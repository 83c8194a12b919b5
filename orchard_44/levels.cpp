#include "levels.h"

#include <algorithm>
#include <stdexcept>

#include "constants.h"

namespace orchard {

Round::Round(std::string target_name, std::vector<std::string> item_names, int frame_count)
    : target(std::move(target_name)), items(std::move(item_names)), frames(frame_count) {}

const std::string* Round::current_item() const {
  if (index < 0 || index >= static_cast<int>(items.size())) return nullptr;
  return &items[static_cast<std::size_t>(index)];
}

bool Round::is_done() const { return index >= static_cast<int>(items.size()); }

int Round::total_targets() const {
  return static_cast<int>(std::count(items.begin(), items.end(), target));
}

int target_count(int count, double target_ratio) {
  return std::max(2, static_cast<int>(count * target_ratio));
}

void repair_adjacent_targets(std::vector<std::string>& items, const std::string& target) {
  const std::size_t n = items.size();
  auto is_target = [&](std::size_t i) { return items[i] == target; };
  for (std::size_t pos = 1; pos < n; ++pos) {
    if (!is_target(pos) || !is_target(pos - 1)) continue;
    for (std::size_t o = 0; o < n; ++o) {
      const bool free_slot =
          !is_target(o) && (o == 0 || !is_target(o - 1)) && (o + 1 >= n || !is_target(o + 1));
      if (free_slot) {
        std::swap(items[pos], items[o]);
        break;
      }
    }
  }
}

LevelManager::LevelManager() : rng_(std::random_device{}()) {}

LevelManager::LevelManager(std::uint32_t seed) : rng_(seed) {}

int LevelManager::get_total_levels() const { return TOTAL_LEVELS; }

void LevelManager::start_level(int level_index) {
  current_level = level_index;
  const LevelConfig config = get_level_config(level_index);

  std::uniform_int_distribution<std::size_t> pick_target(0, ICON_POOL.size() - 1);
  const std::string target(ICON_POOL[pick_target(rng_)]);

  std::vector<std::string> others;
  for (std::string_view name : ICON_POOL) {
    if (name != target) others.emplace_back(name);
  }

  const int targets = target_count(config.count, config.target_ratio);
  std::vector<std::string> items(static_cast<std::size_t>(targets), target);
  std::uniform_int_distribution<std::size_t> pick_other(0, others.size() - 1);
  for (int i = targets; i < config.count; ++i) items.push_back(others[pick_other(rng_)]);
  std::shuffle(items.begin(), items.end(), rng_);
  repair_adjacent_targets(items, target);

  round.emplace(target, std::move(items), config.frames);
  score = 0;
}

std::optional<std::string_view> LevelManager::register_press() {
  if (!round) throw std::logic_error("register_press before a level started");
  const std::string* item = round->current_item();
  if (item == nullptr) return std::nullopt;
  if (*item == round->target) {
    ++round->hits;
    ++score;
    return PRESS_HIT;
  }
  ++round->false_alarms;
  return PRESS_FALSE;
}

void LevelManager::advance(bool pressed) {
  if (!round) throw std::logic_error("advance before a level started");
  const std::string* item = round->current_item();
  if (item != nullptr && *item == round->target && !pressed) ++round->misses;
  ++round->index;
}

bool LevelManager::is_last_level() const { return current_level >= TOTAL_LEVELS - 1; }

void LevelManager::next_level() { ++current_level; }

LevelInfo LevelManager::get_level_info() const {
  if (!round) throw std::logic_error("get_level_info before a level started");
  const int total = static_cast<int>(round->items.size());
  return LevelInfo{
      .level = current_level + 1,
      .question = std::min(round->index + 1, total),
      .total_questions = total,
      .score = score,
      .target = round->target,
      .hits = round->hits,
      .misses = round->misses,
      .false_alarms = round->false_alarms,
      .total_targets = round->total_targets(),
  };
}

}  // namespace orchard
