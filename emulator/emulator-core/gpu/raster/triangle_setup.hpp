#pragma once
// Triangle set-up in integer fixed point: the two halves of a triangle,
// split at its middle vertex's row, with their edges in 32.32, and five
// attribute planes (red, green, blue, u, v) in 8.24 from which any pixel's
// value follows. Pure and allocation-free; the native renderer shares it,
// so its results are bit-exact and part of the picture.

#include <array>
#include <cstdint>
#include <optional>
#include <type_traits>

namespace corvane {

// One half of a triangle: rows first_row .. end_row - 1; in row y the
// pixels floor(left x) <= x < floor(right x), both edges stepped per row.
// The set-up records have no member initialisers: prepare_triangle writes
// every field, and zero-filling them first costs a measurable share of a
// small triangle.
struct TriangleHalf {
    std::int64_t left_x;  // 32.32 at first_row
    std::int64_t left_step;
    std::int64_t right_x;
    std::int64_t right_step;
    std::int32_t first_row;
    std::int32_t end_row;  // exclusive
};

// value(x, y) = base + step_x * x + step_y * y (mod 2^32); bits 24-31 are
// the attribute, rounded to nearest by the half in base.
struct AttributePlane {
    std::uint32_t step_x;
    std::uint32_t step_y;
    std::uint32_t base;

    [[nodiscard]] constexpr std::uint32_t at(std::int32_t x, std::int32_t y) const noexcept {
        return base + step_x * static_cast<std::uint32_t>(x) + step_y * static_cast<std::uint32_t>(y);
    }
};

enum Plane : std::uint8_t { kPlaneRed = 0, kPlaneGreen = 1, kPlaneBlue = 2, kPlaneU = 3, kPlaneV = 4 };

struct TriangleSetup {
    TriangleHalf upper;
    TriangleHalf lower;
    std::array<AttributePlane, 5> planes;  // red, green, blue, u, v
};

struct TriangleVertex {
    std::int32_t x = 0;
    std::int32_t y = 0;
    std::int32_t r = 0;  // colour, 0-255 each (0 when the primitive has none)
    std::int32_t g = 0;
    std::int32_t b = 0;
    std::int32_t u = 0;  // texture coordinate, 0-255 each (0 when none)
    std::int32_t v = 0;
};

// Sets the triangle up, or nothing when it has no height, or when it is
// degenerate (zero area) and reject_degenerate is set. The vertices may be
// reordered in place.
[[nodiscard]] std::optional<TriangleSetup> prepare_triangle(std::array<TriangleVertex, 3>& vertices,
                                                            bool reject_degenerate) noexcept;
// The same, writing the set-up into `out`; false for nothing. The drawing
// paths use this form, which fills the record in place.
[[nodiscard]] bool prepare_triangle(std::array<TriangleVertex, 3>& vertices, bool reject_degenerate,
                                    TriangleSetup& out) noexcept;

// The same for vertices whose box is narrower than 1024 columns and shorter
// than 512 rows with every attribute within 0-255, as the drawing paths'
// are once they have dropped oversized triangles: the checks for the short
// divisions are skipped. Other vertices give an unspecified set-up.
[[nodiscard]] bool prepare_bounded_triangle(std::array<TriangleVertex, 3>& vertices, bool reject_degenerate,
                                            TriangleSetup& out) noexcept;

// The set-up has a baseline build and, on x86-64, an AVX2 build that the
// form above uses where the processor has it; the results are identical.
// Tests and benchmarks name a build here: Avx2 where available, Native for
// the one the machine runs, any other for the baseline.
enum class LaneBackend : std::uint8_t;
[[nodiscard]] bool triangle_setup_build_available(LaneBackend build) noexcept;
// `bounded` picks prepare_bounded_triangle's form.
[[nodiscard]] bool prepare_triangle_with(LaneBackend build, bool bounded, std::array<TriangleVertex, 3>& vertices,
                                         bool reject_degenerate, TriangleSetup& out) noexcept;

// x + 1 - 2^-21 in 32.32: an edge through column x floors to x.
[[nodiscard]] constexpr std::int64_t edge_start(std::int32_t x) noexcept {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(x)) << 32) +
           (std::int64_t{1} << 32) - 2048;
}

// (dx * 2^32 +- (dy - 1)) / dy, rounded away from zero; dy > 0.
[[nodiscard]] constexpr std::int64_t edge_step(std::int64_t dx, std::int64_t dy) noexcept {
    const std::int64_t bias = dx > 0 ? dy - 1 : dx < 0 ? -(dy - 1) : 0;
    return (static_cast<std::int64_t>(static_cast<std::uint64_t>(dx) << 32) + bias) / dy;
}

// Wrapping 64-bit helpers for the edge walks.
[[nodiscard]] constexpr std::int64_t wrap_add(std::int64_t a, std::int64_t b) noexcept {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) + static_cast<std::uint64_t>(b));
}
[[nodiscard]] constexpr std::int64_t wrap_mul(std::int64_t a, std::int64_t b) noexcept {
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(a) * static_cast<std::uint64_t>(b));
}
// Minimum and maximum of values that depend on the data (a triangle's
// vertices), marked as unpredictable so that the compiler selects instead
// of branching, as it does with std::min and std::max where it guesses the
// outcome predictable.
#if defined(__GNUC__)
#define CORVANE_UNPREDICTABLE(c) __builtin_expect_with_probability(static_cast<bool>(c), true, 0.5)
#else
#define CORVANE_UNPREDICTABLE(c) (c)
#endif
template <class T>
[[nodiscard]] constexpr T unpredictable_min(T a, T b) noexcept {
    return CORVANE_UNPREDICTABLE(b < a) ? b : a;
}
template <class T>
[[nodiscard]] constexpr T unpredictable_max(T a, T b) noexcept {
    return CORVANE_UNPREDICTABLE(a < b) ? b : a;
}
static_assert(unpredictable_min(-3, 2) == -3 && unpredictable_min(5, -7) == -7 && unpredictable_max(-3, 2) == 2 &&
              unpredictable_max(std::int64_t{5}, std::int64_t{-7}) == 5);

// Floor of a 32.32 value: its upper 32 bits as a signed integer.
[[nodiscard]] constexpr std::int32_t fixed_floor(std::int64_t x) noexcept { return static_cast<std::int32_t>(x >> 32); }

}  // namespace corvane
