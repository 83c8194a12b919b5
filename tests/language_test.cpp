#include "language.h"

#include <gtest/gtest.h>

#include <set>
#include <vector>

namespace orchard {
namespace {

TEST(LanguageManager, LooksTextsUpByKey) {
  const LanguageManager lang;
  struct Case {
    std::string_view key, text;
  };
  const Case cases[] = {
      {"press_space", "화면을 눌러 시작하세요"},
      {"controls", GAME_SUBTITLE},
      {"paper_basis", "지속주의·참는 힘 훈련 · 관련 연구를 참고했습니다"},
      {"score", "맞춘 수"},
      {"press_esc", "ESC 또는 화면 터치로 처음 화면으로 돌아갑니다."},
      {"hint", "hint"},  // a missing key shows as itself
      {"", ""},
  };
  for (const Case& c : cases) EXPECT_EQ(lang.get_text(c.key), c.text) << c.key;
}

TEST(LanguageManager, KeysAreUnique) {
  std::set<std::string_view> keys;
  for (const auto& [key, text] : TRANSLATIONS) EXPECT_TRUE(keys.insert(key).second) << key;
}

TEST(LanguageManager, SpeaksKoreanOnly) {
  LanguageManager lang;
  lang.current_language = "en";
  EXPECT_EQ(lang.get_current_language(), "ko");
  EXPECT_EQ(lang.toggle_language(), "한글 안내를 사용합니다.");
  EXPECT_EQ(lang.toggle_language(), "한글 안내를 사용합니다.");
  EXPECT_EQ(lang.current_language, "ko");
}

TEST(LanguageManager, GuideTextHasEighteenLines) {
  std::vector<std::string> lines;
  std::string_view text = LanguageManager().get_license_text();
  ASSERT_TRUE(text.ends_with('\n'));
  for (std::size_t start = 0; start < text.size();) {
    const std::size_t end = text.find('\n', start);
    lines.emplace_back(text.substr(start, end - start));
    start = end + 1;
  }
  ASSERT_EQ(lines.size(), 18u);
  EXPECT_EQ(lines[0], "그림 파수꾼 안내");
  for (int empty : {1, 7, 14}) EXPECT_EQ(lines[empty], "") << empty;
  for (int continued : {5, 11}) EXPECT_TRUE(lines[continued].starts_with("  ")) << continued;
  EXPECT_EQ(lines[17], "자세한 참고 연구는 함께 들어 있는 RESEARCH_BASIS.md 에 적어 두었습니다.");
}

}  // namespace
}  // namespace orchard
