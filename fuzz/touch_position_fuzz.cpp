// Any numbers in the page's canvas metrics and in a finger event: the press is
// dropped or lands within the surface.
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <optional>

#include "platform_utils.h"

namespace {

struct Reader {
  const std::uint8_t* data;
  std::size_t size;
  std::optional<double> next() {
    if (size < 9) return std::nullopt;
    const bool present = (data[0] & 1) != 0;
    double v;
    std::memcpy(&v, data + 1, sizeof v);
    data += 9;
    size -= 9;
    return present ? std::optional<double>(v) : std::nullopt;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 5) return 0;
  const lumen::Size surface{1 + data[0] * 8, 1 + data[1] * 8};
  const bool with_metrics = (data[2] & 1) != 0;
  Reader in{data + 3, size - 3};
  lumen::web::CanvasMetrics m;
  for (auto* field : {&m.left, &m.top, &m.width, &m.height, &m.clientX, &m.clientY,
                      &m.viewportWidth, &m.viewportHeight}) {
    // Pages give only finite numbers; anything else reaches the game as absent.
    auto v = in.next();
    *field = v && std::isfinite(*v) ? v : std::nullopt;
  }
  lumen::InputEvent event = lumen::InputEvent::of(lumen::InputEvent::Type::FingerDown);
  event.x = in.next();
  event.y = in.next();
  const orchard::MetricsSource source = [&] { return std::optional(m); };
  const auto pos =
      orchard::get_touch_pos(event, surface, with_metrics ? source : orchard::MetricsSource{});
  if (pos && (pos->x < 0 || pos->x > surface.w || pos->y < 0 || pos->y > surface.h)) std::abort();
  return 0;
}
