#include "emulator-core/gpu/raster/triangle_setup.hpp"

#include <utility>

namespace corvane {
namespace {

// A vertex's five attributes in plane order.
struct Attributes {
    std::int32_t c[5];
};
Attributes attributes(const TriangleVertex& v) noexcept { return Attributes{{v.r, v.g, v.b, v.u, v.v}}; }

// High 64 bits of a 64 x 64-bit product, from 32-bit halves.
constexpr std::uint64_t mul_high_halves(std::uint64_t a, std::uint64_t b) noexcept {
    const std::uint64_t a_lo = a & 0xFFFFFFFF, a_hi = a >> 32, b_lo = b & 0xFFFFFFFF, b_hi = b >> 32;
    const std::uint64_t p0 = a_lo * b_lo, p1 = a_lo * b_hi, p2 = a_hi * b_lo, p3 = a_hi * b_hi;
    const std::uint64_t mid = (p0 >> 32) + (p1 & 0xFFFFFFFF) + (p2 & 0xFFFFFFFF);
    return p3 + (p1 >> 32) + (p2 >> 32) + (mid >> 32);
}
static_assert(mul_high_halves(~std::uint64_t{0}, ~std::uint64_t{0}) == ~std::uint64_t{0} - 1);
static_assert(mul_high_halves(std::uint64_t{1} << 63, 6) == 3);
static_assert(mul_high_halves(0xFFFFFFFF, 0x100000001) == 0);
static_assert(mul_high_halves(0x123456789ABCDEF0, 0xFEDCBA9876543210) == 0x121FA00AD77D7422);

constexpr std::uint64_t mul_high(std::uint64_t a, std::uint64_t b) noexcept {
#if defined(__SIZEOF_INT128__)
    __extension__ using Wide = unsigned __int128;
    return static_cast<std::uint64_t>((static_cast<Wide>(a) * b) >> 64);
#else
    return mul_high_halves(a, b);
#endif
}

// Division truncating towards zero by one divisor, as a multiplication by
// its reciprocal m = floor((2^64 - 1) / |d|) and one correction step: the
// estimate floor(|n| * m / 2^64) is the quotient or one less, for every
// |n| < 2^64. Exact, integer-only, and several times cheaper than a divide
// when a set-up divides ten planes by one area.
class Divider {
public:
    constexpr Divider(std::uint64_t magnitude, std::uint64_t reciprocal, bool negative) noexcept
        : d_(magnitude), m_(reciprocal), negative_(negative) {}
    explicit constexpr Divider(std::int64_t d) noexcept
        : Divider(magnitude_of(d), ~std::uint64_t{0} / magnitude_of(d), d < 0) {}

