/*
 * Makes a round's numbers from a seed, then plays them by counting frames. Presses only set a
 * flag; tick() turns that flag into an outcome when a number's time runs out, adds it to the tally
 * and moves on. A press therefore has to arrive before the tick that ends its number.
 */
#include "even_rules.h"

#include <random>
#include <stdexcept>
#include <utility>

namespace even_game {

void Tally::add(Outcome o) {
  switch (o) {
    case Outcome::Hit: ++hits; break;
    case Outcome::Miss: ++misses; break;
    case Outcome::FalsePress: ++false_presses; break;
    case Outcome::Pass: ++passes; break;
  }
}

std::vector<int> make_numbers(std::uint32_t seed, int count) {
  // The engine's sequence is fixed by the standard; the draws below use it
  // directly, so every library gives the same round for a seed.
  std::mt19937 engine(seed);
  const auto draw = [&engine](int n) {
    return static_cast<int>(engine() % static_cast<unsigned>(n));
  };
  std::vector<bool> even_at(static_cast<std::size_t>(count), false);
  for (int i = 0; i < count; ++i) even_at[static_cast<std::size_t>(i)] = i < count / 2;
  for (int i = count - 1; i > 0; --i) {
    const int j = draw(i + 1);
    // Elements of vector<bool> are proxies, not real references, so its own static swap is needed.
    std::vector<bool>::swap(even_at[static_cast<std::size_t>(i)],
                            even_at[static_cast<std::size_t>(j)]);
  }
  std::vector<int> out;
  for (const bool even : even_at) {
    int number = 0;
    do {
      // Evens come from 2, 4, 6, 8 and odds from 1, 3, 5, 7, 9. A repeat is drawn again within the
      // same parity, so the even half stays intact.
      number = even ? 2 * (1 + draw(4)) : 1 + 2 * draw(5);
    } while (!out.empty() && out.back() == number);
    out.push_back(number);
  }
  return out;
}

Round::Round(std::vector<int> numbers, int frames_per_number)
    : numbers_(std::move(numbers)),
      frames_per_number_(frames_per_number),
      frames_left_(frames_per_number) {
  if (frames_per_number < 1) throw std::invalid_argument("a number must show for a frame at least");
}

std::optional<int> Round::current() const {
  if (done()) return std::nullopt;
  return numbers_[index_];
}

void Round::press() {
  if (!done()) pressed_ = true;
}

std::optional<Outcome> Round::tick() {
  // done() is tested first, so nothing counts down after the end. With 45 frames, ticks 1 to 44
  // return nothing and the 45th gives the outcome.
  if (done() || --frames_left_ > 0) return std::nullopt;
  const bool target = is_target(numbers_[index_]);
  const Outcome o = target ? (pressed_ ? Outcome::Hit : Outcome::Miss)
                           : (pressed_ ? Outcome::FalsePress : Outcome::Pass);
  tally_.add(o);
  ++index_;
  pressed_ = false;
  frames_left_ = frames_per_number_;
  return o;
}

}  // namespace even_game
