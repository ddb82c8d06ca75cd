#pragma once
// The GTE arithmetic the smoke and the crowds build on, under their own
// names: one point's RTPS from a register snapshot, float corners taken to
// the GTE's 16-bit input, the finer projection in doubles, and the 4.12
// rotations the game makes from its 12-bit angles. The RTPS itself and its
// division (with the divider's constant table) are the replay's and the
// emulator GTE's; nothing here fails.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "native/gte/replay.hpp"
#include "scene/fixed.hpp"

namespace tw::remaster::gte {

// The GTE's control registers as a capture copies them: rotation, TR, OFX,
// OFY and H, and a transform in doubles that the finer projection prefers.
using GteSnapshot = ProjectionTransform;
// SX and SY (each -1024..1023), SZ and FLAG of one RTPS.
using ScreenVertex = ExactProjection;

[[nodiscard]] inline ScreenVertex gte_rtps(const GteSnapshot& snapshot, std::int16_t x, std::int16_t y,
                                           std::int16_t z) {
    return gte_project_exact(snapshot, ShortVector{x, y, z});
}

// Each coordinate rounded half away from zero and held to the 16-bit range,
// then `gte_rtps`.
[[nodiscard]] std::vector<ScreenVertex> project_vertices(const GteSnapshot& snapshot, std::span<const Float3> points);

struct PreciseScreenPoint {
    double x = 0;
    double y = 0;
    double depth = 0;  // camera-space z, unclamped
    friend bool operator==(const PreciseScreenPoint&, const PreciseScreenPoint&) = default;
};

// H x (view x, view y) / max(view z, 1) + (OFX, OFY) / 65536, in doubles.
[[nodiscard]] PreciseScreenPoint project_point_precise(const GteSnapshot& snapshot, const Float3& point);

// A turn about Y by `angle` 4096ths of a turn, as the game's 4.12 matrix:
// rows (c, 0, -s), (0, 4096, 0), (s, 0, c) with c and s = 4096 cos and sin,
// moved 1e-9 away from zero, truncated and held to 16 bits.
[[nodiscard]] scene::FixedTransform rotation_y(std::int32_t angle);

// a x b: the rotations' product (32-bit sums of products, shifted right 12),
// and b's translation turned by a and added to a's.
[[nodiscard]] scene::FixedTransform compose_rotation(const scene::FixedTransform& a, const scene::FixedTransform& b);

}  // namespace tw::remaster::gte
