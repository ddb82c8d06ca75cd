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
    using V32 = typename L::V32;
    const bool write_only = blend == BlendMode::Opaque && !check_mask;
    const V set = L::splat(set_mask);
    const auto& planes = setup.planes;
    const PlaneRamp<L> red = plane_ramp<L>(planes[kPlaneRed].step_x);
    const PlaneRamp<L> green = plane_ramp<L>(planes[kPlaneGreen].step_x);
    const PlaneRamp<L> blue = plane_ramp<L>(planes[kPlaneBlue].step_x);
    const auto row = [&](std::int32_t y, std::int32_t x0, std::int32_t x1) CORVANE_LAMBDA_INLINE {
        // Named lanes rather than arrays, so they stay in registers.
        V32 r_lo, r_hi, g_lo, g_hi, b_lo, b_hi;
        start_lanes<L>(planes[kPlaneRed].at(x0, y), red, r_lo, r_hi);
        start_lanes<L>(planes[kPlaneGreen].at(x0, y), green, g_lo, g_hi);
        start_lanes<L>(planes[kPlaneBlue].at(x0, y), blue, b_lo, b_hi);
        V dither{};
        if constexpr (Dither) {
            dither = L::from_i16(dither_row(x0, y));
        }
        const std::uint32_t row_index = static_cast<std::uint32_t>(y) * kVramWidth;
        for (std::int32_t x = x0; x < x1; x += 8) {
            const int n = std::min(8, x1 - x);
            const V r = L::top_bytes(r_lo, r_hi);
            const V g = L::top_bytes(g_lo, g_hi);
            const V b = L::top_bytes(b_lo, b_hi);
            r_lo = L::add32(r_lo, red.group);
            r_hi = L::add32(r_hi, red.group);
            g_lo = L::add32(g_lo, green.group);
            g_hi = L::add32(g_hi, green.group);
            b_lo = L::add32(b_lo, blue.group);
            b_hi = L::add32(b_hi, blue.group);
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
        const auto channel = [&](Plane p, const PlaneRamp<L>& ramp) CORVANE_LAMBDA_INLINE {
            return L::top_bytes(L::add32(L::splat32(planes[p].at(a.x0, a.y)), ramp.first),
                                L::add32(L::splat32(planes[p].at(b.x0, b.y)), ramp.first));
        };
        const V r = channel(kPlaneRed, red);
        const V g = channel(kPlaneGreen, green);
        const V bl = channel(kPlaneBlue, blue);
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
    walk_triangle_pairing_short_rows(setup, clip, row, pair);
}

}  // namespace corvane::span_detail
