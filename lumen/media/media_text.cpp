// Fonts, and texts rendered once and kept while they are drawn.
#include <SDL.h>
#include <SDL_ttf.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "media/media.h"
#include "media/media_internal.h"

namespace lumen::media {

using detail::copy_op;
using detail::next_id;
using detail::sdl_color;
using detail::utf8_path;

// Takes over the font, which the destructor closes. The id comes from a counter shared by the
// whole run and is not handed out twice, so texts cached for a closed font cannot match a later
// one, as they could if the key were an address the allocator uses again.
Font::Font(_TTF_Font* font, int size) : font_(font), size_(size), id_(next_id()) {}

Font::~Font() {
  // shutdown may have ended SDL_ttf while a Font is still alive, and a font must not be closed
  // after that.
  if (TTF_WasInit() > 0) TTF_CloseFont(font_);
}

std::unique_ptr<Font> Font::open_file(const std::filesystem::path& path, int size, long face) {
  // SDL_ttf counts its initialisations, and shutdown quits once; the test keeps the count at one
  // however many fonts are opened.
  if (TTF_WasInit() == 0 && TTF_Init() != 0) return nullptr;
  TTF_Font* font = TTF_OpenFontIndex(utf8_path(path).c_str(), size, face);
  if (font == nullptr) return nullptr;
  return std::unique_ptr<Font>(new Font(font, size));
}

// The bytes are not copied: SDL_ttf reads glyphs out of them as they are needed, so data must
// outlive the Font.
std::unique_ptr<Font> Font::open_memory(std::span<const unsigned char> data, int size) {
  if (TTF_WasInit() == 0 && TTF_Init() != 0) return nullptr;
  SDL_RWops* rw = SDL_RWFromConstMem(data.data(), static_cast<int>(data.size()));
  if (rw == nullptr) return nullptr;
  // The 1 hands rw over to SDL_ttf, which closes it with the font and also when opening fails.
  TTF_Font* font = TTF_OpenFontRW(rw, 1, size);
  if (font == nullptr) return nullptr;
  return std::unique_ptr<Font>(new Font(font, size));
}

int Font::text_width(std::string_view text) const {
  if (text.empty()) return 0;
  int w = 0;
  int h = 0;
  // The view need not end in a zero byte, which SDL_ttf relies on, hence the copy. A failed
  // measurement counts as width 0.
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

std::size_t Screen::TextKeyHash::operator()(const TextKey& key) const {
  return std::hash<std::string>()(key.text) ^ (std::hash<std::uint64_t>()(key.font) * 31);
}

namespace {

// The smallest rectangle holding every pixel of a rendered text that is not
// its background: a non-zero index of a shaded (8-bit) text, a non-zero alpha
// of a blended one. Empty when nothing is drawn.
Rect ink_bounds(SDL_Surface* surface) {
  const int bytes = surface->format->BytesPerPixel;
  // Other pixel layouts are not examined; the whole surface then counts as ink, which still draws
  // the text in full.
  if (bytes != 1 && bytes != 4) return {0, 0, surface->w, surface->h};
  if (SDL_MUSTLOCK(surface) && SDL_LockSurface(surface) != 0) return {0, 0, surface->w, surface->h};
  // The edges start inside out, so the first ink pixel sets all four, and right stays -1 when
  // there is none. Ink in columns 3 to 7 and rows 2 to 9 gives {3, 2, 5, 8}.
  int left = surface->w, top = surface->h, right = -1, bottom = -1;
  for (int y = 0; y < surface->h; ++y) {
    // Rows are pitch bytes apart, which can be more than the width needs.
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

// Finds the entry or makes it, measuring the text once. Entries sit behind unique_ptr, so the
// returned reference stays good while the cache grows.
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
  // Text colour in the upper half, background in the lower, with bit 24 set when there is one;
  // otherwise black and no background would look alike. Red on black gives 0x00FF000001000000, red
  // on nothing 0x00FF000000000000.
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
    // The ink has to be measured here, while the surface still exists.
    made->ink = ink_bounds(surface);
    SDL_FreeSurface(surface);
    if (made->texture != nullptr) {
      SDL_SetTextureBlendMode(made->texture, background ? SDL_BLENDMODE_NONE : SDL_BLENDMODE_BLEND);
    }
  } else {
    made->h = font.height();
  }
  // A failed rendering is kept too, with a null texture, so it is not tried again each frame. The
  // texture objects are on the heap, so references given out earlier survive the vector's growth.
  entry.rendered.emplace_back(look, std::move(made));
  return *entry.rendered.back().second;
}

Size Screen::text_size(const Font& font, std::string_view text) {
  return text_entry(font, text).size;
}

Rect Screen::draw_text(const Font& font, std::string_view text, Color color, Anchor anchor,
                       Point at) {
  if (on_draw_text) on_draw_text(text);
  TextEntry& entry = text_entry(font, text);
  const Size size = entry.size;
  const Point top_left = anchored_top_left(anchor, at, size.w, size.h);
  // Only the ink is copied: stacked lines' boxes overlap where their ink does
  // not, so each line can still be copied opaque over a plain area. A text
  // seen for the first time is rendered with its alpha to find its ink.
  if (!entry.ink) entry.ink = rendered(font, text, entry, color, std::nullopt).ink;
  const Rect ink = *entry.ink;
  // The background is looked up under the ink alone and before mark_drawn below, which would
  // otherwise report this text's own area.
  const std::optional<Color> background =
      solid_under({top_left.x + ink.x, top_left.y + ink.y, ink.w, ink.h});
  const CachedTexture& t = rendered(font, text, entry, color, background);
  const Rect covered{top_left.x, top_left.y, t.w, t.h};
  // Without a texture or ink nothing is recorded, but the caller still gets the text's full box.
  if (t.texture != nullptr && ink.w > 0 && ink.h > 0) {
    const Rect dst{top_left.x + ink.x, top_left.y + ink.y, ink.w, ink.h};
    // Source and target have the same size, so nothing is scaled: with the top left at (100, 50),
    // ink {3, 2, 5, 8} lands on {103, 52, 5, 8}.
    record(copy_op<Op>(t.texture, t.serial, ink, dst));
    mark_drawn(dst, std::nullopt);
  }
  return covered;
}

}  // namespace lumen::media
