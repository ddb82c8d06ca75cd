#pragma once
// Four corners' positions read at once and turned into one lane-set per
// axis, for the loops that take four corners a step.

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

}  // namespace tw::remaster::draw
#endif
