#include "media.h"

#include <SDL.h>
#include <SDL_image.h>
#include <SDL_ttf.h>
#include <stb_image_resize.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <limits>
#include <stdexcept>

namespace lumen::media {
namespace {

constexpr Uint32 kSubsystems = SDL_INIT_VIDEO | SDL_INIT_EVENTS | SDL_INIT_TIMER;

Key key_of(const SDL_Keysym& sym) {
  switch (sym.sym) {
    case SDLK_SPACE: return Key::Space;
    case SDLK_RETURN: return Key::Return;
    case SDLK_KP_ENTER: return Key::KeypadEnter;
    case SDLK_ESCAPE: return Key::Escape;
    case SDLK_i: return Key::I;
    case SDLK_LEFT: return Key::Left;
    case SDLK_RIGHT: return Key::Right;
    case SDLK_UP: return Key::Up;
    case SDLK_DOWN: return Key::Down;
    default: break;
  }
  // A non-Latin keyboard layout still has the I key in the same place.
  return sym.scancode == SDL_SCANCODE_I ? Key::I : Key::Other;
}

SDL_Keycode keycode_of(Key key) {
  switch (key) {
    case Key::Space: return SDLK_SPACE;
    case Key::Return: return SDLK_RETURN;
    case Key::KeypadEnter: return SDLK_KP_ENTER;
    case Key::Escape: return SDLK_ESCAPE;
    case Key::I: return SDLK_i;
    case Key::Left: return SDLK_LEFT;
    case Key::Right: return SDLK_RIGHT;
    case Key::Up: return SDLK_UP;
    case Key::Down: return SDLK_DOWN;
    case Key::Other: break;
  }
  return SDLK_F13;
}

std::optional<InputEvent> convert(const SDL_Event& e) {
  switch (e.type) {
    case SDL_QUIT: return InputEvent::quit();
    case SDL_KEYDOWN:
      // A held key counts once: the system's repeats are not presses.
      if (e.key.repeat != 0) return std::nullopt;
      return InputEvent::key_down(key_of(e.key.keysym));
    case SDL_MOUSEBUTTONDOWN:
      if (e.button.which == SDL_TOUCH_MOUSEID) return std::nullopt;
      return InputEvent::mouse_down(e.button.button, {e.button.x, e.button.y});
    case SDL_MOUSEWHEEL: {
      int dy = e.wheel.y;
      if (e.wheel.direction == SDL_MOUSEWHEEL_FLIPPED) dy = -dy;
      return InputEvent::wheel(dy);
    }
    case SDL_FINGERDOWN: return InputEvent::finger_down(e.tfinger.x, e.tfinger.y);
    default: return InputEvent{};
  }
}

std::uint64_t next_id() {
  static std::atomic<std::uint64_t> counter{0};
  return ++counter;
}

std::string utf8_path(const std::filesystem::path& path) {
  const std::u8string text = path.u8string();
  return std::string(text.begin(), text.end());
}

SDL_Color sdl_color(Color c, Uint8 alpha = 255) { return {c.r, c.g, c.b, alpha}; }

// Signed distance from (px, py) to the edge of a w x h rounded rectangle of
// corner radius r at the origin: negative inside.
float rounded_distance(float px, float py, float w, float h, float r) {
  const float qx = std::abs(px - w / 2) - (w / 2 - r);
  const float qy = std::abs(py - h / 2) - (h / 2 - r);
  const float outside = std::hypot(std::max(qx, 0.0f), std::max(qy, 0.0f));
  return outside + std::min(std::max(qx, qy), 0.0f) - r;
}

// Coverage (0..255) of each pixel of a w x h rounded rectangle, or of a line
// of `line` pixels along its inside edge when line > 0. Straight edges on
// whole pixels come out exact; curves get a one-pixel soft edge.
std::vector<std::uint8_t> rounded_mask(int w, int h, float r, int line) {
  std::vector<std::uint8_t> mask(static_cast<std::size_t>(w) * static_cast<std::size_t>(h));
  const float fw = static_cast<float>(w);
  const float fh = static_cast<float>(h);
  const float lw = static_cast<float>(line);
  const float inner_r = std::max(r - lw, 0.0f);
  for (int y = 0; y < h; ++y) {
    for (int x = 0; x < w; ++x) {
      const float px = static_cast<float>(x) + 0.5f;
      const float py = static_cast<float>(y) + 0.5f;
      float cover = std::clamp(0.5f - rounded_distance(px, py, fw, fh, r), 0.0f, 1.0f);
      if (line > 0) {
        const float inner = (fw - 2 * lw > 0 && fh - 2 * lw > 0)
                                ? std::clamp(0.5f - rounded_distance(px - lw, py - lw, fw - 2 * lw,
                                                                     fh - 2 * lw, inner_r),
                                             0.0f, 1.0f)
                                : 0.0f;
        cover = std::max(cover - inner, 0.0f);
      }
      mask[static_cast<std::size_t>(y) * static_cast<std::size_t>(w) +
           static_cast<std::size_t>(x)] = static_cast<std::uint8_t>(std::lround(cover * 255.0f));
    }
  }
  return mask;
}

}  // namespace

struct Screen::CachedTexture {
  SDL_Texture* texture = nullptr;
  int w = 0;
  int h = 0;
  std::uint64_t last_used = 0;
  std::uint64_t serial = 0;  // unique for the screen: names the texture in a pass's calls
  // The part of a rendered text that holds ink; the rest leaves the frame as
  // it was, so a later text over it may still be copied without blending.
  Rect ink;
  ~CachedTexture() {
    if (texture != nullptr && SDL_WasInit(SDL_INIT_VIDEO) != 0) SDL_DestroyTexture(texture);
  }
};

struct Screen::TextEntry {
  Size size;
  // Where the text has ink, once a rendering of it has shown it.
  std::optional<Rect> ink;
  std::uint64_t last_used = 0;
  // Rendered pictures by colour and background (0 for none).
  std::vector<std::pair<std::uint64_t, std::unique_ptr<CachedTexture>>> rendered;
};

// Everything a call hands to the renderer, so two passes whose lists are equal
// give the same pixels.
struct Screen::Op {
  enum class Kind : std::uint8_t { Clear, Fill, Copy };
  Kind kind = Kind::Clear;
  bool blend = false;
  Color color;
  std::uint8_t alpha = 255;
  Rect src;
  Rect dst;
  std::uint64_t serial = 0;  // Copy: the texture's serial
  SDL_Texture* texture = nullptr;
  friend bool operator==(const Op&, const Op&) = default;
};

// Notes that the renderer lost its targets' pixels (a device reset, or a
// Direct3D renderer after a resize), so the kept frame must be composed anew.
struct Screen::ResetWatch {
  bool lost = false;
  ResetWatch() { SDL_AddEventWatch(&ResetWatch::watch, this); }
  ~ResetWatch() { SDL_DelEventWatch(&ResetWatch::watch, this); }
  ResetWatch(const ResetWatch&) = delete;
  ResetWatch& operator=(const ResetWatch&) = delete;
  static int watch(void* self, SDL_Event* e) {
    if (e->type == SDL_RENDER_TARGETS_RESET || e->type == SDL_RENDER_DEVICE_RESET) {
      static_cast<ResetWatch*>(self)->lost = true;
    }
    return 1;
  }
};

Font::Font(_TTF_Font* font, int size) : font_(font), size_(size), id_(next_id()) {}

Font::~Font() {
  if (TTF_WasInit() > 0) TTF_CloseFont(font_);
}

std::unique_ptr<Font> Font::open_file(const std::filesystem::path& path, int size, long face) {
  if (TTF_WasInit() == 0 && TTF_Init() != 0) return nullptr;
  TTF_Font* font = TTF_OpenFontIndex(utf8_path(path).c_str(), size, face);
  if (font == nullptr) return nullptr;
  return std::unique_ptr<Font>(new Font(font, size));
}

std::unique_ptr<Font> Font::open_memory(std::span<const unsigned char> data, int size) {
  if (TTF_WasInit() == 0 && TTF_Init() != 0) return nullptr;
  SDL_RWops* rw = SDL_RWFromConstMem(data.data(), static_cast<int>(data.size()));
  if (rw == nullptr) return nullptr;
  TTF_Font* font = TTF_OpenFontRW(rw, 1, size);
  if (font == nullptr) return nullptr;
  return std::unique_ptr<Font>(new Font(font, size));
}

int Font::text_width(std::string_view text) const {
  if (text.empty()) return 0;
  int w = 0;
  int h = 0;
  if (TTF_SizeUTF8(font_, std::string(text).c_str(), &w, &h) != 0) return 0;
  return w;
}

int Font::line_skip() const { return TTF_FontLineSkip(font_); }
int Font::height() const { return TTF_FontHeight(font_); }
bool Font::has_glyph(char32_t code_point) const {
  return TTF_GlyphIsProvided32(font_, static_cast<Uint32>(code_point)) != 0;
}
std::string Font::family() const {
  const char* name = TTF_FontFaceFamilyName(font_);
  return name != nullptr ? name : "";
}

Size fitted_size(int w, int h, int max_size) {
  const double scale =
      std::min({static_cast<double>(max_size) / w, static_cast<double>(max_size) / h, 1.0});
  if (scale >= 1.0) return {w, h};
  return {std::max(1, static_cast<int>(w * scale)), std::max(1, static_cast<int>(h * scale))};
}

std::shared_ptr<const Picture> load_picture(const std::filesystem::path& path, int max_size) {
  if (max_size < 1) return nullptr;
  SDL_Surface* loaded = IMG_Load(utf8_path(path).c_str());
  if (loaded == nullptr) return nullptr;
  SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
  SDL_FreeSurface(loaded);
  if (rgba == nullptr) return nullptr;
  auto picture = std::make_shared<Picture>();
  const Size fitted = fitted_size(rgba->w, rgba->h, max_size);
  picture->w = fitted.w;
  picture->h = fitted.h;
  picture->rgba.resize(static_cast<std::size_t>(fitted.w) * static_cast<std::size_t>(fitted.h) * 4);
  bool ok = true;
  if (fitted.w == rgba->w && fitted.h == rgba->h) {
    for (int row = 0; row < rgba->h; ++row) {
      const auto* src = static_cast<const std::uint8_t*>(rgba->pixels) + row * rgba->pitch;
      std::copy_n(src, rgba->w * 4,
                  picture->rgba.data() + static_cast<std::size_t>(row) * rgba->w * 4);
    }
  } else {
    ok = stbir_resize_uint8_generic(static_cast<const unsigned char*>(rgba->pixels), rgba->w,
                                    rgba->h, rgba->pitch, picture->rgba.data(), fitted.w, fitted.h,
                                    fitted.w * 4, 4, 3, 0, STBIR_EDGE_CLAMP, STBIR_FILTER_BOX,
                                    STBIR_COLORSPACE_SRGB, nullptr) != 0;
  }
  SDL_FreeSurface(rgba);
  if (!ok) return nullptr;
  picture->id = next_id();
  return picture;
}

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

double now_ms() {
  static const double ms_per_count = 1000.0 / static_cast<double>(SDL_GetPerformanceFrequency());
  return static_cast<double>(SDL_GetPerformanceCounter()) * ms_per_count;
}

namespace {

// now_ms() less SDL_GetTicks64() at the same instant, averaged. SDL's ticks
// are whole milliseconds counted from its start (computed so that a reading
// may lie up to a millisecond either side of the exact elapsed time), so one
// sample is within a millisecond of the true offset and an event's stamp errs
// the same way: the mean of the samples puts stamps on now_ms()'s time base
// without a bias. Each sample is the least of three quick reads, which drops
// a read held up by the scheduler. SDL restarts its ticks when it is started
// again; a sample far from the mean starts it afresh.
double tick_offset_ms() {
  static double mean = 0.0;
  static bool started = false;
  double sample = std::numeric_limits<double>::infinity();
  for (int i = 0; i < 3; ++i) {
    const Uint64 ticks = SDL_GetTicks64();
    sample = std::min(sample, now_ms() - static_cast<double>(ticks));
  }
  if (!started || std::abs(sample - mean) > 4.0) {
    mean = sample;
    started = true;
  } else {
    mean += (sample - mean) / 64.0;
  }
  return mean;
}

// An event's 32-bit tick stamp on now_ms()'s time base.
double event_time_ms(Uint32 stamp, double offset) {
  const Uint64 ticks = SDL_GetTicks64();
  const Uint32 age = static_cast<Uint32>(ticks) - stamp;  // wraps correctly
  return static_cast<double>(ticks) - static_cast<double>(age) + offset;
}

}  // namespace

std::vector<InputEvent> poll_events() {
  // The offset's mean is fed every eighth poll, and whenever there is an
  // event to stamp: as good a mean, with the clocks read a fraction as often.
  static unsigned polls = 0;
  std::vector<InputEvent> events;
  std::optional<double> offset;
  if (++polls % 8 == 0) offset = tick_offset_ms();
  // One pump, then the queue drained as it stands: SDL_PollEvent would add
  // and take a marker event of its own at every call.
  SDL_PumpEvents();
  SDL_Event e;
  while (SDL_PeepEvents(&e, 1, SDL_GETEVENT, SDL_FIRSTEVENT, SDL_LASTEVENT) > 0) {
    if (auto converted = convert(e)) {
      if (!offset) offset = tick_offset_ms();
      converted->time_ms = event_time_ms(e.common.timestamp, *offset);
      events.push_back(*converted);
    }
  }
  return events;
}

void pump_events() { SDL_PumpEvents(); }

bool push_event(const InputEvent& event) {
  SDL_Event e{};
  switch (event.type) {
    case InputEvent::Type::Quit: e.type = SDL_QUIT; break;
    case InputEvent::Type::KeyDown:
      e.type = SDL_KEYDOWN;
      e.key.state = SDL_PRESSED;
      e.key.keysym.sym = keycode_of(event.key);
      e.key.keysym.scancode = SDL_GetScancodeFromKey(e.key.keysym.sym);
      break;
    case InputEvent::Type::MouseButtonDown:
      e.type = SDL_MOUSEBUTTONDOWN;
      e.button.button = static_cast<Uint8>(event.button);
      e.button.state = SDL_PRESSED;
      e.button.clicks = 1;
      e.button.x = event.pos ? event.pos->x : 0;
      e.button.y = event.pos ? event.pos->y : 0;
      break;
    case InputEvent::Type::MouseWheel:
      e.type = SDL_MOUSEWHEEL;
      e.wheel.y = event.wheel_y;
      e.wheel.direction = SDL_MOUSEWHEEL_NORMAL;
      break;
    case InputEvent::Type::FingerDown:
      e.type = SDL_FINGERDOWN;
      e.tfinger.x = static_cast<float>(event.x.value_or(0.0));
      e.tfinger.y = static_cast<float>(event.y.value_or(0.0));
      e.tfinger.pressure = 1.0f;
      break;
    case InputEvent::Type::Other: e.type = SDL_USEREVENT; break;
  }
  return SDL_PushEvent(&e) == 1;
}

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

void Screen::record(const Op& op) {
  if (!frame_checked_) ensure_frame();
  pass_.push_back(op);
  // Straight into the window: nothing is kept, so draw at once.
  if (mode_ == Composition::Direct) {
    execute(op);
    executed_ = pass_.size();
  }
}

void Screen::execute(const Op& op) {
  switch (op.kind) {
    case Op::Kind::Clear:
      SDL_SetRenderDrawColor(renderer_, op.color.r, op.color.g, op.color.b, 255);
      SDL_RenderClear(renderer_);
      break;
    case Op::Kind::Fill: {
      SDL_SetRenderDrawBlendMode(renderer_, op.blend ? SDL_BLENDMODE_BLEND : SDL_BLENDMODE_NONE);
      SDL_SetRenderDrawColor(renderer_, op.color.r, op.color.g, op.color.b, op.alpha);
      const SDL_Rect r{op.dst.x, op.dst.y, op.dst.w, op.dst.h};
      SDL_RenderFillRect(renderer_, &r);
      break;
    }
    case Op::Kind::Copy: {
      SDL_SetTextureColorMod(op.texture, op.color.r, op.color.g, op.color.b);
      const SDL_Rect src{op.src.x, op.src.y, op.src.w, op.src.h};
      const SDL_Rect dst{op.dst.x, op.dst.y, op.dst.w, op.dst.h};
      SDL_RenderCopy(renderer_, op.texture, &src, &dst);
      break;
    }
  }
}

bool Screen::ensure_frame() {
  if (!frame_checked_) {
    frame_checked_ = true;
    const char* setting = SDL_getenv("LUMEN_FRAME_RETENTION");
    if (setting != nullptr && std::string_view(setting) == "0") {
      mode_ = Composition::Direct;
    } else if (window_keeps_pixels()) {
      mode_ = Composition::RetainedInWindow;
    } else {
      mode_ = SDL_RenderTargetSupported(renderer_) == SDL_TRUE ? Composition::Retained
                                                               : Composition::Direct;
    }
    reset_watch_ = std::make_unique<ResetWatch>();
  }
  if (mode_ == Composition::Direct || mode_ == Composition::RetainedInWindow) return true;
  if (frame_texture_ == nullptr) {
    // In the window's own format, where the renderer takes it, the copy to
    // the window needs no conversion.
    Uint32 format = SDL_PIXELFORMAT_ARGB8888;
    const Uint32 window_format = SDL_GetWindowPixelFormat(window_);
    SDL_RendererInfo info;
    if (SDL_GetRendererInfo(renderer_, &info) == 0) {
      for (Uint32 i = 0; i < info.num_texture_formats; ++i) {
        if (info.texture_formats[i] == window_format) format = window_format;
      }
    }
    frame_texture_ =
        SDL_CreateTexture(renderer_, format, SDL_TEXTUREACCESS_TARGET, size_.w, size_.h);
    if (frame_texture_ == nullptr) {
      // No kept frame after all: draw straight into the window from now on.
      mode_ = Composition::Direct;
      for (std::size_t i = executed_; i < pass_.size(); ++i) execute(pass_[i]);
      executed_ = pass_.size();
      return false;
    }
    SDL_SetTextureBlendMode(frame_texture_, SDL_BLENDMODE_NONE);
    output_size_ = {};  // shown anew, at whatever size the window has
    composed_.clear();
    executed_ = 0;
  }
  return true;
}

bool Screen::window_keeps_pixels() const {
#ifdef __EMSCRIPTEN__
  // A WebGL canvas that is not drawn on in a frame goes on showing what it
  // showed: a pass without drawing calls leaves the kept frame on screen.
  return true;
#else
  // SDL's software renderer draws into the window's own pixels, which stay
  // as they are between presents.
  return renderer_name() == "software";
#endif
}

bool Screen::in_target() const {
  return mode_ == Composition::Retained || mode_ == Composition::EveryPass;
}

void Screen::set_composition(Composition composition) {
  ensure_frame();
  const bool targets = SDL_RenderTargetSupported(renderer_) == SDL_TRUE;
  if (composition == Composition::RetainedInWindow && !window_keeps_pixels()) {
    composition = targets ? Composition::Retained : Composition::Direct;
  }
  if ((composition == Composition::Retained || composition == Composition::EveryPass) && !targets) {
    composition = Composition::Direct;
  }
  if (composition == mode_) return;
  mode_ = composition;
  composed_.clear();
  executed_ = 0;
  output_size_ = {};
  ensure_frame();
}

Screen::Composition Screen::composition() {
  ensure_frame();
  return mode_;
}

void Screen::recompose() { recompose_ = true; }

void Screen::compose(bool force) {
  if (!ensure_frame() || mode_ == Composition::Direct) return;
  if (reset_watch_ && reset_watch_->lost) {
    reset_watch_->lost = false;
    force = true;
  }
  const bool whole = !pass_.empty() && pass_.front().kind == Op::Kind::Clear;
  std::size_t from = executed_;
  if (force || mode_ == Composition::EveryPass) {
    from = 0;
  } else if (executed_ == 0 && whole && pass_ == composed_) {
    return;  // the kept frame is this pass's frame already
  }
  if (from >= pass_.size()) return;
  if (in_target()) SDL_SetRenderTarget(renderer_, frame_texture_);
  for (std::size_t i = from; i < pass_.size(); ++i) execute(pass_[i]);
  if (in_target()) SDL_SetRenderTarget(renderer_, nullptr);
  executed_ = pass_.size();
  composed_ = pass_;
  if (whole) edge_color_ = pass_.front().color;
  ++composed_passes_;
}

void Screen::fill(Color color) {
  Op op;
  op.kind = Op::Kind::Clear;
  op.color = color;
  record(op);
  drawn_.clear();
  drawn_.push_back({{0, 0, size_.w, size_.h}, color});
}

void Screen::mark_drawn(Rect rect, std::optional<Color> solid) {
  if (rect.w > 0 && rect.h > 0) drawn_.push_back({rect, solid});
}

std::optional<Color> Screen::solid_under(Rect rect) const {
  // The latest drawing that touches `rect` decides: a plain fill that covers
  // all of it gives its colour; anything else leaves the colour unknown.
  for (auto it = drawn_.rbegin(); it != drawn_.rend(); ++it) {
    const Rect& r = it->rect;
    const bool touches =
        r.x < rect.right() && rect.x < r.right() && r.y < rect.bottom() && rect.y < r.bottom();
    if (!touches) continue;
    const bool covers =
        r.x <= rect.x && r.y <= rect.y && r.right() >= rect.right() && r.bottom() >= rect.bottom();
    return covers ? it->solid : std::nullopt;
  }
  return std::nullopt;
}

Screen::CachedTexture& Screen::shape(int w, int h, int radius, int line) {
  const ShapeKey key{w, h, radius, line};
  auto& slot = shape_cache_[key];
  if (!slot) {
    slot = std::make_unique<CachedTexture>();
    slot->serial = ++texture_serial_;
    slot->w = w;
    slot->h = h;
    const std::vector<std::uint8_t> mask = rounded_mask(w, h, static_cast<float>(radius), line);
    std::vector<std::uint32_t> pixels(mask.size());
    for (std::size_t i = 0; i < mask.size(); ++i)
      pixels[i] = (std::uint32_t{mask[i]} << 24) | 0xffffffu;
    slot->texture =
        SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_ARGB8888, SDL_TEXTUREACCESS_STATIC, w, h);
    if (slot->texture != nullptr) {
      SDL_UpdateTexture(slot->texture, nullptr, pixels.data(), w * 4);
      SDL_SetTextureBlendMode(slot->texture, SDL_BLENDMODE_BLEND);
    }
  }
  slot->last_used = frame_;
  return *slot;
}

