#pragma once
// The textured quadrilaterals' row fillers for one lane backend and texture
// depth: QuadMembers<L, D>, built by the files that emulator-core/CMakeLists.txt
// generates, one per backend and depth. Only those files include this header.

#include <algorithm>

#include "emulator-core/gpu/span/group_write.hpp"
#include "emulator-core/gpu/span/quad_rows.hpp"

namespace corvane::span_detail {

template <class L, TextureDepth D, QuadColour C, bool BlendOrMask>
void fill_quad_rows(std::uint16_t* vram, const std::uint16_t* clut, const TextureParams& texture,
                    std::int32_t first_row, std::int32_t last_row, std::int32_t skip_parity, const QuadRowSetup& setup,
                    const SpanColour& colour, std::uint16_t set_mask, bool check_mask) {
    using P = LanePixel<L>;
    using V = typename L::V16;
    const V cr = L::splat(static_cast<std::uint16_t>(colour.r));
    const V cg = L::splat(static_cast<std::uint16_t>(colour.g));
    const V cb = L::splat(static_cast<std::uint16_t>(colour.b));
    const span_detail::PageReader reader = span_detail::page_reader(D, texture, clut, vram);
    // The steps change per row; the split palette is the primitive's.
    span_detail::UvRamps<L> uv_steps{};
    span_detail::load_avx2_palette<L, D>(uv_steps, clut);
    span_detail::with_page_mode(reader, [&](auto mode) {
        const DrawnRows drawn = drawn_rows(first_row, skip_parity);
        for (std::int32_t y = drawn.first; y <= last_row; y += drawn.stride) {
            const RowSpan span = quad_row_span(setup, y);
            if (span.first_col >= span.end_col) {
                continue;
            }
            V dither{};
            if constexpr (C == QuadColour::Dithered) {
                dither = L::from_i16(dither_row(span.first_col, y));
            }
            std::uint32_t u = span.u, v = span.v;
            span_detail::set_uv_steps<L>(uv_steps, span.u_step, span.v_step);
            const std::uint32_t row_index = static_cast<std::uint32_t>(y) * kVramWidth;
            // A row that reads one texel row forwards, one texel per pixel,
            // on a page that does not wrap nor is windowed (a screen-aligned
            // quad): its groups read their texels' words directly.
            // When the row's last group's run qualifies, all of them do
            // and none is tested.
            constexpr bool kPlainPage = decltype(mode)::value == 0;
            const bool direct_row = kPlainPage && span.u_step == 0x01000000u && span.v_step == 0;
            const bool whole_row_direct =
                direct_row &&
                run_fits<D>((u >> 24) + 8 * static_cast<std::uint32_t>((span.end_col - span.first_col - 1) / 8), texture);
            const std::uint16_t* texel_row =
                vram + (static_cast<std::uint32_t>(texture.page_y) + (v >> 24)) * kVramWidth;
            // The next group's texels, (u, v) stepped past it.
            const auto group_texels = [&](int n) CORVANE_LAMBDA_INLINE {
                V texels;
                if (whole_row_direct) {
                    texels = run_group_read<L, D>(n, u >> 24, texture, texel_row, clut, uv_steps.palette);
                } else if (!direct_row ||
                           !run_group_direct<L, D>(n, u >> 24, texture, texel_row, clut, uv_steps.palette, texels)) {
                    texels = fetch_stepped<L, D, decltype(mode)::value>(n, u, v, span.u_step, span.v_step, uv_steps,
                                                                       reader);
                }
                u += 8 * span.u_step;
                v += 8 * span.v_step;
                return texels;
            };
            std::int32_t x = span.first_col;
#if defined(__AVX2__)
            if constexpr (L::kAvx2) {
                // Sixteen pixels a group while more than eight are left:
                // two groups' texels, their pixel rules applied once.
                using W = Avx2WideLanes;
                for (; span.end_col - x > 8; x += 16) {
                    const int n = std::min(16, span.end_col - x);
                    const V t_lo = group_texels(8);
                    const V t_hi = group_texels(n - 8);
                    const __m256i texels = W::join(t_lo, t_hi);
                    __m256i front = texels;
                    if constexpr (C == QuadColour::Modulated) {
                        front = LanePixel<W>::modulate(texels, W::join(cr, cr), W::join(cg, cg), W::join(cb, cb));
                    } else if constexpr (C == QuadColour::Dithered) {
                        front = LanePixel<W>::modulate_dithered(texels, W::join(cr, cr), W::join(cg, cg),
                                                                W::join(cb, cb), W::join(dither, dither));
                    }
                    write_textured_group16<BlendOrMask>(vram, row_index + static_cast<std::uint32_t>(x), n, texels,
                                                        front, colour, set_mask, check_mask);
                }
            }
#endif
            for (; x < span.end_col; x += 8) {
                const int n = std::min(8, span.end_col - x);
                const V texels = group_texels(n);
                V front = texels;
                if constexpr (C == QuadColour::Modulated) {
                    front = P::modulate(texels, cr, cg, cb);
                } else if constexpr (C == QuadColour::Dithered) {
                    front = P::modulate_dithered(texels, cr, cg, cb, dither);
                }
                write_textured_group<L, BlendOrMask>(vram, row_index + static_cast<std::uint32_t>(x), n, texels, front,
                                                     colour, set_mask, check_mask);
            }
        }
    });
}

template <class L, TextureDepth D>
QuadRowsFn QuadMembers<L, D>::of(int column) noexcept {
    static constexpr QuadRowsFn row[6] = {
        &fill_quad_rows<L, D, QuadColour::Raw, false>,       &fill_quad_rows<L, D, QuadColour::Raw, true>,
        &fill_quad_rows<L, D, QuadColour::Modulated, false>, &fill_quad_rows<L, D, QuadColour::Modulated, true>,
        &fill_quad_rows<L, D, QuadColour::Dithered, false>,  &fill_quad_rows<L, D, QuadColour::Dithered, true>,
    };
    return row[column];
}

}  // namespace corvane::span_detail
