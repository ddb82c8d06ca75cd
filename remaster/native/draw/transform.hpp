#pragma once
// Rigid transforms in doubles and the game's corner records, as the scene
// draw, the tick interpolation and the billboards share them: composing and
// inverting transforms, moving points and normals into world space, taking a
// character part's corners through its posed vertices, the game's per-corner
// lighting replayed on a private GTE, a battle arena's light, and GTE word
// pairs. A transform is a row-major rotation then a translation: a point p
// goes to R p + t, row by row.

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "assets/render_mesh.hpp"
#include "native/draw/element_rules.hpp"
#include "psx-gte-core/gte.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tw::remaster::draw {

using assets::RenderCorner;

struct Transform {
    Matrix3x3d rotation{};  // rows
    Double3 translation{};
    friend bool operator==(const Transform&, const Transform&) = default;
};

inline constexpr Transform kIdentityTransform{{{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}}, {0, 0, 0}};

// Corner flag bits.
inline constexpr std::uint8_t kCornerUnlit = 1u << 0;       // lit without its own colour
inline constexpr std::uint8_t kCornerCastsNoShadow = 1u << 1;
inline constexpr std::uint8_t kCornerHasNormal = 1u << 3;

// A character part's vertices as the game posed them: captured, or blended
// between two ticks (which then take precedence).
struct PosedVertices {
    std::span<const ShortVector> captured;
    std::optional<std::span<const Float3>> interpolated;
};

// The light a battle arena casts on a character part: within `radius`
// (squared distance / 1024) of the part's offset point the colour itself,
// fading towards the part's own lighting beyond it.
struct ArenaLight {
    std::int32_t radius = 0;
    ShortVector offset{};
    Rgb8 colour{};
};

// R p + t: out_i = R[i][0] p_x + R[i][1] p_y + R[i][2] p_z + t_i.
// (Written out row by row: a loop over an array result leaves it in memory,
// where the caller's wide reads wait on the narrow writes.)
[[nodiscard]] inline Double3 transform_point(const Transform& m, const Double3& p) {
    const auto row = [&](std::size_t i) {
        const Double3& r = m.rotation[i];
        return r[0] * p[0] + r[1] * p[1] + r[2] * p[2] + m.translation[i];
    };
    return {row(0), row(1), row(2)};
}

// a after b: rotation Ra Rb, translation Ra tb + ta.
[[nodiscard]] Transform compose_transform(const Transform& a, const Transform& b);

// The inverse (adjugate over determinant, translation -(R^-1 t)); none when
// |det R| < 1e-9.
[[nodiscard]] std::optional<Transform> camera_to_world(const Transform& m);

// A corner's position through its posed vertex: the posed one at its vertex
// index when that index is below their count, else its own.
[[nodiscard]] inline Float3 posed_position(const RenderCorner& corner, const PosedVertices& posed) {
    const std::size_t index = corner.relative_vertex;
    if (posed.interpolated) {
        if (index < posed.interpolated->size()) return (*posed.interpolated)[index];
    } else if (index < posed.captured.size()) {
        const ShortVector& v = posed.captured[index];
        return {float(v[0]), float(v[1]), float(v[2])};
    }
    return {float(corner.position[0]), float(corner.position[1]), float(corner.position[2])};
}

// Each corner through its posed vertex into `out`, which keeps its room.
void posed_positions(std::span<const RenderCorner> corners, const PosedVertices& posed, std::vector<Float3>& out);

// Each point through m (in doubles) as floats into `out` (as many as both
// hold; `out` may be `points` itself): transform_point's values, several
// points a step.
void points_to_world(std::span<const Float3> points, const Transform& m, std::span<Float3> out);

// Each corner through its posed vertex, then through m (in doubles), as floats.
[[nodiscard]] std::vector<Float3> posed_corners_to_world(std::span<const RenderCorner> corners,
                                                         const PosedVertices& posed, const Transform& m);
// The same into `out`, which keeps its room.
void posed_corners_to_world(std::span<const RenderCorner> corners, const PosedVertices& posed, const Transform& m,
                            std::vector<Float3>& out);

// The listed corners through their posed vertices, untransformed.
[[nodiscard]] std::vector<Float3> part_corner_input(std::span<const std::size_t> indices,
                                                    std::span<const RenderCorner> corners,
                                                    const PosedVertices& posed);