void Screen::fill_solid(Rect rect, Color color) {
  if (rect.w <= 0 || rect.h <= 0) return;
  Op op;
  op.kind = Op::Kind::Fill;
  op.color = color;
  op.dst = rect;
  record(op);
  mark_drawn(rect, color);
}

namespace {

// A copy of a whole texture or part of it, tinted by `tint`.
template <typename Op>
Op copy_op(SDL_Texture* texture, std::uint64_t serial, Rect src, Rect dst,
           Color tint = {255, 255, 255}) {
  Op op;
  op.kind = Op::Kind::Copy;
  op.texture = texture;
  op.serial = serial;
  op.src = src;
  op.dst = dst;
  op.color = tint;
  return op;
}

}  // namespace

void Screen::draw_shape(Rect rect, Color color, int radius, int line) {
  if (rect.w <= 0 || rect.h <= 0) return;
  const int r = std::clamp(radius, 0, std::min(rect.w, rect.h) / 2);
  // Only the corners need blending: they come from a small mask, and the
  // straight parts are plain fills, so a large panel costs little per frame.
  const int c = std::max(r, line);
  if (c == 0) {
    fill_solid(rect, color);
    return;
  }
  if (rect.w < 2 * c || rect.h < 2 * c) {
    CachedTexture& mask = shape(rect.w, rect.h, r, line);
    if (mask.texture == nullptr) return;
    record(copy_op<Op>(mask.texture, mask.serial, {0, 0, rect.w, rect.h}, rect, color));
    mark_drawn(rect, std::nullopt);
    return;
  }
  CachedTexture& corners = shape(2 * c, 2 * c, r, line);
  if (corners.texture != nullptr) {
    for (const auto& [sx, sy, dx, dy] :
         {std::array{0, 0, rect.x, rect.y}, std::array{c, 0, rect.right() - c, rect.y},
          std::array{0, c, rect.x, rect.bottom() - c},
          std::array{c, c, rect.right() - c, rect.bottom() - c}}) {
      record(copy_op<Op>(corners.texture, corners.serial, {sx, sy, c, c}, {dx, dy, c, c}, color));
      mark_drawn({dx, dy, c, c}, std::nullopt);
    }
  }
  if (line == 0) {
    fill_solid({rect.x + c, rect.y, rect.w - 2 * c, c}, color);
    fill_solid({rect.x, rect.y + c, rect.w, rect.h - 2 * c}, color);
    fill_solid({rect.x + c, rect.bottom() - c, rect.w - 2 * c, c}, color);
  } else {
    fill_solid({rect.x + c, rect.y, rect.w - 2 * c, line}, color);
    fill_solid({rect.x + c, rect.bottom() - line, rect.w - 2 * c, line}, color);
    fill_solid({rect.x, rect.y + c, line, rect.h - 2 * c}, color);
    fill_solid({rect.right() - line, rect.y + c, line, rect.h - 2 * c}, color);
  }
}

