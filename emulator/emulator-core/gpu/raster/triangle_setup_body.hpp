#pragma once
// The body of the triangle set-up, compiled once for the baseline processor
// (triangle_setup.cpp) and once for AVX2 (triangle_setup_avx2.cpp). Every
// name here has internal linkage, so neither build's code can stand in for
// the other's; the including file defines CORVANE_SETUP_ENTRY, the AVX2
// build as flatten so that no inline helper of a shared header is left as an
// out-of-line copy compiled for AVX2. Only the including files include this.

#include <algorithm>
#include <bit>
#include <cstddef>
#include <utility>

#include "emulator-core/gpu/raster/triangle_setup.hpp"

#if defined(__SSE2__)
#include <emmintrin.h>
#endif
#if defined(__SSE4_1__)
#include <smmintrin.h>
#endif
#if defined(__AVX2__)
#include <immintrin.h>
#endif

namespace corvane {
namespace {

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

// Reciprocals floor((2^64 - 1) / d) of the edge heights a drawn triangle
// can have, and of the areas of small triangles.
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

// edge_step with the division done by reciprocal; dy > 0. A bounded
// triangle's edges are always within the table's limits.
template <bool Bounded>
inline std::int64_t fast_edge_step(std::int64_t dx, std::int64_t dy) noexcept {
    const std::uint64_t sign = std::uint64_t{0} - (static_cast<std::uint64_t>(dx) >> 63);
    const std::uint64_t magnitude = (static_cast<std::uint64_t>(dx) ^ sign) - sign;
    const auto d = static_cast<std::uint64_t>(dy);
    if (Bounded || (magnitude < (std::uint64_t{1} << 31) && d < kHeightTable)) [[likely]] {
        // The numerator does not wrap, so the quotient rounded away from
        // zero is ceil(|dx| 2^32 / dy) with dx's sign, 0 for dx = 0 too:
        // one biased magnitude instead of a signed bias and numerator.
        const std::uint64_t a = (magnitude << 32) + (d - 1);
        std::uint64_t q = mul_high(a, kHeights.m[d]);
        q += static_cast<std::uint64_t>(a - q * d >= d);
        return static_cast<std::int64_t>((q ^ sign) - sign);
    }
    // The bias's sign follows dx; as a branch it would be mispredicted on
    // every other edge.
    const std::int64_t bias_sign = (dx > 0 ? 1 : 0) - (dx < 0 ? 1 : 0);
    const std::int64_t bias = bias_sign * (dy - 1);
    const std::int64_t n = static_cast<std::int64_t>(static_cast<std::uint64_t>(dx) << 32) + bias;
    const Divider divider = d < kHeightTable ? Divider(d, kHeights.m[d], false) : Divider(dy);
    return divider.divide(n);
}

// A gradient with 12 fraction bits, truncated to 32 bits, widened to 24.
std::uint32_t gradient(std::int64_t n, const Divider& area) noexcept {
    return static_cast<std::uint32_t>(area.divide(n * 4096)) * 4096u;
}

// The same for a numerator below 2^32 in magnitude and a divisor from 2 to
// 2^32 - 1, by the rounded-up reciprocal c = ceil(2^64 / |d|): then
// floor(a * c / 2^64) is floor(a / |d|) itself for every a < 2^32, so no
// correction step is needed.
struct SmallDivider {
    std::uint64_t c;
    bool negative;

