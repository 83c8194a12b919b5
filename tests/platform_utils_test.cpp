#include "platform_utils.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <sstream>

#include "main.h"

namespace orchard {
namespace {

TEST(Platform, NamesAndFlagsByIdentifier) {
  struct Case {
    std::string_view id, name, font;
    bool windows, macos, linux_;
  };
  const Case cases[] = {
      {"win32", "Windows", "malgungothic", true, false, false},
      {"darwin", "macOS", "applegothic", false, true, false},
      {"linux", "Linux", "notosanscjkkr", false, false, true},
      {"emscripten", "emscripten", "notosanscjkkr", false, false, false},
      {"freebsd14", "freebsd14", "notosanscjkkr", false, false, false},
      {"Linux", "Linux", "notosanscjkkr", false, false, false},  // case-sensitive
  };
  for (const Case& c : cases) {
    EXPECT_EQ(get_platform(c.id), c.id == "Linux" ? "Linux" : c.name) << c.id;
    EXPECT_EQ(get_font_name(c.id), c.font) << c.id;
    EXPECT_EQ(is_windows(c.id), c.windows) << c.id;
    EXPECT_EQ(is_macos(c.id), c.macos) << c.id;
    EXPECT_EQ(is_linux(c.id), c.linux_) << c.id;
  }
  EXPECT_EQ(IS_WEB_PLATFORM, false);
}

// Restores SDL_AUDIODRIVER as it was.
class AudioDriverVariable : public ::testing::Test {
 protected:
  void SetUp() override {
    if (const char* v = std::getenv("SDL_AUDIODRIVER")) saved_ = v;
  }
  void TearDown() override {
    if (saved_) {
      setenv("SDL_AUDIODRIVER", saved_->c_str(), 1);
    } else {
      unsetenv("SDL_AUDIODRIVER");
    }
  }
  static std::optional<std::string> value() {
    const char* v = std::getenv("SDL_AUDIODRIVER");
    return v ? std::optional<std::string>(v) : std::nullopt;
  }
  std::optional<std::string> saved_;
};

TEST_F(AudioDriverVariable, DefinedOnLinuxOnlyWhenAbsent) {
  unsetenv("SDL_AUDIODRIVER");
  setup_media_environment("darwin");
  EXPECT_EQ(value(), std::nullopt);
  setup_media_environment("emscripten");
  EXPECT_EQ(value(), std::nullopt);
  setup_media_environment("linux");
  EXPECT_EQ(value(), "pulseaudio");

  for (const char* kept : {"", "alsa"}) {
    setenv("SDL_AUDIODRIVER", kept, 1);
    setup_media_environment("linux");
    EXPECT_EQ(value(), kept);
  }
}

TEST(ResourcePath, JoinsBelowTheBaseDirectory) {
  const std::filesystem::path base = "/opt/game";
  EXPECT_EQ(get_resource_path(base, "assets/icons/사과.png"),
            std::filesystem::path("/opt/game/assets/icons") / path_from_utf8("사과.png"));
  EXPECT_TRUE(resource_base_dir().is_absolute());
  EXPECT_EQ(get_resource_path("malgun.ttf"), resource_base_dir() / "malgun.ttf");
}

TEST(TouchPosition, DesktopEvents) {
  using lumen::InputEvent;
  using lumen::Point;
  const lumen::Size surface{1440, 900};
  struct Case {
    InputEvent event;
    std::optional<Point> expected;
  };
  const Case cases[] = {
      {InputEvent::mouse_down(1, {10, 20}), Point{10, 20}},
      {InputEvent::finger_down(0.5, 0.25), Point{720, 225}},
      {InputEvent::finger_down(1.0, 1.0), Point{1440, 900}},
      {InputEvent::finger_down(-0.1, 1.2), Point{0, 900}},
      {InputEvent::finger_down(1.2, 0.0), Point{1440, 0}},
      {InputEvent::key_down(lumen::Key::Space), std::nullopt},
      {[] {
         InputEvent half = InputEvent::of(InputEvent::Type::FingerDown);
         half.x = 0.5;
         return half;
       }(),
       std::nullopt},
  };
  for (const Case& c : cases) EXPECT_EQ(get_touch_pos(c.event, surface), c.expected);
}

TEST(Banner, FiveLines) {
  std::ostringstream out;
  print_banner(out);
  EXPECT_EQ(out.str(), std::string(60, '=') +
                           "\n그림 파수꾼\n정해진 그림이 나올 때만 눌러 보세요.\n" +
                           std::string(60, '=') + "\n현재 플랫폼: Linux\n");
}

}  // namespace
}  // namespace orchard
