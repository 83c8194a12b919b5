// The window: where it opens and at what size, and the renderer it draws with.
#include <SDL.h>

#include <algorithm>
#include <cmath>
#include <stdexcept>
#include <string>
#include <string_view>

#include "media/media.h"
#include "media/media_internal.h"

namespace lumen::media {

WindowPlacement place_window(Size layout, double scale, std::optional<Rect> usable,
                             WindowBorders borders) {
  if (layout.w <= 0 || layout.h <= 0) return {layout, std::nullopt};
  // Also catches a scale that is not a number; 8 is beyond any display made.
  scale = std::clamp(scale >= 1.0 ? scale : 1.0, 1.0, 8.0);
  Size size{static_cast<int>(std::lround(layout.w * scale)),
            static_cast<int>(std::lround(layout.h * scale))};
  if (!usable || usable->w <= 0 || usable->h <= 0) return {size, std::nullopt};
  const int room_w =
      std::max(1, usable->w - std::max(borders.left, 0) - std::max(borders.right, 0));
  const int room_h =
      std::max(1, usable->h - std::max(borders.top, 0) - std::max(borders.bottom, 0));
  if (size.w > room_w || size.h > room_h) {
    // The side that runs out of room first sets the scale; the other follows
    // the layout's shape, rounded down.
    const long long lw = layout.w;
    const long long lh = layout.h;
    if (room_w * lh <= room_h * lw) {
      size = {room_w, std::max(1, static_cast<int>(room_w * lh / lw))};
    } else {
      size = {std::max(1, static_cast<int>(room_h * lw / lh)), room_h};
    }
  }
  return {size, Point{usable->x + std::max(borders.left, 0) + (room_w - size.w) / 2,
                      usable->y + std::max(borders.top, 0) + (room_h - size.h) / 2}};
}

namespace {

// The dummy and offscreen drivers invent a display (1024 x 768); there is no
// screen to fit, and the frame is read back at its own size.
bool headless_video() {
  const char* driver = SDL_GetCurrentVideoDriver();
  if (driver == nullptr) return true;
  const std::string_view name(driver);
  return name == "dummy" || name == "offscreen";
}

// How much denser than 96 per inch the display's pixels are. Windows, where
// the program is DPI-aware, counts windows in physical pixels and says the
// scale the user chose as DPI (192 at 200 %). Elsewhere windows are counted in
// the system's own units (macOS points) or the system gives no reliable
// figure (X11 reports the monitor's physical size, often made up): 1.
double display_scale([[maybe_unused]] int display) {
#if defined(_WIN32)
  float diagonal = 0;
  float horizontal = 0;
  float vertical = 0;
  if (SDL_GetDisplayDPI(display, &diagonal, &horizontal, &vertical) == 0 && horizontal > 0) {
    return horizontal / 96.0;
  }
#endif
  return 1.0;
}

std::optional<Rect> usable_bounds(int display) {
  SDL_Rect r;
  if (SDL_GetDisplayUsableBounds(display, &r) != 0 || r.w <= 0 || r.h <= 0) return std::nullopt;
  return Rect{r.x, r.y, r.w, r.h};
}

WindowBorders borders_of(SDL_Window* window) {
  WindowBorders b;
  if (SDL_GetWindowBordersSize(window, &b.top, &b.left, &b.bottom, &b.right) != 0) return {};
  return b;
}

}  // namespace

Screen::Screen(const std::string& caption, Size size, bool resizable) : size_(size) {
  Uint32 flags = SDL_WINDOW_SHOWN;
  if (resizable) flags |= SDL_WINDOW_RESIZABLE;
  constexpr int kDisplay = 0;  // the primary display, whose size set the layout
  const bool fit = resizable && !headless_video();
  const double scale = fit ? display_scale(kDisplay) : 1.0;
  const std::optional<Rect> usable = fit ? usable_bounds(kDisplay) : std::nullopt;
  const WindowPlacement first = place_window(size, scale, usable);
  const int centred = static_cast<int>(SDL_WINDOWPOS_CENTERED_DISPLAY(kDisplay));
  window_ = SDL_CreateWindow(caption.c_str(), first.position ? first.position->x : centred,
                             first.position ? first.position->y : centred, first.size.w,
                             first.size.h, flags);
  if (window_ == nullptr) throw std::runtime_error(SDL_GetError());
  if (usable) {
    // The window manager's frame is known only once the window is shown.
    const WindowPlacement framed = place_window(size, scale, usable, borders_of(window_));
    if (framed.size != first.size) SDL_SetWindowSize(window_, framed.size.w, framed.size.h);
    if (framed.position && framed.position != first.position) {
      SDL_SetWindowPosition(window_, framed.position->x, framed.position->y);
    }
  }
  renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_ACCELERATED);
  if (renderer_ == nullptr) renderer_ = SDL_CreateRenderer(window_, -1, SDL_RENDERER_SOFTWARE);
  if (renderer_ == nullptr) {
    SDL_DestroyWindow(window_);
    throw std::runtime_error(SDL_GetError());
  }
  SDL_RenderSetLogicalSize(renderer_, size.w, size.h);

  SDL_SetRenderDrawBlendMode(renderer_, SDL_BLENDMODE_BLEND);
}

Screen::~Screen() {
  pass_.clear();
  composed_.clear();
  text_cache_.clear();
  picture_cache_.clear();
  shape_cache_.clear();
  reset_watch_.reset();
  if (frame_texture_ != nullptr && SDL_WasInit(SDL_INIT_VIDEO) != 0) {
    SDL_DestroyTexture(frame_texture_);
  }
  // After SDL_Quit the window and renderer are gone already.
  if (SDL_WasInit(SDL_INIT_VIDEO) == 0) return;
  SDL_DestroyRenderer(renderer_);
  SDL_DestroyWindow(window_);
}

std::string Screen::caption() const { return SDL_GetWindowTitle(window_); }

std::string Screen::renderer_name() const {
  SDL_RendererInfo info;
  if (SDL_GetRendererInfo(renderer_, &info) != 0 || info.name == nullptr) return {};
  return info.name;
}

}  // namespace lumen::media
