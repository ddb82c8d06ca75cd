#include "native/draw/transform.hpp"

#include <algorithm>
#include <cmath>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace tw::remaster::draw {
namespace {

constexpr std::uint32_t kNcs = 0x4AC8041E;
constexpr std::uint32_t kNccs = 0x4B08041B;

}  // namespace

Transform compose_transform(const Transform& a, const Transform& b) {
    Transform out{};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) {
            out.rotation[i][j] =
                a.rotation[i][0] * b.rotation[0][j] + a.rotation[i][1] * b.rotation[1][j] + a.rotation[i][2] * b.rotation[2][j];
        }
        out.translation[i] = a.rotation[i][0] * b.translation[0] + a.rotation[i][1] * b.translation[1] +
                             a.rotation[i][2] * b.translation[2] + a.translation[i];
    }
    return out;
}

std::optional<Transform> camera_to_world(const Transform& m) {
    const Matrix3x3d& r = m.rotation;
    // Cofactors: the adjugate is their transpose.
    Matrix3x3d cof{};
    for (std::size_t i = 0; i < 3; ++i) {
        const std::size_t i1 = (i + 1) % 3, i2 = (i + 2) % 3;
        for (std::size_t j = 0; j < 3; ++j) {
            const std::size_t j1 = (j + 1) % 3, j2 = (j + 2) % 3;
            cof[i][j] = r[i1][j1] * r[i2][j2] - r[i1][j2] * r[i2][j1];
        }
    }
    const double det = r[0][0] * cof[0][0] + r[0][1] * cof[0][1] + r[0][2] * cof[0][2];
    if (!(std::fabs(det) >= 1e-9)) return std::nullopt;
    Transform out{};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) out.rotation[i][j] = cof[j][i] / det;
    }
    out.translation = camera_translation_inverse(out.rotation, m.translation);
    return out;
}

std::vector<Float3> posed_corners_to_world(std::span<const RenderCorner> corners, const PosedVertices& posed,
                                           const Transform& m) {
    std::vector<Float3> out;
    posed_corners_to_world(corners, posed, m, out);
    return out;
}

void posed_corners_to_world(std::span<const RenderCorner> corners, const PosedVertices& posed, const Transform& m,
                            std::vector<Float3>& out) {
    out.resize(corners.size());
    for (std::size_t k = 0; k < corners.size(); ++k) {
        const Float3 p = posed_position(corners[k], posed);
        const Double3 w = transform_point(m, {double(p[0]), double(p[1]), double(p[2])});
        out[k] = {float(w[0]), float(w[1]), float(w[2])};
    }
}

std::vector<Float3> part_corner_input(std::span<const std::size_t> indices, std::span<const RenderCorner> corners,
                                      const PosedVertices& posed) {
    std::vector<Float3> out(indices.size());
    part_corner_input(indices, corners, posed, out);
    return out;
}

std::vector<Float3> corners_to_world(std::span<const RenderCorner> corners, const Transform& m) {
    std::vector<Float3> out;
    out.reserve(corners.size());
    for (const RenderCorner& c : corners) {
        const Double3 w = transform_point(m, {double(c.position[0]), double(c.position[1]), double(c.position[2])});
        out.push_back({float(w[0]), float(w[1]), float(w[2])});
    }
    return out;
}

std::vector<Float3> primitive_corner_input(std::span<const RenderCorner> corners,
                                           std::span<const std::size_t> corner_map) {
    std::vector<Float3> out(corner_map.size());
    primitive_corner_input(corners, corner_map, out);
    return out;
}

std::vector<Rgb8> tinted_colours(std::span<const RenderCorner> corners, const Float3& tint) {
    std::vector<Rgb8> out;
    out.reserve(corners.size());
    for (const RenderCorner& c : corners) out.push_back(tinted_colour(c, tint));
    return out;
}

std::vector<Float3> blend_vertices(std::span<const ShortVector> previous, std::span<const ShortVector> current,
                                   float t) {
    const std::size_t n = std::min(previous.size(), current.size());
    std::vector<Float3> out(n);
    for (std::size_t k = 0; k < n; ++k) {
        const auto blend = [&](std::size_t i) {
            const float a = previous[k][i];
            return a + (float(current[k][i]) - a) * t;
        };
        out[k] = {blend(0), blend(1), blend(2)};
    }
    return out;
}