// The same into `out` (as many as both hold), allocating nothing.
inline void part_corner_input(std::span<const std::size_t> indices, std::span<const RenderCorner> corners,
                              const PosedVertices& posed, std::span<Float3> out) {
    for (std::size_t k = 0; k < indices.size() && k < out.size(); ++k) out[k] = posed_position(corners[indices[k]], posed);
}

// Each corner's own position through m (in doubles), as floats.
[[nodiscard]] std::vector<Float3> corners_to_world(std::span<const RenderCorner> corners, const Transform& m);

// The positions of the corners a primitive maps (0, 1, 2 and, for a quad
// stored as two triangles, 4), as floats.
[[nodiscard]] std::vector<Float3> primitive_corner_input(std::span<const RenderCorner> corners,
                                                         std::span<const std::size_t> corner_map);
// The same into `out` (as many as both hold), allocating nothing.
inline void primitive_corner_input(std::span<const RenderCorner> corners, std::span<const std::size_t> corner_map,
                                   std::span<Float3> out) {
    for (std::size_t k = 0; k < corner_map.size() && k < out.size(); ++k) {
        const ShortVector& p = corners[corner_map[k]].position;
#if defined(__SSE2__)
        // The three values (and the record's next, ignored) widened and
        // turned to floats at once: exact, as one at a time.
        static_assert(offsetof(RenderCorner, position) + 8 <= sizeof(RenderCorner));
        const __m128i raw = _mm_loadl_epi64(reinterpret_cast<const __m128i*>(p.data()));
        const __m128 f = _mm_cvtepi32_ps(_mm_srai_epi32(_mm_unpacklo_epi16(raw, raw), 16));
        _mm_storel_pi(reinterpret_cast<__m64*>(out[k].data()), f);
        _mm_store_ss(&out[k][2], _mm_movehl_ps(f, f));
#else
        out[k] = {float(p[0]), float(p[1]), float(p[2])};
#endif
    }
}

// Each corner's colour, tinted (`tint_colour`) when it has its own normal.
[[nodiscard]] std::vector<Rgb8> tinted_colours(std::span<const RenderCorner> corners, const Float3& tint);
// The same for the listed corners into `out` (as many as both hold), four
// corners a step.
void tinted_colours(std::span<const RenderCorner> corners, std::span<const std::uint32_t> listed, const Float3& tint,
                    std::span<Rgb8> out);
[[nodiscard]] inline Rgb8 tinted_colour(const RenderCorner& corner, const Float3& tint) {
    if ((corner.flags & kCornerHasNormal) == 0) return corner.colour;
    const std::uint32_t rgb = tint_colour(corner.colour, tint);
    return {static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(rgb >> 8), static_cast<std::uint8_t>(rgb >> 16)};
}

// prev + (cur - prev) x t for each component, in single precision.
[[nodiscard]] std::vector<Float3> blend_vertices(std::span<const ShortVector> previous,
                                                 std::span<const ShortVector> current, float t);

// R n normalised (length above 1e-12), else (0, 0, 0).
[[nodiscard]] std::vector<Float3> normals_to_world(std::span<const Float3> normals, const Matrix3x3d& rotation);
// The same into `out` (as many as both hold; `out` may be `normals`
// itself), several normals a step.
void normals_to_world(std::span<const Float3> normals, const Matrix3x3d& rotation, std::span<Float3> out);
[[nodiscard]] Float3 normal_to_world(const Float3& normal, const Matrix3x3d& rotation);

// The game's colour of every corner: a corner with its own normal (4.12) is
// lit by NCS (unlit flag) or NCCS on `gte`, whose lighting the caller set;
// any other keeps its colour.
[[nodiscard]] std::vector<Rgb8> gte_normal_colours(std::span<const RenderCorner> corners,
                                                   std::span<const ShortVector> normals, corvane::Gte& gte);

// The arena's light on each corner at its captured posed position, in the
// game's 32-bit integer arithmetic, over `base` (the part's own lighting).
[[nodiscard]] std::vector<Rgb8> arena_light_colours(std::span<const RenderCorner> corners,
                                                    std::span<const ShortVector> posed, const ArenaLight& light,
                                                    const Rgb8& base);

// The first and second words of each triple, in order.
[[nodiscard]] std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>> split_gte_words(
    std::span<const std::array<std::uint32_t, 3>> triples);

}  // namespace tw::remaster::draw
