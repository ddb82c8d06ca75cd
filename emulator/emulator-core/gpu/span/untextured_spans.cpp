#include "emulator-core/gpu/span/untextured_spans.hpp"

#include <algorithm>

#include "emulator-core/gpu/draw_entry.hpp"
#include "emulator-core/gpu/span/group_write.hpp"
#include "emulator-core/gpu/span/triangle_walk.hpp"

namespace corvane {
namespace {

using span_detail::store_untextured_group;
using span_detail::write_untextured_group;

template <class L, bool Dither>
void gouraud_spans(std::uint16_t* vram, const TriangleSetup& setup, const SpanClip& clip, BlendMode blend,
                   std::uint16_t set_mask, bool check_mask) {
    using P = LanePixel<L>;
    using V = typename L::V16;
    using V32 = typename L::V32;
    const bool write_only = blend == BlendMode::Opaque && !check_mask;
    const V set = L::splat(set_mask);
    const auto& planes = setup.planes;
    const span_detail::PlaneRamp<L> red = span_detail::plane_ramp<L>(planes[kPlaneRed].step_x);
    const span_detail::PlaneRamp<L> green = span_detail::plane_ramp<L>(planes[kPlaneGreen].step_x);
    const span_detail::PlaneRamp<L> blue = span_detail::plane_ramp<L>(planes[kPlaneBlue].step_x);
    const auto row = [&](std::int32_t y, std::int32_t x0, std::int32_t x1) CORVANE_LAMBDA_INLINE {
        // Named lanes rather than arrays, so they stay in registers.
        V32 r_lo, r_hi, g_lo, g_hi, b_lo, b_hi;
        span_detail::start_lanes<L>(planes[kPlaneRed].at(x0, y), red, r_lo, r_hi);
        span_detail::start_lanes<L>(planes[kPlaneGreen].at(x0, y), green, g_lo, g_hi);
        span_detail::start_lanes<L>(planes[kPlaneBlue].at(x0, y), blue, b_lo, b_hi);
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
        const auto channel = [&](Plane p, const span_detail::PlaneRamp<L>& ramp) CORVANE_LAMBDA_INLINE {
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
        span_detail::write_untextured_pair<L>(
            vram, static_cast<std::uint32_t>(a.y) * kVramWidth + static_cast<std::uint32_t>(a.x0), a.n,
            static_cast<std::uint32_t>(b.y) * kVramWidth + static_cast<std::uint32_t>(b.x0), b.n, front, blend,
            set_mask, check_mask, write_only);
    };
    walk_triangle_pairing_short_rows(setup, clip, row, pair);
}

// One row of one colour: whole groups, then the rest word by word.
template <class L>
inline void mono_row(std::uint16_t* vram, std::int32_t y, std::int32_t x0, std::int32_t x1, std::uint16_t colour,
                     BlendMode blend, std::uint16_t set_mask, bool check_mask) {
    const typename L::V16 front = L::splat(colour);
    const std::uint32_t row_index = static_cast<std::uint32_t>(y) * kVramWidth;
    for (std::int32_t x = x0; x < x1; x += 8) {
        write_untextured_group<L>(vram, row_index + static_cast<std::uint32_t>(x), std::min(8, x1 - x), front, blend,
                                  set_mask, check_mask);
    }
}

template <class L>
void flat_triangle(std::uint16_t* vram, const TriangleSetup& setup, const SpanClip& clip, std::uint16_t colour,
                   BlendMode blend, std::uint16_t set_mask, bool check_mask) {
    if (blend == BlendMode::Opaque && !check_mask) {
        const std::uint16_t value = static_cast<std::uint16_t>(colour | set_mask);
        const typename L::V16 fill = L::splat(value);
        walk_triangle(setup, clip, [&](std::int32_t y, std::int32_t x0, std::int32_t x1) {
            const std::uint32_t row_index = static_cast<std::uint32_t>(y) * kVramWidth;
            std::int32_t x = x0;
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

void fill_gouraud_spans(std::uint16_t* vram, const TriangleSetup& setup, const SpanClip& clip, BlendMode blend,
                        std::uint16_t set_mask, bool check_mask, LaneBackend backend) {
    if (backend == LaneBackend::Scalar) {
        gouraud_spans<ScalarLanes, false>(vram, setup, clip, blend, set_mask, check_mask);
    } else {
        gouraud_spans<NativeLanes, false>(vram, setup, clip, blend, set_mask, check_mask);
    }
}

void fill_gouraud_spans_dithered(std::uint16_t* vram, const TriangleSetup& setup, const SpanClip& clip, BlendMode blend,
                                 std::uint16_t set_mask, bool check_mask, LaneBackend backend) {
    if (backend == LaneBackend::Scalar) {
        gouraud_spans<ScalarLanes, true>(vram, setup, clip, blend, set_mask, check_mask);
    } else {
        gouraud_spans<NativeLanes, true>(vram, setup, clip, blend, set_mask, check_mask);
    }
}

void fill_flat_triangle(std::uint16_t* vram, const TriangleSetup& setup, const SpanClip& clip, std::uint16_t colour,
                        BlendMode blend, std::uint16_t set_mask, bool check_mask, LaneBackend backend) {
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

}  // namespace corvane