    [[nodiscard]] std::uint32_t gradient(std::int64_t n) const noexcept {
        const std::int64_t scaled = n * 4096;
        const std::uint64_t sign = std::uint64_t{0} - (static_cast<std::uint64_t>(scaled) >> 63);
        const std::uint64_t a = (static_cast<std::uint64_t>(scaled) ^ sign) - sign;
        const std::uint64_t flip = sign ^ (std::uint64_t{0} - static_cast<std::uint64_t>(negative));
        const std::uint64_t q = mul_high(a, c);
        return static_cast<std::uint32_t>((q ^ flip) - flip) * 4096u;
    }
};

// The five planes from the sorted vertices, read field by field and
// unrolled: copying the attributes out first, and the loop, cost a fifth of
// a set-up.
template <class Gradient>
inline void fill_planes(const TriangleVertex* const v[3], const TriangleVertex& anchor, std::int64_t x0,
                        std::int64_t y0, std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
                        TriangleSetup& s, Gradient&& gradient_of) noexcept {
    static constexpr std::int32_t TriangleVertex::*kField[5] = {&TriangleVertex::r, &TriangleVertex::g,
                                                                &TriangleVertex::b, &TriangleVertex::u,
                                                                &TriangleVertex::v};
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC unroll 5
#endif
    for (std::size_t p = 0; p < 5; ++p) {
        const std::int64_t c0 = v[0]->*kField[p], c1 = v[1]->*kField[p], c2 = v[2]->*kField[p];
        const std::int64_t d10 = static_cast<std::int32_t>(c1 - c0);
        const std::int64_t d21 = static_cast<std::int32_t>(c2 - c1);
        const std::int64_t nx = d10 * (y2 - y1) - d21 * (y1 - y0);
        const std::int64_t ny = d21 * (x1 - x0) - d10 * (x2 - x1);
        AttributePlane& plane = s.planes[p];
        plane.step_x = gradient_of(nx);
        plane.step_y = gradient_of(ny);
        plane.base = (static_cast<std::uint32_t>(anchor.*kField[p]) << 24) + 0x800000u -
                     plane.step_x * static_cast<std::uint32_t>(anchor.x) -
                     plane.step_y * static_cast<std::uint32_t>(anchor.y);
    }
}

#if defined(__SSE2__)
// The small divider's planes four at a time: red, green, blue and u in the
// lanes of one vector, v in a second. The bounds that make the small
// divider exact also keep every colour or coordinate difference within 16
// bits and each numerator within 32, so a numerator is one pair product.

static_assert(offsetof(TriangleVertex, g) == offsetof(TriangleVertex, r) + 4 &&
              offsetof(TriangleVertex, b) == offsetof(TriangleVertex, r) + 8 &&
              offsetof(TriangleVertex, u) == offsetof(TriangleVertex, r) + 12);
static_assert(sizeof(AttributePlane) == 12 && sizeof(std::array<AttributePlane, 5>) == 60);

// r, g, b, u of a vertex.
inline __m128i rgbu(const TriangleVertex& q) noexcept {
    return _mm_loadu_si128(
        reinterpret_cast<const __m128i*>(reinterpret_cast<const char*>(&q) + offsetof(TriangleVertex, r)));
}

// Low 16 bits of lo, then of hi: a pair for _mm_madd_epi16.
inline std::int32_t pair16(std::int64_t lo, std::int64_t hi) noexcept {
    return static_cast<std::int32_t>((static_cast<std::uint32_t>(lo) & 0xFFFF) |
                                     (static_cast<std::uint32_t>(hi) << 16));
}

// Lane-wise floor(a * c / 2^64) for lanes a < 2^32 and c < 2^63, c given
// as its splatted halves: a * c_hi plus the high half of a * c_lo cannot
// pass 2^64, and dropping the low half of a * c_lo cannot change the floor.
inline __m128i mul_high_lanes(__m128i a, __m128i c_hi, __m128i c_lo) noexcept {
    const auto even = [&](__m128i x) {
        const __m128i t = _mm_add_epi64(_mm_mul_epu32(x, c_hi), _mm_srli_epi64(_mm_mul_epu32(x, c_lo), 32));
        return _mm_srli_epi64(t, 32);
    };
    return _mm_or_si128(even(a), _mm_slli_epi64(even(_mm_srli_epi64(a, 32)), 32));
}

// SmallDivider::gradient on four numerators; flip_area is all ones for a
// negative area.
inline __m128i gradient_lanes(__m128i n, __m128i c_hi, __m128i c_lo, __m128i flip_area) noexcept {
    const __m128i sign = _mm_srai_epi32(n, 31);
    const __m128i a = _mm_slli_epi32(_mm_sub_epi32(_mm_xor_si128(n, sign), sign), 12);
    const __m128i q = mul_high_lanes(a, c_hi, c_lo);
    const __m128i flip = _mm_xor_si128(sign, flip_area);
    return _mm_slli_epi32(_mm_sub_epi32(_mm_xor_si128(q, flip), flip), 12);
}

#if defined(__AVX2__)
// The same four gradients by one double-precision product with a
// reciprocal of the area that every plane shares. With t = n 4096 / area
// exactly and the reciprocal r = (4096 / area) (1 + 2^-40), each step
// rounded to nearest, the product n r is t (1 + 2^-40 + e) with |e| <
// 2^-51: of t's sign, larger than t in magnitude, and by less than
// |t| 2^-39.9 < 2^-7.9 / |area| as |n| 4096 < 2^32. The next integer past
// |t| is at least 1 / |area| beyond it (|t| is a multiple of 1 / |area|),
// so the truncated product is the truncated quotient: the small divider's
// result.
inline double nudged_reciprocal(double area) noexcept { return (4096.0 / area) * (1.0 + 0x1p-40); }
// The reciprocals of the areas small triangles have, by magnitude (entries
// 0 and 1 unused; a negative area's is the negated entry, the same product
// negated).
struct AreaReciprocals {
    double r[kHeightTable];
};
constexpr AreaReciprocals make_area_reciprocals() noexcept {
    AreaReciprocals t{};
    for (std::size_t a = 1; a < kHeightTable; ++a) t.r[a] = (4096.0 / static_cast<double>(a)) * (1.0 + 0x1p-40);
    return t;
}
constexpr AreaReciprocals kAreaReciprocals = make_area_reciprocals();

// `reciprocal` is nudged_reciprocal(area) in every lane.
inline __m128i gradient_lanes_by_reciprocal(__m128i n, __m256d reciprocal) noexcept {
    return _mm_slli_epi32(_mm256_cvttpd_epi32(_mm256_mul_pd(_mm256_cvtepi32_pd(n), reciprocal)), 12);
}
#endif

// Low 32 bits of each lane's product with s.
inline __m128i mul_low_lanes(__m128i a, __m128i s) noexcept {
#if defined(__SSE4_1__)
    return _mm_mullo_epi32(a, s);
#else
    const __m128i even = _mm_mul_epu32(a, s);
    const __m128i odd = _mm_mul_epu32(_mm_srli_epi64(a, 32), s);
    return _mm_unpacklo_epi32(_mm_shuffle_epi32(even, _MM_SHUFFLE(0, 0, 2, 0)),
                              _mm_shuffle_epi32(odd, _MM_SHUFFLE(0, 0, 2, 0)));
#endif
}

// `divider()` gives the small divider of the area; the AVX2 build
// multiplies by a reciprocal of the area itself and never asks for it.
template <class Divider>
inline void fill_planes_small(const TriangleVertex* const v[3], const TriangleVertex& anchor, std::int64_t x0,
                              std::int64_t y0, std::int64_t x1, std::int64_t y1, std::int64_t x2, std::int64_t y2,
                              std::int64_t area, Divider&& divider, TriangleSetup& s) noexcept {
    // nx = d10 (y2 - y1) + d21 (y0 - y1) and ny = d10 (x1 - x2) + d21 (x1 - x0)
    // with (d10, d21) paired in each lane.
    const __m128i a0 = rgbu(*v[0]), a1 = rgbu(*v[1]), a2 = rgbu(*v[2]);
    const __m128i pairs = _mm_or_si128(_mm_and_si128(_mm_sub_epi32(a1, a0), _mm_set1_epi32(0xFFFF)),
                                       _mm_slli_epi32(_mm_sub_epi32(a2, a1), 16));
    const std::int32_t ky = pair16(y2 - y1, y0 - y1), kx = pair16(x1 - x2, x1 - x0);
    const __m128i nx = _mm_madd_epi16(pairs, _mm_set1_epi32(ky));
    const __m128i ny = _mm_madd_epi16(pairs, _mm_set1_epi32(kx));
    const std::int32_t v_pair = pair16(v[1]->v - v[0]->v, v[2]->v - v[1]->v);
    const __m128i nv = _mm_madd_epi16(_mm_set1_epi32(v_pair), _mm_setr_epi32(ky, kx, 0, 0));

#if defined(__AVX2__)
    static_cast<void>(divider);
    const std::uint64_t magnitude = static_cast<std::uint64_t>(area < 0 ? -area : area);
    const double positive = magnitude < kHeightTable ? kAreaReciprocals.r[magnitude]
                                                     : nudged_reciprocal(static_cast<double>(magnitude));
    // The area's sign put on by its bit: as a select it became a branch.
    const __m256d reciprocal = _mm256_set1_pd(std::bit_cast<double>(
        std::bit_cast<std::uint64_t>(positive) ^ (static_cast<std::uint64_t>(area) & (std::uint64_t{1} << 63))));
    const __m128i gx = gradient_lanes_by_reciprocal(nx, reciprocal);
    const __m128i gy = gradient_lanes_by_reciprocal(ny, reciprocal);
    const __m128i gv = gradient_lanes_by_reciprocal(nv, reciprocal);
#else
    static_cast<void>(area);
    const SmallDivider by = divider();
    const __m128i c_hi = _mm_set1_epi32(static_cast<std::int32_t>(by.c >> 32));
    const __m128i c_lo = _mm_set1_epi32(static_cast<std::int32_t>(static_cast<std::uint32_t>(by.c)));
    const __m128i flip_area = _mm_set1_epi32(by.negative ? -1 : 0);
    const __m128i gx = gradient_lanes(nx, c_hi, c_lo, flip_area);
    const __m128i gy = gradient_lanes(ny, c_hi, c_lo, flip_area);
    const __m128i gv = gradient_lanes(nv, c_hi, c_lo, flip_area);
#endif
    const __m128i base = _mm_sub_epi32(
        _mm_sub_epi32(_mm_add_epi32(_mm_slli_epi32(rgbu(anchor), 24), _mm_set1_epi32(0x800000)),
                      mul_low_lanes(gx, _mm_set1_epi32(anchor.x))),
        mul_low_lanes(gy, _mm_set1_epi32(anchor.y)));

    const auto sv_x = static_cast<std::uint32_t>(_mm_cvtsi128_si32(gv));
    const auto sv_y = static_cast<std::uint32_t>(_mm_cvtsi128_si32(_mm_shuffle_epi32(gv, _MM_SHUFFLE(1, 1, 1, 1))));
    const std::uint32_t base_v = (static_cast<std::uint32_t>(anchor.v) << 24) + 0x800000u -
                                 sv_x * static_cast<std::uint32_t>(anchor.x) - sv_y * static_cast<std::uint32_t>(anchor.y);
    char* out = reinterpret_cast<char*>(s.planes.data());
#if defined(__AVX2__)
    // The planes' fifteen words and the set-up's last four bytes of padding
    // as two stores of 32 bytes, the two loads the fillers read the planes
    // with (so those loads are forwarded from them instead of waiting for
    // several narrower stores to reach the cache).
    static_assert(offsetof(TriangleSetup, planes) + 16 * sizeof(std::uint32_t) == sizeof(TriangleSetup));
    const __m256i steps = _mm256_setr_m128i(gx, gy);  // step x of planes 0-3, then their step y
    const __m256i rest = _mm256_setr_m128i(
        base, _mm_setr_epi32(static_cast<std::int32_t>(sv_x), static_cast<std::int32_t>(sv_y),
                             static_cast<std::int32_t>(base_v), 0));  // bases 0-3, then plane 4
    const __m256i low = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(steps, _mm256_setr_epi32(0, 4, 0, 1, 5, 0, 2, 6)),
                                           _mm256_permutevar8x32_epi32(rest, _mm256_setr_epi32(0, 0, 0, 0, 0, 1, 0, 0)),
                                           0x24);
    const __m256i high = _mm256_blend_epi32(_mm256_permutevar8x32_epi32(steps, _mm256_setr_epi32(0, 3, 7, 0, 0, 0, 0, 0)),
                                            _mm256_permutevar8x32_epi32(rest, _mm256_setr_epi32(2, 0, 0, 3, 4, 5, 6, 7)),
                                            0xF9);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out), low);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(out + 32), high);
