#include "platform_utils.h"

#include <cmath>
#include <cstdlib>

#include "executable_dir.h"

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

std::optional<lumen::Point> get_touch_pos(const lumen::InputEvent& event, lumen::Size surface) {
  if (event.pos) return event.pos;
  if (event.x && event.y && std::isfinite(*event.x) && std::isfinite(*event.y)) {
    return lumen::Point{static_cast<int>(_clamp(*event.x, 0.0, 1.0) * surface.w),
                        static_cast<int>(_clamp(*event.y, 0.0, 1.0) * surface.h)};
  }
  return std::nullopt;
}

}  // namespace orchard
