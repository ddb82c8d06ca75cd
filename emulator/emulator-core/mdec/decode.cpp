// MDEC macroblock decoding: run-level decode with quantisation, the two-pass
// fixed-point IDCT, YCbCr to RGB and the 4/8/15/24-bit packings.
#include <algorithm>
#include <array>
#include <cstdint>

#include "emulator-core/mdec/mdec.hpp"

namespace corvane {

namespace {

using MdecBlock = std::array<std::int16_t, 64>;

// Coefficient k of a block goes to position kZigzag[k] (the JPEG zigzag with
// rows and columns exchanged).
constexpr std::array<std::uint8_t, 64> kZigzag = {
    0,  8,  1,  2,  9,  16, 24, 17, 10, 3,  4,  11, 18, 25, 32, 40, 33, 26, 19, 12, 5,  6,
    13, 20, 27, 34, 41, 48, 56, 49, 42, 35, 28, 21, 14, 7,  15, 22, 29, 36, 43, 50, 57, 58,
    51, 44, 37, 30, 23, 31, 38, 45, 52, 59, 60, 53, 46, 39, 47, 54, 61, 62, 55, 63,
};

// This range keeps a dequantised coefficient within 15 signed bits, which mdec_idct relies on for
// its 32-bit sums.
constexpr int clamp_coef(int v) { return std::clamp(v, -0x4000, 0x3FFF); }
constexpr int clamp8(int v) { return std::clamp(v, -128, 127); }

// Bits 0-9 as a signed 10-bit number.
constexpr int s10(std::uint16_t h) { return static_cast<int>(static_cast<std::uint32_t>(h) << 22) >> 22; }
// Pulls a non-zero coefficient 8 towards its opposite sign and leaves zero at zero, so a zero
// value never becomes a stray coefficient.
constexpr int round_term(int v) { return v < 0 ? 8 : (v > 0 ? -8 : 0); }

}  // namespace

// On false, `pos` has already moved and `block` may be partly filled, so the caller must discard
// both. Coefficients land in exchanged row/column order, which mdec_idct undoes.
bool mdec_decode_block(const MdecQueue& in, std::size_t& pos, const std::uint8_t* table, MdecBlock& block) {
    const std::size_t end = in.size();
    // End codes in front of a block are padding. This also swallows the end code left behind by a
    // block that filled position 63 and returned early.
    while (pos < end && in.at(pos) == kMdecEndCode) {
        ++pos;
    }
    if (pos == end) {
        return false;
    }
    block.fill(0);
    const std::uint16_t dc = in.at(pos++);
    // The upper six bits of the first halfword give one quantiser step (0-63) that holds for the
    // whole block.
    const int q = dc >> 10;
    const int v0 = s10(dc);
    // A step of 0 bypasses the table and scales by 32, which fits the coefficient range without
    // clamping (-512 gives -16384). Otherwise, with v0 = 100 and table[0] = 2, the result is 3200
    // - 8 = 3192.
    block[kZigzag[0]] = static_cast<std::int16_t>(q == 0 ? v0 * 32 : clamp_coef(v0 * 16 * table[0] + round_term(v0)));
    int k = 0;
    for (;;) {
        if (pos == end) {
            return false;
        }
        const std::uint16_t h = in.at(pos++);
        // The upper six bits count the zeros skipped before this coefficient: from k = 0, 0x0805
        // skips two and puts 5 at k = 3. The end code carries a run of 63, so it takes k to 64 or
        // more from anywhere and needs no test of its own.
        k += (h >> 10) + 1;
        if (k >= 64) {
            return true;
        }
        const int v = s10(h);
        const int t = q * table[k];
        // The mask rounds down to a multiple of 16, also for negatives, before the rounding term
        // is added: t = 5 gives 16 - 8 = 8 for v = 3, but -32 + 8 = -24 for v = -3. A zero table
        // entry takes the unquantised path just as a zero step does.
        const int c = t != 0 ? clamp_coef(((2 * v * t) & ~15) + round_term(v)) : v * 32;
        block[kZigzag[static_cast<std::size_t>(k)]] = static_cast<std::int16_t>(c);
        if (k == 63) {
            return true;
        }
    }
}

namespace {

// The 16x16 (colour) or 8x8 (monochrome) pixels of one macroblock into the
// output, in the depth the command selects.
void emit_colour(Mdec& m, const std::array<MdecBlock, 6>& blocks) {
    // Blocks arrive as Cr, Cb and then four luminance blocks: top left, top right, bottom left,
    // bottom right.
    const MdecBlock& cr = blocks[0];
    const MdecBlock& cb = blocks[1];
    const bool is_signed = (m.command & (1u << 26)) != 0;
    // With colour, every depth other than 2 falls through to the 15-bit packing.
    const bool depth24 = ((m.command >> 27) & 3) == 2;
    const std::uint16_t mask_bit = (m.command & (1u << 25)) ? 0x8000 : 0;
    std::array<std::uint8_t, 768> bytes{};
    std::size_t nbytes = 0;
    m.output.reserve_more(depth24 ? 384 : 256);
    for (int y = 0; y < 16; ++y) {
        for (int x = 0; x < 16; ++x) {
            const MdecBlock& yb = blocks[2 + (y >= 8 ? 2 : 0) + (x >= 8 ? 1 : 0)];
            const int lum = yb[static_cast<std::size_t>((y & 7) * 8 + (x & 7))];
            // One chroma sample covers 2x2 pixels. Pixel x = 9, y = 3 reads luminance block 3 at
            // index 25 and chroma index 12.
            const std::size_t ci = static_cast<std::size_t>((y >> 1) * 8 + (x >> 1));
            const int vr = cr[ci];
            const int vb = cb[ci];
            // Factors are scaled by 65536 and 0x8000 rounds to nearest: vr = 100 adds 140 to red.
            // Green sums both products before its single rounding; rounding each one separately
            // could change the result.
            const int r = lum + ((91881 * vr + 0x8000) >> 16);
            const int g = lum + ((-22525 * vb - 46813 * vr + 0x8000) >> 16);
            const int b = lum + ((116130 * vb + 0x8000) >> 16);
            if (depth24) {
                for (const int c : {r, g, b}) {
                    const int v = clamp8(c);
                    // Flipping bit 7 adds 128 modulo 256, so -128 becomes 0 and 127 becomes 255.
                    bytes[nbytes++] = static_cast<std::uint8_t>(is_signed ? v : (v ^ 0x80));
                }
                continue;
            }
            // Signed components are 5-bit two's complement; -4..-1 round to
            // 32, which is 0 in five bits: the mask keeps such a component
            // out of its neighbour's field (and red out of green, blue out of
            // the mask bit).
            const auto c5 = [is_signed](int c) -> std::uint16_t {
                if (is_signed) {
                    return static_cast<std::uint16_t>((((clamp8(c) & 0xFC) + 4) >> 3) & 0x1F);
                }
                // 132 is the 128 offset plus 4 for rounding to a multiple of 8. Clamping after the
                // shift handles out-of-range sums too: 0 gives 16, and 127 gives 32, cut to 31.
                return static_cast<std::uint16_t>(std::clamp((c + 132) >> 3, 0, 31));
            };
            m.output.push(static_cast<std::uint16_t>(c5(r) | (c5(g) << 5) | (c5(b) << 10) | mask_bit));
        }
    }
    // Runs only for 24-bit output, since nbytes stays 0 otherwise. Bytes follow each other as R,
    // G, B without padding, so two pixels share three halfwords.
    for (std::size_t i = 0; i < nbytes; i += 2) {
        m.output.push(static_cast<std::uint16_t>(bytes[i] | (bytes[i + 1] << 8)));
    }
}

// Produces 32 halfwords at 8 bits per pixel, or 16 at 4 bits, which is also what depths 2 and 3
// give here.
void emit_mono(Mdec& m, const MdecBlock& block) {
    const bool is_signed = (m.command & (1u << 26)) != 0;
    const bool depth8 = ((m.command >> 27) & 3) == 1;
    std::array<std::uint8_t, 64> bytes{};
    for (std::size_t i = 0; i < 64; ++i) {
        const int v = clamp8(block[i]);
        bytes[i] = static_cast<std::uint8_t>(is_signed ? v : v + 0x80);
    }
    if (depth8) {
        for (std::size_t i = 0; i < 64; i += 2) {
            m.output.push(static_cast<std::uint16_t>(bytes[i] | (bytes[i + 1] << 8)));
        }
        return;
    }
    for (std::size_t i = 0; i < 64; i += 4) {
        std::uint16_t h = 0;
        for (std::size_t j = 0; j < 4; ++j) {
            // Adding 8 rounds to the nearest nibble. 255 would round up to 16 and spill into the
            // next pixel, hence the cap at 15. The leftmost pixel takes the lowest nibble.
            const unsigned nib = std::min((bytes[i + j] + 8u) >> 4, 15u);
            h = static_cast<std::uint16_t>(h | (nib << (4 * j)));
        }
        m.output.push(h);
    }
}

}  // namespace

// Undoes the transposed storage of store_scale_word. That function clears matrix_ready, so the
// matrix is rebuilt once before the next decode and not for every block.
void mdec_prepare_matrix(Mdec& mdec) noexcept {
    for (std::size_t u = 0; u < 8; ++u) {
        for (std::size_t x = 0; x < 8; ++x) {
            mdec.matrix[u * 8 + x] = mdec.scale[x * 8 + u];
        }
    }
    mdec.matrix_ready = true;
}

// Each pass multiplies by P, and the first writes its result transposed into `t`. The output is
// therefore transposed against the input, which matches the exchanged zigzag and leaves pixels in
// row order. With coefficients within ±16384 and matrix entries within ±4096, eight products reach
// at most 2^29, so neither pass overflows 32 bits.
void mdec_idct(const std::array<std::int16_t, 64>& p, std::array<std::int16_t, 64>& block) noexcept {
    std::array<std::int32_t, 64> t{};
    bool any = false;
    for (std::size_t i = 0; i < 8; ++i) {
        const std::int16_t* row = &block[8 * i];
        std::array<std::int32_t, 8> acc{};
        bool row_any = false;
        for (std::size_t u = 0; u < 8; ++u) {
            const std::int32_t c = row[u];
            if (c == 0) {
                continue;
            }
            row_any = true;
            for (std::size_t x = 0; x < 8; ++x) {
                acc[x] += c * p[u * 8 + x];
            }
        }
        // `t` starts as zero, so an empty row can be skipped without writing its column.
        if (!row_any) {
            continue;
        }
        any = true;
        for (std::size_t x = 0; x < 8; ++x) {
            t[8 * x + i] = (acc[x] + 0x4000) >> 15;
        }
    }
    if (!any) {
        block.fill(0);
        return;
    }
    for (std::size_t j = 0; j < 8; ++j) {
        std::array<std::int32_t, 8> acc{};
        for (std::size_t i = 0; i < 8; ++i) {
            const std::int32_t c = t[8 * j + i];
            for (std::size_t x = 0; x < 8; ++x) {
                acc[x] += c * p[i * 8 + x];
            }
        }
        for (std::size_t x = 0; x < 8; ++x) {
            block[8 * j + x] = static_cast<std::int16_t>(clamp8((acc[x] + 0x4000) >> 15));
        }
    }
}

// `n` counts 32-bit words. Whole macroblocks are emitted, so the output can end up well above 2n
// halfwords.
void mdec_decode_pending(Mdec& mdec, std::size_t n) {
    while (mdec.output.size() < 2 * n) {
        if ((mdec.command >> 29) != 1 || !(mdec.status & kMdecBusy) || mdec.input.empty()) {
            return;
        }
        if (!mdec.matrix_ready) {
            mdec_prepare_matrix(mdec);
        }
        const bool colour = (mdec.command & (1u << 28)) != 0;
        std::array<MdecBlock, 6> blocks;
        std::size_t pos = 0;
        const std::size_t count = colour ? 6 : 1;
        for (std::size_t b = 0; b < count; ++b) {
            const std::uint8_t* table = (colour && b < 2) ? mdec.quant_chroma.data() : mdec.quant_luma.data();
            if (!mdec_decode_block(mdec.input, pos, table, blocks[b])) {
                // A macroblock cut off by the end of the input is dropped
                // whole, with everything left of the input.
                mdec.input.clear();
                return;
            }
            mdec_idct(mdec.matrix, blocks[b]);
        }
        // Input is consumed only after every block of the macroblock has decoded; until then `pos`
        // is the only record of progress.
        mdec.input.drop(pos);
        if (colour) {
            emit_colour(mdec, blocks);
        } else {
            emit_mono(mdec, blocks[0]);
        }
        if (mdec.macroblocks != UINT64_MAX) {
            ++mdec.macroblocks;
        }
    }
}

}  // namespace corvane
