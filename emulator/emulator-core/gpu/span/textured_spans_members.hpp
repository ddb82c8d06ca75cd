/*
 * Draws a textured triangle in vector groups: it fetches texels, shades them and hands both to a
 * group writer. Values constant over the triangle are built first; a triangle walker then calls
 * back a lambda for one row, or for two short rows sharing a group. Each row starts from the
 * planes, and its later groups step on from the group before. Depth, shading, dither, variant and
 * page mode are compile-time constants, so each combination gets its own routine, found by index
 * in a small table.
 */
#pragma once
// The textured triangle fillers' members for one lane backend, texture
// depth and shading: TexturedMembers<L, D, S>, built by the files that
// emulator-core/CMakeLists.txt generates. Only those files include this
// header.

#include <algorithm>

#include "emulator-core/gpu/span/group_write.hpp"
#include "emulator-core/gpu/span/textured_spans.hpp"
#include "emulator-core/gpu/span/triangle_walk.hpp"

namespace corvane::span_detail {

template <class L, TextureDepth D, ShadeMode S, bool Dither, bool ReadModifyWrite>
void fill_textured_spans(std::uint16_t* vram, const std::uint16_t* clut, const TriangleSetup& setup,
                         const SpanClip& clip, const TextureParams& texture, const SpanColour& colour,
                         std::uint16_t set_mask, bool check_mask) {
    using P = LanePixel<L>;
    using V = typename L::V16;
    const auto& planes = setup.planes;
    // The texture steps hold for the whole triangle, so uv_steps is built once here, whereas the
    // quadrilateral filler sets its steps again on every row.
    const std::uint32_t su = planes[kPlaneU].step_x;
    const std::uint32_t sv = planes[kPlaneV].step_x;
    const V flat_r = L::splat(static_cast<std::uint16_t>(colour.r));
    const V flat_g = L::splat(static_cast<std::uint16_t>(colour.g));
    const V flat_b = L::splat(static_cast<std::uint16_t>(colour.b));
    const span_detail::PageReader reader = span_detail::page_reader(D, texture, clut, vram);
    span_detail::UvRamps<L> uv_steps = span_detail::uv_ramps<L>(su, sv);
    span_detail::load_avx2_palette<L, D>(uv_steps, clut);
    const span_detail::PlaneTablesOf<L> plane_tables = span_detail::plane_tables<L>(setup);
    // Computed for every shading: cheaper than zero-filling them.
    const PlaneRamp<L> ramps[3] = {plane_ramp<L>(planes[0].step_x), plane_ramp<L>(planes[1].step_x),
                                   plane_ramp<L>(planes[2].step_x)};
    // S is known at compile time, so only the Gouraud members work out these steps; the others
    // hand RowColours an empty value.
    const span_detail::ColourSteps8Of<L> colour_steps =
        S == ShadeMode::Gouraud ? span_detail::colour_steps8<L>(planes[0].step_x, planes[1].step_x, planes[2].step_x)
                                : span_detail::ColourSteps8Of<L>{};
    // Shared by single rows and four-pixel pairs, so a pixel is shaded by the same rule whichever
    // way its row is grouped.
    const auto colour_front = [](V texels, V cr, V cg, V cb, V dither) CORVANE_LAMBDA_INLINE {
        if constexpr (Dither) {
            return P::modulate_dithered(texels, cr, cg, cb, dither);
        } else {
            static_cast<void>(dither);
            return P::modulate(texels, cr, cg, cb);
        }
    };

#if defined(__AVX2__)
    // The AVX2 build's sixteen-lane groups: the same pixel rules on
    // Avx2WideLanes.
    [[maybe_unused]] const auto wide = [](V x) CORVANE_LAMBDA_INLINE {
        // Lanes without AVX2 have no joined form, so the value passes through unchanged and the
        // declarations below still compile for them.
        if constexpr (L::kAvx2) {
            return Avx2WideLanes::join(x, x);
        } else {
            return x;
        }
    };
    using W16 = typename span_detail::WideOf<L>::type;
    [[maybe_unused]] const W16 flat_r16 = wide(flat_r), flat_g16 = wide(flat_g), flat_b16 = wide(flat_b);
    [[maybe_unused]] const auto wide_front = [](W16 texels, W16 cr, W16 cg, W16 cb, W16 dither) CORVANE_LAMBDA_INLINE {
        // Raw shows the texel itself, so the colours go unused. Lanes without AVX2 also take this
        // branch, which keeps the wide pixel rules from being built for them.
        if constexpr (!L::kAvx2 || S == ShadeMode::Raw) {
            static_cast<void>(cr);
            static_cast<void>(cg);
            static_cast<void>(cb);
            static_cast<void>(dither);
            return texels;
        } else if constexpr (Dither) {
            return LanePixel<Avx2WideLanes>::modulate_dithered(texels, cr, cg, cb, dither);
        } else {
            static_cast<void>(dither);
            return LanePixel<Avx2WideLanes>::modulate(texels, cr, cg, cb);
        }
    };
#endif

    span_detail::with_page_mode(reader, [&](auto mode) CORVANE_LAMBDA_INLINE {
        // The mode is read from the argument's type, not its value, so it can steer the if
        // constexpr branches below.
        constexpr unsigned kMode = decltype(mode)::value;
        const auto row = [&](std::int32_t y, std::int32_t x0, std::int32_t x1) CORVANE_LAMBDA_INLINE {
            // Start values are worked out from (x0, y) alone and nothing is carried from another
            // row. This is what lets the pairing walkers deliver rows out of order.
            const span_detail::PixelStarts<L> start = span_detail::pixel_starts<L>(planes, plane_tables, x0, y);
            V dither{};
            if constexpr (Dither) {
                // Taken once at x0 and reused for every group of the row, which relies on the
                // pattern repeating every eight pixels.
                dither = L::from_i16(dither_row(x0, y));
            }
            span_detail::RowColours<L> colours(start.r, start.g, start.b, ramps, colour_steps);
            const std::uint32_t row_index = static_cast<std::uint32_t>(y) * kVramWidth;
            // colours and texel_groups carry the position along the row, so each must be advanced
            // exactly once per group, in step with x.
            span_detail::RowTexels<L, D, kMode> texel_groups(start.u, start.v, su, sv, uv_steps);
            std::int32_t x = x0;
#if defined(__AVX2__)
            if constexpr (L::kAvx2 && kMode < 2) {
                // Sixteen pixels a group while more than eight are left:
                // the texels and colours of two groups, their pixel rules
                // applied once. (A page that does not wrap is read wherever
                // the lanes past the span fall, as in an eight-lane group.)
                [[maybe_unused]] const W16 dither16 = Avx2WideLanes::join(dither, dither);
                // More than eight pixels left keeps n - 8 at one or more for the second fetch. A
                // span of 21 takes one group of 16 and leaves 5 to the loop below; a span of 12
                // takes one group with n = 12, and x then passes x1, so the loop below does not
                // run.
                for (; x1 - x > 8; x += 16) {
                    const int n = std::min(16, x1 - x);
                    // The low half must be fetched first, because next moves texel_groups on to
                    // the following eight pixels.
                    const V t_lo = texel_groups.next(8, uv_steps, reader);
                    const V t_hi = texel_groups.next(n - 8, uv_steps, reader);
                    const W16 texels = Avx2WideLanes::join(t_lo, t_hi);
                    W16 cr = flat_r16, cg = flat_g16, cb = flat_b16;
                    if constexpr (S == ShadeMode::Gouraud) {
                        colours.next16(cr, cg, cb, colour_steps);
                    }
                    write_textured_group16<ReadModifyWrite>(vram, row_index + static_cast<std::uint32_t>(x), n,
                                                            texels, wide_front(texels, cr, cg, cb, dither16),
                                                            colour, set_mask, check_mask);
                }
            }
#endif
            // Takes whole rows where the wide loop is not built, otherwise the last eight pixels
            // or fewer. n limits the final group, so 5 left gives n = 5; an empty span writes
            // nothing.
            for (; x < x1; x += 8) {
                const int n = std::min(8, x1 - x);
                const V texels = texel_groups.next(n, uv_steps, reader);
                V front = texels;
                if constexpr (S != ShadeMode::Raw) {
                    V cr = flat_r, cg = flat_g, cb = flat_b;
                    if constexpr (S == ShadeMode::Gouraud) {
                        colours.next(cr, cg, cb, ramps, colour_steps);
                    }
                    front = colour_front(texels, cr, cg, cb, dither);
                }
                write_textured_group<L, ReadModifyWrite>(vram, row_index + static_cast<std::uint32_t>(x), n, texels,
                                                         front, colour, set_mask, check_mask);
            }
        };
        // These page modes draw one row at a time in eight-lane groups; neither the wide loop nor
        // pairing is used for them.
        if constexpr (kMode >= 2) {
            walk_triangle(setup, clip, row);
        } else {
            // Short rows go two to a group; the page is apart from the
            // drawn area, so the order of rows is free.
            const auto pair = [&](const ShortRow& a, const ShortRow& b) CORVANE_LAMBDA_INLINE {
                V dither{};
                if constexpr (Dither) {
                    // Each row needs the dither values of its own x0 and y, so two half vectors
                    // are joined instead of one being reused.
                    dither = L::join_low(L::from_i16(dither_row(a.x0, a.y)), L::from_i16(dither_row(b.x0, b.y)));
                }
                const span_detail::PixelStarts<L> sa = span_detail::pixel_starts<L>(planes, plane_tables, a.x0, a.y);
                const span_detail::PixelStarts<L> sb = span_detail::pixel_starts<L>(planes, plane_tables, b.x0, b.y);
                // The pixel counts go only to pair_texels. write_textured_pair is given none, so
                // whatever keeps the lanes past a row's end from being drawn has to arrive with
                // the texels.
                const V texels = span_detail::pair_texels<L, D, kMode == 1>(a.n, b.n, sa, sb, uv_steps, reader);
                V front = texels;
                if constexpr (S != ShadeMode::Raw) {
                    V cr = flat_r, cg = flat_g, cb = flat_b;
                    if constexpr (S == ShadeMode::Gouraud) {
                        // A pair is a single group, so its colours come straight from the two
                        // rows' starts and no RowColours is needed.
                        span_detail::pair_colours<L>(sa, sb, ramps, cr, cg, cb);
                    }
                    front = colour_front(texels, cr, cg, cb, dither);
                }
                write_textured_pair<L, ReadModifyWrite>(
                    vram, static_cast<std::uint32_t>(a.y) * kVramWidth + static_cast<std::uint32_t>(a.x0),
                    static_cast<std::uint32_t>(b.y) * kVramWidth + static_cast<std::uint32_t>(b.x0), texels, front,
                    colour, set_mask, check_mask);
            };
#if defined(__AVX2__)
            if constexpr (L::kAvx2) {
                // Rows of five to eight pixels go two to a sixteen-lane group.
                const auto pair8 = [&](const ShortRow& a, const ShortRow& b) CORVANE_LAMBDA_INLINE {
                    W16 dither16{};
                    if constexpr (Dither) {
                        dither16 = Avx2WideLanes::join(L::from_i16(dither_row(a.x0, a.y)),
                                                       L::from_i16(dither_row(b.x0, b.y)));
                    }
                    const span_detail::PixelStarts<L> sa =
                        span_detail::pixel_starts<L>(planes, plane_tables, a.x0, a.y);
                    const span_detail::PixelStarts<L> sb =
                        span_detail::pixel_starts<L>(planes, plane_tables, b.x0, b.y);
                    // Each row gets its own stepper, advanced once, which is why neither may
                    // exceed eight pixels. Unlike the four-pixel pair, the counts are also passed
                    // on to the writer.
                    span_detail::RowTexels<L, D, kMode> ta(sa.u, sa.v, su, sv, uv_steps);
                    span_detail::RowTexels<L, D, kMode> tb(sb.u, sb.v, su, sv, uv_steps);
                    const V t_a = ta.next(a.n, uv_steps, reader);
                    const V t_b = tb.next(b.n, uv_steps, reader);
                    const W16 texels = Avx2WideLanes::join(t_a, t_b);
                    W16 cr = flat_r16, cg = flat_g16, cb = flat_b16;
                    if constexpr (S == ShadeMode::Gouraud) {
                        span_detail::pair_colours16<L>(sa, sb, colour_steps, cr, cg, cb);
                    }
                    write_textured_pair16<ReadModifyWrite>(
                        vram, static_cast<std::uint32_t>(a.y) * kVramWidth + static_cast<std::uint32_t>(a.x0), a.n,
                        static_cast<std::uint32_t>(b.y) * kVramWidth + static_cast<std::uint32_t>(b.x0), b.n, texels,
                        wide_front(texels, cr, cg, cb, dither16), colour, set_mask, check_mask);
                };
                // The three callbacks cover every row length: pair for the shortest, pair8 for
                // five to eight pixels, row for the rest. All must draw a given pixel alike, since
                // length alone decides which one handles it.
                walk_triangle_pairing_rows(setup, clip, row, pair, pair8);
            } else
#endif
            {
                // This block is the else branch when AVX2 is compiled in and a plain block
                // otherwise. With no pair8 here, rows of five to eight pixels go through row.
                walk_triangle_pairing_short_rows(setup, clip, row, pair);
            }
        }
    });
}

// By index: dither x 2 + variant (Raw ignores dither: variant only).
template <class L, TextureDepth D, ShadeMode S>
TexturedSpansFn TexturedMembers<L, D, S>::of(int index) noexcept {
    // Raw has two entries and the other shadings four, so one depth has 2 + 4 + 4 = 10 members and
    // three depths make 30.
    if constexpr (S == ShadeMode::Raw) {
        static constexpr TexturedSpansFn row[2] = {
            &fill_textured_spans<L, D, S, false, false>,
            &fill_textured_spans<L, D, S, false, true>,
        };
        // The mask drops the dither bit, so index 3 reads entry 1 and stays inside the two-entry
        // table.
        return row[index & 1];
    } else {
        static constexpr TexturedSpansFn row[4] = {
            &fill_textured_spans<L, D, S, false, false>,
            &fill_textured_spans<L, D, S, false, true>,
            &fill_textured_spans<L, D, S, true, false>,
            &fill_textured_spans<L, D, S, true, true>,
        };
        // The index is not checked and must be 0 to 3; dither without read-modify-write is 2, the
        // third entry.
        return row[index];
    }
}

}  // namespace corvane::span_detail
