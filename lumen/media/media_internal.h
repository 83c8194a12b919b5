// What the media layer's own files share: SDL's headers, the kept textures,
// the drawing calls a pass is made of, and small helpers. Not for the games.
#pragma once

#include <SDL.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "media/media.h"

namespace lumen::media {
namespace detail {

// Unique for the run: names fonts and pictures, which screens key by it.
std::uint64_t next_id();

std::string utf8_path(const std::filesystem::path& path);

inline SDL_Color sdl_color(Color c, Uint8 alpha = 255) { return {c.r, c.g, c.b, alpha}; }

}  // namespace detail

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

namespace detail {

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

}  // namespace detail
}  // namespace lumen::media
