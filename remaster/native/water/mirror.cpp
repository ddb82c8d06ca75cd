/*
 * Chooses one water height for a frame, builds the clip matrix that draws the scene reflected in
 * that height, and packs the matrix and level into uniform bytes. The functions share no state;
 * the caller carries the level and matrix from one to the next.
 */
#include "native/water/mirror.hpp"

#include <bit>
#include <cstdint>
#include <unordered_map>

namespace tw::remaster::water {

namespace {

// Rows of a times columns of b: applied to a column vector, b acts first.
draw::Matrix4x4d multiply(const draw::Matrix4x4d& a, const draw::Matrix4x4d& b) {
    draw::Matrix4x4d out{};
    for (std::size_t i = 0; i < 4; ++i) {
        for (std::size_t j = 0; j < 4; ++j) {
            double sum = 0;
            for (std::size_t k = 0; k < 4; ++k) sum += a[i][k] * b[k][j];
            out[i][j] = sum;
        }
    }
    return out;
}

// Writes the lowest byte first whatever the host's byte order.
void put_float(std::array<std::uint8_t, kMirrorUniformBytes>& out, std::size_t at, float v) {
    const auto bits = std::bit_cast<std::uint32_t>(v);
    for (std::size_t i = 0; i < 4; ++i) out[at + i] = static_cast<std::uint8_t>(bits >> (8 * i));
}

}  // namespace

std::optional<float> frame_water_level(std::span<const float> water_heights) {
    if (water_heights.empty()) return std::nullopt;
    std::unordered_map<std::int32_t, std::uint32_t> counts;
    for (const float y : water_heights) {
        ++counts[static_cast<std::int32_t>(draw::round_half_away_held(static_cast<double>(y), INT32_MIN, INT32_MAX))];
    }
    std::int32_t best = 0;
    std::uint32_t most = 0;
    for (const auto& [level, count] : counts) {
        // Map iteration order is unspecified, so ties go to the smaller level to keep the result
        // stable: 9.8, 10.2, 20, 20 gives 10.
        if (count > most || (count == most && level < best)) {
            best = level;
            most = count;
        }
    }
    return static_cast<float>(best);
}

// The flip sits rightmost, so it reflects world positions before the camera sees them: at level
// 100, y 80 becomes 120. The margin widens both sides, hence twice in w and once in the centre
// offset. Reflection also reverses triangle winding.
draw::Matrix4x4d mirror_clip(const MirrorCamera& c, double level, double width, double height, double margin) {
    const double w = (width == 0 ? 1.0 : width) + 2 * margin;
    const double h = height == 0 ? 1.0 : height;
    const draw::Matrix4x4d flip{{{1, 0, 0, 0}, {0, -1, 0, 2 * level}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    draw::Matrix4x4d view{};
    for (std::size_t i = 0; i < 3; ++i) {
        for (std::size_t j = 0; j < 3; ++j) view[i][j] = c.rotation[i][j];
        view[i][3] = c.translation[i];
    }
    view[3][3] = 1;
    // After the divide by z, depth is 0 at z 16 and 1 at z 65536.
    constexpr double kDepthScale = 65536.0 / 65520.0;
    const draw::Matrix4x4d projection{{{2 * c.h / w, 0, 2 * (c.ofx + margin + 0.5) / w - 1, 0},
                                       {0, -2 * c.h / h, 1 - 2 * (c.ofy + 0.5) / h, 0},
                                       {0, 0, kDepthScale, -16 * kDepthScale},
                                       {0, 0, 1, 0}}};
    return multiply(projection, multiply(view, flip));
}

std::array<std::uint8_t, kMirrorUniformBytes> pack_mirror_uniform(const draw::Matrix4x4d* clip, float level,
                                                                  float target_width, float target_height,
                                                                  bool shore) {
    std::array<std::uint8_t, kMirrorUniformBytes> out{};
    // Without a matrix the first 80 bytes stay zero, including the 1.0 at byte 68 that marks one
    // as present. The target sizes are divided by only here and must not be zero.
    if (clip) {
        const draw::Matrix4x4f columns = draw::matrix_columns_single(*clip);
        for (std::size_t k = 0; k < 4; ++k) {
            for (std::size_t j = 0; j < 4; ++j) put_float(out, 16 * k + 4 * j, columns[k][j]);
        }
        put_float(out, 64, level);
        put_float(out, 68, 1.0f);
        put_float(out, 72, 1.0f / target_width);
        put_float(out, 76, 1.0f / target_height);
    }
    put_float(out, 80, shore ? 1.0f : 0.0f);
    return out;
}

}  // namespace tw::remaster::water
