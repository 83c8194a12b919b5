// Pictures and fonts as the game loads them: each picture read once and
// shrunk to fit, broken files refused; the font chain from the game's own
// file to the system's and the one built into the program, which has every
// character the game draws.
#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <optional>
#include <string>
#include <vector>

#include "game.h"
#include "media/media.h"
#include "png_support.h"
#include "test_support.h"

namespace orchard {
namespace {

using png_support::kRed;
using png_support::write_png;
using testing_support::TempDir;

// Pictures: loaded once per (name, size) for the whole run, failures too.
class LoadIconTest : public ::testing::Test {
 public:
  // googletest makes a new fixture for each test, so the folder is fresh, but loaded pictures are
  // remembered for the whole run. The tests therefore use file names that no other test here uses.
  TempDir dir;
  std::filesystem::path icon(std::string_view name) const {
    return dir.path() / "assets/icons" / path_from_utf8(name);
  }
};

// The longer side is brought down to max_size and the other follows in proportion: 500x250 at 360
// gives 360x180. A 1000x1 line at 240 would be 0.24 pixels high, so its height is held at 1. The
// 100x100 picture already fits 240 and keeps its size.
TEST_F(LoadIconTest, ShrinksToFitAndNeverEnlarges) {
  struct Case {
    std::string name;
    int w, h, max_size, fit_w, fit_h;
  };
  const Case cases[] = {
      {"wide.png", 500, 250, 360, 360, 180},
      {"small.png", 100, 100, 240, 100, 100},
      {"line.png", 1000, 1, 240, 240, 1},
      {"tall.png", 300, 600, 240, 120, 240},
  };
  for (const Case& c : cases) {
    write_png(icon(c.name), c.w, c.h, kRed);
    const auto picture = load_icon(dir.path(), c.name, c.max_size);
    ASSERT_NE(picture, nullptr) << c.name;
    EXPECT_EQ(picture->w, c.fit_w) << c.name;
    EXPECT_EQ(picture->h, c.fit_h) << c.name;
  }
}

TEST_F(LoadIconTest, ShrinkingAveragesInsteadOfPickingPixels) {
  // Alternating opaque red and transparent columns average to half alpha.
  const auto path = icon("stripes.png");
  std::filesystem::create_directories(path.parent_path());
  // SDL clears a new surface to zero, so the columns the loop skips stay fully transparent.
  SDL_Surface* s = SDL_CreateRGBSurfaceWithFormat(0, 400, 400, 32, SDL_PIXELFORMAT_RGBA32);
  for (int x = 0; x < 400; x += 2) {
    SDL_Rect column{x, 0, 1, 400};
    SDL_FillRect(s, &column, SDL_MapRGBA(s->format, 220, 20, 20, 255));
  }
  // u8string gives a std::u8string in C++20, while IMG_SavePNG takes a plain char pointer, so the
  // bytes are copied across.
  const std::u8string name = path.u8string();
  ASSERT_EQ(IMG_SavePNG(s, std::string(name.begin(), name.end()).c_str()), 0);
  SDL_FreeSurface(s);
  const auto picture = load_icon(dir.path(), "stripes.png", 200);
  ASSERT_NE(picture, nullptr);
  // This is the alpha byte of the pixel in row 100, column 100 of the 200-wide result: 4 * 20100 +
  // 3 = 80403. Halving the width merges one column of alpha 255 with one of 0, about 128; picking
  // single pixels would give 255 or 0.
  const std::uint8_t alpha = picture->rgba[4 * (100 * 200 + 100) + 3];
  EXPECT_NEAR(alpha, 128, 3);
}

TEST_F(LoadIconTest, ReadsEachFileOncePerSizeAndRemembersFailures) {
  write_png(icon("사과-once.png"), 50, 50, kRed);
  const auto first = load_icon(dir.path(), "사과-once.png", 240);
  ASSERT_NE(first, nullptr);
  // With the file gone, only a remembered picture can answer the same name and size. The call for
  // 360 has to go to the disk and finds nothing.
  std::filesystem::remove(icon("사과-once.png"));
  EXPECT_EQ(load_icon(dir.path(), "사과-once.png", 240), first);    // no second read
  EXPECT_EQ(load_icon(dir.path(), "사과-once.png", 360), nullptr);  // another size is another key

  EXPECT_EQ(load_icon(dir.path(), "later.png", 240), nullptr);
  write_png(icon("later.png"), 50, 50, kRed);
  EXPECT_EQ(load_icon(dir.path(), "later.png", 240), nullptr);  // the failure is kept
}

TEST_F(LoadIconTest, BrokenFilesAreNotPictures) {
  // The name x serves only to reach the icons folder, which must exist because ofstream does not
  // create it.
  std::filesystem::create_directories(icon("x").parent_path());
  const std::string png_start = "\x89PNG\r\n\x1a\n";
  const std::pair<std::string, std::string> files[] = {
      {"empty.png", ""}, {"text.png", "not a picture"}, {"cut.png", png_start + "\0\0\0\x0dIHDR"}};
  for (const auto& [name, bytes] : files) {
    std::ofstream(icon(name), std::ios::binary) << bytes;
    EXPECT_EQ(load_icon(dir.path(), name, 240), nullptr) << name;
  }
}

// Fonts: the game's own file, then the system's, then the built-in one.
class FontChainTest : public ::testing::Test {
 public:
  TempDir dir;
  // Families the chain asked the system for, in order. When it stays empty, the search ended at
  // one of the game's own files.
  std::vector<std::string> asked;
  std::optional<SystemFont> offered;

