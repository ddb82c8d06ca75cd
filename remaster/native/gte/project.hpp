#pragma once
// The projector of the scene draw: one primitive's corners projected as the
// GTE would (its FLAG words, screen words and depths decide what is drawn and
// in which bucket), then either those whole-pixel results or, finer, the same
// transform in doubles.

#include <array>
#include <cstdint>
#include <span>

#include "native/gte/replay.hpp"

namespace tw::remaster::gte {

// 0: chunks and sky cells; 1: character parts of variant 0; 2: other parts.
enum class ProjectorMode : std::uint8_t { World = 0, CharacterNear = 1, Character = 2 };

// Why a primitive is not drawn, or kProjectionAccepted.
inline constexpr std::uint8_t kProjectionOverflow = 0;
inline constexpr std::uint8_t kProjectionFacingAway = 1;
inline constexpr std::uint8_t kProjectionDepth = 2;
inline constexpr std::uint8_t kProjectionOffScreen = 3;
inline constexpr std::uint8_t kProjectionAccepted = 255;

inline constexpr std::uint32_t kWorldFlagMask = 0x7F818000;      // MAC1-3, IR1-2, MAC0 overflow
inline constexpr std::uint32_t kCharacterFlagMask = 0xFFC40000;  // bits 31-22 and 18

struct ScreenCorner {
    float x = 0, y = 0, depth = 0;
    friend bool operator==(const ScreenCorner&, const ScreenCorner&) = default;
};

struct ProjectionWindow {
    float left = 0;             // the clip window's edges
    float right = 0;
    std::uint32_t far = 0;      // bucket x 4 must stay below it
    std::int32_t ofx = 0;       // 16.16
    std::int32_t ofy = 0;
    std::uint16_t h = 0;
};

struct ProjectedPrimitive {
    std::array<ScreenCorner, 4> corners{};
    std::size_t count = 0;  // 3 or 4
    std::uint32_t bucket = 0;
    std::uint8_t status = kProjectionOverflow;
};

// A corner given in floats, as the GTE's 16-bit input: rounded half away
// from zero and held to the 16-bit range.
[[nodiscard]] ShortVector gte_input_point(const Float3& p);

// One corner as the projector sees it: the GTE's RTPS of its rounded
// position, and its screen corner (the sub-pixel one when fine, else the
// whole-pixel SX, SY, SZ).
struct ProjectedCorner {
    ExactProjection exact;
    ScreenCorner screen;
};

// The transform with the window's offsets and H in place of its own.
[[nodiscard]] ProjectionTransform windowed_transform(const ProjectionTransform& transform,
                                                     const ProjectionWindow& window);
// One corner under a windowed transform.
[[nodiscard]] ProjectedCorner project_corner(const Float3& corner, bool fine_projection,
                                             const ProjectionTransform& windowed);
// Its two halves: the GTE's RTPS of the rounded position, and the sub-pixel
// screen corner of the fine projection.
[[nodiscard]] ExactProjection exact_corner(const Float3& corner, const ProjectionTransform& windowed);
[[nodiscard]] ExactProjection exact_corner(const Float3& corner, const ExactProjector& windowed);
[[nodiscard]] ScreenCorner fine_screen_corner(const Float3& corner, const ProjectionTransform& windowed);
// Twice the signed area of the screen triangle (a, b, c) as the judge takes
// it: a primitive is drawn only when that of its first three corners is
// above zero.
[[nodiscard]] inline double screen_area(const ScreenCorner& a, const ScreenCorner& b, const ScreenCorner& c) {
    return (double(b.x) - a.x) * (double(c.y) - a.y) - (double(c.x) - a.x) * (double(b.y) - a.y);
}
// The first three corners of `count` primitives, four primitives a block:
// block b holds corner 0 of primitives 4b to 4b + 3, then their corners 1,
// then their corners 2 (what a last block's unused places hold is not
// looked at). Each block's twelve fine screen corners (fine_screen_corner's
// values) go to `screens` in the same order, and the numbers of the
// primitives whose screen area is above zero to `facing`, in order; returns
// how many face the screen. As many primitives as the three spans hold.
inline constexpr std::size_t kFacingBlock = 4;
[[nodiscard]] std::size_t facing_screen_corners(std::span<const Float3> blocks, std::size_t count,
                                                const ProjectionTransform& windowed, std::span<ScreenCorner> screens,
                                                std::span<std::uint32_t> facing);
// The primitive of three or four projected corners, judged.
[[nodiscard]] ProjectedPrimitive judge_primitive(std::span<const ProjectedCorner> corners, ProjectorMode mode,
                                                 const ProjectionWindow& window);

// Projects three or four corners (more are not looked at). The window's
// offsets and H take the place of the transform's.
[[nodiscard]] ProjectedPrimitive project_primitive(std::span<const Float3> corners, ProjectorMode mode,
                                                   bool fine_projection, const ProjectionTransform& transform,
                                                   const ProjectionWindow& window);

}  // namespace tw::remaster::gte