#else
    // Planes 0-3 as (step_x, step_y, base, spare), stored in order so each
    // store's spare lane is overwritten by the next plane.
    const __m128i xy01 = _mm_unpacklo_epi32(gx, gy);
    const __m128i xy23 = _mm_unpackhi_epi32(gx, gy);
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out), _mm_unpacklo_epi64(xy01, base));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 12),
                     _mm_unpackhi_epi64(xy01, _mm_shuffle_epi32(base, _MM_SHUFFLE(2, 1, 0, 0))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 24),
                     _mm_unpacklo_epi64(xy23, _mm_shuffle_epi32(base, _MM_SHUFFLE(3, 3, 3, 2))));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(out + 36),
                     _mm_unpackhi_epi64(xy23, _mm_shuffle_epi32(base, _MM_SHUFFLE(3, 3, 3, 3))));
    AttributePlane& pv = s.planes[kPlaneV];
    pv.step_x = sv_x;
    pv.step_y = sv_y;
    pv.base = base_v;
#endif
}
#endif

// Bounded: the caller guarantees a box narrower than 1024 columns and
// shorter than 512 rows and every attribute within 0-255, which make the
// small divider exact and every edge fit the table.
template <bool Bounded>
inline bool prepare_triangle_body(std::array<TriangleVertex, 3>& vertices, bool reject_degenerate,
                                  TriangleSetup& s) noexcept {
    // The choices below are data-dependent and would be mispredicted about
    // half the time as branches; they are written as selects.

    // The leftmost vertex, chosen on the given order; planes are anchored there.
    const std::int32_t ax0 = vertices[0].x, ax1 = vertices[1].x, ax2 = vertices[2].x;
    const unsigned if_le = 1u + static_cast<unsigned>(ax2 <= ax1);
    const unsigned if_gt = 2u * static_cast<unsigned>(ax2 < ax0);
    const unsigned le_mask = 0u - static_cast<unsigned>(ax1 <= ax0);
    const TriangleVertex& anchor = vertices[(if_le & le_mask) | (if_gt & ~le_mask)];

    // Sorted by y: the three conditional exchanges of adjacent entries are a
    // stable sort, so they give the order of (y, given position), which
    // minima and maxima of packed keys produce without branches.
    const auto key = [&](unsigned i) {
        return static_cast<std::int64_t>(static_cast<std::uint64_t>(static_cast<std::int64_t>(vertices[i].y)) << 2) |
               static_cast<std::int64_t>(i);
    };
    const std::int64_t k0 = key(0), k1 = key(1), k2 = key(2);
    const std::int64_t lo = unpredictable_min(k0, unpredictable_min(k1, k2));
    const std::int64_t hi = unpredictable_max(k0, unpredictable_max(k1, k2));
    const std::int64_t mid = k0 ^ k1 ^ k2 ^ lo ^ hi;
    const TriangleVertex* v[3] = {&vertices[static_cast<std::size_t>(lo & 3)],
                                  &vertices[static_cast<std::size_t>(mid & 3)],
                                  &vertices[static_cast<std::size_t>(hi & 3)]};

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
        // Attributes within 0-255 on a triangle narrower than 2048 columns
        // and shorter than 4096 rows keep every numerator times 4096 below
        // 2^32 (|nx| <= 255 * height, |ny| <= 255 * 2 * width) and the area
        // below 2^24: the small divider is exact there.
        const auto bits = [](const TriangleVertex& q) {
            return static_cast<std::uint32_t>(q.r | q.g | q.b | q.u | q.v);
        };
        // Narrower than 2048 columns: every pair of vertices closer than
        // that, tested without the branches a minimum and maximum become.
        const auto near = [](std::int64_t d) { return static_cast<std::uint64_t>(d + 2047) < 4095; };
        const bool narrow = near(x1 - x0) & near(x2 - x0) & near(x2 - x1);
        const std::uint64_t magnitude = static_cast<std::uint64_t>(area < 0 ? -area : area);
        const bool small = Bounded ? magnitude >= 2
                                   : ((bits(vertices[0]) | bits(vertices[1]) | bits(vertices[2])) & ~0xFFu) == 0 &&
                                         narrow && y2 - y0 < 4096 && magnitude >= 2;
        if (small) {
            // Most drawn triangles are small enough for the table.
            const auto small_divider = [&] {
                const std::uint64_t floor_reciprocal =
                    magnitude < kHeightTable ? kHeights.m[magnitude] : ~std::uint64_t{0} / magnitude;
                return SmallDivider{floor_reciprocal + 1, area < 0};
            };
#if defined(__SSE2__)
            fill_planes_small(v, anchor, x0, y0, x1, y1, x2, y2, area, small_divider, s);
#else
            const SmallDivider by_small = small_divider();
            fill_planes(v, anchor, x0, y0, x1, y1, x2, y2, s,
                        [&](std::int64_t n) { return by_small.gradient(n); });
#endif
        } else {
            const Divider by_area(area);
            fill_planes(v, anchor, x0, y0, x1, y1, x2, y2, s,
                        [&](std::int64_t n) { return gradient(n, by_area); });
        }
    }

    const std::int64_t long_step = fast_edge_step<Bounded>(x2 - x0, y2 - y0);
    const std::int64_t upper_step = y1 != y0 ? fast_edge_step<Bounded>(x1 - x0, y1 - y0) : 0;
    const std::int64_t lower_step = y2 != y1 ? fast_edge_step<Bounded>(x2 - x1, y2 - y1) : 0;

    const std::int64_t start0 = edge_start(static_cast<std::int32_t>(x0));
    s.upper.first_row = static_cast<std::int32_t>(y0);
    s.upper.end_row = static_cast<std::int32_t>(y1);
    s.upper.left_x = start0;
    s.upper.right_x = start0;
    // With y1 = y0 the upper step is 0, so one pair of selects serves both
    // the empty upper half (long edge left when x1 > x0) and the others.
    // Which side the long edge is on depends on the data; the exchanges are
    // masks, which the compiler would otherwise turn into a branch.
    const bool long_on_left = (y1 == y0) ? x1 > x0 : upper_step > long_step;
    const std::uint64_t on_left = std::uint64_t{0} - static_cast<std::uint64_t>(long_on_left);
    const auto pick = [on_left](std::int64_t if_left, std::int64_t if_right) {
        return static_cast<std::int64_t>((static_cast<std::uint64_t>(if_left) & on_left) |
                                          (static_cast<std::uint64_t>(if_right) & ~on_left));
    };
    s.upper.left_step = pick(long_step, upper_step);
    s.upper.right_step = pick(upper_step, long_step);

    const std::int64_t long_at_middle = wrap_add(start0, wrap_mul(y1 - y0, long_step));
    const std::int64_t start1 = edge_start(static_cast<std::int32_t>(x1));
    s.lower.first_row = static_cast<std::int32_t>(y1);
    s.lower.end_row = static_cast<std::int32_t>(y2);
    s.lower.left_x = pick(long_at_middle, start1);
    s.lower.left_step = pick(long_step, lower_step);
    s.lower.right_x = pick(start1, long_at_middle);
    s.lower.right_step = pick(lower_step, long_step);
    return true;
}

CORVANE_SETUP_ENTRY bool prepare_triangle_here(std::array<TriangleVertex, 3>& vertices, bool reject_degenerate,
                                                TriangleSetup& s) noexcept {
    return prepare_triangle_body<false>(vertices, reject_degenerate, s);
}
CORVANE_SETUP_ENTRY bool prepare_bounded_triangle_here(std::array<TriangleVertex, 3>& vertices,
                                                        bool reject_degenerate, TriangleSetup& s) noexcept {
    return prepare_triangle_body<true>(vertices, reject_degenerate, s);
}

}  // namespace
}  // namespace corvane