void Screen::fill_rounded_rect(Rect rect, Color color, int radius) {
  draw_shape(rect, color, radius, 0);
}

void Screen::outline_rounded_rect(Rect rect, Color color, int width, int radius) {
  if (width > 0) draw_shape(rect, color, radius, width);
}

void Screen::white_layer(int alpha) {
  const unsigned a = static_cast<unsigned>(std::clamp(alpha, 0, 255));
  const Rect all{0, 0, size_.w, size_.h};
  if (const auto under = solid_under(all)) {
    // Over a plain frame the layer gives a plain colour: fill with it rather
    // than blending every pixel (the same arithmetic as the blend).
    auto blend = [a](std::uint8_t d) { return static_cast<std::uint8_t>((255 - a) * d / 255 + a); };
    fill({blend(under->r), blend(under->g), blend(under->b)});
    return;
  }
  Op op;
  op.kind = Op::Kind::Fill;
  op.blend = true;
  op.color = {255, 255, 255};
  op.alpha = static_cast<std::uint8_t>(a);
  op.dst = all;
  record(op);
  mark_drawn(all, std::nullopt);
}

std::size_t Screen::TextKeyHash::operator()(const TextKey& key) const {
  return std::hash<std::string>()(key.text) ^ (std::hash<std::uint64_t>()(key.font) * 31);
}

