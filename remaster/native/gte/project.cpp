#include "native/gte/project.hpp"

#include <algorithm>
#include <cstddef>

#if defined(__SSE2__)
#include <immintrin.h>

#include "native/draw/corner_lanes.hpp"
#endif

namespace tw::remaster::gte {

ShortVector gte_input_point(const Float3& p) {
    ShortVector out{};
    for (std::size_t i = 0; i < 3; ++i) {
        // A whole value inside the range is its own rounding.
        const float v = p[i];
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
}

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

namespace {

// The camera-space point on the screen: depth at least 1, the whole-pixel
// offsets added after the division.
inline ScreenCorner screen_of(const Double3& c, const ProjectionTransform& t) {
    const double ofx = static_cast<double>(t.ofx >> 16);
    const double ofy = static_cast<double>(t.ofy >> 16);
    const double z = std::max(c[2], 1.0);
    return {static_cast<float>(double(t.h) * c[0] / z + ofx), static_cast<float>(double(t.h) * c[1] / z + ofy),
            static_cast<float>(c[2])};
}

inline Double3 as_double(const Float3& p) { return {double(p[0]), double(p[1]), double(p[2])}; }

}  // namespace

ScreenCorner fine_screen_corner(const Float3& corner, const ProjectionTransform& t) {
    return screen_of(camera_point(t, as_double(corner)), t);
}

#if defined(__SSE2__)
namespace {

// Two corners' camera-space points, a lane each, in the same operations and
// order as camera_point_double / camera_point_fixed take them one at a time.
struct CameraPair {
    __m128d x, y, z;
};

inline CameraPair camera_pair(const ProjectionTransform& t, const Float3& a, const Float3& b) {
    const __m128d px = _mm_set_pd(double(b[0]), double(a[0]));
    const __m128d py = _mm_set_pd(double(b[1]), double(a[1]));
    const __m128d pz = _mm_set_pd(double(b[2]), double(a[2]));
    __m128d out[3];
    if (t.has_double) {
        for (std::size_t i = 0; i < 3; ++i) {
            const Double3& r = t.transform.rotation[i];
            const __m128d sum = _mm_add_pd(_mm_add_pd(_mm_mul_pd(_mm_set1_pd(r[0]), px), _mm_mul_pd(_mm_set1_pd(r[1]), py)),
                                           _mm_mul_pd(_mm_set1_pd(r[2]), pz));
            out[i] = _mm_add_pd(sum, _mm_set1_pd(t.transform.translation[i]));
        }
    } else {
        for (std::size_t i = 0; i < 3; ++i) {
            const __m128d r0 = _mm_set1_pd(double(t.gte_rotation[i * 3]));
            const __m128d r1 = _mm_set1_pd(double(t.gte_rotation[i * 3 + 1]));
            const __m128d r2 = _mm_set1_pd(double(t.gte_rotation[i * 3 + 2]));
            const __m128d sum = _mm_add_pd(_mm_add_pd(_mm_mul_pd(r0, px), _mm_mul_pd(r1, py)), _mm_mul_pd(r2, pz));
            out[i] = _mm_add_pd(_mm_set1_pd(double(t.gte_translation[i])), _mm_mul_pd(sum, _mm_set1_pd(0x1p-12)));
        }
    }
    return {out[0], out[1], out[2]};
}

// The first `count` (2 or 4) lanes' corners written as their readers read
// them, x and y in one 8-byte store and the depth in another, so a read
// soon after is served from those stores.
inline void store_screen_corners(__m128 x, __m128 y, __m128 depth, std::size_t count, ScreenCorner* out) {
    static_assert(sizeof(ScreenCorner) == 12 && offsetof(ScreenCorner, depth) == 8);
    const __m128 low = _mm_unpacklo_ps(x, y);  // x0 y0 x1 y1
    _mm_storel_pi(reinterpret_cast<__m64*>(&out[0]), low);
    _mm_storeh_pi(reinterpret_cast<__m64*>(&out[1]), low);
    _mm_store_ss(&out[0].depth, depth);
    _mm_store_ss(&out[1].depth, _mm_shuffle_ps(depth, depth, _MM_SHUFFLE(1, 1, 1, 1)));
    if (count == 4) {
        const __m128 high = _mm_unpackhi_ps(x, y);  // x2 y2 x3 y3
        _mm_storel_pi(reinterpret_cast<__m64*>(&out[2]), high);
        _mm_storeh_pi(reinterpret_cast<__m64*>(&out[3]), high);
        _mm_store_ss(&out[2].depth, _mm_shuffle_ps(depth, depth, _MM_SHUFFLE(2, 2, 2, 2)));
        _mm_store_ss(&out[3].depth, _mm_shuffle_ps(depth, depth, _MM_SHUFFLE(3, 3, 3, 3)));
    }
}

#if defined(__x86_64__) && defined(__GNUC__)
#define TW_FINE_CORNERS_AVX 1
// Read once while the program starts.
const bool kCpuHasAvx = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") != 0;
}();

// Four corners a step in 256-bit lanes, the same operations in the same
// order; returns how many corners it did (a multiple of four).
__attribute__((target("avx"))) std::size_t fine_screen_corners_avx(const Float3* corners, std::size_t n,
                                                                    const ProjectionTransform& t, ScreenCorner* out) {
    const __m256d h = _mm256_set1_pd(double(t.h));
    const __m256d ofx = _mm256_set1_pd(static_cast<double>(t.ofx >> 16));
    const __m256d ofy = _mm256_set1_pd(static_cast<double>(t.ofy >> 16));
    const __m256d one = _mm256_set1_pd(1.0);
    __m256d rows[3][3];
    __m256d moves[3];
    for (std::size_t r = 0; r < 3; ++r) {
        for (std::size_t c = 0; c < 3; ++c) {
            rows[r][c] = _mm256_set1_pd(t.has_double ? t.transform.rotation[r][c] : double(t.gte_rotation[r * 3 + c]));
        }
        moves[r] = _mm256_set1_pd(t.has_double ? t.transform.translation[r] : double(t.gte_translation[r]));
    }
    const __m256d fixed_scale = _mm256_set1_pd(0x1p-12);
    std::size_t i = 0;
    for (; i + 4 <= n; i += 4) {
        const draw::CornerLanes lanes = draw::corner_lanes(corners + i);
        const __m256d px = _mm256_cvtps_pd(lanes.x);
        const __m256d py = _mm256_cvtps_pd(lanes.y);
        const __m256d pz = _mm256_cvtps_pd(lanes.z);
        __m256d cam[3];
        for (std::size_t r = 0; r < 3; ++r) {
            const __m256d sum = _mm256_add_pd(_mm256_add_pd(_mm256_mul_pd(rows[r][0], px), _mm256_mul_pd(rows[r][1], py)),
                                              _mm256_mul_pd(rows[r][2], pz));
            cam[r] = t.has_double ? _mm256_add_pd(sum, moves[r])
                                  : _mm256_add_pd(moves[r], _mm256_mul_pd(sum, fixed_scale));
        }
        const __m256d z = _mm256_max_pd(one, cam[2]);  // std::max(depth, 1.0), a NaN depth kept
        const __m128 x = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_div_pd(_mm256_mul_pd(h, cam[0]), z), ofx));
        const __m128 y = _mm256_cvtpd_ps(_mm256_add_pd(_mm256_div_pd(_mm256_mul_pd(h, cam[1]), z), ofy));
        store_screen_corners(x, y, _mm256_cvtpd_ps(cam[2]), 4, out + i);
    }
    return i;
}
#endif

}  // namespace
#endif

