#pragma once
// The edge walk every triangle filler shares: upper half then lower half,
// rows top to bottom clipped to the draw area, both edges stepped on every
// row (skipped and empty ones too), and in each drawn row the span
// max(clip left, floor(left x)) <= x < min(clip right + 1, floor(right x)).

#include <algorithm>
#include <cstdint>

#include "emulator-core/gpu/raster/triangle_setup.hpp"
#include "emulator-core/gpu/span/lanes.hpp"
#include "emulator-core/gpu/span/pixel.hpp"

namespace corvane {

// Calls row(y, x0, x1) for every drawn row with x0 < x1. Inlined, so the
// fillers' rows see their per-triangle values in registers.
template <class Row>
CORVANE_GROUP_INLINE void walk_triangle(const TriangleSetup& setup, const SpanClip& clip, Row&& row) {
    for (const TriangleHalf* half : {&setup.upper, &setup.lower}) {
        std::int64_t left = half->left_x;
        std::int64_t right = half->right_x;
        std::int32_t y = half->first_row;
        if (y < clip.top) {
            const std::int32_t to = std::min(half->end_row, clip.top);
            const std::int64_t skipped = static_cast<std::int64_t>(to) - y;
            left = wrap_add(left, wrap_mul(skipped, half->left_step));
            right = wrap_add(right, wrap_mul(skipped, half->right_step));
            y = to;
        }
        const std::int32_t end = std::min(half->end_row, clip.bottom + 1);
        for (; y < end; ++y) {
            const std::int32_t x0 = std::max(clip.left, fixed_floor(left));
            const std::int32_t x1 = std::min(clip.right + 1, fixed_floor(right));
            if (x0 < x1 && !row_skipped(y, clip.skip_parity)) {
                row(y, x0, x1);
            }
            left = wrap_add(left, half->left_step);
            right = wrap_add(right, half->right_step);
        }
    }
}

}  // namespace corvane
