// The platform-dependent choices with the platform identifier given: the
// system font lookups of Windows and macOS, exercised on any machine, and
// the user's data directory an installed build keeps its log in.
#include <gtest/gtest.h>

#include <cstdlib>
#include <fstream>

#include "main.h"
#include "media/media.h"
#include "platform_utils.h"
#include "test_support.h"

namespace orchard {
namespace {

using testing_support::TempDir;

void touch(const std::filesystem::path& file) {
  std::filesystem::create_directories(file.parent_path());
  std::ofstream(file) << "font";
}

TEST(SystemFont, WindowsAndMacOsFilesByIdentifier) {
  TempDir dir;
  const std::filesystem::path windows = dir.path() / "Windows" / "Fonts";
  const std::filesystem::path mac = dir.path() / "mac";
  const FontFolders folders{windows, mac};
  const std::filesystem::path malgun = windows / "malgun.ttf";
  const std::filesystem::path supplemental =
      mac / "System/Library/Fonts/Supplemental/AppleGothic.ttf";
  const std::filesystem::path library = mac / "Library/Fonts/AppleGothic.ttf";
  const std::filesystem::path system = mac / "System/Library/Fonts/AppleGothic.ttf";

  struct Case {
    std::string_view what;
    std::vector<std::filesystem::path> present;
    std::string_view id;
    std::string_view family;
    std::optional<std::filesystem::path> expected;
  };
  const Case cases[] = {
      {"Malgun Gothic on Windows", {malgun}, "win32", "malgungothic", malgun},
      {"the family name as written", {malgun}, "win32", "Malgun Gothic", malgun},
      {"no Malgun Gothic installed", {}, "win32", "malgungothic", std::nullopt},
      {"Windows has no AppleGothic", {malgun, library}, "win32", "applegothic", std::nullopt},
      {"AppleGothic in /Library", {library}, "darwin", "applegothic", library},
      {"the Supplemental folder first",
       {system, library, supplemental},
       "darwin",
       "AppleGothic",
       supplemental},
      {"then /Library", {system, library}, "darwin", "applegothic", library},
      {"then /System/Library/Fonts", {system}, "darwin", "applegothic", system},
      {"no AppleGothic installed", {}, "darwin", "applegothic", std::nullopt},
      {"macOS has no Malgun Gothic", {malgun, library}, "darwin", "malgungothic", std::nullopt},
  };
  for (const Case& c : cases) {
    std::filesystem::remove_all(dir.path());
    for (const auto& file : c.present) touch(file);
    const auto found = find_system_font(c.family, c.id, folders);
    ASSERT_EQ(found.has_value(), c.expected.has_value()) << c.what;
    if (found) {
      EXPECT_EQ(found->path, *c.expected) << c.what;
      EXPECT_EQ(found->face, 0) << c.what;
    }
  }
}

TEST(SystemFont, EachPlatformFindsTheFontItsNameAsksFor) {
  TempDir dir;
  const FontFolders folders{dir.path() / "Fonts", dir.path()};
  touch(dir.path() / "Fonts" / "malgun.ttf");
  touch(dir.path() / "Library/Fonts/AppleGothic.ttf");
  for (std::string_view id : {"win32", "darwin"}) {
    EXPECT_TRUE(find_system_font(get_font_name(id), id, folders)) << id;
  }
}

TEST(UserDataDir, TheGamesFolderBelowXdgDataHome) {
  TempDir dir;
  const char* saved = std::getenv("XDG_DATA_HOME");
  const std::optional<std::string> before =
      saved ? std::optional<std::string>(saved) : std::nullopt;
  setenv("XDG_DATA_HOME", dir.path().c_str(), 1);
  const auto found = lumen::media::user_data_dir(PROGRAM_NAME);
  if (before) {
    setenv("XDG_DATA_HOME", before->c_str(), 1);
  } else {
    unsetenv("XDG_DATA_HOME");
  }
  ASSERT_TRUE(found.has_value());
  EXPECT_EQ(*found, dir.path() / "orchard_44");
  EXPECT_TRUE(std::filesystem::is_directory(*found));
}

}  // namespace
}  // namespace orchard
