/*
 * Fills one-colour triangles and rectangles, and sends Gouraud triangles to the lane build that
 * suits the backend and the processor. Triangle rows come from walk_triangle and rectangle rows
 * from a plain loop; both end in groups of up to eight words at index y * kVramWidth + x. Opaque
 * fills without a mask test take store-only paths with set_mask merged into the colour beforehand,
 * while the others go through write_untextured_group, which gets the blend mode and both mask
 * settings. Spans and rectangles must arrive already clipped, because their coordinates are turned
 * straight into VRAM indices.
 */
#include "emulator-core/gpu/span/untextured_spans.hpp"

#include <algorithm>

#include "emulator-core/gpu/draw_entry.hpp"
#include "emulator-core/gpu/span/gouraud_spans_body.hpp"
#include "emulator-core/gpu/span/group_write.hpp"
#include "emulator-core/gpu/span/triangle_walk.hpp"

namespace corvane {
namespace {

using span_detail::gouraud_spans;
using span_detail::store_untextured_group;
using span_detail::write_untextured_group;

// One row of one colour: whole groups, then the rest word by word.
template <class L>
inline void mono_row(std::uint16_t* vram, std::int32_t y, std::int32_t x0, std::int32_t x1, std::uint16_t colour,
                     BlendMode blend, std::uint16_t set_mask, bool check_mask) {
    // The colour goes in without set_mask, which travels separately to the group writer; only the
    // store-only paths merge the two beforehand.
    const typename L::V16 front = L::splat(colour);
    const std::uint32_t row_index = static_cast<std::uint32_t>(y) * kVramWidth;
    // Groups start at x0, not at a multiple of eight, and x1 is exclusive: x0 = 10, x1 = 29 gives
    // groups at 10, 18 and 26 with counts 8, 8 and 3.
    for (std::int32_t x = x0; x < x1; x += 8) {
        write_untextured_group<L>(vram, row_index + static_cast<std::uint32_t>(x), std::min(8, x1 - x), front, blend,
                                  set_mask, check_mask);
    }
}

template <class L>
void flat_triangle(std::uint16_t* vram, const TriangleSetup& setup, const SpanClip& clip, std::uint16_t colour,
                   BlendMode blend, std::uint16_t set_mask, bool check_mask) {
    // Without blending or a mask test no result depends on the old pixel, so the whole triangle is
    // one constant.
    if (blend == BlendMode::Opaque && !check_mask) {
        // store_untextured_group takes no mask argument, so the mask bit has to be in the value
        // already.
        const std::uint16_t value = static_cast<std::uint16_t>(colour | set_mask);
        const typename L::V16 fill = L::splat(value);
        walk_triangle(setup, clip, [&](std::int32_t y, std::int32_t x0, std::int32_t x1) {
            const std::uint32_t row_index = static_cast<std::uint32_t>(y) * kVramWidth;
            std::int32_t x = x0;
            // A row of 37 pixels runs this loop twice (32 pixels) and leaves one group of 5 to the
            // loop below; a row of 12 skips it and is stored as 8 and 4.
            for (; x + 16 <= x1; x += 16) {
                store_untextured_group<L>(vram, row_index + static_cast<std::uint32_t>(x), 8, fill);
                store_untextured_group<L>(vram, row_index + static_cast<std::uint32_t>(x + 8), 8, fill);
            }
            // The rest (all of a short row) in masked groups rather than
            // word by word: a loop of a few words per row is mispredicted
            // at its end.
            for (; x < x1; x += 8) {
                store_untextured_group<L>(vram, row_index + static_cast<std::uint32_t>(x), std::min(8, x1 - x), fill);
            }
        });
        return;
    }
    walk_triangle(setup, clip, [&](std::int32_t y, std::int32_t x0, std::int32_t x1) {
        mono_row<L>(vram, y, x0, x1, colour, blend, set_mask, check_mask);
    });
}

// right and bottom are inclusive here, whereas mono_row wants an exclusive end, hence the right +
// 1. Each row is tested for its parity, as there is no walk_triangle to step over the skipped
// ones.
template <class L>
void mono_rect_blend(std::uint16_t* vram, std::int32_t left, std::int32_t top, std::int32_t right, std::int32_t bottom,
                     std::int32_t skip_parity, std::uint16_t colour, BlendMode blend, std::uint16_t set_mask,
                     bool check_mask) {
    for (std::int32_t y = top; y <= bottom; ++y) {
        if (!row_skipped(y, skip_parity)) {
            mono_row<L>(vram, y, left, right + 1, colour, blend, set_mask, check_mask);
        }
    }
}

}  // namespace

#if CORVANE_SPAN_AVX2
namespace span_detail {
// untextured_spans_avx2.cpp
void gouraud_spans_avx2(std::uint16_t* vram, const TriangleSetup& setup, const SpanClip& clip, BlendMode blend,
                        std::uint16_t set_mask, bool check_mask, bool dither) noexcept;
}  // namespace span_detail
#endif

namespace {
// Native and Avx2 take the AVX2 build where the processor has it.
template <bool Dither>
void gouraud_spans_on(std::uint16_t* vram, const TriangleSetup& setup, const SpanClip& clip, BlendMode blend,
                      std::uint16_t set_mask, bool check_mask, LaneBackend backend) {
    // Tested first, so a request for the scalar lanes is honoured even on a processor with AVX2.
    if (backend == LaneBackend::Scalar) {
        gouraud_spans<ScalarLanes, Dither>(vram, setup, clip, blend, set_mask, check_mask);
        return;
    }
#if CORVANE_SPAN_AVX2
    // The processor is asked at run time because the AVX2 build may be linked in where it cannot
    // run; a request for Avx2 then falls through to NativeLanes.
    if (backend != LaneBackend::Sse2 && cpu_has_avx2()) {
        // Dither becomes an ordinary argument here: the AVX2 entry is a plain function that picks
        // the template instance itself.
        span_detail::gouraud_spans_avx2(vram, setup, clip, blend, set_mask, check_mask, Dither);
        return;
    }
#endif
    gouraud_spans<NativeLanes, Dither>(vram, setup, clip, blend, set_mask, check_mask);
}
}  // namespace

void fill_gouraud_spans(std::uint16_t* vram, const TriangleSetup& setup, const SpanClip& clip, BlendMode blend,
                        std::uint16_t set_mask, bool check_mask, LaneBackend backend) {
    gouraud_spans_on<false>(vram, setup, clip, blend, set_mask, check_mask, backend);
}

void fill_gouraud_spans_dithered(std::uint16_t* vram, const TriangleSetup& setup, const SpanClip& clip, BlendMode blend,
                                 std::uint16_t set_mask, bool check_mask, LaneBackend backend) {
    gouraud_spans_on<true>(vram, setup, clip, blend, set_mask, check_mask, backend);
}

void fill_flat_triangle(std::uint16_t* vram, const TriangleSetup& setup, const SpanClip& clip, std::uint16_t colour,
                        BlendMode blend, std::uint16_t set_mask, bool check_mask, LaneBackend backend) {
    // Flat triangles have no AVX2 entry of their own, so every backend other than Scalar means
    // NativeLanes.
    if (backend == LaneBackend::Scalar) {
        flat_triangle<ScalarLanes>(vram, setup, clip, colour, blend, set_mask, check_mask);
    } else {
        flat_triangle<NativeLanes>(vram, setup, clip, colour, blend, set_mask, check_mask);
    }
}

void fill_mono_rect_blend(std::uint16_t* vram, FillRect r, std::int32_t skip_parity, std::uint16_t colour,
                          BlendMode blend, std::uint16_t set_mask, bool check_mask, LaneBackend backend) {
    if (backend == LaneBackend::Scalar) {
        mono_rect_blend<ScalarLanes>(vram, r.left, r.top, r.right, r.bottom, skip_parity, colour, blend, set_mask,
                                     check_mask);
    } else {
        mono_rect_blend<NativeLanes>(vram, r.left, r.top, r.right, r.bottom, skip_parity, colour, blend, set_mask,
                                     check_mask);
    }
}

void fill_mono_rect_blend(std::uint16_t* vram, FillRect rect, std::int32_t skip_parity, std::uint16_t colour,
                          BlendMode blend, std::uint16_t set_mask, bool check_mask) {
    fill_mono_rect_blend(vram, rect, skip_parity, colour, blend, set_mask, check_mask, LaneBackend::Native);
}

void fill_mono_rect(std::uint16_t* vram, FillRect rect, std::int32_t skip_parity, std::uint16_t colour,
                    BlendMode blend, std::uint16_t set_mask, bool check_mask) {
    // Blending and the mask test both need the old pixel, so they go to the grouped filler; what
    // remains is a plain fill per row.
    if (blend != BlendMode::Opaque || check_mask) {
        fill_mono_rect_blend(vram, rect, skip_parity, colour, blend, set_mask, check_mask);
        return;
    }
    const auto value = static_cast<std::uint16_t>(colour | set_mask);
    for (std::int32_t y = rect.top; y <= rect.bottom; ++y) {
        if (!row_skipped(y, skip_parity)) {
            std::uint16_t* row = vram + static_cast<std::size_t>(y) * kVramWidth;
            // right is inclusive, and the + 1 makes it the end std::fill expects: left = 4, right
            // = 6 writes three words.
            std::fill(row + rect.left, row + rect.right + 1, value);
        }
    }
}

}  // namespace corvane