namespace {

// The smallest rectangle holding every pixel of a rendered text that is not
// its background: a non-zero index of a shaded (8-bit) text, a non-zero alpha
// of a blended one. Empty when nothing is drawn.
Rect ink_bounds(SDL_Surface* surface) {
  const int bytes = surface->format->BytesPerPixel;
  if (bytes != 1 && bytes != 4) return {0, 0, surface->w, surface->h};
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return {0, 0, surface->w, surface->h};
  int left = surface->w, top = surface->h, right = -1, bottom = -1;
  for (int y = 0; y < surface->h; ++y) {
    const auto* row = static_cast<const std::uint8_t*>(surface->pixels) + y * surface->pitch;
    for (int x = 0; x < surface->w; ++x) {
      bool ink = false;
      if (bytes == 1) {
        ink = row[x] != 0;
      } else {
        std::uint32_t pixel;
        std::memcpy(&pixel, row + x * 4, 4);
        ink = (pixel & surface->format->Amask) != 0;
      }
      if (!ink) continue;
      left = std::min(left, x);
      right = std::max(right, x);
      top = std::min(top, y);
      bottom = std::max(bottom, y);
    }
  }
  if (SDL_MUSTLOCK(surface)) SDL_UnlockSurface(surface);
  if (right < 0) return {};
  return {left, top, right - left + 1, bottom - top + 1};
}

}  // namespace

