/*
 * Fills a Gouraud triangle several pixels at a time, with the lane type and dithering fixed at
 * compile time. Ramps and tables are built once per triangle; a triangle walker then calls back
 * with one row, or with two short rows that share a group. Each callback derives the start values,
 * packs the colours to 15 bits and hands them to a group writer with the pixel count. It takes
 * only mask settings, so it leaves no owner marks.
 */
#pragma once
// The Gouraud triangle filler's body, over the lanes it is built for:
// compiled for the baseline (untextured_spans.cpp) and for AVX2
// (untextured_spans_avx2.cpp). Internal to the span fillers; only those two
// files include this.

#include <algorithm>
#include <cstdint>

#include "emulator-core/gpu/raster/triangle_setup.hpp"
#include "emulator-core/gpu/span/group_write.hpp"
#include "emulator-core/gpu/span/lane_pixel.hpp"
#include "emulator-core/gpu/span/pixel.hpp"
#include "emulator-core/gpu/span/triangle_walk.hpp"

namespace corvane::span_detail {

template <class L, bool Dither>
void gouraud_spans(std::uint16_t* vram, const TriangleSetup& setup, const SpanClip& clip, BlendMode blend,
                   std::uint16_t set_mask, bool check_mask) {
    using P = LanePixel<L>;
    using V = typename L::V16;
    // Only an opaque fill without a mask test can store without reading VRAM; blending and the
    // test both need the old pixel.
    const bool write_only = blend == BlendMode::Opaque && !check_mask;
    const V set = L::splat(set_mask);
    const auto& planes = setup.planes;
    const PlaneRamp<L> ramps[3] = {plane_ramp<L>(planes[kPlaneRed].step_x), plane_ramp<L>(planes[kPlaneGreen].step_x),
                                   plane_ramp<L>(planes[kPlaneBlue].step_x)};
    const PlaneTablesOf<L> tables = plane_tables<L>(setup);
    const ColourSteps8Of<L> colour_steps =
        colour_steps8<L>(planes[kPlaneRed].step_x, planes[kPlaneGreen].step_x, planes[kPlaneBlue].step_x);
    const auto row = [&](std::int32_t y, std::int32_t x0, std::int32_t x1) CORVANE_LAMBDA_INLINE {
        // The starts' texture coordinates come along unused.
        const PixelStarts<L> start = pixel_starts<L>(planes, tables, x0, y);
        // Holds the position within the row: next and next16 both move it on, so each group must
        // make exactly one call, from left to right.
        RowColours<L> colours(start.r, start.g, start.b, ramps, colour_steps);
        V dither{};
        if constexpr (Dither) {
            // Reused by every group of the row, which relies on the pattern repeating within eight
            // columns, as x moves on from x0 by 8 or 16.
            dither = L::from_i16(dither_row(x0, y));
        }
        // The column is simply added to this, so clip must keep rows within the VRAM width or
        // pixels would land in the next row.
        const std::uint32_t row_index = static_cast<std::uint32_t>(y) * kVramWidth;
        std::int32_t x = x0;
#if defined(__AVX2__)
        if constexpr (L::kAvx2) {
            // Sixteen pixels a group while more than eight are left.
            using W = Avx2WideLanes;
            [[maybe_unused]] const __m256i dither16 = W::join(dither, dither);
            // A row of 29 takes a full group and then one of 13; a row of 21 takes a full group
            // and leaves 5 to the loop below. x may end past x1, in which case that loop does not
            // run.
            for (; x1 - x > 8; x += 16) {
                __m256i r, g, b;
                colours.next16(r, g, b, colour_steps);
                __m256i front;
                if constexpr (Dither) {
                    front = LanePixel<W>::pack15_dithered(r, g, b, dither16);
                } else {
                    front = LanePixel<W>::pack15(r, g, b);
                }
                write_untextured_group16(vram, row_index + static_cast<std::uint32_t>(x), std::min(16, x1 - x), front,
                                         blend, set_mask, check_mask, write_only);
            }
        }
#endif
        for (; x < x1; x += 8) {
            const int n = std::min(8, x1 - x);
            V r, g, b;
            colours.next(r, g, b, ramps, colour_steps);
            V front;
            if constexpr (Dither) {
                front = P::pack15_dithered(r, g, b, dither);
            } else {
                front = P::pack15(r, g, b);
            }
            const std::uint32_t index = row_index + static_cast<std::uint32_t>(x);
            if (write_only) {
                store_untextured_group<L>(vram, index, n, L::bor(front, set));
            } else {
                write_untextured_group<L>(vram, index, n, front, blend, set_mask, check_mask);
            }
        }
    };
    // Short rows go two to a group.
    const auto pair = [&](const ShortRow& a, const ShortRow& b) CORVANE_LAMBDA_INLINE {
        // Row a takes the low four lanes and row b the high four, so neither may exceed four
        // pixels. They can start at different columns, hence separate starts, dither offsets and
        // VRAM indices.
        V r, g, bl;
        pair_colours<L>(pixel_starts<L>(planes, tables, a.x0, a.y), pixel_starts<L>(planes, tables, b.x0, b.y), ramps,
                        r, g, bl);
        V front;
        if constexpr (Dither) {
            const V dither = L::join_low(L::from_i16(dither_row(a.x0, a.y)), L::from_i16(dither_row(b.x0, b.y)));
            front = P::pack15_dithered(r, g, bl, dither);
        } else {
            front = P::pack15(r, g, bl);
        }
        write_untextured_pair<L>(
            vram, static_cast<std::uint32_t>(a.y) * kVramWidth + static_cast<std::uint32_t>(a.x0), a.n,
            static_cast<std::uint32_t>(b.y) * kVramWidth + static_cast<std::uint32_t>(b.x0), b.n, front, blend,
            set_mask, check_mask, write_only);
    };
#if defined(__AVX2__)
    if constexpr (L::kAvx2) {
        // Rows of five to eight pixels go two to a sixteen-lane group.
        const auto pair8 = [&](const ShortRow& a, const ShortRow& b) CORVANE_LAMBDA_INLINE {
            using W = Avx2WideLanes;
            __m256i r, g, bl;
            pair_colours16<L>(pixel_starts<L>(planes, tables, a.x0, a.y), pixel_starts<L>(planes, tables, b.x0, b.y),
                              colour_steps, r, g, bl);
            __m256i front;
            if constexpr (Dither) {
                // Each row has eight lanes here, so whole dither rows are joined instead of their
                // low halves.
                const __m256i dither =
                    W::join(L::from_i16(dither_row(a.x0, a.y)), L::from_i16(dither_row(b.x0, b.y)));
                front = LanePixel<W>::pack15_dithered(r, g, bl, dither);
            } else {
                front = LanePixel<W>::pack15(r, g, bl);
            }
            write_untextured_pair16(
                vram, static_cast<std::uint32_t>(a.y) * kVramWidth + static_cast<std::uint32_t>(a.x0), a.n,
                static_cast<std::uint32_t>(b.y) * kVramWidth + static_cast<std::uint32_t>(b.x0), b.n, front, blend,
                set_mask, check_mask, write_only);
        };
        walk_triangle_pairing_rows(setup, clip, row, pair, pair8);
    } else
#endif
    {
        // Without pair8, rows of five to eight pixels go through row, as a single group of eight
        // lanes.
        walk_triangle_pairing_short_rows(setup, clip, row, pair);
    }
}

}  // namespace corvane::span_detail
