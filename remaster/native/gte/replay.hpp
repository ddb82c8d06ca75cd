#pragma once
// The game's GTE replayed from a capture, and the transform steps between its
// fixed-point form and doubles. Where the game's own result is reproduced
// (corner colours, fog, whole-pixel screen words, SZ and FLAG) the work runs
// in the GTE's integer arithmetic; where the renderer does better (sub-pixel
// positions) it runs the same transform in doubles and stores 32-bit floats.
// Nothing here fails: indices are 0..2 (0..3 for four) by the callers' word.

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

#include "native/draw/element_rules.hpp"
#include "native/draw/transform.hpp"
#include "native/water/water.hpp"
#include "psx-gte-core/gte.hpp"
#include "scene/fixed.hpp"

namespace tw::remaster::gte {

using draw::Double3;
using draw::Float3;
using draw::Matrix3x3d;
using draw::Rgb8;
using draw::ShortMatrix;
using draw::ShortVector;

// One object's projection: the transform in doubles when `has_double`, and
// always the GTE's form of it.
struct ProjectionTransform {
    bool has_double = false;
    draw::Transform transform{};            // rotation rows, translation
    std::array<std::int32_t, 3> gte_translation{};  // TRX, TRY, TRZ
    std::int32_t ofx = 0;                   // 16.16
    std::int32_t ofy = 0;                   // 16.16
    ShortMatrix gte_rotation{};             // RT11..RT33, 4.12
    std::uint16_t h = 0;
    friend bool operator==(const ProjectionTransform&, const ProjectionTransform&) = default;
};

// A GTE loaded with the game's registers, and the two words of the capture
// that hold the vector colours are lit with.
struct ReplayGte {
    corvane::Gte gte{};
    std::uint32_t sky_vertex_xy = 0;
    std::uint16_t sky_vertex_z = 0;
};

struct ProjectedPoint {
    float x = 0;             // sub-pixel screen position
    float y = 0;
    std::uint32_t sxy = 0;   // SX in the low 16 bits, SY in the high 16 bits
    std::uint16_t sz = 0;
    friend bool operator==(const ProjectedPoint&, const ProjectedPoint&) = default;
};

// What the GTE's RTPS leaves for one point: SX and SY (held to -1024..1023),
// SZ, and FLAG with bit 31 summing up the error bits.
struct ExactProjection {
    std::int32_t sx = 0;
    std::int32_t sy = 0;
    std::uint16_t sz = 0;
    std::uint32_t flag = 0;
    friend bool operator==(const ExactProjection&, const ExactProjection&) = default;
};

// A corner position as the GTE's VXY and VZ data words.
struct VertexWords {
    std::uint32_t xy = 0;  // x | y << 16
    std::uint32_t z = 0;
};
[[nodiscard]] VertexWords vertex_words(const ShortVector& p);

struct PrimitiveColours {
    std::array<Rgb8, 4> colours{};
    std::size_t count = 0;
    float fog = 0;  // IR0 held to 0..4096, x 2^-12
};

inline constexpr std::uint32_t kRtps = 0x4A180001;
inline constexpr std::uint32_t kRtpt = 0x4A280030;
inline constexpr std::uint32_t kNcds = 0x4AE80413;

// Control registers 0 to 31 written in order, and the two sky words kept.
[[nodiscard]] ReplayGte replay_gte_from_capture(const std::array<std::uint32_t, 32>& gte_control,
                                                std::uint32_t sky_vertex_xy, std::uint16_t sky_vertex_z);

// A zeroed GTE with the lighting's 13 register writes (L, BK, LR) in their order.
[[nodiscard]] corvane::Gte replay_gte_from_lighting(const scene::GteLighting& lighting);

// The game's colours and fog for one primitive of up to four corners (more
// are not looked at): RTPT on the first three, RTPS on a fourth, then NCDS of
// each colour (24-bit, red in the low byte) lit with the capture's vector.
[[nodiscard]] PrimitiveColours replay_primitive_colours(ReplayGte& replay, std::span<const VertexWords> positions,
                                                        std::span<const std::uint32_t> colours);
// Its fog alone, from the RTPT and RTPS: what no NCDS reads or changes.
// Of three or four corners only the last one's depth cue is computed, and
// left in IR0 as the two commands would leave it.
[[nodiscard]] float replay_primitive_fog(ReplayGte& replay, std::span<const VertexWords> positions);

// IR0 read as a signed 16-bit value, held to 0..4096, x 2^-12.
[[nodiscard]] float fog_from_ir0(std::int16_t ir0);

// Each rotation value x 4096, rounded half away from zero, held to the 16-bit
// range, NaN giving 0, in RT11..RT33 order.
[[nodiscard]] ShortMatrix fixed_transform_from_doubles(const draw::Transform& transform);

// The point in camera space: in doubles; from the GTE form without integer
// truncation; or whichever the transform has (doubles first).
[[nodiscard]] inline Double3 camera_point_double(const ProjectionTransform& p, const Double3& point) {
    return draw::transform_point(p.transform, point);
}
[[nodiscard]] inline Double3 camera_point_fixed(const ProjectionTransform& p, const Double3& point) {
    const auto row = [&](std::size_t i) {
        const double sum = double(p.gte_rotation[i * 3]) * point[0] + double(p.gte_rotation[i * 3 + 1]) * point[1] +
                           double(p.gte_rotation[i * 3 + 2]) * point[2];
        return double(p.gte_translation[i]) + sum * 0x1p-12;
    };
    return {row(0), row(1), row(2)};
}
[[nodiscard]] inline Double3 camera_point(const ProjectionTransform& p, const Double3& point) {
    return p.has_double ? camera_point_double(p, point) : camera_point_fixed(p, point);
}

// RTPS of `point` with the transform's GTE form (its depth-cue registers
// zero), in the GTE's own integer arithmetic and division.
[[nodiscard]] ExactProjection gte_project_exact(const ProjectionTransform& p, const ShortVector& point);

// The same for many points under one transform, its rows' terms (and
// whether a row's sums can overflow at all) taken once.
class ExactProjector {
  public:
    explicit ExactProjector(const ProjectionTransform& p);
    [[nodiscard]] ExactProjection operator()(const ShortVector& point) const;

