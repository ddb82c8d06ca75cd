#pragma once
// The frames between two ticks. The game advances its scene about 30 times a
// second; at 60 or 120 frames a second the renderer draws the frames in
// between itself: a camera blended between the two ticks' cameras, the
// current tick's chunks and sky cells seen from it (with the draw groups of
// both ticks), and the characters' parts posed between their two poses. Two
// ticks that cannot be joined smoothly (a cut, a teleport, a new area, a
// sharp turn) are refused with a reason and the caller draws the current
// tick unblended. Stateless: the caller keeps the previous tick.

#include <cstdint>
#include <expected>
#include <optional>
#include <vector>

#include "assets/resolve.hpp"
#include "native/draw/transform.hpp"
#include "native/gte/replay.hpp"
#include "scene/capture.hpp"

namespace tw::remaster::draw {

struct InterpolatedDraw {
    Transform transform;                // model space to the interpolated camera's space
    std::vector<std::uint32_t> groups;  // both ticks' groups, ascending, once each
};

struct InterpolatedPart {
    Transform transform;          // to the interpolated camera's space
    std::vector<Float3> vertices;  // posed
};

struct InterpolatedCharacter {
    std::vector<InterpolatedPart> parts;
};

struct InterpolatedTick {
    std::vector<InterpolatedDraw> draws;            // one per current scene draw, in order
    std::vector<InterpolatedCharacter> characters;  // one per current character, in order
    Transform camera;
    double t = 0;
    Transform previous_camera_to_world;  // its translation moved by the anchor shift
    Transform current_camera_to_world;
    std::uint32_t blended_parts = 0;     // parts whose posed vertices were blended
    std::uint32_t reset_characters = 0;  // characters drawn at their current pose after a jump
};

// Why two ticks are not joined.
inline constexpr std::uint8_t kRefusedNoScene = 0;      // no 3D scene, or a camera without inverse
inline constexpr std::uint8_t kRefusedModeChange = 1;   // display mode or tick start byte differ
inline constexpr std::uint8_t kRefusedNoAnchor = 2;     // no draw in common
inline constexpr std::uint8_t kRefusedCameraJump = 3;   // moved over 768 units or turned over 45 degrees
inline constexpr std::uint8_t kInterpolated = 255;      // a frame record's status for a blended frame

inline constexpr double kCameraJumpLimit = 768.0;
inline constexpr double kCameraTurnLimitDegrees = 45.0;
inline constexpr double kPartJumpLimit = 256.0;

struct InterpolationRefusal {
    std::uint8_t reason = 0;
    friend bool operator==(const InterpolationRefusal&, const InterpolationRefusal&) = default;
};

struct FactoredTransform {
    Double3 scale{};
    Matrix3x3d rotation{};
};

// A fixed-point transform as doubles: rotation x 2^-12, translation as is.
[[nodiscard]] Transform transform_from_fixed(const scene::FixedTransform& fixed);

// Scales (row lengths when `rows`, else column lengths) and the rotation
// they leave; none when a scale is below 1e-6, the rest is not within 0.05 of
// orthonormal, or its determinant is not positive.
[[nodiscard]] std::optional<FactoredTransform> factor_transform(const Matrix3x3d& m, bool rows);

// The unit quaternion (w, x, y, z) of a rotation.
[[nodiscard]] gte::Quaternion quaternion_from_rotation(const Matrix3x3d& r);

// The rotation matrix of a unit quaternion.
[[nodiscard]] Matrix3x3d rotation_from_quaternion(const gte::Quaternion& q);

// The turn between two rotations in degrees, from their quaternions.
[[nodiscard]] double turn_degrees(const gte::Quaternion& q0, const gte::Quaternion& q1);

// m0 blended towards m1: rotation by quaternion, scales linearly, what the
// factoring leaves (shear) element by element; gives m0 at t = 0 and m1 at
// t = 1. Scale lives in the rows (`rows`, the camera) or in the columns.
[[nodiscard]] Matrix3x3d blend_transform(const Matrix3x3d& m0, const Matrix3x3d& m1, double t, bool rows);

// The state of the frame at t (0 < t < 1) between two ticks, or why there is none.
[[nodiscard]] std::expected<InterpolatedTick, InterpolationRefusal> interpolate_tick(
    const scene::CaptureRecord& previous_capture, const assets::ResolvedScene& previous_scene,
    const scene::CaptureRecord& current_capture, const assets::ResolvedScene& current_scene, double t);

}  // namespace tw::remaster::draw
