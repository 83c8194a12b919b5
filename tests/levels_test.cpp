#include "levels.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <set>

#include "constants.h"

namespace orchard {
namespace {

TEST(TargetCount, TruncatesTheProduct) {
  EXPECT_EQ(target_count(12, 0.35), 4);  // 4.199999999999999
  EXPECT_EQ(target_count(16, 0.3), 4);   // 4.8, truncated rather than rounded
  EXPECT_EQ(target_count(20, 0.25), 5);
  EXPECT_EQ(target_count(3, 0.1), 2);  // the floor of 2
}

std::vector<std::string> sequence(std::string_view pattern) {
  std::vector<std::string> items;
  for (char c : pattern) items.emplace_back(c == 'T' ? "T" : "N");
  return items;
}

std::string pattern(const std::vector<std::string>& items) {
  std::string out;
  for (const auto& item : items) out += item == "T" ? 'T' : 'N';
  return out;
}

TEST(RepairPass, MovesTheLaterTargetToTheLowestFreeSlot) {
  struct Case {
    std::string_view before, after;
  };
  const Case cases[] = {
      {"TTNNNNTNNTNN", "TNNTNNTNNTNN"},
      {"NNNNNNNNTTTT", "TNTNNNNNTNTN"},
      {"NTTNNNNN", "NTNNTNNN"},
      {"TTT", "TTT"},  // nowhere to go: the pair stays
  };
  for (const Case& c : cases) {
    auto items = sequence(c.before);
    repair_adjacent_targets(items, "T");
    EXPECT_EQ(pattern(items), c.after) << c.before;
  }
}

bool has_adjacent_targets(const Round& round) {
  for (std::size_t i = 1; i < round.items.size(); ++i) {
    if (round.items[i] == round.target && round.items[i - 1] == round.target) return true;
  }
  return false;
}

TEST(LevelManager, RoundsOfEveryLevelFollowTheLevelTable) {
  const std::set<std::string_view> pool(ICON_POOL.begin(), ICON_POOL.end());
  LevelManager manager(20261215);
  for (int index = 0; index < TOTAL_LEVELS; ++index) {
    const LevelConfig config = get_level_config(index);
    for (int i = 0; i < 500; ++i) {
      manager.start_level(index);
      const Round& round = *manager.get_round();
      ASSERT_EQ(static_cast<int>(round.items.size()), config.count) << index;
      EXPECT_EQ(round.frames, config.frames) << index;
      EXPECT_EQ(round.total_targets(), target_count(config.count, config.target_ratio)) << index;
      EXPECT_TRUE(pool.contains(round.target));
      for (const auto& item : round.items) EXPECT_TRUE(pool.contains(item)) << item;
      EXPECT_FALSE(has_adjacent_targets(round)) << index;
      EXPECT_EQ(round.index, 0);
      EXPECT_EQ(round.hits + round.misses + round.false_alarms, 0);
    }
  }
}

TEST(LevelManager, UnseededManagersDrawDifferentRounds) {
  std::set<std::vector<std::string>> seen;
  for (int i = 0; i < 5; ++i) {
    LevelManager manager;
    manager.start_level(TOTAL_LEVELS - 1);
    seen.insert(manager.get_round()->items);
  }
  EXPECT_GT(seen.size(), 1u);
}

// A manager whose round is laid out by hand.
LevelManager with_round(std::vector<std::string> items, int level = 0) {
  LevelManager manager(1);
  manager.start_level(level);
  manager.round.emplace("T", std::move(items), get_level_config(level).frames);
  return manager;
}

TEST(LevelManager, PressesScoreTheShowingPicture) {
  LevelManager manager = with_round({"T", "N"});
  EXPECT_EQ(manager.register_press(), PRESS_HIT);
  EXPECT_EQ(manager.register_press(), PRESS_HIT);  // the once-per-picture rule is the caller's
  EXPECT_EQ(manager.get_round()->hits, 2);
  EXPECT_EQ(manager.score, 2);
  manager.advance(true);
  EXPECT_EQ(manager.register_press(), PRESS_FALSE);
  EXPECT_EQ(manager.get_round()->false_alarms, 1);
  manager.advance(true);
  EXPECT_TRUE(manager.get_round()->is_done());
  EXPECT_EQ(manager.register_press(), std::nullopt);
  EXPECT_EQ(manager.get_round()->hits, 2);
  EXPECT_EQ(manager.get_round()->false_alarms, 1);
}

TEST(LevelManager, PassingPicturesCountsMissesOnlyForUnpressedTargets) {
  struct Case {
    std::string item;
    bool pressed;
    int misses;
  };
  const Case cases[] = {{"T", false, 1}, {"T", true, 0}, {"N", false, 0}, {"N", true, 0}};
  for (const Case& c : cases) {
    LevelManager manager = with_round({c.item, "N"});
    manager.advance(c.pressed);
    EXPECT_EQ(manager.get_round()->misses, c.misses) << c.item << c.pressed;
    EXPECT_EQ(manager.get_round()->index, 1);
  }
  LevelManager done = with_round({"T"});
  done.advance(false);
  done.advance(false);  // past the end: counts nothing, still moves on
  EXPECT_EQ(done.get_round()->misses, 1);
  EXPECT_EQ(done.get_round()->index, 2);
}

TEST(LevelManager, LevelInfoHoldsTheQuestionAtTheLastPicture) {
  const LevelConfig config = get_level_config(0);
  const int targets = target_count(config.count, config.target_ratio);
  LevelManager manager(7);
  manager.start_level(0);
  EXPECT_EQ(manager.get_level_info().question, 1);
  for (int i = 0; i < config.count; ++i) manager.advance(false);
  const LevelInfo info = manager.get_level_info();
  EXPECT_EQ(info.level, 1);
  EXPECT_EQ(info.question, config.count);
  EXPECT_EQ(info.total_questions, config.count);
  EXPECT_EQ(info.misses, targets);
  EXPECT_EQ(info.total_targets, targets);
  EXPECT_EQ(info.target, manager.get_round()->target);
}

TEST(LevelManager, LevelStepping) {
  LevelManager manager(3);
  EXPECT_EQ(manager.get_total_levels(), TOTAL_LEVELS);
  EXPECT_EQ(manager.get_round(), nullptr);
  manager.start_level(TOTAL_LEVELS - 2);
  EXPECT_FALSE(manager.is_last_level());
  manager.register_press();
  manager.next_level();
  EXPECT_EQ(manager.current_level, TOTAL_LEVELS - 1);
  manager.start_level(manager.current_level);
  EXPECT_TRUE(manager.is_last_level());
  EXPECT_EQ(manager.score, 0);
  EXPECT_EQ(manager.get_level_info().level, TOTAL_LEVELS);
}

}  // namespace
}  // namespace orchard