  // The lookup holds this fixture by pointer and reads offered when it is called, so a test sets
  // offered before it loads the font.
  FontSources sources() {
    return FontSources{dir.path(), [this](std::string_view family) {
                         asked.emplace_back(family);
                         return offered;
                       }};
  }
  void place(std::string_view relative, const std::filesystem::path& from) {
    const auto to = dir.path() / path_from_utf8(relative);
    std::filesystem::create_directories(to.parent_path());
    // copy_file throws when the target exists or the source is missing, so a test places each path
    // once and needs the Nanum fonts installed.
    std::filesystem::copy_file(from, to);
  }
};

const std::filesystem::path kNanum = "/usr/share/fonts/truetype/nanum/NanumGothic.ttf";
const std::filesystem::path kNanumBold = "/usr/share/fonts/truetype/nanum/NanumGothicBold.ttf";

TEST_F(FontChainTest, TheGameFontInAssetsComesFirst) {
  place("assets/fonts/malgun.ttf", kNanum);
  place("malgun.ttf", kNanumBold);
  place("NotoSansKR-VF.ttf", kNanumBold);
  // Both Nanum files give the family NanumGothic, so the family alone cannot tell which was
  // loaded. The path here and the empty asked list below show that the one in assets won.
  EXPECT_EQ(get_font_path(dir.path()), dir.path() / "assets" / "fonts" / "malgun.ttf");
  const auto font = load_ui_font(30, sources());
  EXPECT_EQ(font->family(), "NanumGothic");
  EXPECT_TRUE(asked.empty());
}

TEST_F(FontChainTest, FilesInTheBaseDirectoryFollowInOrder) {
  place("NotoSansKR-VF.ttf", kNanumBold);
  EXPECT_EQ(get_font_path(dir.path()), dir.path() / "NotoSansKR-VF.ttf");
  // get_font_path looks at the disk on each call, so the file added now goes ahead of the Noto one
  // found a moment ago.
  place("malgun.ttf", kNanum);
  EXPECT_EQ(get_font_path(dir.path()), dir.path() / "malgun.ttf");
}

TEST_F(FontChainTest, NotoInAssetsIsNotLookedFor) {
  place("assets/fonts/NotoSansKR-VF.ttf", kNanum);
  EXPECT_EQ(get_font_path(dir.path()), std::nullopt);
  offered = SystemFont{kNanumBold, 0};
  EXPECT_EQ(load_ui_font(30, sources())->family(), "NanumGothic");
  EXPECT_EQ(asked, std::vector<std::string>{"notosanscjkkr"});
}

// The file is there but cannot be opened as a font, so being present is not enough: loading goes
// on to the system, which is asked once.
TEST_F(FontChainTest, AnUnreadableGameFontFallsBackToTheSystemFont) {
  std::filesystem::create_directories(dir.path() / "assets/fonts");
  std::ofstream(dir.path() / "assets/fonts/malgun.ttf") << "garbage, not a font";
  offered = SystemFont{kNanumBold, 0};
  const auto font = load_ui_font(30, sources());
  EXPECT_EQ(asked.size(), 1u);
  EXPECT_EQ(font->family(), "NanumGothic");
}

TEST_F(FontChainTest, WithoutAnyFontTheBuiltInOneTakesOver) {
  // The system's answer names a file that does not exist, so that step fails as well and only the
  // built-in font is left.
  offered = SystemFont{dir.path() / "missing.ttf", 0};
  const auto font = load_ui_font(30, sources());
  EXPECT_EQ(font->family(), "Lumen Fallback Gothic");
  EXPECT_GT(font->text_width("그림 파수꾼"), 0);
}

TEST(SystemFont, AcceptsOnlyTheFamilyAskedFor) {
  EXPECT_EQ(find_system_font("nosuchfamilyanywhere"), std::nullopt);
  // Noto may not be installed on the machine, so its family is checked only when it is found.
  if (auto noto = find_system_font("notosanscjkkr")) {
    auto font = lumen::media::Font::open_file(noto->path, 20, noto->face);
    ASSERT_NE(font, nullptr);
    EXPECT_EQ(font->family(), "Noto Sans CJK KR");
  }
}

// Every character of every text the game draws has a glyph in the built-in font.
std::vector<char32_t> code_points(std::string_view text) {
  std::vector<char32_t> out;
  for (std::size_t i = 0; i < text.size();) {
    const auto c = static_cast<unsigned char>(text[i]);
    // The lead byte gives the length of the sequence: below 0x80 one byte, below 0xe0 two, below
    // 0xf0 three, otherwise four. The text must be valid UTF-8, as the bytes that follow are taken
    // without a check.
    const int n = c < 0x80 ? 1 : c < 0xe0 ? 2 : c < 0xf0 ? 3 : 4;
    // The mask keeps the lead byte's payload, and each later byte adds six bits. For 그, EA B7 B8:
    // 0xEA & 0x0F is 0xA, then 0x2B7, then 0xADF8.
    char32_t cp = n == 1 ? c : c & (0xff >> (n + 1));
    for (int k = 1; k < n; ++k) cp = (cp << 6) | (static_cast<unsigned char>(text[i + k]) & 0x3f);
    out.push_back(cp);
    i += static_cast<std::size_t>(n);
  }
  return out;
}

TEST(BuiltInFont, HasEveryCharacterTheGameDraws) {
  // A folder without fonts and no system lookup leave the built-in font as the only choice; the
  // assertion below makes sure that it is the one examined.
  FontSources none{std::filesystem::temp_directory_path() / "no_fonts_here", nullptr};
  const auto font = load_ui_font(34, none);
  ASSERT_EQ(font->family(), "Lumen Fallback Gothic");
  std::vector<std::string> texts{std::string(GAME_TITLE),   std::string(GAME_SUBTITLE),
                                 std::string(LICENSE_TEXT), std::string(READY_INSTRUCTION),
                                 std::string(HINT_PREFIX),  "맞게 누른 것 0123456789 / ",
                                 "놓친 것 · 잘못 누른 것"};
  for (const auto& [key, text] : TRANSLATIONS) texts.emplace_back(text);
  for (std::string_view name : ICON_POOL) texts.emplace_back(name);
  for (const std::string& text : texts) {
    for (char32_t cp : code_points(text)) {
      // A line break separates lines and is not drawn, so it needs no glyph.
      if (cp == '\n') continue;
      EXPECT_TRUE(font->has_glyph(cp))
          << "U+" << std::hex << static_cast<unsigned>(cp) << " in " << text;
    }
  }
}

}  // namespace
}  // namespace orchard