  private:
    std::array<std::int64_t, 3> start_{};                // TR x 4096
    std::array<std::array<std::int64_t, 3>, 3> rows_{};  // RT
    std::array<bool, 3> fits_{};                         // no partial sum of the row leaves 44 bits
    std::int32_t ofx_ = 0;
    std::int32_t ofy_ = 0;
    std::uint16_t h_ = 0;
};

// The exact screen word and SZ, and the sub-pixel position of the point in
// camera space (depth at least 1); the point's FLAG is ORed into `flags`.
[[nodiscard]] ProjectedPoint project_point(const ProjectionTransform& p, const ShortVector& point,
                                           std::uint32_t& flags);
[[nodiscard]] std::array<ProjectedPoint, 4> project_quad(const ProjectionTransform& p,
                                                         const std::array<ShortVector, 4>& points,
                                                         std::uint32_t& flags);
[[nodiscard]] std::array<Double3, 4> camera_quad(const ProjectionTransform& p,
                                                 const std::array<ShortVector, 4>& points);

[[nodiscard]] draw::Matrix4x4f matrix_to_single(const draw::Matrix4x4d& m);

// Per channel: the part's BK + LR row over the arena's, held to 0..4; 1 when
// the arena's sum is not above 0.
[[nodiscard]] Float3 lighting_ratio(const scene::GteLighting& arena, const scene::GteLighting& part);

// The world-space shore stretch (x0, z0, x1, z1) of each of a triangle's
// three corners; 1000000 in all four for a corner with none.
using WorldStretch = std::array<float, 4>;
[[nodiscard]] std::array<WorldStretch, 3> shore_stretches_world(const std::array<std::size_t, 3>& corners,
                                                                std::span<const water::ShoreRecord> records,
                                                                const draw::Transform& model_to_world);

// The element steps of blending two transforms.
using Quaternion = std::array<double, 4>;
[[nodiscard]] Double3 rotate_vector(const Matrix3x3d& m, const Double3& v);
[[nodiscard]] Double3 row_lengths(const Matrix3x3d& m);
[[nodiscard]] Double3 column_lengths(const Matrix3x3d& m);
// Row `row` of a + (b - a) x t.
[[nodiscard]] Double3 blend_rows(const Matrix3x3d& a, const Matrix3x3d& b, double t, std::size_t row);
// Row `row` of B_t + (m0 - B0) x (1 - t) + (m1 - B1) x t.
[[nodiscard]] Double3 blend_residual_row(const Matrix3x3d& blended, const Matrix3x3d& m0, const Matrix3x3d& m1,
                                         const Matrix3x3d& rebuilt0, const Matrix3x3d& rebuilt1, double t,
                                         std::size_t row);
[[nodiscard]] Quaternion blend_quaternions_linear(const Quaternion& q0, const Quaternion& q1, double t);
[[nodiscard]] Quaternion blend_quaternions_spherical(const Quaternion& q0, const Quaternion& q1, double w0,
                                                     double w1);

}  // namespace tw::remaster::gte
