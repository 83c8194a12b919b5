// Pictures for the tests to load and draw: PNG files of one colour.
#pragma once

#include <SDL.h>
#include <SDL_image.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

#include "media/media.h"

namespace orchard::png_support {

using lumen::Color;

inline const Color kRed{220, 20, 20};

// Writes a w x h PNG of one colour (or fully transparent).
inline void write_png(const std::filesystem::path& path, int w, int h, Color color,
                      Uint8 alpha = 255) {
  std::filesystem::create_directories(path.parent_path());
  SDL_Surface* surface = SDL_CreateRGBSurfaceWithFormat(0, w, h, 32, SDL_PIXELFORMAT_RGBA32);
  ASSERT_NE(surface, nullptr);
  SDL_FillRect(surface, nullptr, SDL_MapRGBA(surface->format, color.r, color.g, color.b, alpha));
  const std::u8string name = path.u8string();
  ASSERT_EQ(IMG_SavePNG(surface, std::string(name.begin(), name.end()).c_str()), 0);
  SDL_FreeSurface(surface);
}

}  // namespace orchard::png_support