std::vector<Float3> normals_to_world(std::span<const Float3> normals, const Matrix3x3d& rotation) {
    std::vector<Float3> out;
    out.reserve(normals.size());
    for (const Float3& n : normals) out.push_back(normal_to_world(n, rotation));
    return out;
}

Float3 normal_to_world(const Float3& n, const Matrix3x3d& rotation) {
    const auto row = [&](std::size_t i) {
        return rotation[i][0] * double(n[0]) + rotation[i][1] * double(n[1]) + rotation[i][2] * double(n[2]);
    };
    const double x = row(0), y = row(1), z = row(2);
    const double length = std::sqrt(x * x + y * y + z * z);
    if (!(length > 1e-12)) return {0.0f, 0.0f, 0.0f};
#if defined(__SSE2__)
    // x and y divided in one instruction, as each alone would be.
    alignas(16) double xy[2];
    _mm_store_pd(xy, _mm_div_pd(_mm_set_pd(y, x), _mm_set1_pd(length)));
    return {float(xy[0]), float(xy[1]), float(z / length)};
#else
    return {float(x / length), float(y / length), float(z / length)};
#endif
}

std::vector<Rgb8> gte_normal_colours(std::span<const RenderCorner> corners, std::span<const ShortVector> normals,
                                     corvane::Gte& gte) {
    std::vector<Rgb8> out;
    out.reserve(corners.size());
    for (std::size_t k = 0; k < corners.size(); ++k) {
        const RenderCorner& c = corners[k];
        Rgb8 colour = c.colour;
        if (c.flags & kCornerHasNormal) {
            const ShortVector& n = normals[k];
            corvane::gte_write_data(gte, 0, std::uint32_t{static_cast<std::uint16_t>(n[0])} |
                                                std::uint32_t{static_cast<std::uint16_t>(n[1])} << 16);
            corvane::gte_write_data(gte, 1, static_cast<std::uint32_t>(n[2]));
            corvane::gte_write_data(gte, 6, pack_rgb(c.colour));
            corvane::gte_execute(gte, (c.flags & kCornerUnlit) ? kNcs : kNccs);
            const std::uint32_t rgb = corvane::gte_read_data(gte, 22);
            colour = {static_cast<std::uint8_t>(rgb), static_cast<std::uint8_t>(rgb >> 8),
                      static_cast<std::uint8_t>(rgb >> 16)};
        }
        out.push_back(colour);
    }
    return out;
}

std::vector<Rgb8> arena_light_colours(std::span<const RenderCorner> corners, std::span<const ShortVector> posed,
                                      const ArenaLight& light, const Rgb8& base) {
    std::vector<Rgb8> out;
    out.reserve(corners.size());
    for (const RenderCorner& c : corners) {
        const ShortVector& p = c.relative_vertex < posed.size() ? posed[c.relative_vertex] : c.position;
        std::uint32_t sum = 0;
        for (std::size_t i = 0; i < 3; ++i) {
            const auto d = static_cast<std::int16_t>(light.offset[i] + p[i]);
            sum += static_cast<std::uint32_t>(std::int32_t{d} * d);
        }
        const auto d = static_cast<std::int32_t>(sum >> 10);
        Rgb8 colour = light.colour;
        if (!(d < light.radius)) {
            const std::int32_t k = static_cast<std::int32_t>(static_cast<std::uint32_t>(d) -
                                                             static_cast<std::uint32_t>(light.radius));
            for (std::size_t i = 0; i < 3; ++i) {
                colour[i] = static_cast<std::uint8_t>(std::max<std::int32_t>(std::int32_t{light.colour[i]} - k, base[i]));
            }
        }
        out.push_back(colour);
    }
    return out;
}

std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>> split_gte_words(
    std::span<const std::array<std::uint32_t, 3>> triples) {
    std::pair<std::vector<std::uint32_t>, std::vector<std::uint32_t>> out;
    out.first.reserve(triples.size());
    out.second.reserve(triples.size());
    for (const auto& t : triples) {
        out.first.push_back(t[0]);
        out.second.push_back(t[1]);
    }
    return out;
}

}  // namespace tw::remaster::draw
