// What depends on the machine the game runs on: the platform's identity, the
// process environment, where resource files are, and the pointer position.
#pragma once

#include <filesystem>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <string_view>

#include "browser/web_page.h"
#include "media/font_search.h"
#include "media/media_types.h"

namespace orchard {

// The lowercase name of the system the program was built for: it begins with
// "win", "darwin" or "linux", and is "emscripten" in the browser build.
constexpr std::string_view platform_identifier() {
#if defined(__EMSCRIPTEN__)
  return "emscripten";
#elif defined(_WIN32)
  return "win32";
#elif defined(__APPLE__)
  return "darwin";
#elif defined(__linux__)
  return "linux";
#else
  return "unknown";
#endif
}

inline constexpr bool IS_WEB_PLATFORM = platform_identifier() == "emscripten";

// The functions below take the identifier so that every platform's branch can
// be exercised on any machine; callers leave it at its default.
std::string get_platform(std::string_view id = platform_identifier());
bool is_windows(std::string_view id = platform_identifier());
bool is_macos(std::string_view id = platform_identifier());
bool is_linux(std::string_view id = platform_identifier());
std::string get_font_name(std::string_view id = platform_identifier());

// Prepares the process before the media library starts: DPI awareness on
// Windows, the audio driver variable on Linux.
void setup_media_environment(std::string_view id = platform_identifier());

// The directory resources are resolved against: the one holding the program.
const std::filesystem::path& resource_base_dir();

// `relative_path` (UTF-8, '/'-separated) resolved against the base directory.
// The result may name a missing file.
std::filesystem::path get_resource_path(std::string_view relative_path);
std::filesystem::path get_resource_path(const std::filesystem::path& base,
                                        std::string_view relative_path);

// A path from UTF-8 text, whatever the system's narrow encoding.
std::filesystem::path path_from_utf8(std::string_view text);

// Reads the page's canvas metrics afresh at every call; empty on the desktop.
using MetricsSource = std::function<std::optional<lumen::web::CanvasMetrics>()>;

// The position of a mouse press or a finger press in the pixels of a surface
// of `surface` size, or nothing when the event carries no usable position.
// With a metrics source (the browser), a finger press is placed through the
// canvas's place on the page.
std::optional<lumen::Point> get_touch_pos(const lumen::InputEvent& event, lumen::Size surface,
                                          const MetricsSource& metrics = {});

// Client coordinates of the page mapped onto the surface, or nothing when
// the page publishes no usable canvas rectangle.
std::optional<lumen::Point> _map_web_client_to_screen(lumen::Size surface, double client_x,
                                                      double client_y,
                                                      const MetricsSource& metrics);

double _clamp(double value, double minimum, double maximum);

}  // namespace orchard

namespace lumen::media {
class Font;
}

namespace orchard {

// The game's own font, looked for in the resource directory.
inline constexpr std::string_view FONT_RELATIVE_PATH = "assets/fonts/malgun.ttf";

// The system's font files (lumen/media/font_search.h).
using lumen::FontFolders;
using lumen::SystemFont;

// The system's font file for a family name as get_font_name() gives it
// ("notosanscjkkr" is "Noto Sans CJK KR"); only a font of exactly that family.
// The platform identifier picks the way to look: Malgun Gothic's file in the
// Windows Fonts folder, AppleGothic's files on macOS, fontconfig elsewhere
// (when the program was built with it).
std::optional<SystemFont> find_system_font(std::string_view family,
                                           std::string_view id = platform_identifier(),
                                           const FontFolders& folders = {});

// Where fonts are looked for; tests replace the parts.
struct FontSources {
  std::filesystem::path base_dir = resource_base_dir();
  std::function<std::optional<SystemFont>(std::string_view family)> system_lookup =
      [](std::string_view family) { return find_system_font(family); };
};

// The first of the game's font files that exists, or nothing.
std::optional<std::filesystem::path> get_font_path(const std::filesystem::path& base);
std::optional<std::filesystem::path> get_font_path();

// The interface font at `size` pixels: the game's font file, else the
// system's Korean font, else the font built into the program.
std::unique_ptr<lumen::media::Font> load_ui_font(int size, const FontSources& sources = {});

}  // namespace orchard
