// The rules of 짝수 누르기: the rounds a seed gives, and what each press
// (or none) counts as.
#include "even_rules.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace even_game {
namespace {

TEST(EvenRules, EverySeedGivesABalancedRoundWithoutRepeats) {
  for (std::uint32_t seed = 0; seed < 500; ++seed) {
    const std::vector<int> numbers = make_numbers(seed);
    ASSERT_EQ(numbers.size(), static_cast<std::size_t>(ROUND_LENGTH)) << seed;
    EXPECT_EQ(std::count_if(numbers.begin(), numbers.end(), is_target), ROUND_LENGTH / 2) << seed;
    for (std::size_t i = 0; i < numbers.size(); ++i) {
      EXPECT_TRUE(numbers[i] >= 1 && numbers[i] <= 9) << seed;
      if (i > 0) {
        EXPECT_NE(numbers[i], numbers[i - 1]) << seed;
      }
    }
  }
  EXPECT_EQ(make_numbers(7), make_numbers(7));
  EXPECT_NE(make_numbers(7), make_numbers(8));
}

// A round of `numbers` where the player presses `presses[i]` times while the
// i-th number shows, halfway through its time.
Tally play(const std::vector<int>& numbers, const std::vector<int>& presses, int frames) {
  Round round(numbers, frames);
  Tally seen;
  for (std::size_t i = 0; i < numbers.size(); ++i) {
    EXPECT_EQ(round.current(), numbers[i]);
    EXPECT_EQ(round.position(), static_cast<int>(i) + 1);
    for (int f = 0; f < frames; ++f) {
      if (f == frames / 2)
        for (int p = 0; p < presses[i]; ++p) round.press();
      const std::optional<Outcome> o = round.tick();
      EXPECT_EQ(o.has_value(), f == frames - 1) << "an outcome at the number's last frame only";
      if (o) seen.add(*o);
    }
  }
  EXPECT_TRUE(round.done());
  EXPECT_EQ(round.current(), std::nullopt);
  EXPECT_EQ(round.tick(), std::nullopt);
  round.press();
  EXPECT_EQ(round.tally(), seen) << "nothing counts once the round is over";
  return round.tally();
}

TEST(EvenRules, EachPressCountsForTheNumberShowing) {
  struct Case {
    std::string what;
    std::vector<int> numbers, presses;
    int frames;
    Tally expected;  // hits, misses, false presses, passes
  };
  const Case cases[] = {
      {"presses on every even only", {2, 3, 4, 5}, {1, 0, 1, 0}, 3, {2, 0, 0, 2}},
      {"no press at all", {2, 3, 4, 5}, {0, 0, 0, 0}, 3, {0, 2, 0, 2}},
      {"a press on every number", {1, 8, 9, 6}, {1, 1, 1, 1}, 2, {2, 0, 2, 0}},
      {"a held or repeated press counts once", {6, 7}, {3, 4}, 5, {1, 0, 1, 0}},
      {"one frame per number", {9, 2, 1}, {0, 1, 1}, 1, {1, 0, 1, 1}},
  };
  for (const Case& c : cases) {
    const Tally t = play(c.numbers, c.presses, c.frames);
    EXPECT_EQ(t, c.expected) << c.what;
    EXPECT_EQ(t.shown(), static_cast<int>(c.numbers.size())) << c.what;
  }
}

TEST(EvenRules, ANumberShowsForAFrameAtLeast) {
  EXPECT_THROW(Round({2}, 0), std::invalid_argument);
}

}  // namespace
}  // namespace even_game