    // Branch-free: the correction and the sign depend on the data and
    // would be mispredicted about half the time.
    [[nodiscard]] constexpr std::int64_t divide(std::int64_t n) const noexcept {
        const std::uint64_t a = magnitude_of(n);
        std::uint64_t q = mul_high(a, m_);
        q += static_cast<std::uint64_t>(a - q * d_ >= d_);
        const std::uint64_t flip = std::uint64_t{0} - static_cast<std::uint64_t>((n < 0) != negative_);
        return static_cast<std::int64_t>((q ^ flip) - flip);
    }

private:
    static constexpr std::uint64_t magnitude_of(std::int64_t x) noexcept {
        const std::uint64_t sign = std::uint64_t{0} - (static_cast<std::uint64_t>(x) >> 63);
        return (static_cast<std::uint64_t>(x) ^ sign) - sign;
    }
    std::uint64_t d_;
    std::uint64_t m_;
    bool negative_;
};

// Reciprocals of the edge heights a drawn triangle can have.
constexpr std::size_t kHeightTable = 1024;
struct HeightReciprocals {
    std::uint64_t m[kHeightTable];
};
constexpr HeightReciprocals make_height_reciprocals() noexcept {
    HeightReciprocals t{};
    for (std::size_t d = 1; d < kHeightTable; ++d) t.m[d] = ~std::uint64_t{0} / d;
    return t;
}
constexpr HeightReciprocals kHeights = make_height_reciprocals();

// edge_step with the division done by reciprocal; dy > 0.
inline std::int64_t fast_edge_step(std::int64_t dx, std::int64_t dy) noexcept {
    const std::int64_t bias = dx > 0 ? dy - 1 : dx < 0 ? -(dy - 1) : 0;
    const std::int64_t n = static_cast<std::int64_t>(static_cast<std::uint64_t>(dx) << 32) + bias;
    const auto d = static_cast<std::uint64_t>(dy);
    const Divider divider = d < kHeightTable ? Divider(d, kHeights.m[d], false) : Divider(dy);
    return divider.divide(n);
}

// A gradient with 12 fraction bits, truncated to 32 bits, widened to 24.
std::uint32_t gradient(std::int64_t n, const Divider& area) noexcept {
    if (n == 0) {
        return 0;
    }
    return static_cast<std::uint32_t>(area.divide(n * 4096)) * 4096u;
}

}  // namespace

std::optional<TriangleSetup> prepare_triangle(std::array<TriangleVertex, 3>& vertices,
                                              bool reject_degenerate) noexcept {
    TriangleSetup s;
    if (!prepare_triangle(vertices, reject_degenerate, s)) {
        return std::nullopt;
    }
    return s;
}

bool prepare_triangle(std::array<TriangleVertex, 3>& vertices, bool reject_degenerate, TriangleSetup& s) noexcept {
    // The leftmost vertex, chosen on the given order; planes are anchored there.
    const TriangleVertex* anchor;
    if (vertices[1].x <= vertices[0].x) {
        anchor = vertices[2].x <= vertices[1].x ? &vertices[2] : &vertices[1];
    } else {
        anchor = vertices[2].x < vertices[0].x ? &vertices[2] : &vertices[0];
    }

    // Sorted by y through pointers: the records themselves stay in place.
    const TriangleVertex* v[3] = {&vertices[0], &vertices[1], &vertices[2]};
    if (v[2]->y < v[1]->y) std::swap(v[1], v[2]);
    if (v[1]->y < v[0]->y) std::swap(v[0], v[1]);
    if (v[2]->y < v[1]->y) std::swap(v[1], v[2]);

    const std::int64_t x0 = v[0]->x, y0 = v[0]->y, x1 = v[1]->x, y1 = v[1]->y, x2 = v[2]->x, y2 = v[2]->y;
    if (y0 == y2) {
        return false;
    }

    const std::int64_t area = (x1 - x0) * (y2 - y1) - (x2 - x1) * (y1 - y0);
    if (area == 0 && reject_degenerate) {
        return false;
    }
    if (area == 0) {
        s.planes.fill(AttributePlane{0, 0, 0});
    } else {
        const Divider by_area(area);
        const Attributes a0 = attributes(*v[0]), a1 = attributes(*v[1]), a2 = attributes(*v[2]);
        const Attributes at = attributes(*anchor);
        for (std::size_t p = 0; p < 5; ++p) {
            const std::int64_t c0 = a0.c[p], c1 = a1.c[p], c2 = a2.c[p];
            const std::int64_t d10 = static_cast<std::int32_t>(c1 - c0);
            const std::int64_t d21 = static_cast<std::int32_t>(c2 - c1);
            const std::int64_t nx = d10 * (y2 - y1) - d21 * (y1 - y0);
            const std::int64_t ny = d21 * (x1 - x0) - d10 * (x2 - x1);
            AttributePlane& plane = s.planes[p];
            plane.step_x = gradient(nx, by_area);
            plane.step_y = gradient(ny, by_area);
            plane.base = (static_cast<std::uint32_t>(at.c[p]) << 24) + 0x800000u -
                         plane.step_x * static_cast<std::uint32_t>(anchor->x) -
                         plane.step_y * static_cast<std::uint32_t>(anchor->y);
        }
    }

    const std::int64_t long_step = fast_edge_step(x2 - x0, y2 - y0);
    const std::int64_t upper_step = y1 != y0 ? fast_edge_step(x1 - x0, y1 - y0) : 0;
    const std::int64_t lower_step = y2 != y1 ? fast_edge_step(x2 - x1, y2 - y1) : 0;

    const std::int64_t start0 = edge_start(static_cast<std::int32_t>(x0));
    s.upper.first_row = static_cast<std::int32_t>(y0);
    s.upper.end_row = static_cast<std::int32_t>(y1);
    s.upper.left_x = start0;
    s.upper.right_x = start0;
    const bool long_on_left = y1 == y0 ? x1 > x0 : upper_step > long_step;
    if (y1 == y0) {
        s.upper.left_step = x1 <= x0 ? 0 : long_step;
        s.upper.right_step = x1 <= x0 ? long_step : 0;
    } else {
        s.upper.left_step = long_on_left ? long_step : upper_step;
        s.upper.right_step = long_on_left ? upper_step : long_step;
    }

    const std::int64_t long_at_middle = wrap_add(start0, wrap_mul(y1 - y0, long_step));
    const std::int64_t start1 = edge_start(static_cast<std::int32_t>(x1));
    s.lower.first_row = static_cast<std::int32_t>(y1);
    s.lower.end_row = static_cast<std::int32_t>(y2);
    if (long_on_left) {
        s.lower.left_x = long_at_middle;
        s.lower.left_step = long_step;
        s.lower.right_x = start1;
        s.lower.right_step = lower_step;
    } else {
        s.lower.left_x = start1;
        s.lower.left_step = lower_step;
        s.lower.right_x = long_at_middle;
        s.lower.right_step = long_step;
    }
    return true;
}

}  // namespace corvane
