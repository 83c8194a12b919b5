// Pictures: PNG files decoded and shrunk to fit, and their textures, flattened
// onto a plain background where there is one.
#include <SDL.h>
#include <SDL_image.h>
#include <stb_image_resize.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <vector>

#include "media/media.h"
#include "media/media_internal.h"

namespace lumen::media {

using detail::copy_op;
using detail::next_id;
using detail::utf8_path;

// Shrinks to fit a max_size square, keeping the proportions; the 1.0 among the candidates stops a
// small picture from being enlarged. For 800x600 and max_size 200 the ratios are 0.25 and 0.333,
// so the scale is 0.25 and the result 200x150. Both w and h must be above zero, as they are
// divisors.
Size fitted_size(int w, int h, int max_size) {
  const double scale =
      std::min({static_cast<double>(max_size) / w, static_cast<double>(max_size) / h, 1.0});
  if (scale >= 1.0) return {w, h};
  // The cast truncates, so a thin picture could lose a whole side: 1000x2 at scale 0.1 gives
  // 100x0, which is raised to 100x1.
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
    // Copied row by row because the surface's pitch may be wider than w * 4, while the picture's
    // rows are packed.
    for (int row = 0; row < rgba->h; ++row) {
      const auto* src = static_cast<const std::uint8_t*>(rgba->pixels) + row * rgba->pitch;
      std::copy_n(src, rgba->w * 4,
                  picture->rgba.data() + static_cast<std::size_t>(row) * rgba->w * 4);
    }
  } else {
    // Channel 3 is named as alpha so that colours are weighted by it, and clear pixels don't tint
    // the edges; the averaging is done in linear light.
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

Screen::CachedTexture& Screen::picture_texture(const Picture& picture,
                                               std::optional<Color> background) {
  // Bit 24 marks that there is a background, so black (0x1000000) gets a different key from none
  // (0).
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
          // Adding 127 rounds the division to nearest: 200 at alpha 128 over 100 gives (25600 +
          // 12700 + 127) / 255 = 150.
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
  // Refreshed on every lookup, prepare() included, as drop_unused_textures() measures age from it.
  slot->last_used = frame_;
  return *slot;
}

// Flattens and uploads ahead of the first blit(). It spares that work only if `background` equals
// what solid_under() then finds; another colour has its own entry.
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
    // Marked after the solid_under() lookup, which would otherwise find this picture itself; the
    // unknown colour makes later drawing on top blend.
    mark_drawn(covered, std::nullopt);
  }
  return covered;
}

}  // namespace lumen::media
