/*
 * Computes small vector, matrix and texel results one element at a time. Where a function takes
 * `elements`, it fills only the indices listed there and leaves the rest zero, so a caller can ask
 * for part of a result. Triples of 16-bit values, whether read from bytes or picked from a span,
 * leave through pack_u16_triple as one 64-bit word.
 */
#include "native/draw/element_rules.hpp"

#include <algorithm>
#include <cmath>

namespace tw::remaster::draw {
namespace {

// Low byte first; `at + 1` must lie inside the span.
std::uint16_t u16_at(std::span<const std::uint8_t> bytes, std::size_t at) {
    return static_cast<std::uint16_t>(bytes[at] | bytes[at + 1] << 8);
}

}  // namespace

// The first value takes the lowest bits: {1, 2, 3} gives 0x0000000300020001. Each value is widened
// before its shift, since a shift by 32 does not fit an int.
std::uint64_t pack_u16_triple(const std::array<std::uint16_t, 3>& v) {
    return static_cast<std::uint64_t>(v[0]) | static_cast<std::uint64_t>(v[1]) << 16 |
           static_cast<std::uint64_t>(v[2]) << 32;
}

std::uint32_t ripple_texel(const Double4& v, const Elements3& elements) {
    Rgb8 out{};
    for (const std::size_t c : elements) {
        double shifted = v[c] * 0.5 + 0.5;
        // A NaN passes on to round_held unclamped. Otherwise -1 becomes 0, and 1 or more becomes
        // 255.
        if (!std::isnan(shifted)) shifted = std::clamp(shifted, 0.0, 1.0);
        out[c] = static_cast<std::uint8_t>(round_held(shifted * 255.0, 0, 255));
    }
    return pack_rgb(out);
}

ShortVector rotate_short_vector(const ShortMatrix& r, const ShortVector& v, const Elements3& elements) {
    ShortVector out{};
    for (const std::size_t k : elements) {
        // Three products of up to 2^30 can overflow 32 bits, hence the 64-bit sum.
        const std::int64_t sum = std::int64_t{r[k * 3]} * v[0] + std::int64_t{r[k * 3 + 1]} * v[1] +
                                 std::int64_t{r[k * 3 + 2]} * v[2];
        // 4096 stands for 1.0. The shift rounds down, so a sum of -1 gives -1 and not 0; clamping
        // comes after it.
        out[k] = static_cast<std::int16_t>(std::clamp<std::int64_t>(sum >> 12, -32768, 32767));
    }
    return out;
}

std::uint64_t triangle_indices_at(std::span<const std::uint8_t> bytes, std::size_t position,
                                  const std::array<std::size_t, 3>& offsets, const Elements3& elements) {
    std::array<std::uint16_t, 3> v{};
    for (const std::size_t k : elements) v[k] = u16_at(bytes, position + offsets[k]);
    return pack_u16_triple(v);
}

std::uint64_t record_indices(std::span<const std::uint8_t> bytes, std::size_t record,
                             const std::array<std::size_t, 3>& indices) {
    std::array<std::uint16_t, 3> v{};
    // Records are 16 bytes apart: record 2, index 3 is read at byte 38.
    for (std::size_t k = 0; k < 3; ++k) v[k] = u16_at(bytes, record * 16 + 2 * indices[k]);
    return pack_u16_triple(v);
}

std::uint64_t short_triple(std::span<const std::uint16_t> values, const std::array<std::size_t, 3>& indices) {
    return pack_u16_triple({values[indices[0]], values[indices[1]], values[indices[2]]});
}

Float3 light_colour_column(const ShortMatrix& light_colour_matrix, std::size_t light, const Elements3& elements) {
    Float3 out{};
    for (const std::size_t k : elements) {
        // Takes one column of a matrix stored by rows, so `light` must be below 3; 2048 becomes
        // 0.5.
        out[k] = static_cast<float>(static_cast<double>(light_colour_matrix[k * 3 + light]) / 4096.0);
    }
    return out;
}

Double3 camera_translation_inverse(const Matrix3x3d& inverse_rotation, const Double3& translation,
                                   const Elements3& elements) {
    Double3 out{};
    for (const std::size_t k : elements) {
        const Double3& row = inverse_rotation[k];
        // If a point maps to R p + t, the way back is R⁻¹ q - R⁻¹ t; this is that second term.
        out[k] = -(row[0] * translation[0] + row[1] * translation[1] + row[2] * translation[2]);
    }
    return out;
}

Matrix4x3d blend_matrix_rows(const Matrix4x3d& previous, const Matrix4x3d& current, double t,
                             const Elements4& elements) {
    Matrix4x3d out{};
    for (const std::size_t k : elements) {
        // `t` is not clamped: 0 gives the previous matrix, and values past 1 run beyond the
        // current one.
        for (std::size_t j = 0; j < 3; ++j) out[k][j] = previous[k][j] + (current[k][j] - previous[k][j]) * t;
    }
    return out;
}

Matrix4x4f matrix_columns_single(const Matrix4x4d& m, const Elements4& elements) {
    Matrix4x4f out{};
    for (const std::size_t k : elements) {
        // The indices swap here: out[k] is column k of `m`.
        for (std::size_t j = 0; j < 4; ++j) out[k][j] = static_cast<float>(m[j][k]);
    }
    return out;
}

Double4 grid_average(std::span<const GridCell> grid, std::size_t width, std::size_t row, std::size_t column,
                     const Elements4& elements) {
    // Needs a further row and column: width 8, row 1, column 2 averages cells 10, 11, 18 and 19.
    // Nothing wraps, so in the last column `top + 1` would be the next row's first cell.
    const std::size_t top = row * width + column;
    const std::size_t below = (row + 1) * width + column;
    Double4 out{};
    for (const std::size_t c : elements) {
        out[c] = (grid[top][c] + grid[top + 1][c] + grid[below][c] + grid[below + 1][c]) * 0.25;
    }
    return out;
}

}  // namespace tw::remaster::draw
