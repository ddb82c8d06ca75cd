/*
 * Projects primitives' corners to the screen and decides whether they are drawn. One path takes a
 * single primitive: the window's offsets and H replace the transform's, each corner is projected
 * exactly and, if asked, in doubles too, and the results are judged for flags, facing, depth and
 * screen edges in that order. The other path takes many triangles laid out in blocks, projects
 * them in doubles and lists those facing the screen, with an AVX form and a plain form meant to
 * give equal results. The functions keep no state between calls.
 */
#include "native/gte/project.hpp"

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include <immintrin.h>

#include "native/draw/corner_lanes.hpp"
#endif

namespace tw::remaster::gte {

ShortVector gte_input_point(const Float3& p) {
#if defined(__SSE2__)
    // The three at once: held to +-40000 first (beyond the 16-bit range, so
    // what rounds past it is held to it all the same), rounded through the
    // truncation and the fraction it leaves (exact below 2^22), held to the
    // 16-bit range by the packing; a NaN gives 0.
    const __m128 v = _mm_setr_ps(p[0], p[1], p[2], 0.0f);
    const __m128 held = _mm_min_ps(_mm_max_ps(v, _mm_set1_ps(-40000.0f)), _mm_set1_ps(40000.0f));
    // The hold above also keeps this conversion in range: a float beyond 32 bits, such as 1e10,
    // would convert to the most negative integer and end up as -32768 instead of 32767.
    const __m128i whole = _mm_cvttps_epi32(held);
    // 2.5 truncates to 2 and leaves 0.5, so it goes to 3; -2.5 truncates to -2 and leaves -0.5, so
    // it goes to -3. Adding 0.5 before truncating would be shorter but wrong for 0.49999997, whose
    // float sum rounds up to 1.
    const __m128 fraction = _mm_sub_ps(held, _mm_cvtepi32_ps(whole));
    // A true comparison is -1: subtracting it adds one.
    __m128i rounded = _mm_sub_epi32(whole, _mm_castps_si128(_mm_cmpge_ps(fraction, _mm_set1_ps(0.5f))));
    rounded = _mm_add_epi32(rounded, _mm_castps_si128(_mm_cmple_ps(fraction, _mm_set1_ps(-0.5f))));
    // For a NaN the max above returns its second operand, -40000, which would pack to -32768. A
    // value compares as ordered with itself unless it is a NaN, so this mask clears just such
    // lanes to 0.
    rounded = _mm_and_si128(rounded, _mm_castps_si128(_mm_cmpord_ps(v, v)));
    const __m128i packed = _mm_packs_epi32(rounded, rounded);
    return {static_cast<std::int16_t>(_mm_extract_epi16(packed, 0)),
            static_cast<std::int16_t>(_mm_extract_epi16(packed, 1)),
            static_cast<std::int16_t>(_mm_extract_epi16(packed, 2))};
#else
    ShortVector out{};
    for (std::size_t i = 0; i < 3; ++i) {
        // A whole value inside the range is its own rounding.
        const float v = p[i];
        // The range check comes before the cast, which is undefined for values an integer can't
        // hold. A NaN fails it and goes on to the general rounding below.
        if (v >= -32768.0f && v <= 32767.0f) {
            const auto whole = static_cast<std::int32_t>(v);
            if (static_cast<float>(whole) == v) {
                out[i] = static_cast<std::int16_t>(whole);
                continue;
            }
        }
        out[i] = static_cast<std::int16_t>(draw::round_half_away_held(p[i], -32768, 32767));
    }
    return out;
#endif
}

// Works on a copy: the rotation, the translation and the choice of doubles stay the caller's,
// while the screen offsets and H come from the window.
ProjectionTransform windowed_transform(const ProjectionTransform& transform, const ProjectionWindow& window) {
    ProjectionTransform t = transform;
    t.ofx = window.ofx;
    t.ofy = window.ofy;
    t.h = window.h;
    return t;
}

ExactProjection exact_corner(const Float3& corner, const ProjectionTransform& t) {
    return gte_project_exact(t, gte_input_point(corner));
}

ExactProjection exact_corner(const Float3& corner, const ExactProjector& windowed) {
    return windowed(gte_input_point(corner));
}

namespace {

// The camera-space point on the screen: depth at least 1, the whole-pixel
// offsets added after the division.
inline ScreenCorner screen_of(const Double3& c, const ProjectionTransform& t) {
    // The shift drops the fraction of the 16.16 offset, so 160.5 counts as 160 here.
    // `project_point_precise` keeps the half, so the two can differ by part of a pixel.
    const double ofx = static_cast<double>(t.ofx >> 16);
    const double ofy = static_cast<double>(t.ofy >> 16);
    const double z = std::max(c[2], 1.0);
    // The depth handed back is the camera z before the hold at 1, so a point behind the eye keeps
    // its negative depth.
    return {static_cast<float>(double(t.h) * c[0] / z + ofx), static_cast<float>(double(t.h) * c[1] / z + ofy),
            static_cast<float>(c[2])};
}

inline Double3 as_double(const Float3& p) { return {double(p[0]), double(p[1]), double(p[2])}; }

}  // namespace

ScreenCorner fine_screen_corner(const Float3& corner, const ProjectionTransform& t) {
    return screen_of(camera_point(t, as_double(corner)), t);
}

#if defined(TW_CORNER_LANES_AVX)
namespace {

// Four lanes' corners written as their readers read them, x and y in one
// 8-byte store and the depth in another, so a read soon after is served
// from those stores.
inline void store_screen_corners(__m128 x, __m128 y, __m128 depth, ScreenCorner* out) {
    // The stores below write two floats at the start of a corner and one at byte 8. Another field
    // or a different order would make them overwrite the wrong members.
    static_assert(sizeof(ScreenCorner) == 12 && offsetof(ScreenCorner, depth) == 8);
    const __m128 low = _mm_unpacklo_ps(x, y);   // x0 y0 x1 y1
    const __m128 high = _mm_unpackhi_ps(x, y);  // x2 y2 x3 y3
    _mm_storel_pi(reinterpret_cast<__m64*>(&out[0]), low);
    _mm_storeh_pi(reinterpret_cast<__m64*>(&out[1]), low);
    _mm_storel_pi(reinterpret_cast<__m64*>(&out[2]), high);
    _mm_storeh_pi(reinterpret_cast<__m64*>(&out[3]), high);
    _mm_store_ss(&out[0].depth, depth);
    _mm_store_ss(&out[1].depth, _mm_shuffle_ps(depth, depth, _MM_SHUFFLE(1, 1, 1, 1)));
    _mm_store_ss(&out[2].depth, _mm_shuffle_ps(depth, depth, _MM_SHUFFLE(2, 2, 2, 2)));
    _mm_store_ss(&out[3].depth, _mm_shuffle_ps(depth, depth, _MM_SHUFFLE(3, 3, 3, 3)));
}

// facing_screen_corners in 256-bit lanes, a lane a primitive: each corner
// through fine_screen_corner's operations in its order (with the transform
// in doubles or in its GTE form), then screen_area's. The lanes give the
// same IEEE results as the one-corner forms.
template <bool Doubles>
__attribute__((target("avx"))) std::size_t facing_blocks_avx(const Float3* blocks, std::size_t count,
                                                              const ProjectionTransform& t, ScreenCorner* screens,
                                                              std::uint32_t* facing) {
    const __m256d h = _mm256_set1_pd(double(t.h));
    const __m256d ofx = _mm256_set1_pd(static_cast<double>(t.ofx >> 16));
    const __m256d ofy = _mm256_set1_pd(static_cast<double>(t.ofy >> 16));
    const __m256d one = _mm256_set1_pd(1.0);
    const __m256d fixed_scale = _mm256_set1_pd(0x1p-12);
    __m256d rows[3][3];
    __m256d moves[3];
#pragma GCC unroll 3
    for (std::size_t r = 0; r < 3; ++r) {
#pragma GCC unroll 3
        for (std::size_t c = 0; c < 3; ++c) {
            // In the GTE form the raw 4.12 entries are used and the scale is applied to the
            // finished sum: 4096 x 100 x 2^-12 = 100. Scaling the entries first would be a
            // different order of operations from the one-corner form.
            rows[r][c] = _mm256_set1_pd(Doubles ? t.transform.rotation[r][c] : double(t.gte_rotation[r * 3 + c]));
        }
        moves[r] = _mm256_set1_pd(Doubles ? t.transform.translation[r] : double(t.gte_translation[r]));
    }
    std::size_t facing_count = 0;
    for (std::size_t first = 0; first < count; first += kFacingBlock) {
        // A block holds the first corners of its primitives, then their second corners, then their
        // third, so the block that starts at primitive `first` begins at point 3 x `first`.
        const Float3* block = blocks + 3 * first;
        ScreenCorner* out = screens + 3 * first;
        __m256d sx[3], sy[3];
#pragma GCC unroll 3
        for (std::size_t corner = 0; corner < 3; ++corner) {
            const draw::CornerLanes lanes = draw::corner_lanes(block + kFacingBlock * corner);
            const __m256d px = _mm256_cvtps_pd(lanes.x);
            const __m256d py = _mm256_cvtps_pd(lanes.y);
            const __m256d pz = _mm256_cvtps_pd(lanes.z);
            __m256d cam[3];
#pragma GCC unroll 3
            for (std::size_t r = 0; r < 3; ++r) {
                const __m256d sum =
                    _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(rows[r][0], px), _mm256_mul_pd(rows[r][1], py)),
                                  _mm256_mul_pd(rows[r][2], pz));
                cam[r] = Doubles ? _mm256_add_pd(sum, moves[r])
                                 : _mm256_add_pd(moves[r], _mm256_mul_pd(sum, fixed_scale));
            }
            // The operand order matters: when either operand is a NaN this instruction returns the
            // second one. Swapped, a NaN depth would turn into 1 and the corner would look valid.
            const __m256d z = _mm256_max_pd(one, cam[2]);  // std::max(depth, 1.0), a NaN depth kept
            const __m128 x = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_div_pd(_mm256_mul_pd(h, cam[0]), z), ofx));
            const __m128 y = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_div_pd(_mm256_mul_pd(h, cam[1]), z), ofy));
            store_screen_corners(x, y, _mm256_cvtpd_ps(cam[2]), out + kFacingBlock * corner);
            // The area is worked from the coordinates after they were narrowed to float, as the
            // plain form does from its stored corners. Using the doubles from before the narrowing
            // could flip the sign for very thin triangles.
            sx[corner] = _mm256_cvtps_pd(x);
            sy[corner] = _mm256_cvtps_pd(y);
        }
        // (b.x - a.x)(c.y - a.y) - (c.x - a.x)(b.y - a.y) > 0
        const __m256d area =
            _mm256_sub_pd(_mm256_mul_pd(_mm256_sub_pd(sx[1], sx[0]), _mm256_sub_pd(sy[2], sy[0])),
                          _mm256_mul_pd(_mm256_sub_pd(sx[2], sx[0]), _mm256_sub_pd(sy[1], sy[0])));
        // The comparison is ordered, so a NaN area counts as not facing.
        const auto faces =
            static_cast<unsigned>(_mm256_movemask_pd(_mm256_cmp_pd(area, _mm256_setzero_pd(), _CMP_GT_OQ)));
        // Each listed, and counted only when it faces the screen.
        const std::size_t lanes = std::min(kFacingBlock, count - first);
