#pragma once
// The vertex colour of one corner of an inside's floor or wall polygon: the
// room's tint scaled by a brightness, brighter near the room's windows when
// it takes window light, warmer near lit fires. Single-precision floats
// throughout, as the interiors' build computes it.

#include <array>
#include <cstdint>
#include <span>

namespace tw::core::house {

struct LightPoint {
  float x = 0;
  float z = 0;
};

struct CornerLight {
  std::int16_t x = 0;  // world position in the inside's area; height unused
  std::int16_t z = 0;
  std::array<std::uint8_t, 3> tint{128, 128, 128};  // 128 is neutral
  float brightness = 1.0f;
  bool window_light = false;  // the room's windowLight
  std::span<const LightPoint> windows;
  std::int32_t window_unit = 0;  // kw: full light within 64·kw, 0.8 from 192·kw
  std::span<const LightPoint> fires;
  std::int32_t fire_unit = 0;  // kf: warmth fades out at 192·kf
};

// Red in the lowest byte, then green, then blue. Channels round halves away
// from zero and hold at 0 and 255. A unit of 0 gives a reach of 0: full
// window light and firelight only on the point itself.
std::uint32_t inside_vertex_light(const CornerLight& corner);

}  // namespace tw::core::house
