#pragma once
// The textured rectangles' row fillers for one lane backend and texture depth:
// RectMembers<L, D>, built by the files that emulator-core/CMakeLists.txt
// generates, one per backend and depth. Only those files include this header.

#include <algorithm>

#include "emulator-core/gpu/span/group_write.hpp"
#include "emulator-core/gpu/span/rect_rows.hpp"

namespace corvane::span_detail {

// Texel of column u (0-255) in a texel row already windowed and wrapped.
template <TextureDepth D>
CORVANE_GROUP_INLINE std::uint16_t row_texel(const std::uint16_t* row, std::uint32_t page_x, const std::uint16_t* clut,
                                             std::uint32_t u) noexcept {
    if constexpr (D == TextureDepth::Clut4) {
        const std::uint16_t w = row[(page_x + (u >> 2)) & (kVramWidth - 1)];
        return clut[(w >> ((u & 3) * 4)) & 0xF];
    } else if constexpr (D == TextureDepth::Clut8) {
        const std::uint16_t w = row[(page_x + (u >> 1)) & (kVramWidth - 1)];
        return clut[(w >> ((u & 1) * 8)) & 0xFF];
    } else {
        return row[(page_x + u) & (kVramWidth - 1)];
    }
}

// u is held in the top byte, so stepping by +-2^24 wraps at 256 by itself.
// A group of at most four lanes (a short last group) reads four texels.
template <class L, TextureDepth D, bool Windowed>
CORVANE_GROUP_INLINE typename L::V16 fetch_run(int n, std::uint32_t u, std::uint32_t step, const TextureParams& t,
                                               const std::uint16_t* row, const std::uint16_t* clut,
                                               const SplitPaletteOf<L>& palette) noexcept {
    if constexpr (!Windowed) {
        typename L::V16 direct;
        if (step == 0x01000000u && run_group_direct<L, D>(n, u >> 24, t, row, clut, palette, direct)) {
            return direct;
        }
    }
    const auto next = [&]() CORVANE_LAMBDA_INLINE {
        std::uint32_t uu = u >> 24;
        if constexpr (Windowed) {
            uu = (uu & t.u_and_mask) | t.u_or_value;
        }
        u += step;
        return row_texel<D>(row, t.page_x, clut, uu);
    };
    return n <= 4 ? span_detail::gather4<L>(n, next) : span_detail::gather<L>(n, next);
}

template <class L, TextureDepth D, bool Modulated, bool BlendOrMask>
void fill_rect_rows(std::uint16_t* vram, const std::uint16_t* clut, const TextureParams& texture,
                    std::int32_t first_row, std::int32_t last_row, std::int32_t skip_parity, const RectRowSetup& setup,
                    const SpanColour& colour, std::uint16_t set_mask, bool check_mask) {
    using P = LanePixel<L>;
    using V = typename L::V16;
    if (setup.first_col > setup.last_col) {
        return;
    }
    const V cr = L::splat(static_cast<std::uint16_t>(colour.r));
    const V cg = L::splat(static_cast<std::uint16_t>(colour.g));
    const V cb = L::splat(static_cast<std::uint16_t>(colour.b));
    const SplitPaletteOf<L> palette = split_palette<L, D>(clut);
    const std::int32_t e = setup.first_col - setup.left_col;
    const auto u_first = static_cast<std::uint32_t>(setup.x_flip ? setup.u0 - e + 1 : setup.u0 + e);
    const std::uint32_t u_start = u_first << 24;
    const std::uint32_t u_step = setup.x_flip ? 0xFF000000u : 0x01000000u;
    const std::int32_t end = setup.last_col + 1;
    // The rows' loop over the groups, with the group's texels from
    // fetch(n, u, texel row).
    const auto rows = [&](auto&& fetch) CORVANE_LAMBDA_INLINE {
        const DrawnRows drawn = drawn_rows(first_row, skip_parity);
        for (std::int32_t y = drawn.first; y <= last_row; y += drawn.stride) {
            const std::int32_t d = y - setup.top_row;
            std::uint32_t v = static_cast<std::uint32_t>(setup.y_flip ? setup.v0 - d : setup.v0 + d) & 0xFF;
            v = (v & texture.v_and_mask) | texture.v_or_value;
            const std::uint16_t* texel_row = vram + ((texture.page_y + v) & (kVramHeight - 1)) * kVramWidth;
            const std::uint32_t row_index = static_cast<std::uint32_t>(y) * kVramWidth;
            std::uint32_t u = u_start;
            std::int32_t x = setup.first_col;
#if defined(__AVX2__)
            if constexpr (L::kAvx2) {
                // Sixteen pixels a group while more than eight are left:
                // two groups' texels, their pixel rules applied once.
                using W = Avx2WideLanes;
                for (; end - x > 8; x += 16) {
                    const int n = std::min(16, end - x);
                    const V t_lo = fetch(8, u, texel_row);
                    const V t_hi = fetch(n - 8, u + 8 * u_step, texel_row);
                    u += 16 * u_step;
                    const __m256i texels = W::join(t_lo, t_hi);
                    __m256i front = texels;
                    if constexpr (Modulated) {
                        front = LanePixel<W>::modulate(texels, W::join(cr, cr), W::join(cg, cg), W::join(cb, cb));
                    }
                    write_textured_group16<BlendOrMask>(vram, row_index + static_cast<std::uint32_t>(x), n, texels,
                                                        front, colour, set_mask, check_mask);
                }
            }
#endif
            for (; x < end; x += 8) {
                const int n = std::min(8, end - x);
                const V texels = fetch(n, u, texel_row);
                u += 8 * u_step;
                V front = texels;
                if constexpr (Modulated) {
                    front = P::modulate(texels, cr, cg, cb);
                }
                write_textured_group<L, BlendOrMask>(vram, row_index + static_cast<std::uint32_t>(x), n, texels,
                                                     front, colour, set_mask, check_mask);
            }
        }
    };
    // An unmirrored sprite on an unwindowed page reads the same columns in
    // every row: when its last group's run qualifies, every group of every
    // row reads its words directly without a test.
    const std::uint32_t last_u0 = (u_first & 0xFF) + 8 * static_cast<std::uint32_t>((end - setup.first_col - 1) / 8);
    if (!texture.windowed && !setup.x_flip && run_fits<D>(last_u0, texture)) {
        rows([&](int n, std::uint32_t u, const std::uint16_t* row) CORVANE_LAMBDA_INLINE {
            return run_group_read<L, D>(n, u >> 24, texture, row, clut, palette);
        });
    } else if (texture.windowed) {
        rows([&](int n, std::uint32_t u, const std::uint16_t* row) CORVANE_LAMBDA_INLINE {
            return fetch_run<L, D, true>(n, u, u_step, texture, row, clut, palette);
        });
    } else {
        rows([&](int n, std::uint32_t u, const std::uint16_t* row) CORVANE_LAMBDA_INLINE {
            return fetch_run<L, D, false>(n, u, u_step, texture, row, clut, palette);
        });
    }
}

template <class L, TextureDepth D>
RectRowsFn RectMembers<L, D>::of(int column) noexcept {
    static constexpr RectRowsFn row[4] = {
        &fill_rect_rows<L, D, false, false>,
        &fill_rect_rows<L, D, false, true>,
        &fill_rect_rows<L, D, true, false>,
        &fill_rect_rows<L, D, true, true>,
    };
    return row[column];
}

}  // namespace corvane::span_detail