#pragma GCC unroll 4
        for (std::size_t lane = 0; lane < lanes; ++lane) {
            // The index is written before it is known to count, and the next one overwrites it if
            // the primitive faces away. This avoids a branch per lane. The slot used is never
            // beyond the primitive's own index, so `facing` needs room for `count` entries.
            facing[facing_count] = static_cast<std::uint32_t>(first + lane);
            facing_count += (faces >> lane) & 1u;
        }
    }
    return facing_count;
}

}  // namespace
#endif

std::size_t facing_screen_corners(std::span<const Float3> blocks, std::size_t count, const ProjectionTransform& t,
                                  std::span<ScreenCorner> screens, std::span<std::uint32_t> facing) {
    // Room is counted in whole blocks because the AVX form reads and writes whole blocks. With
    // blocks of 4, a span of 30 points holds 2 blocks of 12, so 8 primitives at most; the 6 points
    // left over are not used.
    const std::size_t room = std::min(blocks.size(), screens.size()) / (3 * kFacingBlock) * kFacingBlock;
    // A count too large for the spans is cut down without notice, so the return value says how
    // many face the screen, not how many were asked for.
    count = std::min({count, room, facing.size()});
#if defined(TW_CORNER_LANES_AVX)
    if (draw::cpu_has_avx()) {
        return t.has_double ? facing_blocks_avx<true>(blocks.data(), count, t, screens.data(), facing.data())
                            : facing_blocks_avx<false>(blocks.data(), count, t, screens.data(), facing.data());
    }
#endif
    std::size_t facing_count = 0;
    for (std::size_t i = 0; i < count; ++i) {
        // Finds the primitive's first corner inside its block; the other two follow at steps of
        // kFacingBlock. With blocks of 4, primitive 5 is lane 1 of the second block: 3 x 4 + 1 =
        // 13, then 17 and 21.
        const std::size_t at = 3 * (i - i % kFacingBlock) + i % kFacingBlock;
        std::array<ScreenCorner, 3> corner{};
        for (std::size_t k = 0; k < 3; ++k) {
            corner[k] = fine_screen_corner(blocks[at + kFacingBlock * k], t);
            screens[at + kFacingBlock * k] = corner[k];
        }
        facing[facing_count] = static_cast<std::uint32_t>(i);
        facing_count += screen_area(corner[0], corner[1], corner[2]) > 0.0 ? 1 : 0;
    }
    return facing_count;
}

