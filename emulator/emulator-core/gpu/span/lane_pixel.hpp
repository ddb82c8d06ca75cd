#pragma once
// The pixel rules of pixel.hpp applied to eight lanes at once, over either
// lane backend. Every intermediate fits 16 unsigned bits (t * 8 * c <= 63,240)
// and the clamps are signed 16-bit minima and maxima of small values.

#include <cstdint>

#include "emulator-core/gpu/span/lanes.hpp"
#include "emulator-core/gpu/span/pixel.hpp"

namespace corvane {

template <class L>
struct LanePixel {
    using V = typename L::V16;

    CORVANE_GROUP_INLINE static V ch(V t, int shift) noexcept {
        switch (shift) {
            case 0:
                return L::band(t, L::splat(0x1F));
            case 5:
                return L::band(L::template shr<5>(t), L::splat(0x1F));
            default:
                return L::band(L::template shr<10>(t), L::splat(0x1F));
        }
    }
    CORVANE_GROUP_INLINE static V pack(V r, V g, V b) noexcept {
        return L::bor(L::bor(r, L::template shl<5>(g)), L::template shl<10>(b));
    }

    // min((t * c) >> 7, 31) per channel, texel bit 15 kept; c per lane 0-255.
    CORVANE_GROUP_INLINE static V modulate(V t, V r, V g, V b) noexcept {
        const V k31 = L::splat(31);
        const V cr = L::min_i16(L::template shr<7>(L::mullo(ch(t, 0), r)), k31);
        const V cg = L::min_i16(L::template shr<7>(L::mullo(ch(t, 5), g)), k31);
        const V cb = L::min_i16(L::template shr<7>(L::mullo(ch(t, 10), b)), k31);
        return L::bor(pack(cr, cg, cb), L::band(t, L::splat(kMaskBit)));
    }

    // An 8-bit value e plus a dither offset (-4..3), clamped to 0-255, is
    // taken in two saturating steps: e + offset + 0xFF00 saturates at
    // 0xFFFF exactly where the sum passes 255, and taking 0xFF00 away
    // saturates at 0 where it is negative. `biased` is offset + 0xFF00.
    CORVANE_GROUP_INLINE static V dither_bias(V d) noexcept { return L::add(d, L::splat(0xFF00)); }
    CORVANE_GROUP_INLINE static V add_clamped(V e, V biased) noexcept {
        return L::subs_u16(L::adds_u16(e, biased), L::splat(0xFF00));
    }

    // (t * 8 * c) >> 7 is (t * c) >> 4.
    CORVANE_GROUP_INLINE static V dither_channel(V t5, V c, V biased) noexcept {
        const V e = L::min_i16(L::template shr<4>(L::mullo(t5, c)), L::splat(255));
        return L::template shr<3>(add_clamped(e, biased));
    }
    CORVANE_GROUP_INLINE static V modulate_dithered(V t, V r, V g, V b, V d) noexcept {
        const V biased = dither_bias(d);
        return L::bor(pack(dither_channel(ch(t, 0), r, biased), dither_channel(ch(t, 5), g, biased),
                           dither_channel(ch(t, 10), b, biased)),
                      L::band(t, L::splat(kMaskBit)));
    }

    // 8-bit channels to 15 bits, bit 15 clear.
    CORVANE_GROUP_INLINE static V pack15(V r8, V g8, V b8) noexcept {
        return pack(L::template shr<3>(r8), L::template shr<3>(g8), L::template shr<3>(b8));
    }
    CORVANE_GROUP_INLINE static V pack15_dithered(V r8, V g8, V b8, V d) noexcept {
        const V biased = dither_bias(d);
        return pack(L::template shr<3>(add_clamped(r8, biased)), L::template shr<3>(add_clamped(g8, biased)),
                    L::template shr<3>(add_clamped(b8, biased)));
    }

    CORVANE_GROUP_INLINE static V blend_channel(BlendMode mode, V bc, V fc) noexcept {
        switch (mode) {
            case BlendMode::Average:
                return L::template shr<1>(L::add(bc, fc));
            case BlendMode::Add:
                return L::min_i16(L::add(bc, fc), L::splat(31));
            case BlendMode::Sub:
                return L::subs_u16(bc, fc);
            case BlendMode::AddQuarter:
                return L::min_i16(L::add(bc, L::template shr<2>(fc)), L::splat(31));
            case BlendMode::Opaque:
                break;
        }
        return fc;
    }
    // Channel-wise blend of front over back; bit 15 is front's.
    CORVANE_GROUP_INLINE static V blend(BlendMode mode, V back, V front) noexcept {
        return L::bor(
            pack(blend_channel(mode, ch(back, 0), ch(front, 0)), blend_channel(mode, ch(back, 5), ch(front, 5)),
                 blend_channel(mode, ch(back, 10), ch(front, 10))),
            L::band(front, L::splat(kMaskBit)));
    }

    // All-ones lanes where bit 15 is set.
    CORVANE_GROUP_INLINE static V mask_bit_set(V x) noexcept {
        return L::cmpeq(L::band(x, L::splat(kMaskBit)), L::splat(kMaskBit));
    }
    CORVANE_GROUP_INLINE static V is_zero(V x) noexcept { return L::cmpeq(x, L::splat(0)); }
};

}  // namespace corvane
