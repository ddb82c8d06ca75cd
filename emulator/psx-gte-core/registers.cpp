// Register moves: the CPU calls these for every MFC2, MTC2, CFC2 and CTC2,
// so each is one switch on the register number.

#include <bit>

#include "psx-gte-core/gte.hpp"

namespace corvane {
namespace {

// Conversion to 16 bits keeps the low half only. The signed variants reinterpret it, so 0x8001
// becomes -0x7FFF.
constexpr std::uint16_t lo16(std::uint32_t v) noexcept { return static_cast<std::uint16_t>(v); }
constexpr std::int16_t lo16s(std::uint32_t v) noexcept { return static_cast<std::int16_t>(v); }
constexpr std::int16_t hi16s(std::uint32_t v) noexcept { return static_cast<std::int16_t>(v >> 16); }

constexpr std::uint32_t sext(std::int16_t v) noexcept {
    return static_cast<std::uint32_t>(static_cast<std::int32_t>(v));
}
// Each half passes through uint16_t before widening. Without that a negative low half would fill
// the upper one: lo = -1, hi = 0 must give 0x0000FFFF, not 0xFFFFFFFF.
constexpr std::uint32_t pair(std::int16_t lo, std::int16_t hi) noexcept {
    return static_cast<std::uint32_t>(static_cast<std::uint16_t>(lo)) |
           (static_cast<std::uint32_t>(static_cast<std::uint16_t>(hi)) << 16);
}

// Element 0 sits in the lowest byte, and the fourth byte is carried along unchanged, so
// unpack_colour restores the same word.
constexpr std::uint32_t pack_colour(const GteColour& c) noexcept {
    return static_cast<std::uint32_t>(c[0]) | (static_cast<std::uint32_t>(c[1]) << 8) |
           (static_cast<std::uint32_t>(c[2]) << 16) | (static_cast<std::uint32_t>(c[3]) << 24);
}
constexpr GteColour unpack_colour(std::uint32_t v) noexcept {
    return {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
            static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)};
}

// IR1-IR3 as a 15-bit colour, five bits each, red lowest.
constexpr std::uint32_t orgb(const Gte& g) noexcept {
    std::uint32_t out = 0;
    for (int i = 0; i < 3; ++i) {
        const std::int32_t v = g.ir[static_cast<std::size_t>(i)];
        // Clamping comes before the shift so that each component fits five bits. 0xF80 >> 7 is 31,
        // while an unclamped 0x1000 would give 32 and spill into the next field; negative values
        // become 0.
        const std::int32_t c = v <= 0 ? 0 : (v >= 0xF80 ? 0xF80 : v);
        out |= static_cast<std::uint32_t>(c >> 7) << (5 * i);
    }
    return out;
}

// Leading bits equal to bit 31: leading zeros of a positive value, leading
// ones of a negative one.
constexpr std::uint32_t leading_sign_bits(std::uint32_t v) noexcept {
    // Inverting a negative value turns its leading ones into zeros: 0xFFFF0000 becomes 0x0000FFFF
    // and counts 16. The result lies between 1 and 32, with 32 for both 0 and 0xFFFFFFFF.
    return static_cast<std::uint32_t>(std::countl_zero((v & 0x80000000u) ? ~v : v));
}

// A matrix occupies five control registers: two elements each in the first
// four (row-major, low half first), the ninth alone in the fifth.
std::int16_t& element(GteMatrix& m, std::uint32_t index) noexcept {
    return m[index / 3][index % 3];
}
std::int16_t element(const GteMatrix& m, std::uint32_t index) noexcept {
    return m[index / 3][index % 3];
}

// Slots 0-3 cover elements 0-7, so a pair can cross rows: slot 1 holds m[0][2] low and m[1][0]
// high. Slot 4 must return early, since 2 * slot + 1 would be 9, past the last element.
std::uint32_t read_matrix(const GteMatrix& m, std::uint32_t slot) noexcept {
    if (slot == 4) return sext(m[2][2]);
    return pair(element(m, 2 * slot), element(m, 2 * slot + 1));
}
// The fifth register stores only its low half. The upper half is dropped and reads back as copies
// of the sign bit.
void write_matrix(GteMatrix& m, std::uint32_t slot, std::uint32_t value) noexcept {
    if (slot == 4) {
        m[2][2] = lo16s(value);
        return;
    }
    element(m, 2 * slot) = lo16s(value);
    element(m, 2 * slot + 1) = hi16s(value);
}

}  // namespace

