#include "constants.h"

#include <algorithm>

#include "media/media.h"
#include "platform_utils.h"

namespace orchard {

ScreenSize screen_size_for_desktop(std::optional<ScreenSize> desktop) {
  if (!desktop || desktop->width <= 0 || desktop->height <= 0) return BROWSER_SCREEN_SIZE;
  return {std::min(1440, std::max(1100, desktop->width - 60)),
          std::min(900, std::max(740, desktop->height - 90))};
}

ScreenSize get_optimal_screen_size() {
  if constexpr (IS_WEB_PLATFORM) {
    return BROWSER_SCREEN_SIZE;
  } else {
    std::optional<ScreenSize> desktop;
    if (auto size = lumen::media::desktop_size()) desktop = ScreenSize{size->w, size->h};
    return screen_size_for_desktop(desktop);
  }
}

DisplaySettings DisplaySettings::for_size(ScreenSize size) {
  // Products in double precision, then truncated: 900 * 0.038 is 34.19...
  const double h = size.height;
  return DisplaySettings{
      .SCREEN_WIDTH = size.width,
      .SCREEN_HEIGHT = size.height,
      .FONT_SIZE_LARGE = std::max(52, static_cast<int>(h * 0.075)),
      .FONT_SIZE_MEDIUM = std::max(38, static_cast<int>(h * 0.055)),
      .FONT_SIZE_SMALL = std::max(28, static_cast<int>(h * 0.038)),
  };
}

const DisplaySettings& display_settings() {
  static const DisplaySettings settings = DisplaySettings::for_size(get_optimal_screen_size());
  return settings;
}

LevelConfig get_level_config(int level_index) {
  if (level_index <= 5) return {12, 75, 0.35};
  if (level_index <= 12) return {16, 55, 0.3};
  return {20, 42, 0.25};
}

}  // namespace orchard
