// Fills, rounded shapes and the white layer, and what the frame holds under
// each so later drawing can skip blending over a plain area.
#include <SDL.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <memory>
#include <optional>
#include <vector>

#include "media/media.h"
#include "media/media_internal.h"

namespace lumen::media {
namespace {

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

using detail::copy_op;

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

}  // namespace lumen::media
