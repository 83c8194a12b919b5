#include "language.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <set>
#include <vector>

#include "records/shared_session_logger.h"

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
      {"hint", "hint"},    // a missing key shows as itself
      {"title", "title"},  // the catalogue's other keys are not the screens' table's
      {"page.start", "page.start"},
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

// The guide promises a research note that comes with the game: the file its
// last line names must lie beside the program, be the note (its title names
// the game) and explain every counter of the session log.
TEST(LanguageManager, GuideNamesTheResearchNoteBesideTheProgram) {
  const std::string_view text = LICENSE_TEXT;
  const std::size_t dot_md = text.find(".md");
  ASSERT_NE(dot_md, std::string_view::npos);
  const std::size_t start = text.rfind(' ', dot_md) + 1;
  const std::string name(text.substr(start, dot_md + 3 - start));
  const std::filesystem::path note = std::filesystem::path(ORCHARD_PROGRAM).parent_path() / name;
  std::ifstream in(note, std::ios::binary);
  ASSERT_TRUE(in) << note << " is missing beside the program";
  const std::string body{std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
  EXPECT_TRUE(body.starts_with("# " + std::string(GAME_TITLE))) << body.substr(0, 80);
  for (std::string_view counter : lumen::SessionLogger::COUNTERS) {
    EXPECT_NE(body.find("`" + std::string(counter) + "`"), std::string::npos) << counter;
  }
}

}  // namespace
}  // namespace orchard