void fine_screen_corners(std::span<const Float3> corners, const ProjectionTransform& t, std::span<ScreenCorner> out) {
    // Several corners a step, each independent of the last, so the divisions
    // overlap; lanes give the same IEEE results as the one-corner form.
    const std::size_t n = std::min(corners.size(), out.size());
    std::size_t i = 0;
#ifdef TW_FINE_CORNERS_AVX
    if (kCpuHasAvx) i = fine_screen_corners_avx(corners.data(), n, t, out.data());
#endif
#if defined(__SSE2__)
    const __m128d h = _mm_set1_pd(double(t.h));
    const __m128d ofx = _mm_set1_pd(static_cast<double>(t.ofx >> 16));
    const __m128d ofy = _mm_set1_pd(static_cast<double>(t.ofy >> 16));
    const __m128d one = _mm_set1_pd(1.0);
    for (; i + 2 <= n; i += 2) {
        const CameraPair c = camera_pair(t, corners[i], corners[i + 1]);
        const __m128d z = _mm_max_pd(one, c.z);  // std::max(depth, 1.0), a NaN depth kept
        const __m128 x = _mm_cvtpd_ps(_mm_add_pd(_mm_div_pd(_mm_mul_pd(h, c.x), z), ofx));
        const __m128 y = _mm_cvtpd_ps(_mm_add_pd(_mm_div_pd(_mm_mul_pd(h, c.y), z), ofy));
        store_screen_corners(x, y, _mm_cvtpd_ps(c.z), 2, out.data() + i);
    }
#endif
    for (; i < n; ++i) out[i] = fine_screen_corner(corners[i], t);
}

