// The kept frame: a pass's drawing calls noted, composed into a kept picture
// only when they change, presented, and read back for checks.
#include <SDL.h>
#include <SDL_image.h>

#include <cstdint>
#include <memory>
#include <string_view>
#include <vector>

#include "media/media.h"
#include "media/media_internal.h"

namespace lumen::media {

using detail::utf8_path;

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

bool Screen::canvas_keeps_picture() {
#ifdef __EMSCRIPTEN__
  return true;
#else
  // A desktop window is presented every pass: its pixels may need showing
  // again (uncovered, moved between screens) without the game being told.
  return false;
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
  const std::uint64_t composed_before = composed_passes_;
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
  // The browser's canvas goes on showing what was last drawn into it: a pass
  // that composed nothing has nothing to hand to it.
  if (!(canvas_keeps_picture() && mode_ == Composition::RetainedInWindow &&
        composed_passes_ == composed_before)) {
    SDL_RenderPresent(renderer_);
  }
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
