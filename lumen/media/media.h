// The thin layer over SDL2: start-up and shut-down, the desktop size, the
// event queue and the window with its renderer. Nothing outside lumen/media/media*.cpp
// includes an SDL header, so the games' rules stay plain C++.
#pragma once

#include <cstdint>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "media/media_types.h"

struct SDL_Window;
struct SDL_Renderer;
struct SDL_Texture;
struct SDL_Rect;
struct _TTF_Font;

namespace lumen::media {

// Starts SDL's video, events and timer subsystems. Starting what already runs
// changes nothing. False when SDL cannot start.
bool init();

// Shuts SDL and its companion libraries down. Harmless when repeated.
void shutdown();

// The desktop's current display mode, or nothing when it cannot be read.
// Starts SDL when needed.
std::optional<Size> desktop_size();

// The directory where the system keeps this user's files for the program
// `app`, made when missing (SDL's preference path): $XDG_DATA_HOME/<app> or
// ~/.local/share/<app> on Linux, %APPDATA%\<app> on Windows. Nothing when the
// system has none or it cannot be made.
std::optional<std::filesystem::path> user_data_dir(std::string_view app);

// The languages the user prefers, most wanted first, as language tags
// ("pt-BR", "en"): the system's settings on the desktop (its locale: LANGUAGE,
// LC_ALL, LC_MESSAGES, LANG on Linux), the browser's navigator.languages on the
// web. Empty when none is named. Needs no started SDL.
std::vector<std::string> preferred_languages();

// A monotonic clock in milliseconds from an arbitrary origin, as fine as the
// system's performance counter (a nanosecond on Linux, 100 ns on Windows, the
// browser's performance.now() on the web): the one time base of presents and
// input events.
double now_ms();

// Takes every pending event from the queue, in arrival order. Synthetic mouse
// events that SDL derives from touches are left out, so a touch acts once.
// Each event carries its `time_ms`: SDL stamps an event with SDL_GetTicks() when it queues it, in
// whole milliseconds; that stamp is put on now_ms()'s time base through an
// offset measured against the performance counter, and carries SDL's
// resolution: within about a millisecond either side. Note that on
// X11 and Windows SDL queues system events when the loop pumps them, so the
// stamp is the moment the loop took the event; in the browser it is the
// moment the page's handler ran.
std::vector<InputEvent> poll_events();

// Takes the system's pending events into SDL's queue (stamping them now)
// without handing them out; poll_events hands them out later.
void pump_events();

// Puts an event into SDL's queue as if the system had delivered it.
bool push_event(const InputEvent& event);

// A TrueType font at one pixel size.
class Font {
 public:
  // Nothing when the file cannot be opened as a font. `face` picks a face
  // of a font collection.
  static std::unique_ptr<Font> open_file(const std::filesystem::path& path, int size,
                                         long face = 0);
  // A font from bytes that outlive it (the built-in font).
  static std::unique_ptr<Font> open_memory(std::span<const unsigned char> data, int size);
  ~Font();
  Font(const Font&) = delete;
  Font& operator=(const Font&) = delete;

  // Width in pixels of `text` (UTF-8) rendered in this font.
  int text_width(std::string_view text) const;
  // Recommended distance from one line's top to the next.
  int line_skip() const;
  // Height of one rendered line.
  int height() const;
  // The pixel size the font was opened at (its em). Hangul ink stays within
  // about one em, while line skips differ widely between fonts.
  int pixel_size() const { return size_; }
  bool has_glyph(char32_t code_point) const;
  std::string family() const;
  _TTF_Font* handle() const { return font_; }
  // Unique for the run; screens key their rendered texts by it.
  std::uint64_t id() const { return id_; }

