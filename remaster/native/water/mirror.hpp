#pragma once
// The mirrored pass's matrix and uniform: the scene reflected about the
// water's plane y = level and seen by the frame's camera, mapped to clip
// space exactly as the native 3D vertices are (pixel centres at +0.5, the
// margins on both sides, near plane 16, far 65536); and the 96-byte `Mirror`
// uniform that carries it with the plane and the shore switch.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "native/draw/element_rules.hpp"

namespace tw::remaster::water {

inline constexpr std::size_t kMirrorUniformBytes = 96;

// The camera as the scene draw gives it: c = rotation . w + translation,
// screen (ofx + h cx / cz, ofy + h cy / cz) in game pixels.
struct MirrorCamera {
    draw::Matrix3x3d rotation{};
    draw::Double3 translation{};
    double ofx = 0, ofy = 0, h = 0;
};

// The frame's water level from the world heights of its water corners:
// each rounded half away from zero to a whole unit (saturating; not a
// number counts as 0), the most frequent wins, on equal counts the smallest
// (the highest plane, y pointing down). No heights: none.
[[nodiscard]] std::optional<float> frame_water_level(std::span<const float> water_heights);

// P . V . F in doubles, rows first. A width or height of 0 counts as 1.
[[nodiscard]] draw::Matrix4x4d mirror_clip(const MirrorCamera& camera, double level, double width, double height,
                                           double margin);

// `clip` at byte 0 (column after column), `plane` (level, 1 or 0, 1 / W,
// 1 / H) at 64, `shore` (1 or 0, 0, 0, 0) at 80. Without a reflection the
// matrix and plane are zeros.
[[nodiscard]] std::array<std::uint8_t, kMirrorUniformBytes> pack_mirror_uniform(const draw::Matrix4x4d* clip,
                                                                                 float level, float target_width,
                                                                                 float target_height, bool shore);

}  // namespace tw::remaster::water
