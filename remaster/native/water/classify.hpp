#pragma once
// Which triangles of a model's mesh are water, and the shore around them:
// flat, blue-looking triangles (by their corners' colours and, for a
// textured one, the mean colour of its texture rectangle) are water; the
// mesh's water level is its water corners' most common height; the shore
// is the outline of the water and the lines where land triangles cross the
// level, and each water corner gets the stretch of shore nearest to it.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "native/water/water.hpp"

namespace tw::remaster::water {

// What the water code reads of a mesh corner.
struct WaterCorner {
    std::int16_t x = 0, y = 0, z = 0;
    std::uint16_t u = 0, v = 0;  // the atlas texel
    std::array<std::uint8_t, 3> colour{};
    std::uint8_t flags = 0;  // bit 0 textured, bit 2 raw texture
};

inline constexpr std::uint8_t kWaterTextured = 1u << 0;
inline constexpr std::uint8_t kWaterRawTexture = 1u << 2;

// Level within about 14 degrees: |n.y| / |n| >= 0.97 for a triangle of
// non-zero area.
[[nodiscard]] bool is_flat_triangle(const WaterCorner& a, const WaterCorner& b, const WaterCorner& c);

// B >= 0.9 G, B >= 64, B >= 1.2 R and a saturation of at least 0.25.
[[nodiscard]] bool looks_blue(float red, float green, float blue);

// One byte per corner, 1 for the corners of water triangles. `rects` and
// `image` are the model's texture rectangles and atlas (none without an
// asset entry: its textured triangles are never water).
[[nodiscard]] std::vector<std::uint8_t> classify_water(std::span<const WaterCorner> corners,
                                                       std::span<const TextureRect> rects, RgbaImageView image);

// The corner shores of a mesh: every corner (0, 0) when no corner is water,
// else one record per corner up to the shorter of the mesh and the mask.
[[nodiscard]] std::vector<ShoreRecord> find_shore_stretches(std::span<const WaterCorner> corners,
                                                            std::span<const std::uint8_t> water);

// The stretches themselves: the land triangles' crossings of the level in
// triangle order, then the water's outline without the edges along the
// mesh's bounding box. None without water.
[[nodiscard]] std::vector<ShoreStretch> shore_stretches(std::span<const WaterCorner> corners,
                                                        std::span<const std::uint8_t> water);

}  // namespace tw::remaster::water