 private:
  Font(_TTF_Font* font, int size);
  _TTF_Font* font_;
  int size_;
  std::uint64_t id_;
};

// A decoded picture: straight-alpha RGBA pixels, row by row.
struct Picture {
  int w = 0;
  int h = 0;
  std::vector<std::uint8_t> rgba;
  std::uint64_t id = 0;  // unique for the run; screens key their textures by it
};

// Loads a PNG with its alpha and shrinks it smoothly (area filter) to fit
// within max_size x max_size when larger; never enlarges. Nothing on any
// failure: a missing, empty, truncated or foreign file.
std::shared_ptr<const Picture> load_picture(const std::filesystem::path& path, int max_size);

// The size a w x h picture takes when fitted within max_size x max_size.
Size fitted_size(int w, int h, int max_size);

// The frame a window manager draws around a window's client area, in pixels.
struct WindowBorders {
  int top = 0;
  int left = 0;
  int bottom = 0;
  int right = 0;
};

// Where a window's client area opens: its size, and the position of its
// top-left corner (nothing: wherever the system centres it).
struct WindowPlacement {
  Size size;
  std::optional<Point> position;
  friend bool operator==(const WindowPlacement&, const WindowPlacement&) = default;
};

// The window for a frame of `layout` pixels on a display whose pixels are
// `scale` times denser than the usual 96 per inch (values under 1 count as
// 1): the layout times the scale, shrunk with its shape kept until it fits,
// frame included, in the display's `usable` area (the desktop less task bars
// and docks) less `borders`, and centred in that area. Without a usable area,
// the scaled size, placed by the system.
WindowPlacement place_window(Size layout, double scale, std::optional<Rect> usable,
                             WindowBorders borders = {});

// A window with its renderer. Drawing happens in a fixed logical frame of
// `size` pixels; a larger or smaller window shows the whole frame scaled to
// fit. A resizable window opens at the size place_window() gives for the
// primary display, so the whole frame shows on a small screen and is not
// tiny on a dense one; the headless drivers (dummy, offscreen) keep `size`.
class Screen {
 public:
  Screen(const std::string& caption, Size size, bool resizable);
  ~Screen();
  Screen(const Screen&) = delete;
  Screen& operator=(const Screen&) = delete;

  Size size() const { return size_; }
  std::string caption() const;

  // Fills the whole frame.
  void fill(Color color);
  // Fills a rounded rectangle; radius 0 gives square corners, and a radius
  // over half the shorter side is reduced to that half. Edges are antialiased.
  void fill_rounded_rect(Rect rect, Color color, int radius);
  // Outlines a rounded rectangle with a line of `width` pixels lying inside
  // `rect`; the radius is reduced as for the fill.
  void outline_rounded_rect(Rect rect, Color color, int width, int radius);
  // Blends a full-frame white layer of the given alpha (0 to 255).
  void white_layer(int alpha);

  // Draws `text` (UTF-8) antialiased in `color` with `anchor` at `at` and
  // returns the rectangle it covers. An empty text covers a 0-wide rectangle
  // one line tall and draws nothing. Rendered texts are kept while they are
  // drawn frame after frame, so an unchanged text costs no new rendering.
  Rect draw_text(const Font& font, std::string_view text, Color color, Anchor anchor, Point at);
  // Size the text would cover, without drawing it. Measured once and kept
  // with the text's rendered pictures while it is in use.
  Size text_size(const Font& font, std::string_view text);

  // Copies a picture with its alpha blended over the frame.
  Rect blit(const Picture& picture, Anchor anchor, Point at);
  // Makes the picture ready to be copied over a plain `background` (or over
  // anything, without one), so the frame that first shows it does no more
  // than one that shows it again.
  void prepare(const Picture& picture, std::optional<Color> background);

  // Ends the pass: shows the frame its drawing calls make. The drawing calls
  // above are only noted while a pass is drawn; the frame is composed from
  // them into a kept picture of the frame, and composed again only when the
  // pass's calls differ from those of the last composed pass (or the window
  // changed size, or the renderer lost its targets). Otherwise the kept frame
  // is shown again. Every pass presents, except in the browser, whose canvas
  // goes on showing what was last drawn: there a pass that composed nothing
  // hands nothing to the canvas.
  void present();
  // Called right after each frame is presented (timing measurements).
  std::function<void()> on_present;
  // Called with each text drawn, before it is drawn (tests: the texts a
  // frame shows).
  std::function<void(std::string_view)> on_draw_text;

  // How frames are made: kept in a target texture and composed only on a
  // change (the default where the renderer offers targets); kept in the
  // window's own pixels, likewise (SDL's software renderer, whose window
  // pixels stay between presents, and a WebGL canvas, which goes on showing
  // its last frame while nothing is drawn on it); composed into the kept frame on every
  // pass; or drawn straight into the window on every pass (where nothing can
  // be kept, or with LUMEN_FRAME_RETENTION=0 in the environment). A way the
  // renderer cannot offer falls back to one it can. For tests and
  // measurements.
  enum class Composition { Retained, RetainedInWindow, EveryPass, Direct };
  void set_composition(Composition composition);
  Composition composition();
  // Composes the next frame anew even when nothing drawn changed.
  void recompose();
  // Passes composed and passes presented so far.
  std::uint64_t composed_passes() const { return composed_passes_; }
  std::uint64_t presented_passes() const { return frame_; }