ProjectedCorner project_corner(const Float3& corner, bool fine_projection, const ProjectionTransform& t) {
    ProjectedCorner out;
    // The exact projection is made even when the fine one supplies the screen position, because
    // `judge_primitive` takes the flags and SZ from it.
    out.exact = exact_corner(corner, t);
    if (fine_projection) {
        out.screen = fine_screen_corner(corner, t);
    } else {
        out.screen = {static_cast<float>(out.exact.sx), static_cast<float>(out.exact.sy),
                      static_cast<float>(out.exact.sz)};
    }
    return out;
}

// The first test that fails sets the status and ends the work. Too few corners or a masked flag
// leave the status at its default, and `corners` is not filled in then.
ProjectedPrimitive judge_primitive(std::span<const ProjectedCorner> corners, ProjectorMode mode,
                                   const ProjectionWindow& window) {
    ProjectedPrimitive out;
    out.count = std::min<std::size_t>(corners.size(), 4);
    if (out.count < 3) return out;
    const bool world = mode == ProjectorMode::World;

    const std::uint32_t mask = world ? kWorldFlagMask : kCharacterFlagMask;
    const std::uint32_t flags = corners[0].exact.flag | corners[1].exact.flag | corners[2].exact.flag;
    // The fourth corner's flags count in World mode alone; in the character modes a quad passes on
    // its first three.
    if ((flags & mask) != 0 || (world && out.count == 4 && (corners[3].exact.flag & kWorldFlagMask) != 0)) return out;

    for (std::size_t k = 0; k < out.count; ++k) out.corners[k] = corners[k].screen;

    const ScreenCorner& a = out.corners[0];
    const ScreenCorner& b = out.corners[1];
    const ScreenCorner& c = out.corners[2];
    // Written as "not greater" so that a zero area and a NaN are both turned away. A quad is
    // judged by its first three corners, so their order decides which side faces.
    if (!(screen_area(a, b, c) > 0.0)) {
        out.status = kProjectionFacingAway;
        return out;
    }

    std::uint16_t sz = corners[0].exact.sz;
    for (std::size_t k = 1; k < out.count; ++k) {
        // With SZ values 1000, 1200 and 1100, CharacterNear sorts by the nearest, 1000, and the
        // other modes by the farthest, 1200. That gives buckets 250 and 300.
        sz = mode == ProjectorMode::CharacterNear ? std::min(sz, corners[k].exact.sz) : std::max(sz, corners[k].exact.sz);
    }
    out.bucket = sz / 4u;
    // The far test sees the depth with its two low bits dropped: an SZ of 1003 is bucket 250 and
    // compares as 1000, so it passes a far of 1001 but not one of 1000. The product is made in 64
    // bits so that it cannot wrap.
    if (std::uint64_t{out.bucket} * 4 >= window.far || (world && sz < 4)) {
        out.status = kProjectionDepth;
        return out;
    }

    if (world) {
        const auto all = [&](auto&& test) {
            // Just the filled corners are asked, since the unused fourth slot of a triangle would
            // otherwise have a say.
            return std::all_of(out.corners.begin(), out.corners.begin() + static_cast<std::ptrdiff_t>(out.count), test);
        };
        // A primitive is dropped when its corners are all on or past the same edge. One whose
        // corners lie past different edges may still cross the screen, so it is kept.
        if (all([&](const ScreenCorner& k) { return k.x <= window.left; }) ||
            all([&](const ScreenCorner& k) { return k.x >= window.right; }) ||
            all([](const ScreenCorner& k) { return k.y <= 0.0f; }) ||
            all([](const ScreenCorner& k) { return k.y >= 224.0f; })) {
            out.status = kProjectionOffScreen;
            return out;
        }
    }
    out.status = kProjectionAccepted;
    return out;
}

ProjectedPrimitive project_primitive(std::span<const Float3> corners, ProjectorMode mode, bool fine_projection,
                                     const ProjectionTransform& transform, const ProjectionWindow& window) {
    const std::size_t count = std::min<std::size_t>(corners.size(), 4);
    if (count < 3) {
        ProjectedPrimitive out;
        out.count = count;
        return out;
    }
    // The window is applied once, before the corners are projected, so the exact and the fine
    // positions use the same offsets and H.
    const ProjectionTransform t = windowed_transform(transform, window);
    std::array<ProjectedCorner, 4> projected{};
    for (std::size_t k = 0; k < count; ++k) projected[k] = project_corner(corners[k], fine_projection, t);
    return judge_primitive(std::span<const ProjectedCorner>(projected.data(), count), mode, window);
}

}  // namespace tw::remaster::gte
