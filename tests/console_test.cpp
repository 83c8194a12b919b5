// What the Windows console writer may send at once: UTF-8 text without a
// character cut off at its end.
#include "core/console.h"

#include <gtest/gtest.h>

#include <string>

namespace {

TEST(Utf8WholePrefix, HoldsBackOnlyACutCharacter) {
  const std::string hangul = "현";              // 3 bytes: ED 98 84
  const std::string bird = "\xF0\x9F\x90\xA6";  // 4 bytes
  struct Case {
    std::string text;
    std::size_t expected;
  };
  const Case cases[] = {
      {"", 0},
      {"abc\n", 4},
      {"a" + hangul, 4},
      {"a" + hangul.substr(0, 1), 1},
      {"a" + hangul.substr(0, 2), 1},
      {"é", 2},
      {std::string("a\xC3"), 1},
      {"a" + bird, 5},
      {"a" + bird.substr(0, 1), 1},
      {"a" + bird.substr(0, 3), 1},
      {hangul + hangul + hangul.substr(0, 2), 6},
      // Not UTF-8: passed on as it is, never held back for ever.
      {std::string("\x98\x84"), 2},
      {std::string("a\x84\x84\x84\x84"), 5},
  };
  for (const Case& c : cases) {
    EXPECT_EQ(lumen::utf8_whole_prefix(c.text), c.expected) << testing::PrintToString(c.text);
  }
}

}  // namespace
