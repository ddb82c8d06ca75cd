#include "tw-core/house/inside_light.hpp"

#include <algorithm>
#include <cmath>
#include <optional>

namespace tw::core::house {
namespace {

std::optional<float> distance_to(float x, float z, std::span<const LightPoint> points) {
  std::optional<float> best;
  for (const LightPoint& p : points) {
    const float dx = x - p.x, dz = z - p.z;
    const float d = std::sqrt(dx * dx + dz * dz);
    if (!best || d < *best) best = d;
  }
  return best;
}

// 0 at or inside `lo`, 1 at or beyond `hi`, even in between. A reach with
// hi == lo is a step (the even slope would divide by zero).
float ramp(float d, float lo, float hi) {
  if (hi == lo) return d <= lo ? 0.0f : 1.0f;
  return std::clamp((d - lo) / (hi - lo), 0.0f, 1.0f);
}

std::uint32_t channel(float v) {
  const float r = std::round(v);  // halves away from zero
  if (!(r > 0.0f)) return 0;      // NaN too
  return r >= 255.0f ? 255u : static_cast<std::uint32_t>(r);
}

}  // namespace

std::uint32_t inside_vertex_light(const CornerLight& c) {
  const float x = c.x, z = c.z;
  float b = c.brightness;
  if (c.window_light) {
    if (const auto d = distance_to(x, z, c.windows)) {
      const float unit = static_cast<float>(c.window_unit);
      const float t = ramp(*d, 2.0f * 32.0f * unit, 6.0f * 32.0f * unit);
      b = b * (1.15f - 0.35f * t);
    }
  }
  std::array<float, 3> factor{1.0f, 1.0f, 1.0f};
  if (const auto d = distance_to(x, z, c.fires)) {
    const float reach = 6.0f * 32.0f * static_cast<float>(c.fire_unit);
    const float f = ramp(*d, 0.0f, reach);
    const float l = 1.0f - f;
    factor = {1.0f + 0.3f * l, 1.0f + 0.12f * l, 1.0f - 0.1f * l};
  }
  std::uint32_t rgb = 0;
  for (int i = 0; i < 3; ++i) rgb |= channel(static_cast<float>(c.tint[i]) * b * factor[i]) << (8 * i);
  return rgb;
}

}  // namespace tw::core::house