ProjectedCorner project_corner(const Float3& corner, bool fine_projection, const ProjectionTransform& t) {
    ProjectedCorner out;
    out.exact = exact_corner(corner, t);
    if (fine_projection) {
        out.screen = fine_screen_corner(corner, t);
    } else {
        out.screen = {static_cast<float>(out.exact.sx), static_cast<float>(out.exact.sy),
                      static_cast<float>(out.exact.sz)};
    }
    return out;
}

ProjectedPrimitive judge_primitive(std::span<const ProjectedCorner> corners, ProjectorMode mode,
                                   const ProjectionWindow& window) {
    ProjectedPrimitive out;
    out.count = std::min<std::size_t>(corners.size(), 4);
    if (out.count < 3) return out;
    const bool world = mode == ProjectorMode::World;

    const std::uint32_t mask = world ? kWorldFlagMask : kCharacterFlagMask;
    const std::uint32_t flags = corners[0].exact.flag | corners[1].exact.flag | corners[2].exact.flag;
    if ((flags & mask) != 0 || (world && out.count == 4 && (corners[3].exact.flag & kWorldFlagMask) != 0)) return out;

    for (std::size_t k = 0; k < out.count; ++k) out.corners[k] = corners[k].screen;

    const ScreenCorner& a = out.corners[0];
    const ScreenCorner& b = out.corners[1];
    const ScreenCorner& c = out.corners[2];
    if (!(screen_area(a, b, c) > 0.0)) {
        out.status = kProjectionFacingAway;
        return out;
    }

    std::uint16_t sz = corners[0].exact.sz;
    for (std::size_t k = 1; k < out.count; ++k) {
        sz = mode == ProjectorMode::CharacterNear ? std::min(sz, corners[k].exact.sz) : std::max(sz, corners[k].exact.sz);
    }
    out.bucket = sz / 4u;
    if (std::uint64_t{out.bucket} * 4 >= window.far || (world && sz < 4)) {
        out.status = kProjectionDepth;
        return out;
    }

    if (world) {
        const auto all = [&](auto&& test) {
            return std::all_of(out.corners.begin(), out.corners.begin() + static_cast<std::ptrdiff_t>(out.count), test);
        };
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
    const ProjectionTransform t = windowed_transform(transform, window);
    std::array<ProjectedCorner, 4> projected{};
    for (std::size_t k = 0; k < count; ++k) projected[k] = project_corner(corners[k], fine_projection, t);
    return judge_primitive(std::span<const ProjectedCorner>(projected.data(), count), mode, window);
}

}  // namespace tw::remaster::gte
