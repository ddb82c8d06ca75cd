#pragma once
// Four corners' positions read at once and turned into one lane-set per
// axis, and written back the same way, for the loops that take four
// corners a step; and whether the processor has the wider lanes of AVX.

#if defined(__SSE2__)
#include <xmmintrin.h>

#include "native/draw/element_rules.hpp"

namespace tw::remaster::draw {

struct CornerLanes {
    __m128 x, y, z;  // corner k in lane k
};

// The twelve floats x y z of corners[0..3], which must all be there.
[[nodiscard]] inline CornerLanes corner_lanes(const Float3* corners) {
    const float* f = corners[0].data();
    const __m128 a = _mm_loadu_ps(f), b = _mm_loadu_ps(f + 4), c = _mm_loadu_ps(f + 8);
    const __m128 u = _mm_shuffle_ps(b, c, _MM_SHUFFLE(2, 1, 3, 2));  // x2 y2 x3 y3
    const __m128 v = _mm_shuffle_ps(a, b, _MM_SHUFFLE(1, 0, 2, 1));  // y0 z0 y1 z1
    const __m128 w = _mm_shuffle_ps(c, c, _MM_SHUFFLE(3, 0, 3, 0));  // z2 z3 z2 z3
    return {_mm_shuffle_ps(a, u, _MM_SHUFFLE(2, 0, 3, 0)), _mm_shuffle_ps(v, u, _MM_SHUFFLE(3, 1, 2, 0)),
            _mm_shuffle_ps(v, w, _MM_SHUFFLE(1, 0, 3, 1))};
}

// Lane k of x, y and z as corner k of out[0..3], in three 16-byte stores.
inline void store_corner_lanes(__m128 x, __m128 y, __m128 z, Float3* out) {
    const __m128 xy01 = _mm_unpacklo_ps(x, y);                        // x0 y0 x1 y1
    const __m128 xy23 = _mm_unpackhi_ps(x, y);                        // x2 y2 x3 y3
    const __m128 zx = _mm_shuffle_ps(z, x, _MM_SHUFFLE(1, 1, 0, 0));  // z0 z0 x1 x1
    const __m128 yz = _mm_shuffle_ps(y, z, _MM_SHUFFLE(1, 1, 1, 1));  // y1 y1 z1 z1
    const __m128 zt = _mm_shuffle_ps(z, xy23, _MM_SHUFFLE(3, 2, 3, 2));  // z2 z3 x3 y3
    float* f = out[0].data();
    _mm_storeu_ps(f, _mm_shuffle_ps(xy01, zx, _MM_SHUFFLE(2, 0, 1, 0)));      // x0 y0 z0 x1
    _mm_storeu_ps(f + 4, _mm_shuffle_ps(yz, xy23, _MM_SHUFFLE(1, 0, 2, 0)));  // y1 z1 x2 y2
    _mm_storeu_ps(f + 8, _mm_shuffle_ps(zt, zt, _MM_SHUFFLE(1, 3, 2, 0)));    // z2 x3 y3 z3
}

}  // namespace tw::remaster::draw
#endif

#if defined(__x86_64__) && defined(__GNUC__)
#define TW_CORNER_LANES_AVX 1
namespace tw::remaster::draw {

// Read once, when first asked.
[[nodiscard]] inline bool cpu_has_avx() {
    static const bool has = [] {
        __builtin_cpu_init();
        return __builtin_cpu_supports("avx") != 0;
    }();
    return has;
}

}  // namespace tw::remaster::draw
#endif