Screen::TextEntry& Screen::text_entry(const Font& font, std::string_view text) {
  TextKey key{font.id(), std::string(text)};
  auto found = text_cache_.find(key);
  if (found == text_cache_.end()) {
    auto entry = std::make_unique<TextEntry>();
    entry->size = {font.text_width(text), font.height()};
    found = text_cache_.emplace(std::move(key), std::move(entry)).first;
  }
  found->second->last_used = frame_;
  return *found->second;
}

Screen::CachedTexture& Screen::rendered(const Font& font, std::string_view text_view,
                                        TextEntry& entry, Color color,
                                        std::optional<Color> background) {
  auto pack = [](Color c) { return (std::uint64_t{c.r} << 16) | (std::uint64_t{c.g} << 8) | c.b; };
  const std::uint64_t look =
      (pack(color) << 32) | (background ? pack(*background) | 0x1000000u : 0u);
  for (auto& [key, texture] : entry.rendered) {
    if (key == look) {
      texture->last_used = frame_;
      return *texture;
    }
  }
  auto made = std::make_unique<CachedTexture>();
  made->serial = ++texture_serial_;
  made->last_used = frame_;
  const std::string text(text_view);
  if (text.empty()) {
    made->h = font.height();  // SDL_ttf refuses empty texts; nothing to draw
  } else if (SDL_Surface* surface =
                 background
                     ? TTF_RenderUTF8_Shaded(font.handle(), text.c_str(), sdl_color(color),
                                             sdl_color(*background))
                     : TTF_RenderUTF8_Blended(font.handle(), text.c_str(), sdl_color(color))) {
    // Over a known plain background the text is made opaque on that colour
    // and copied without blending; elsewhere it keeps its alpha.
    made->texture = SDL_CreateTextureFromSurface(renderer_, surface);
    made->w = surface->w;
    made->h = surface->h;
    made->ink = ink_bounds(surface);
    SDL_FreeSurface(surface);
    if (made->texture != nullptr) {
      SDL_SetTextureBlendMode(made->texture, background ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    }
  } else {
    made->h = font.height();
  }
  entry.rendered.emplace_back(look, std::move(made));
  return *entry.rendered.back().second;
}

Size Screen::text_size(const Font& font, std::string_view text) {
  return text_entry(font, text).size;
}

Rect Screen::draw_text(const Font& font, std::string_view text, Color color, Anchor anchor,
                       Point at) {
  TextEntry& entry = text_entry(font, text);
  const Size size = entry.size;
  const Point top_left = anchored_top_left(anchor, at, size.w, size.h);
  // Only the ink is copied: stacked lines' boxes overlap where their ink does
  // not, so each line can still be copied opaque over a plain area. A text
  // seen for the first time is rendered with its alpha to find its ink.
  if (!entry.ink) entry.ink = rendered(font, text, entry, color, std::nullopt).ink;
  const Rect ink = *entry.ink;
  const std::optional<Color> background =
      solid_under({top_left.x + ink.x, top_left.y + ink.y, ink.w, ink.h});
  const CachedTexture& t = rendered(font, text, entry, color, background);
  const Rect covered{top_left.x, top_left.y, t.w, t.h};
  if (t.texture != nullptr && ink.w > 0 && ink.h > 0) {
    const Rect dst{top_left.x + ink.x, top_left.y + ink.y, ink.w, ink.h};
    record(copy_op<Op>(t.texture, t.serial, ink, dst));
    mark_drawn(dst, std::nullopt);
  }
  return covered;
}

Screen::CachedTexture& Screen::picture_texture(const Picture& picture,
                                               std::optional<Color> background) {
  const std::uint32_t bg_key = background ? 0x1000000u | (std::uint32_t{background->r} << 16) |
                                                (std::uint32_t{background->g} << 8) | background->b
                                          : 0u;
  auto& slot = picture_cache_[{picture.id, bg_key}];
  if (!slot) {
    slot = std::make_unique<CachedTexture>();
    slot->serial = ++texture_serial_;
    slot->w = picture.w;
    slot->h = picture.h;
    std::vector<std::uint8_t> pixels = picture.rgba;
    if (background) {
      const std::uint8_t bg[3] = {background->r, background->g, background->b};
      for (std::size_t i = 0; i + 3 < pixels.size(); i += 4) {
        const unsigned a = pixels[i + 3];
        for (int k = 0; k < 3; ++k) {
          pixels[i + k] =
              static_cast<std::uint8_t>((pixels[i + k] * a + bg[k] * (255 - a) + 127) / 255);
        }
        pixels[i + 3] = 255;
      }
    }
    slot->texture = SDL_CreateTexture(renderer_, SDL_PIXELFORMAT_RGBA32, SDL_TEXTUREACCESS_STATIC,
                                      picture.w, picture.h);
    if (slot->texture != nullptr) {
      SDL_UpdateTexture(slot->texture, nullptr, pixels.data(), picture.w * 4);
      SDL_SetTextureBlendMode(slot->texture, background ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    }
  }
  slot->last_used = frame_;
  return *slot;
}

void Screen::prepare(const Picture& picture, std::optional<Color> background) {
  picture_texture(picture, background);
}

Rect Screen::blit(const Picture& picture, Anchor anchor, Point at) {
  const Point top_left = anchored_top_left(anchor, at, picture.w, picture.h);
  const Rect covered{top_left.x, top_left.y, picture.w, picture.h};
  // Over a known plain background the picture is flattened onto that colour
  // once and then copied without blending.
  const CachedTexture& texture = picture_texture(picture, solid_under(covered));
  if (texture.texture != nullptr) {
    record(copy_op<Op>(texture.texture, texture.serial, {0, 0, picture.w, picture.h}, covered));
    mark_drawn(covered, std::nullopt);
  }
  return covered;
}

void Screen::drop_unused_textures() {
  // Texts and shapes not drawn for two seconds are let go; the rest are
  // reused as they are. Pictures come back within a round, which lasts up to
  // half a minute, and each was made ahead of it: they stay for a minute.
  // Nothing the kept frame's calls name goes: they are in use every pass.
  constexpr std::uint64_t kKeepFrames = 120;
  constexpr std::uint64_t kKeepPictureFrames = 3600;
  auto stale_after = [this](std::uint64_t frames) {
    return [this, frames](const auto& entry) { return frame_ - entry.second->last_used > frames; };
  };
  const auto stale = stale_after(kKeepFrames);
  for (auto& [key, entry] : text_cache_) std::erase_if(entry->rendered, stale);
  std::erase_if(text_cache_, stale);
  std::erase_if(picture_cache_, stale_after(kKeepPictureFrames));
  std::erase_if(shape_cache_, stale);
}

void Screen::present() {
  if (!frame_checked_) ensure_frame();
  int w = 0;
  int h = 0;
  SDL_GetRendererOutputSize(renderer_, &w, &h);
  // A window of another size shows the frame at another scale; the window's
  // pixels, and with some renderers the targets' too, are new then.
  const bool resized = Size{w, h} != output_size_;
  output_size_ = {w, h};
  if (mode_ == Composition::Direct) {
    ++composed_passes_;
  } else {
    compose(resized || recompose_);
  }
  recompose_ = false;
  if (in_target() && frame_texture_ != nullptr) {
    if (resized) {
      // Shown pixel for pixel, the kept frame needs no filtering, which a
      // software rasteriser pays for on every pixel.
      SDL_SetTextureScaleMode(frame_texture_,
                              output_size_ == size_ ? SDL_ScaleModeNearest : SDL_ScaleModeLinear);
    }
    // The frame covers the whole window unless the window's shape differs
    // from the frame's; only then are there edges to clear.
    if (static_cast<long long>(w) * size_.h != static_cast<long long>(h) * size_.w) {
      SDL_SetRenderDrawColor(renderer_, edge_color_.r, edge_color_.g, edge_color_.b, 255);
      SDL_RenderClear(renderer_);
    }
    SDL_RenderCopy(renderer_, frame_texture_, nullptr, nullptr);
  }
  SDL_RenderPresent(renderer_);
  pass_.clear();
  executed_ = 0;
  if (on_present) on_present();
  ++frame_;
  if (frame_ % 60 == 0) drop_unused_textures();
}

bool Screen::read_frame(const SDL_Rect* area, Uint32 format, void* pixels, int pitch) const {
  // Reads what this pass has drawn so far: the kept frame brought up to the
  // pass's calls, or the window itself.
  auto* self = const_cast<Screen*>(this);
  self->compose(false);
  if (!in_target() || frame_texture_ == nullptr) {
    return SDL_RenderReadPixels(renderer_, area, format, pixels, pitch) == 0;
  }
  SDL_SetRenderTarget(renderer_, frame_texture_);
  const bool ok = SDL_RenderReadPixels(renderer_, area, format, pixels, pitch) == 0;
  SDL_SetRenderTarget(renderer_, nullptr);
  return ok;
}

bool Screen::save_png(const std::filesystem::path& path) const {
  SDL_Surface* shot =
      SDL_CreateRGBSurfaceWithFormat(0, size_.w, size_.h, 32, SDL_PIXELFORMAT_RGBA32);
  if (shot == nullptr) return false;
  bool ok = read_frame(nullptr, SDL_PIXELFORMAT_RGBA32, shot->pixels, shot->pitch);
  ok = ok && IMG_SavePNG(shot, utf8_path(path).c_str()) == 0;
  SDL_FreeSurface(shot);
  return ok;
}

std::vector<std::uint8_t> Screen::frame_rgb() const {
  std::vector<std::uint8_t> pixels(static_cast<std::size_t>(size_.w) *
                                   static_cast<std::size_t>(size_.h) * 3);
  const SDL_Rect all{0, 0, size_.w, size_.h};
  if (!read_frame(&all, SDL_PIXELFORMAT_RGB24, pixels.data(), size_.w * 3)) pixels.clear();
  return pixels;
}

Color Screen::read_pixel(Point at) const {
  SDL_Rect r{at.x, at.y, 1, 1};
  Uint32 pixel = 0;
  if (!read_frame(&r, SDL_PIXELFORMAT_ARGB8888, &pixel, 4)) return {};
  return {static_cast<std::uint8_t>((pixel >> 16) & 0xff),
          static_cast<std::uint8_t>((pixel >> 8) & 0xff), static_cast<std::uint8_t>(pixel & 0xff)};
}

}  // namespace lumen::media