// The number is masked to five bits, so the default branch is reached by register 31 alone.
// Sixteen-bit registers differ in how they widen: vector and IR values are sign-extended, OTZ and
// SZ are zero-extended.
std::uint32_t gte_read_data(const Gte& g, std::uint32_t reg) noexcept {
    switch (reg & 31) {
        case 0: case 2: case 4: {
            const GteVector16& v = g.v[(reg & 31) / 2];
            return pair(v.x, v.y);
        }
        // Integer division maps the odd register to the same vector as the even one before it: 4 /
        // 2 and 5 / 2 are both 2.
        case 1: case 3: case 5: return sext(g.v[(reg & 31) / 2].z);
        case 6: return pack_colour(g.rgbc);
        case 7: return g.otz;
        case 8: return sext(g.ir0);
        case 9: case 10: case 11: return sext(g.ir[(reg & 31) - 9]);
        case 12: case 13: case 14: {
            const GteScreenXy& s = g.sxy[(reg & 31) - 12];
            return pair(s.x, s.y);
        }
        // Reading 15 mirrors register 14 and moves nothing; only a write to 15 shifts the FIFO.
        case 15: return pair(g.sxy[2].x, g.sxy[2].y);
        case 16: case 17: case 18: case 19: return g.sz[(reg & 31) - 16];
        case 20: case 21: case 22: return pack_colour(g.rgb[(reg & 31) - 20]);
        case 23: return g.res1;
        case 24: return static_cast<std::uint32_t>(g.mac0);
        case 25: case 26: case 27: return static_cast<std::uint32_t>(g.mac[(reg & 31) - 25]);
        // Both numbers are computed from the current IR1-IR3 at each read. No packed colour is
        // stored, so a later change to IR shows up here at once.
        case 28: case 29: return orgb(g);
        case 30: return g.lzcs;
        default: return g.lzcr;
    }
}

// Narrow registers drop the upper bits of the word. Writes to 15, 28 and 30 also change what other
// register numbers read, so the order of a series of writes can matter.
void gte_write_data(Gte& g, std::uint32_t reg, std::uint32_t value) noexcept {
    switch (reg & 31) {
        case 0: case 2: case 4: {
            GteVector16& v = g.v[(reg & 31) / 2];
            v.x = lo16s(value);
            v.y = hi16s(value);
            break;
        }
        case 1: case 3: case 5: g.v[(reg & 31) / 2].z = lo16s(value); break;
        case 6: g.rgbc = unpack_colour(value); break;
        case 7: g.otz = lo16(value); break;
        case 8: g.ir0 = lo16s(value); break;
        case 9: case 10: case 11: g.ir[(reg & 31) - 9] = lo16s(value); break;
        case 12: case 13: case 14: g.sxy[(reg & 31) - 12] = {lo16s(value), hi16s(value)}; break;
        case 15:
            // The shift runs from the oldest entry to the newest. In the opposite order the new
            // value would be copied into all three entries.
            g.sxy[0] = g.sxy[1];
            g.sxy[1] = g.sxy[2];
            g.sxy[2] = {lo16s(value), hi16s(value)};
            break;
        case 16: case 17: case 18: case 19: g.sz[(reg & 31) - 16] = lo16(value); break;
        case 20: case 21: case 22: g.rgb[(reg & 31) - 20] = unpack_colour(value); break;
        case 23: g.res1 = value; break;
        case 24: g.mac0 = static_cast<std::int32_t>(value); break;
        case 25: case 26: case 27: g.mac[(reg & 31) - 25] = static_cast<std::int32_t>(value); break;
        case 28:
            // Each five-bit field is scaled by 128, so 31 becomes 0xF80, the upper limit used by
            // orgb, and the same 15 bits read back. Bits 15-31 of the word are ignored.
            g.ir[0] = static_cast<std::int16_t>((value & 0x1F) << 7);
            g.ir[1] = static_cast<std::int16_t>(((value >> 5) & 0x1F) << 7);
            g.ir[2] = static_cast<std::int16_t>(((value >> 10) & 0x1F) << 7);
            break;
        case 29: break;
        case 30:
            g.lzcs = value;
            // The count is worked out at write time, so a read of register 31 is a plain load.
            // Writes to 31 are ignored below, which keeps the count matched to the last LZCS
            // written.
            g.lzcr = leading_sign_bits(value);
            break;
        default: break;
    }
}

