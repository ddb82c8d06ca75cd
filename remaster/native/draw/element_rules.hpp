#pragma once
// Small fixed-size results computed element by element: the three channels
// of a colour, the three indices of a triangle, the rows of a matrix. Each
// rule fills the elements it is given (always 0, 1, 2 and, for four, 3) and
// reads what it is handed without checking: the list builds that call these
// validate their indices and buffer ranges once per list (list_checks.hpp).
//
// Rounding is half away from zero everywhere, clamping follows rounding, and
// a NaN becomes 0.

#include <array>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <span>

namespace tw::remaster::draw {

using Elements3 = std::array<std::size_t, 3>;
using Elements4 = std::array<std::size_t, 4>;
inline constexpr Elements3 kElements3{0, 1, 2};
inline constexpr Elements4 kElements4{0, 1, 2, 3};

using Rgb8 = std::array<std::uint8_t, 3>;
using Float3 = std::array<float, 3>;
using Double3 = std::array<double, 3>;
using Double4 = std::array<double, 4>;
using Matrix3x3d = std::array<Double3, 3>;      // rows
using Matrix4x3d = std::array<Double3, 4>;      // four rows of three
using Matrix4x4d = std::array<Double4, 4>;      // rows
using Matrix4x4f = std::array<std::array<float, 4>, 4>;
using ShortMatrix = std::array<std::int16_t, 9>;  // 3 x 3, 4.12, row-major
using ShortVector = std::array<std::int16_t, 3>;

// `value` rounded half away from zero, then held to lo..hi; a NaN gives 0.
// Inside +-2^22 (float) or +-2^51 (double) a value rounds through its
// truncation, whose difference from the value is exact, so the result is
// std::round's without the library call; outside, through std::round.
template <class F>
[[nodiscard]] inline std::int64_t round_held(F value, std::int64_t lo, std::int64_t hi) {
    constexpr F kTruncated = sizeof(F) == 4 ? F(4194304.0) : F(2251799813685248.0);
    F r;
    if (value > -kTruncated && value < kTruncated) {
        const F whole = static_cast<F>(static_cast<std::int64_t>(value));
        const F fraction = value - whole;
        r = fraction >= F(0.5) ? whole + F(1) : fraction <= F(-0.5) ? whole - F(1) : whole;
    } else {
        if (std::isnan(value)) return 0;
        r = std::round(value);
    }
    if (r <= static_cast<F>(lo)) return lo;
    if (r >= static_cast<F>(hi)) return hi;
    return static_cast<std::int64_t>(r);
}
[[nodiscard]] inline std::int64_t round_half_away_held(double value, std::int64_t lo, std::int64_t hi) {
    return round_held(value, lo, hi);
}

// Three channels or three 16-bit values in one word: first | second << 8
// (colours) or first | second << 16 | third << 32 (indices).
[[nodiscard]] inline std::uint32_t pack_rgb(const Rgb8& rgb) {
    return static_cast<std::uint32_t>(rgb[0]) | static_cast<std::uint32_t>(rgb[1]) << 8 |
           static_cast<std::uint32_t>(rgb[2]) << 16;
}
[[nodiscard]] std::uint64_t pack_u16_triple(const std::array<std::uint16_t, 3>& v);

// round(byte_c x tint_c) in single precision, held to 0..255, packed as RGB.
[[nodiscard]] inline std::uint32_t tint_colour(const Rgb8& colour, const Float3& tint,
                                               const Elements3& elements = kElements3) {
    Rgb8 out{};
    for (const std::size_t c : elements) {
        const float product = static_cast<float>(colour[c]) * tint[c];
        out[c] = static_cast<std::uint8_t>(round_held(product, 0, 255));
    }
    return pack_rgb(out);
}

// round(clamp(v_c x 0.5 + 0.5, 0, 1) x 255) of a ripple vector, packed as RGB.
[[nodiscard]] std::uint32_t ripple_texel(const Double4& v, const Elements3& elements = kElements3);

// Row k of R (4.12) times v, the exact sum shifted right 12 (arithmetic),
// held to the signed 16-bit range.
[[nodiscard]] ShortVector rotate_short_vector(const ShortMatrix& r, const ShortVector& v,
                                              const Elements3& elements = kElements3);

// The little-endian 16-bit values at position + offset_k of a buffer.
[[nodiscard]] std::uint64_t triangle_indices_at(std::span<const std::uint8_t> bytes, std::size_t position,
                                                const std::array<std::size_t, 3>& offsets,
                                                const Elements3& elements = kElements3);

// The 16-bit values at byte record x 16 + 2 x index_k of a list of 16-byte records.
[[nodiscard]] std::uint64_t record_indices(std::span<const std::uint8_t> bytes, std::size_t record,
                                           const std::array<std::size_t, 3>& indices);

// The values at three indices of a 16-bit array.
[[nodiscard]] std::uint64_t short_triple(std::span<const std::uint16_t> values, const std::array<std::size_t, 3>& indices);

// Six bytes of guest memory at the address a hooked call passed as argument
// `argument`, read as three little-endian 16-bit values. The context gives
// `hook_argument` and `hook_read_bytes`, as members or found beside its type.
template <class Context>
[[nodiscard]] std::uint64_t guest_short_triple(Context& context, std::uint8_t argument) {
    std::uint32_t address = 0;
    if constexpr (requires { context.hook_argument(argument); }) {
        address = static_cast<std::uint32_t>(context.hook_argument(argument));
    } else {
        address = static_cast<std::uint32_t>(hook_argument(context, argument));
    }
    const auto bytes = [&] {
        if constexpr (requires { context.hook_read_bytes(address, std::size_t{6}); }) {
            return context.hook_read_bytes(address, std::size_t{6});
        } else {
            return hook_read_bytes(context, address, std::size_t{6});
        }
    }();
    std::array<std::uint16_t, 3> v{};
    for (std::size_t k = 0; k < 3 && 2 * k + 1 < std::size(bytes); ++k) {
        v[k] = static_cast<std::uint16_t>(static_cast<std::uint8_t>(bytes[2 * k]) |
                                          static_cast<std::uint8_t>(bytes[2 * k + 1]) << 8);
    }
    return short_triple(v, {0, 1, 2});
}

// Column i (LRi, LGi, LBi) of a GTE light colour matrix, x 2^-12.
[[nodiscard]] Float3 light_colour_column(const ShortMatrix& light_colour_matrix, std::size_t light,
                                         const Elements3& elements = kElements3);

// Row k: -(inverse row k . T), the translation of a camera's inverse.
[[nodiscard]] Double3 camera_translation_inverse(const Matrix3x3d& inverse_rotation, const Double3& translation,
                                                 const Elements3& elements = kElements3);

// Row k: prev_k + (cur_k - prev_k) x t.
[[nodiscard]] Matrix4x3d blend_matrix_rows(const Matrix4x3d& previous, const Matrix4x3d& current, double t,
                                           const Elements4& elements = kElements4);

// The transpose of a 4 x 4 matrix of 32-bit values.
template <class T>
    requires(sizeof(T) == 4)
[[nodiscard]] std::array<std::array<T, 4>, 4> transpose4(const std::array<std::array<T, 4>, 4>& m,
                                                        const Elements4& elements = kElements4) {
    std::array<std::array<T, 4>, 4> out{};
    for (const std::size_t k : elements) {
        for (std::size_t j = 0; j < 4; ++j) out[k][j] = m[j][k];
    }
    return out;
}

// The columns of a 4 x 4 double matrix as single-precision rows, column 0 first.
[[nodiscard]] Matrix4x4f matrix_columns_single(const Matrix4x4d& m, const Elements4& elements = kElements4);

// A grid of four-double cells, row-major with `width` cells to a row.
using GridCell = Double4;

// Per component: the sum of that component over the cells (row, column),
// (row, column + 1), (row + 1, column), (row + 1, column + 1), times 0.25.
[[nodiscard]] Double4 grid_average(std::span<const GridCell> grid, std::size_t width, std::size_t row, std::size_t column,
                                   const Elements4& elements = kElements4);

}  // namespace tw::remaster::draw
