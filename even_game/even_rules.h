// The rules of 짝수 누르기, a small go/no-go round for the series' tests:
// the numbers 1 to 9 pass one at a time, and the player presses only while
// the number shown is even. Pure: no window, no clock but the frames counted.
#pragma once

#include <cstdint>
#include <optional>
#include <string_view>
#include <vector>

namespace even_game {

// The game's key in its log's `game` column and its name.
inline constexpr std::string_view GAME_KEY = "lumen_test_even";

inline constexpr int ROUND_LENGTH = 12;
// How long each number stays, in passes of the loop (60 a second).
inline constexpr int FRAMES_PER_NUMBER = 45;

enum class Outcome { Hit, Miss, FalsePress, Pass };

// A press on an even number (Hit) and no press on an odd one (Pass) are right.
constexpr bool is_right(Outcome o) { return o == Outcome::Hit || o == Outcome::Pass; }
constexpr bool is_target(int number) { return number % 2 == 0; }

struct Tally {
  int hits = 0;
  int misses = 0;
  int false_presses = 0;
  int passes = 0;

  void add(Outcome o);
  int right() const { return hits + passes; }
  int wrong() const { return misses + false_presses; }
  int shown() const { return right() + wrong(); }
  friend bool operator==(const Tally&, const Tally&) = default;
};

// A round's numbers from `seed`: half of them even, in a shuffled order with
// no number twice in a row. The same seed gives the same round.
std::vector<int> make_numbers(std::uint32_t seed, int count = ROUND_LENGTH);

class Round {
 public:
  Round(std::vector<int> numbers, int frames_per_number = FRAMES_PER_NUMBER);

  // The number showing now; nothing once the round is over.
  std::optional<int> current() const;
  // 1-based place of the number showing (the count once over).
  int position() const { return index_ + (done() ? 0 : 1); }
  int length() const { return static_cast<int>(numbers_.size()); }
  bool done() const { return index_ >= numbers_.size(); }
  // A press while a number shows; only its first press counts.
  void press();
  // One pass of the loop; the outcome of the number whose time ended in it.
  std::optional<Outcome> tick();
  const Tally& tally() const { return tally_; }

 private:
  std::vector<int> numbers_;
  int frames_per_number_;
  std::size_t index_ = 0;
  int frames_left_;
  bool pressed_ = false;
  Tally tally_;
};

}  // namespace even_game
