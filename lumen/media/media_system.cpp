// Starting and stopping SDL, the desktop's size, the user's data directory,
// the clock, and the run's unique ids.
#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <string_view>
#include <vector>

#include "media/media.h"
#include "media/media_internal.h"

namespace lumen::media {
namespace {

constexpr Uint32 kSubsystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER;

}  // namespace

namespace detail {

std::uint64_t next_id() {
  static std::atomic<std::uint64_t> counter{0};
  return ++counter;
}

std::string utf8_path(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

}  // namespace detail

#if defined(__linux__) && !defined(__EMSCRIPTEN__) && !defined(__ANDROID__)
// Whether the kernel offers a graphics device that Mesa's hardware drivers
// could use. Without one its OpenGL rasterises on the CPU.
bool has_gpu_device() {
  std::error_code ec;
  for (const auto& entry : std::filesystem::directory_iterator("/dev/dri", ec)) {
    const std::string name = entry.path().filename().string();
    if (name.starts_with("renderD") || name.starts_with("card")) return true;
  }
  return false;
}
#endif

bool init() {
  // Touches reach the game as finger events only, and the mouse never as touches.
  SDL_SetHint(SDL_HINT_MOUSE_TOUCH_EVENTS, "0");
  SDL_SetHint(SDL_HINT_RENDER_SCALE_QUALITY, "linear");
#if defined(__linux__) && !defined(__EMSCRIPTEN__) && !defined(__ANDROID__)
  // With no graphics device, SDL's own software renderer draws the same
  // frames for a fraction of the CPU that OpenGL on the CPU takes, and saves
  // loading the GL driver at start-up (SDL would also load it just to ask
  // whether to present through it). The environment's SDL_RENDER_DRIVER and
  // SDL_FRAMEBUFFER_ACCELERATION still decide where they are set.
  if (!has_gpu_device()) {
    SDL_SetHint(SDL_HINT_RENDER_DRIVER, "software");
    SDL_SetHint(SDL_HINT_FRAMEBUFFER_ACCELERATION, "0");
  }
#endif
  return SDL_WasInit(kSubsystems) == kSubsystems || SDL_Init(kSubsystems) == 0;
}

void shutdown() {
  if (TTF_WasInit() > 0) TTF_Quit();
  IMG_Quit();
  SDL_Quit();
}

std::optional<Size> desktop_size() {
  if (!init()) return std::nullopt;
  SDL_DisplayMode mode;
  if (SDL_GetDesktopDisplayMode(0, &mode) != 0 || mode.w <= 0 || mode.h <= 0) return std::nullopt;
  return Size{mode.w, mode.h};
}

std::optional<std::filesystem::path> user_data_dir(std::string_view app) {
  char* text = SDL_GetPrefPath("", std::string(app).c_str());
  if (text == nullptr) return std::nullopt;
  const std::string_view utf8(text);
  std::filesystem::path dir(std::u8string(utf8.begin(), utf8.end()));
  SDL_free(text);
  // SDL ends the path with a separator; the directory itself is wanted.
  if (!dir.has_filename()) dir = dir.parent_path();
  return dir;
}

std::vector<std::string> preferred_languages() {
  std::vector<std::string> out;
  SDL_Locale* locales = SDL_GetPreferredLocales();
  if (locales == nullptr) return out;
  for (const SDL_Locale* l = locales; l->language != nullptr; ++l) {
    std::string tag = l->language;
    if (l->country != nullptr) tag.append("-").append(l->country);
    out.push_back(std::move(tag));
  }
  SDL_free(locales);
  return out;
}

double now_ms() {
  static const double ms_per_count = 1000.0 / static_cast<double>(SDL_GetPerformanceFrequency());
  return static_cast<double>(SDL_GetPerformanceCounter()) * ms_per_count;
}

}  // namespace lumen::media
