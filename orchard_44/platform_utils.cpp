#include "platform_utils.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdlib>
#include <stdexcept>

#include "builtin_font.h"
#include "executable_dir.h"
#include "media.h"

#if defined(ORCHARD_HAVE_FONTCONFIG)
#include <fontconfig/fontconfig.h>
#endif

#ifdef _WIN32
#include <windows.h>
#endif

namespace orchard {

bool is_windows(std::string_view id) { return id.starts_with("win"); }
bool is_macos(std::string_view id) { return id.starts_with("darwin"); }
bool is_linux(std::string_view id) { return id.starts_with("linux"); }

std::string get_platform(std::string_view id) {
  if (is_windows(id)) return "Windows";
  if (is_macos(id)) return "macOS";
  if (is_linux(id)) return "Linux";
  return std::string(id);
}

std::string get_font_name(std::string_view id) {
  if (is_windows(id)) return "malgungothic";
  if (is_macos(id)) return "applegothic";
  return "notosanscjkkr";
}

namespace {

void mark_dpi_aware() {
#ifdef _WIN32
  // Looked up at run time: older systems lack it, and any failure is ignored.
  if (HMODULE user32 = LoadLibraryW(L"user32.dll")) {
    using SetAwareFn = BOOL(WINAPI*)();
    if (auto fn = reinterpret_cast<SetAwareFn>(
            reinterpret_cast<void*>(GetProcAddress(user32, "SetProcessDPIAware")))) {
      fn();
    }
  }
#endif
}

}  // namespace

void setup_media_environment(std::string_view id) {
  if (is_windows(id)) {
    if (is_windows(platform_identifier())) mark_dpi_aware();
    return;
  }
  if (is_linux(id) && !IS_WEB_PLATFORM && std::getenv("SDL_AUDIODRIVER") == nullptr) {
#ifndef _WIN32
    setenv("SDL_AUDIODRIVER", "pulseaudio", 0);
#endif
  }
}

std::filesystem::path path_from_utf8(std::string_view text) {
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

const std::filesystem::path& resource_base_dir() {
  static const std::filesystem::path base = lumen::executable_dir();
  return base;
}

std::filesystem::path get_resource_path(const std::filesystem::path& base,
                                        std::string_view relative_path) {
  return (base / path_from_utf8(relative_path)).make_preferred();
}

std::filesystem::path get_resource_path(std::string_view relative_path) {
  return get_resource_path(resource_base_dir(), relative_path);
}

double _clamp(double value, double minimum, double maximum) {
  return std::max(minimum, std::min(maximum, value));
}

std::optional<lumen::Point> _map_web_client_to_screen(lumen::Size surface, double client_x,
                                                      double client_y,
                                                      const MetricsSource& metrics) {
  const auto m = metrics ? metrics() : std::nullopt;
  if (!m || !m->width || !m->height || *m->width == 0 || *m->height == 0) return std::nullopt;
  // A page that publishes a size without a position is taken to sit at 0, 0.
  const double rel_x = _clamp((client_x - m->left.value_or(0.0)) / *m->width, 0.0, 1.0);
  const double rel_y = _clamp((client_y - m->top.value_or(0.0)) / *m->height, 0.0, 1.0);
  if (!std::isfinite(rel_x) || !std::isfinite(rel_y)) return std::nullopt;
  return lumen::Point{static_cast<int>(rel_x * surface.w), static_cast<int>(rel_y * surface.h)};
}

std::optional<lumen::Point> get_touch_pos(const lumen::InputEvent& event, lumen::Size surface,
                                          const MetricsSource& metrics) {
  if (event.pos) return event.pos;
  const bool has_fractions =
      event.x && event.y && std::isfinite(*event.x) && std::isfinite(*event.y);
  if (metrics) {
    if (const auto m = metrics()) {
      if (m->clientX && m->clientY) {
        if (auto pos = _map_web_client_to_screen(surface, *m->clientX, *m->clientY, metrics)) {
          return pos;
        }
      }
      if (has_fractions && m->viewportWidth && m->viewportHeight && *m->viewportWidth != 0 &&
          *m->viewportHeight != 0) {
        if (auto pos = _map_web_client_to_screen(surface, *event.x * *m->viewportWidth,
                                                 *event.y * *m->viewportHeight, metrics)) {
          return pos;
        }
      }
    }
  }
  if (has_fractions) {
    return lumen::Point{static_cast<int>(_clamp(*event.x, 0.0, 1.0) * surface.w),
                        static_cast<int>(_clamp(*event.y, 0.0, 1.0) * surface.h)};
  }
  return std::nullopt;
}

}  // namespace orchard

namespace orchard {
namespace {

// Family names as get_font_name() writes them, and as the systems spell them.
[[maybe_unused]] std::string family_display_name(std::string_view key) {
  if (key == "notosanscjkkr") return "Noto Sans CJK KR";
  if (key == "malgungothic") return "Malgun Gothic";
  if (key == "applegothic") return "AppleGothic";
  return std::string(key);
}

// Lowercase letters and digits only: "Noto Sans CJK KR" becomes "notosanscjkkr".
std::string folded(std::string_view name) {
  std::string out;
  for (char c : name) {
    if (std::isalnum(static_cast<unsigned char>(c)) != 0) {
      out += static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    }
  }
  return out;
}

std::optional<SystemFont> existing(std::initializer_list<std::filesystem::path> candidates) {
  std::error_code ec;
  for (const auto& path : candidates) {
    if (std::filesystem::is_regular_file(path, ec)) return SystemFont{path, 0};
  }
  return std::nullopt;
}

}  // namespace

std::filesystem::path windows_fonts_dir() {
#ifdef _WIN32
  wchar_t buffer[MAX_PATH];
  const UINT n = GetWindowsDirectoryW(buffer, MAX_PATH);
  if (n > 0 && n < MAX_PATH) return std::filesystem::path(std::wstring(buffer, n)) / L"Fonts";
#endif
  return "C:/Windows/Fonts";
}

namespace {

#if defined(ORCHARD_HAVE_FONTCONFIG)
std::optional<SystemFont> fontconfig_lookup(std::string_view family, const std::string& wanted) {
  if (FcInit() == FcFalse) return std::nullopt;
  const std::string name = family_display_name(family);
  FcPattern* pattern = FcNameParse(reinterpret_cast<const FcChar8*>(""));
  if (pattern == nullptr) return std::nullopt;
  FcPatternAddString(pattern, FC_FAMILY, reinterpret_cast<const FcChar8*>(name.c_str()));
  FcConfigSubstitute(nullptr, pattern, FcMatchPattern);
  FcDefaultSubstitute(pattern);
  FcResult result = FcResultNoMatch;
  FcPattern* match = FcFontMatch(nullptr, pattern, &result);
  FcPatternDestroy(pattern);
  if (match == nullptr) return std::nullopt;
  std::optional<SystemFont> found;
  // Fontconfig always answers with some font: accept it only when one of its
  // family names is the one asked for.
  bool same_family = false;
  FcChar8* value = nullptr;
  for (int i = 0; FcPatternGetString(match, FC_FAMILY, i, &value) == FcResultMatch; ++i) {
    if (folded(reinterpret_cast<const char*>(value)) == wanted) same_family = true;
  }
  FcChar8* file = nullptr;
  int index = 0;
  if (same_family && FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
    FcPatternGetInteger(match, FC_INDEX, 0, &index);
    found = SystemFont{reinterpret_cast<const char*>(file), index};
  }
  FcPatternDestroy(match);
  return found;
}
#endif

}  // namespace

std::optional<SystemFont> find_system_font(std::string_view family, std::string_view id,
                                           const FontFolders& folders) {
  const std::string wanted = folded(family);
  if (is_windows(id)) {
    if (wanted != "malgungothic") return std::nullopt;
    return existing({folders.windows / "malgun.ttf"});
  }
  if (is_macos(id)) {
    if (wanted != "applegothic") return std::nullopt;
    return existing({folders.root / "System/Library/Fonts/Supplemental/AppleGothic.ttf",
                     folders.root / "Library/Fonts/AppleGothic.ttf",
                     folders.root / "System/Library/Fonts/AppleGothic.ttf"});
  }
#if defined(ORCHARD_HAVE_FONTCONFIG)
  return fontconfig_lookup(family, wanted);
#else
  return std::nullopt;
#endif
}

std::optional<std::filesystem::path> get_font_path(const std::filesystem::path& base) {
  std::error_code ec;
  for (std::string_view relative : {FONT_RELATIVE_PATH, std::string_view("malgun.ttf"),
                                    std::string_view("NotoSansKR-VF.ttf")}) {
    std::filesystem::path path = get_resource_path(base, relative);
    if (std::filesystem::exists(path, ec)) return path;
  }
  return std::nullopt;
}

std::optional<std::filesystem::path> get_font_path() { return get_font_path(resource_base_dir()); }

std::unique_ptr<lumen::media::Font> load_ui_font(int size, const FontSources& sources) {
  using lumen::media::Font;
  if (auto path = get_font_path(sources.base_dir)) {
    if (auto font = Font::open_file(*path, size)) return font;
  }
  if (sources.system_lookup) {
    if (auto system = sources.system_lookup(get_font_name())) {
      if (auto font = Font::open_file(system->path, size, system->face)) return font;
    }
  }
  if (auto font = Font::open_memory(lumen::builtin_font_data(), size)) return font;
  throw std::runtime_error("no font could be opened");
}

}  // namespace orchard
