#pragma once
// The edge walk every triangle filler shares: upper half then lower half,
// rows top to bottom clipped to the draw area, both edges stepped through
// every row (skipped and empty ones too), and in each drawn row the span
// max(clip left, floor(left x)) <= x < min(clip right + 1, floor(right x)).

#include <algorithm>
#include <cstdint>

#include "emulator-core/gpu/raster/triangle_setup.hpp"
#include "emulator-core/gpu/span/lanes.hpp"
#include "emulator-core/gpu/span/pixel.hpp"

namespace corvane {

// Calls row(y, x0, x1) for every drawn row with x0 < x1. Inlined, so the
// fillers' rows see their per-triangle values in registers. With a skip
// parity the walk goes two rows a step from the first row it draws, each
// edge stepped by twice its step (wrapping sums, so the same edges as two
// single steps), and no row is tested for its parity.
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
        const DrawnRows drawn = drawn_rows(y, clip.skip_parity);
        if (drawn.first != y) {
            left = wrap_add(left, half->left_step);
            right = wrap_add(right, half->right_step);
            y = drawn.first;
        }
        const std::int32_t stride = drawn.stride;
        const std::int64_t left_step = wrap_mul(stride, half->left_step);
        const std::int64_t right_step = wrap_mul(stride, half->right_step);
        const std::int32_t end = std::min(half->end_row, clip.bottom + 1);
        for (; y < end; y += stride) {
            const std::int32_t x0 = std::max(clip.left, fixed_floor(left));
            const std::int32_t x1 = std::min(clip.right + 1, fixed_floor(right));
            if (x0 < x1) {
                row(y, x0, x1);
            }
            left = wrap_add(left, left_step);
            right = wrap_add(right, right_step);
        }
    }
}

// A row of at most four pixels, waiting for a second to share its group.
struct ShortRow {
    std::int32_t y, x0, n;
};

// walk_triangle with the spans of at most four pixels (most rows of a small
// triangle) handed on two at a time: row(y, x0, x1) for the longer rows,
// pair(a, b) for two short ones, the first having waited for the next; a
// last short row without a partner goes to row. Rows of one triangle never
// share a pixel, so a filler whose pixels do not read what it writes may
// draw them in this order.
template <class Row, class Pair>
CORVANE_GROUP_INLINE void walk_triangle_pairing_short_rows(const TriangleSetup& setup, const SpanClip& clip, Row&& row,
                                                           Pair&& pair) {
    ShortRow waiting{0, 0, 0};
    walk_triangle(setup, clip, [&](std::int32_t y, std::int32_t x0, std::int32_t x1) CORVANE_LAMBDA_INLINE {
        if (x1 - x0 > 4) {
            row(y, x0, x1);
        } else if (waiting.n == 0) {
            waiting = ShortRow{y, x0, x1 - x0};
        } else {
            pair(waiting, ShortRow{y, x0, x1 - x0});
            waiting.n = 0;
        }
    });
    if (waiting.n != 0) {
        row(waiting.y, waiting.x0, waiting.x0 + waiting.n);
    }
}

// The same with two sizes of short rows: spans of at most four pixels go
// to pair4(a, b) and spans of five to eight to pair8(a, b), each the first
// having waited for the next of its size; longer rows go to row. At the end
// a waiting row of each size go to pair8 together, a lone one to row.
template <class Row, class Pair4, class Pair8>
CORVANE_GROUP_INLINE void walk_triangle_pairing_rows(const TriangleSetup& setup, const SpanClip& clip, Row&& row,
                                                     Pair4&& pair4, Pair8&& pair8) {
    ShortRow waiting4{0, 0, 0};
    ShortRow waiting8{0, 0, 0};
    walk_triangle(setup, clip, [&](std::int32_t y, std::int32_t x0, std::int32_t x1) CORVANE_LAMBDA_INLINE {
        const std::int32_t n = x1 - x0;
        if (n > 8) {
            row(y, x0, x1);
        } else if (n > 4) {
            if (waiting8.n == 0) {
                waiting8 = ShortRow{y, x0, n};
            } else {
                pair8(waiting8, ShortRow{y, x0, n});
                waiting8.n = 0;
            }
        } else if (waiting4.n == 0) {
            waiting4 = ShortRow{y, x0, n};
        } else {
            pair4(waiting4, ShortRow{y, x0, n});
            waiting4.n = 0;
        }
    });
    if (waiting8.n != 0 && waiting4.n != 0) {
        pair8(waiting8, waiting4);
    } else if (waiting8.n != 0) {
        row(waiting8.y, waiting8.x0, waiting8.x0 + waiting8.n);
    } else if (waiting4.n != 0) {
        row(waiting4.y, waiting4.x0, waiting4.x0 + waiting4.n);
    }
}

}  // namespace corvane
