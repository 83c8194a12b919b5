/*
 * Settles what differs between platforms: names, fonts, audio and DPI set-up, resource paths, and
 * where a press lands on the surface. Functions given an identifier choose by its prefix, so they
 * can answer for a platform other than the running one. Press positions and fonts are both found
 * by trying sources in a fixed order and taking the first that serves.
 */
#include "platform_utils.h"

#include <cmath>
#include <cstdlib>

#include "browser/touch_mapping.h"
#include "core/executable_dir.h"
#include "media/builtin_font.h"
#include "media/media.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace orchard {

// The prefix matters: "darwin" contains "win" too, so a search anywhere in the text would take
// macOS for Windows.
bool is_windows(std::string_view id) { return id.starts_with("win"); }
bool is_macos(std::string_view id) { return id.starts_with("darwin"); }
bool is_linux(std::string_view id) { return id.starts_with("linux"); }

std::string get_platform(std::string_view id) {
  if (is_windows(id)) return "Windows";
  if (is_macos(id)) return "macOS";
  if (is_linux(id)) return "Linux";
  // An identifier without a name here, such as "emscripten", is returned as it stands.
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
  // A driver already chosen in the environment is kept, by this test and by the final 0 of setenv,
  // which forbids overwriting. setenv is POSIX, so a Windows build leaves the branch empty even
  // when asked about "linux".
  if (is_linux(id) && !IS_WEB_PLATFORM && std::getenv("SDL_AUDIODRIVER") == nullptr) {
#ifndef _WIN32
    setenv("SDL_AUDIODRIVER", "pulseaudio", 0);
#endif
  }
}

std::filesystem::path path_from_utf8(std::string_view text) {
  // A path made from char8_t text is read as UTF-8. From plain char, Windows would read it in the
  // system's code page and garble Korean names.
  return std::filesystem::path(std::u8string(text.begin(), text.end()));
}

const std::filesystem::path& resource_base_dir() {
  // Looked up at the first call and kept, so the returned reference stays good until the program's
  // statics are destroyed.
  static const std::filesystem::path base = lumen::executable_dir();
  return base;
}

std::filesystem::path get_resource_path(const std::filesystem::path& base,
                                        std::string_view relative_path) {
  // On Windows the '/' separators become '\'; elsewhere nothing changes. An absolute
  // `relative_path` would replace `base` altogether, as operator/ does.
  return (base / path_from_utf8(relative_path)).make_preferred();
}

std::filesystem::path get_resource_path(std::string_view relative_path) {
  return get_resource_path(resource_base_dir(), relative_path);
}

double _clamp(double value, double minimum, double maximum) {
  return lumen::clamp_between(value, minimum, maximum);
}

std::optional<lumen::Point> _map_web_client_to_screen(lumen::Size surface, double client_x,
                                                      double client_y,
                                                      const MetricsSource& metrics) {
  // Calling an empty std::function throws, so a missing source is treated like a page without
  // metrics.
  const auto m = metrics ? metrics() : std::nullopt;
  if (!m) return std::nullopt;
  return lumen::map_client_to_surface(surface, client_x, client_y, *m);
}

std::optional<lumen::Point> get_touch_pos(const lumen::InputEvent& event, lumen::Size surface,
                                          const MetricsSource& metrics) {
  // The event's own position wins. After it come the page's client coordinates, then the fractions
  // scaled by the viewport, then the fractions laid straight on the surface; a step that yields
  // nothing falls through to the next.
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
      // Fractions are of the viewport, not the canvas: x = 0.5 in a viewport 800 wide is client x
      // 400, which is then mapped through the canvas. A zero size would collapse every press to
      // coordinate 0, so it is passed over.
      if (has_fractions && m->viewportWidth && m->viewportHeight && *m->viewportWidth != 0 &&
          *m->viewportHeight != 0) {
        if (auto pos = _map_web_client_to_screen(surface, *event.x * *m->viewportWidth,
                                                 *event.y * *m->viewportHeight, metrics)) {
          return pos;
        }
      }
    }
  }
  if (has_fractions) return lumen::fractions_to_surface(surface, *event.x, *event.y);
  return std::nullopt;
}

std::optional<lumen::SystemFont> find_system_font(std::string_view family, std::string_view id,
                                                  const lumen::FontFolders& folders) {
  using lumen::FontLookup;
  const FontLookup lookup = is_windows(id) ? FontLookup::WindowsFolder
                            : is_macos(id) ? FontLookup::MacFolders
                                           : FontLookup::Fontconfig;
  return lumen::find_system_font(family, lookup, folders);
}

std::optional<std::filesystem::path> get_font_path(const std::filesystem::path& base) {
  // The order is the preference: the file under assets/fonts comes before the two looked for
  // directly in `base`.
  return lumen::first_existing_file(
      base, {FONT_RELATIVE_PATH, "malgun.ttf", "NotoSansKR-VF.ttf"},
      [](const std::filesystem::path& dir, std::string_view relative) {
        return get_resource_path(dir, relative);
      });
}

std::optional<std::filesystem::path> get_font_path() { return get_font_path(resource_base_dir()); }

std::unique_ptr<lumen::media::Font> load_ui_font(int size, const FontSources& sources) {
  std::function<std::optional<lumen::SystemFont>()> system;
  // Wrapped rather than called, so the search is left to open_font_with_fallback. It holds
  // `sources` by reference and must not be kept beyond this call; with no lookup set, `system`
  // stays empty.
  if (sources.system_lookup) system = [&sources] { return sources.system_lookup(get_font_name()); };
  return lumen::open_font_with_fallback(get_font_path(sources.base_dir), system,
                                        lumen::builtin_font_data(), size);
}

}  // namespace orchard