  // The colour of one pixel of the frame being drawn (for tests and checks),
  // in frame pixels whatever the window's size.
  Color read_pixel(Point at) const;
  // The whole frame being drawn, RGB row by row; empty on failure.
  std::vector<std::uint8_t> frame_rgb() const;
  // Writes the frame being drawn to a PNG file; false on failure.
  bool save_png(const std::filesystem::path& path) const;

  SDL_Renderer* renderer() const { return renderer_; }
  // The name of the renderer drawing the window ("direct3d", "opengl", "software"...).
  std::string renderer_name() const;

 private:
  struct CachedTexture;
  // A text in one font: its size, measured once, and its rendered pictures
  // by colour and background.
  struct TextEntry;
  struct TextKey {
    std::uint64_t font;
    std::string text;
    friend bool operator==(const TextKey&, const TextKey&) = default;
  };
  struct TextKeyHash {
    std::size_t operator()(const TextKey& key) const;
  };
  TextEntry& text_entry(const Font& font, std::string_view text);
  CachedTexture& rendered(const Font& font, std::string_view text, TextEntry& entry, Color color,
                          std::optional<Color> background);
  // One drawing call as the renderer sees it; a pass is a list of them.
  struct Op;
  void record(const Op& op);
  void execute(const Op& op);
  // Brings the kept frame up to the current pass's calls; `force` composes
  // even when they match the last composed pass.
  void compose(bool force);
  // Sets up the kept frame on first use; false where it cannot be kept.
  bool ensure_frame();
  std::vector<Op> pass_;      // this pass's calls so far
  std::vector<Op> composed_;  // the calls of the last composed pass
  std::size_t executed_ = 0;  // calls of this pass already in the kept frame
  SDL_Texture* frame_texture_ = nullptr;
  bool frame_checked_ = false;
  Composition mode_ = Composition::Direct;
  bool recompose_ = false;
  bool in_target() const;
  bool window_keeps_pixels() const;
  // Whether the window shows its last presented picture by itself, so a pass
  // with nothing new need not present (the browser's canvas).
  static bool canvas_keeps_picture();
  Size output_size_;
  Color edge_color_;  // the window's edges beside a scaled frame
  std::uint64_t composed_passes_ = 0;
  std::uint64_t texture_serial_ = 0;
  bool read_frame(const SDL_Rect* area, std::uint32_t format, void* pixels, int pitch) const;
  struct ResetWatch;
  std::unique_ptr<ResetWatch> reset_watch_;
  // What this frame has drawn so far, in order: plain fills with their colour,
  // everything else without one. Lets texts and layers over a plain area skip
  // per-pixel blending.
  struct Drawn {
    Rect rect;
    std::optional<Color> solid;
  };
  void mark_drawn(Rect rect, std::optional<Color> solid);
  std::optional<Color> solid_under(Rect rect) const;
  std::vector<Drawn> drawn_;
  // Rounded shapes are white coverage masks made once per size and tinted.
  struct ShapeKey {
    int w, h, radius, line;
    friend auto operator<=>(const ShapeKey&, const ShapeKey&) = default;
  };
  CachedTexture& shape(int w, int h, int radius, int line);
  CachedTexture& picture_texture(const Picture& picture, std::optional<Color> background);
  void draw_shape(Rect rect, Color color, int radius, int line);
  void fill_solid(Rect rect, Color color);
  void drop_unused_textures();

  SDL_Window* window_ = nullptr;
  SDL_Renderer* renderer_ = nullptr;
  Size size_;
  std::unordered_map<TextKey, std::unique_ptr<TextEntry>, TextKeyHash> text_cache_;
  std::map<std::pair<std::uint64_t, std::uint32_t>, std::unique_ptr<CachedTexture>> picture_cache_;
  std::map<ShapeKey, std::unique_ptr<CachedTexture>> shape_cache_;
  std::uint64_t frame_ = 0;
};

}  // namespace lumen::media