std::uint32_t gte_read_control(const Gte& g, std::uint32_t reg) noexcept {
    switch (reg & 31) {
        case 0: case 1: case 2: case 3: case 4: return read_matrix(g.rotation, reg & 31);
        case 5: case 6: case 7: return static_cast<std::uint32_t>(g.translation[(reg & 31) - 5]);
        case 8: case 9: case 10: case 11: case 12: return read_matrix(g.light, (reg & 31) - 8);
        case 13: case 14: case 15:
            return static_cast<std::uint32_t>(g.background_colour[(reg & 31) - 13]);
        case 16: case 17: case 18: case 19: case 20:
            return read_matrix(g.light_colour, (reg & 31) - 16);
        case 21: case 22: case 23: return static_cast<std::uint32_t>(g.far_colour[(reg & 31) - 21]);
        case 24: return static_cast<std::uint32_t>(g.ofx);
        case 25: return static_cast<std::uint32_t>(g.ofy);
        // H is used unsigned but reads back with bit 15 copied upwards.
        case 26: return sext(static_cast<std::int16_t>(g.h));
        case 27: return sext(g.dqa);
        case 28: return static_cast<std::uint32_t>(g.dqb);
        case 29: return sext(g.zsf3);
        case 30: return sext(g.zsf4);
        default: return g.flag;
    }
}

void gte_write_control(Gte& g, std::uint32_t reg, std::uint32_t value) noexcept {
    const auto s32 = static_cast<std::int32_t>(value);
    switch (reg & 31) {
        case 0: case 1: case 2: case 3: case 4: write_matrix(g.rotation, reg & 31, value); break;
        case 5: case 6: case 7: g.translation[(reg & 31) - 5] = s32; break;
        case 8: case 9: case 10: case 11: case 12: write_matrix(g.light, (reg & 31) - 8, value); break;
        case 13: case 14: case 15: g.background_colour[(reg & 31) - 13] = s32; break;
        case 16: case 17: case 18: case 19: case 20:
            write_matrix(g.light_colour, (reg & 31) - 16, value);
            break;
        case 21: case 22: case 23: g.far_colour[(reg & 31) - 21] = s32; break;
        case 24: g.ofx = s32; break;
        case 25: g.ofy = s32; break;
        // H is stored as an unsigned 16-bit value: 0x8000 stays 32768 in the field although it
        // reads back as 0xFFFF8000.
        case 26: g.h = lo16(value); break;
        case 27: g.dqa = lo16s(value); break;
        case 28: g.dqb = s32; break;
        case 29: g.zsf3 = lo16s(value); break;
        case 30: g.zsf4 = lo16s(value); break;
        default:
            // Bits 0-11 and bit 31 of the written word are discarded. Bit 31 is then rebuilt from
            // the error bits: 0x00002000 is stored as 0x80002000, while 0x80000000 alone is stored
            // as 0.
            g.flag = value & 0x7FFFF000u;
            if (value & kGteFlagErrorMask) g.flag |= kGteFlagError;
            break;
    }
}

}  // namespace corvane
