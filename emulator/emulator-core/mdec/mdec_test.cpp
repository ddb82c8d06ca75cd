// The MDEC: registers and the reset latch, commands and tables, the input
// cap, block decoding, the IDCT against a floating-point reference, colour
// conversion and the four output depths.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstdint>
#include <numbers>
#include <random>
#include <vector>

#include "emulator-core/mdec/mdec.hpp"

namespace corvane {
namespace {

constexpr std::uint32_t kCmdDecode = 1u << 29;
constexpr std::uint32_t kCmdQuant = 2u << 29;
constexpr std::uint32_t kCmdScale = 3u << 29;
constexpr std::uint32_t kDepth4 = 0u << 27;
constexpr std::uint32_t kDepth8 = 1u << 27;
constexpr std::uint32_t kDepth24 = 2u << 27;
constexpr std::uint32_t kDepth15 = 3u << 27;
constexpr std::uint32_t kSigned = 1u << 26;
constexpr std::uint32_t kBit15 = 1u << 25;

void data(Mdec& m, std::uint32_t v, std::uint64_t cycle = 0) { mdec_write_register(m, kMdecData, v, cycle); }
void control(Mdec& m, std::uint32_t v, std::uint64_t cycle) { mdec_write_register(m, kMdecControl, v, cycle); }
std::uint32_t status(Mdec& m, std::uint64_t cycle) { return mdec_read_register(m, kMdecControl, cycle); }

// A DC-only block: q = 0, so the coefficient is v * 32.
void flat_block(std::vector<std::uint16_t>& out, int v) {
    out.push_back(static_cast<std::uint16_t>(v & 0x3FF));
    out.push_back(kMdecEndCode);
}

// Scale row 0 at 32767 (4095 after the division by 8), the rest 0: a DC-only
// block of value 32 * v comes out flat, and the values used below were worked
// out by hand from the two passes: v -10 -> -5, -8 -> -4, -4 -> -2, -2 -> -1,
// 7 -> 3, 33 -> 16, -32 -> -16, -200 -> -100, 201 -> 100.
void load_flat_scale(Mdec& m) {
    data(m, kCmdScale);
    for (int i = 0; i < 32; ++i) {
        data(m, i < 4 ? 0x7FFF7FFFu : 0u);
    }
}

void decode(Mdec& m, std::uint32_t command, std::vector<std::uint16_t> halves) {
    if (halves.size() % 2) {
        halves.push_back(kMdecEndCode);
    }
    data(m, command | static_cast<std::uint32_t>(halves.size() / 2));
    for (std::size_t i = 0; i < halves.size(); i += 2) {
        data(m, halves[i] | (static_cast<std::uint32_t>(halves[i + 1]) << 16));
    }
}

std::vector<std::uint16_t> read_halves(Mdec& m, std::size_t words) {
    std::vector<std::uint32_t> buf(words);
    mdec_dma_out(m, buf);
    std::vector<std::uint16_t> out;
    for (const std::uint32_t w : buf) {
        out.push_back(static_cast<std::uint16_t>(w));
        out.push_back(static_cast<std::uint16_t>(w >> 16));
    }
    return out;
}

TEST(MdecRegisters, ResetLatchLastsThirteenOrThirtyNineCycles) {
    struct Case {
        bool busy_before;
        std::uint64_t offset;
        std::uint32_t expected;
    };
    // After the reset a scale command (busy, 32 words) makes the computed
    // status 0xA004001F, so each read shows whether the latch still holds.
    for (const Case c : {Case{false, 1, 0x80040000}, Case{false, 12, 0x80040000}, Case{false, 13, 0xA004001F},
                         Case{true, 12, 0xA0040000}, Case{true, 38, 0xA0040000}, Case{true, 39, 0xA004001F}}) {
        Mdec m;
        if (c.busy_before) {
            data(m, kCmdQuant);
        }
        control(m, 0x80000000, 100);
        data(m, kCmdScale, 101);
        EXPECT_EQ(status(m, 100 + c.offset), c.expected) << c.busy_before << " +" << c.offset;
    }
}

TEST(MdecRegisters, ControlWriteInsideTheResetWindowOnlyLatches) {
    Mdec m;
    control(m, 0x80000000, 100);
    control(m, 0x60000000, 104);  // inside the 5-cycle window: latched
    EXPECT_FALSE(m.dma_in_enabled);
    EXPECT_FALSE(m.dma_out_enabled);
    EXPECT_EQ(status(m, 142), 0x60000000u);  // bit 29 set: 39 cycles from the write
    EXPECT_EQ(status(m, 143), 0x80040000u);
    control(m, 0x60000000, 150);  // the window is used up: applied
    EXPECT_TRUE(m.dma_in_enabled);
    EXPECT_TRUE(m.dma_out_enabled);

    Mdec late;
    control(late, 0x80000000, 100);
    control(late, 0x40000000, 105);
    EXPECT_TRUE(late.dma_in_enabled);
}

TEST(MdecRegisters, StatusFieldsAndDataReadsWithoutOutput) {
    Mdec m;
    control(m, 0x80000000, 0);
    EXPECT_EQ(status(m, 100) & 0xFFFF, 0u);  // idle after a reset
    data(m, 0x00000000, 100);                // a command without parameters
    EXPECT_EQ(status(m, 101) & 0xFFFF, 0xFFFFu);
    EXPECT_EQ(mdec_read_register(m, kMdecData, 102), 0u);

    // A decode command: depth and signed bits shown in 23-26, the data-in
    // request in 28 once enabled, the remaining count in 0-15.
    control(m, 0x40000000, 103);
    data(m, kCmdDecode | kDepth15 | kSigned | kBit15 | 3, 104);
    EXPECT_EQ(status(m, 105), 0x80040000u | (1u << 29) | (1u << 28) | (0xFu << 23) | 2u);
    EXPECT_EQ(mdec_read_register(m, kMdecData, 106), kCmdDecode | kDepth15 | kSigned | kBit15 | 3);
    // Other addresses read 0 and ignore writes.
    EXPECT_EQ(mdec_read_register(m, 0x1F801828, 107), 0u);
}

// The trace switch is read once per process: the lines are checked in a
// fresh process with CORVANE_TRACE_MDEC_IO present (empty, still on).
TEST(MdecRegisters, TraceLinesWhenTheSwitchIsPresent) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("CORVANE_TRACE_MDEC_IO", "", 1);
            Mdec m;
            mdec_write_register(m, 0xBF801824, 0x80000000, 7);
            (void)mdec_read_register(m, 0xBF801824, 8);
            mdec_write_register(m, kMdecData, 0x60000000, 12345678901ull);
            (void)mdec_read_register(m, kMdecData, 12345678902ull);
            std::fflush(stderr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^\\[mdec-io\\] w cycle=7 addr=0xbf801824 value=0x80000000\n"
        "\\[mdec-io\\] r cycle=8 addr=0xbf801824 value=0x80040000\n"
        "\\[mdec-io\\] w cycle=12345678901 addr=0x1f801820 value=0x60000000\n"
        "\\[mdec-io\\] r cycle=12345678902 addr=0x1f801820 value=0x60000000\n$");
}

TEST(MdecRegisters, DecodeWithWordCountZeroKeepsBusyAndQueues) {
    Mdec m;
    load_flat_scale(m);
    std::vector<std::uint16_t> blocks;
    flat_block(blocks, 33);
    flat_block(blocks, 33);
    decode(m, kCmdDecode | kDepth8, blocks);
    ASSERT_EQ(m.output.size(), 32u);  // one block decoded, one waiting
    ASSERT_EQ(m.input.size(), 2u);
    data(m, kCmdDecode | kDepth8);
    EXPECT_NE(m.status & kMdecBusy, 0u);
    EXPECT_EQ(m.output.size(), 32u);
    EXPECT_EQ(m.input.size(), 2u);
    data(m, kCmdDecode | kDepth8 | 1);  // a count clears both
    EXPECT_TRUE(m.output.empty());
    EXPECT_TRUE(m.input.empty());
}

TEST(MdecRegisters, DecodeInputByDma) {
    // A DMA-in transfer counts its words off the parameters (not below 0),
    // empties both queues before taking its words, decodes, and leaves busy
    // set while output waits or input is left.
    struct Case {
        const char* what;
        std::uint32_t count;
        std::vector<std::uint32_t> by_register, by_dma;
        std::uint32_t remaining;
        bool busy;
        std::size_t output, input;
    };
    const Case cases[] = {
        {"one whole block", 10, {}, {0xFE000021}, 9, true, 32, 0},
        {"a cut block", 10, {}, {0x00000021}, 9, false, 0, 0},
        {"more words than expected", 3, {}, std::vector<std::uint32_t>(5, 0xFE000021), 0, true, 32, 8},
        // The register word (a block start) is dropped with the queues.
        {"after a register word", 10, {0x00000021}, {0xFE000021}, 8, true, 32, 0},
    };
    for (const Case& c : cases) {
        Mdec m;
        load_flat_scale(m);
        data(m, kCmdDecode | kDepth8 | c.count);
        for (const std::uint32_t w : c.by_register) {
            data(m, w);
        }
        mdec_dma_in(m, c.by_dma);
        EXPECT_EQ(m.remaining, c.remaining) << c.what;
        EXPECT_EQ(status(m, 0) & 0xFFFF, (c.remaining - 1) & 0xFFFF) << c.what;
        EXPECT_EQ((m.status & kMdecBusy) != 0, c.busy) << c.what;
        EXPECT_EQ(m.output.size(), c.output) << c.what;
        EXPECT_EQ(m.input.size(), c.input) << c.what;
        if (c.output != 0) {
            EXPECT_EQ(m.output.at(0), 0x9090) << c.what;
        }
    }
}

TEST(MdecTables, QuantAndScaleWordsLandWhereTheyBelong) {
    Mdec m;
    data(m, kCmdQuant | 1);
    for (std::uint32_t i = 0; i < 32; ++i) {
        data(m, 0x04030201u + 0x04040404u * i);
    }
    EXPECT_EQ(m.status & kMdecBusy, 0u);
    EXPECT_EQ(m.quant_luma[0], 1);
    EXPECT_EQ(m.quant_luma[63], 64);
    EXPECT_EQ(m.quant_chroma[0], 65);
    EXPECT_EQ(m.quant_chroma[63], 128);

    // Luminance only: 16 words, the chrominance table untouched.
    data(m, kCmdQuant);
    for (std::uint32_t i = 0; i < 16; ++i) {
        data(m, 0x09090909);
    }
    EXPECT_EQ(m.remaining, 0u);
    EXPECT_EQ(m.quant_luma[5], 9);
    EXPECT_EQ(m.quant_chroma[5], 70);

    // Scale entry e = 8u + x arrives as e; P[u][x] is it divided by 8.
    data(m, kCmdScale);
    for (std::uint32_t i = 0; i < 32; ++i) {
        const std::uint32_t lo = static_cast<std::uint16_t>(-8 * static_cast<int>(2 * i) - 3);
        const std::uint32_t hi = static_cast<std::uint16_t>(-8 * static_cast<int>(2 * i + 1) - 3);
        data(m, lo | (hi << 16));
    }
    mdec_prepare_matrix(m);
    for (int e = 0; e < 64; ++e) {
        EXPECT_EQ(m.matrix[static_cast<std::size_t>(e)], -e - 1) << e;  // (-8e - 3) >> 3
    }

    // The same tables by DMA, whatever the parameter count was.
    Mdec d;
    data(d, kCmdScale);
    data(d, 0);
    std::vector<std::uint32_t> words(40, 0x00080010);
    mdec_dma_in(d, words);
    EXPECT_EQ(d.remaining, 0u);
    EXPECT_EQ(d.status & (kMdecBusy | kMdecInputTaken), kMdecInputTaken);
    EXPECT_EQ(d.scale[0], 2);
    EXPECT_EQ(d.scale[8], 1);
}

TEST(MdecDecode, BlockCoefficients) {
    struct Case {
        const char* what;
        std::vector<std::uint16_t> halves;
        std::uint8_t table0;
        std::uint8_t table_k;
        std::size_t position;  // block position checked
        int expected;
        std::size_t consumed;
    };
    const std::vector<Case> cases = {
        {"DC q=0 -512", {0x0200, 0xFE00}, 4, 1, 0, -16384, 2},
        {"DC q!=0 clamps", {0x0600, 0xFE00}, 4, 1, 0, -0x4000, 2},
        {"DC table 0 negative", {0x07FB, 0xFE00}, 0, 1, 0, 8, 2},
        {"DC table 0 positive", {0x0405, 0xFE00}, 0, 1, 0, -8, 2},
        {"DC scaled", {0x0464, 0xFE00}, 2, 1, 0, 3192, 2},
        {"DC clamps high", {0x05FF, 0xFE00}, 255, 1, 0, 0x3FFF, 2},
        {"leading end codes skipped", {0xFE00, 0xFE00, 0x0001, 0xFE00}, 1, 1, 0, 32, 4},
        // q = 2, table[1] = 3: t = 6; 2 * -7 * 6 = -84 -> -96, + 8.
        {"AC negative", {0x0800, 0x03F9, 0xFE00}, 1, 3, 8, -88, 3},
        {"AC positive", {0x0800, 0x0007, 0xFE00}, 1, 3, 8, 72, 3},
        {"AC with t = 0", {0x0000, 0x0007, 0xFE00}, 1, 3, 8, 224, 3},
        // A run to position 3 of the zigzag (block position 2).
        {"AC after a run", {0x0800, 0x0805, 0xFE00}, 1, 3, 2, 40, 3},
        // A run past 63 ends the block and stores nothing.
        {"run past the end", {0x0800, 0xFC05, 0x0001}, 1, 3, 63, 0, 2},
        // k = 63 ends the block without reading the end code.
        {"last coefficient", {0x0800, 0xF805, 0xFE00}, 1, 3, 63, 40, 2},
    };
    for (const Case& c : cases) {
        MdecQueue q;
        for (const std::uint16_t h : c.halves) {
            q.push(h);
        }
        std::array<std::uint8_t, 64> table{};
        table.fill(c.table_k);
        table[0] = c.table0;
        std::array<std::int16_t, 64> block{};
        std::size_t pos = 0;
        ASSERT_TRUE(mdec_decode_block(q, pos, table.data(), block)) << c.what;
        EXPECT_EQ(block[c.position], c.expected) << c.what;
        EXPECT_EQ(pos, c.consumed) << c.what;
    }
}

TEST(MdecDecode, MacroblockCutByTheInputEndIsDroppedWhole) {
    Mdec m;
    load_flat_scale(m);
    std::vector<std::uint16_t> partial;
    flat_block(partial, 33);
    partial.push_back(0x0001);  // the second block has no end code
    data(m, kCmdDecode | kDepth15 | 100);
    data(m, partial[0] | (partial[1] << 16));
    data(m, partial[2] | (0x0021u << 16));  // (a DC that never completes)
    EXPECT_EQ(read_halves(m, 4), std::vector<std::uint16_t>(8, 0));
    EXPECT_TRUE(m.input.empty());
    EXPECT_EQ(m.macroblocks, 0u);
    // Fresh input decodes from its own start.
    std::vector<std::uint16_t> whole;
    for (int b = 0; b < 6; ++b) {
        flat_block(whole, b < 2 ? 0 : 33);
    }
    for (std::size_t i = 0; i < whole.size(); i += 2) {
        data(m, whole[i] | (static_cast<std::uint32_t>(whole[i + 1]) << 16));
    }
    EXPECT_EQ(read_halves(m, 1)[0], 0x4A52);  // Y 16 unsigned: 18 in each field
    EXPECT_EQ(m.macroblocks, 1u);
}

TEST(MdecDecode, ColourConversionAndPacking) {
    struct Case {
        int y, cr, cb;  // DC values of the blocks (see load_flat_scale)
        std::uint16_t signed15, unsigned15;
        std::array<std::uint8_t, 3> unsigned24, signed24;
    };
    // Hand-worked from the conversion formulas. Y -2, -1 and -4 are the
    // signed 15-bit components -4..-1, which are 0 in five bits.
    const Case cases[] = {
        {-4, 0, 0, 0x0000, 0x4210, {0x7E, 0x7E, 0x7E}, {0xFE, 0xFE, 0xFE}},
        {-2, 0, 0, 0x0000, 0x4210, {0x7F, 0x7F, 0x7F}, {0xFF, 0xFF, 0xFF}},
        {-8, 0, 0, 0x0000, 0x4210, {0x7C, 0x7C, 0x7C}, {0xFC, 0xFC, 0xFC}},
        {-10, 0, 0, 0x7FFF, 0x3DEF, {0x7B, 0x7B, 0x7B}, {0xFB, 0xFB, 0xFB}},
        {-4, 33, 0, 0x03C3, 0x41D3, {0x94, 0x73, 0x7E}, {0x14, 0xF3, 0xFE}},
        {33, -32, 33, 0x187F, 0x5A6F, {0x7A, 0x96, 0xAC}, {0xFA, 0x16, 0x2C}},
        {7, -200, 201, 0x40B0, 0x7EA0, {0x00, 0xA8, 0xFF}, {0x80, 0x28, 0x7F}},
    };
    for (const Case& c : cases) {
        std::vector<std::uint16_t> mb;
        flat_block(mb, c.cr);
        flat_block(mb, c.cb);
        for (int b = 0; b < 4; ++b) {
            flat_block(mb, c.y);
        }
        const auto run = [&](std::uint32_t depth) {
            Mdec m;
            load_flat_scale(m);
            decode(m, kCmdDecode | depth, mb);
            const std::size_t words = (depth & kDepth15) == kDepth15 ? 128 : 192;
            std::vector<std::uint16_t> out = read_halves(m, words);
            EXPECT_EQ(m.macroblocks, 1u);
            EXPECT_TRUE(m.output.empty());
            return out;
        };
        const std::string what = std::to_string(c.y) + "," + std::to_string(c.cr) + "," + std::to_string(c.cb);
        const auto with_bit15 = static_cast<std::uint16_t>(c.signed15 | 0x8000);
        for (const auto& [depth, want] : {std::pair{kDepth15 | kSigned, c.signed15}, std::pair{kDepth15, c.unsigned15},
                                          std::pair{kDepth15 | kSigned | kBit15, with_bit15}}) {
            const std::vector<std::uint16_t> out = run(depth);
            EXPECT_TRUE(std::all_of(out.begin(), out.end(), [&](std::uint16_t h) { return h == want; }))
                << what << " depth " << std::hex << depth << ": " << out[0] << " want " << want;
        }
        for (const bool is_signed : {false, true}) {
            const std::vector<std::uint16_t> out = run(kDepth24 | (is_signed ? kSigned : 0));
            const auto& want = is_signed ? c.signed24 : c.unsigned24;
            for (std::size_t i = 0; i < 768; ++i) {
                const std::uint8_t byte = static_cast<std::uint8_t>(out[i / 2] >> (8 * (i & 1)));
                ASSERT_EQ(byte, want[i % 3]) << what << " signed " << is_signed << " byte " << i;
            }
        }
    }
}

TEST(MdecDecode, PixelsComeFromTheirBlocksAndChromaCoversTwoByTwo) {
    // An identity scale (P[u][u] = 4095, the rest 0) and one coefficient give
    // a single lit pixel. Where a monochrome block shows it tells where a
    // colour macroblock must: in the block's quadrant for Y1-Y4, as a 2x2
    // square for Cr (moving R and G) and Cb (moving G and B).
    const auto load_identity_scale = [](Mdec& m) {
        data(m, kCmdScale);
        for (std::uint32_t i = 0; i < 32; ++i) {
            std::uint32_t w = 0;
            for (std::uint32_t h = 0; h < 2; ++h) {
                const std::uint32_t e = 2 * i + h;
                if (e / 8 == e % 8) {
                    w |= 0x7FFFu << (16 * h);
                }
            }
            data(m, w);
        }
    };
    // DC 0, then value 511 at coefficient 20 (run 19), q = 0.
    const std::vector<std::uint16_t> lone = {0x0000, (19u << 10) | 0x1FF, kMdecEndCode};
    const std::vector<std::uint16_t> dark = {0x0000, kMdecEndCode};

    Mdec mono;
    load_identity_scale(mono);
    decode(mono, kCmdDecode | kDepth8, lone);
    std::vector<std::size_t> lit;
    const std::vector<std::uint16_t> halves = read_halves(mono, 32);
    for (std::size_t i = 0; i < 64; ++i) {
        if (static_cast<std::uint8_t>(halves[i / 2] >> (8 * (i & 1))) != 0x80) {
            lit.push_back(i);
        }
    }
    ASSERT_EQ(lit.size(), 1u);
    // Coefficient 20 sits at block position 5 (row 0, column 5); through the
    // two passes it lights pixel 40 (row 5, column 0): the low byte of
    // halfword 20 in 8-bit output, bits 0-3 of halfword 10 in 4-bit output.
    EXPECT_EQ(lit[0], 40u);
    EXPECT_EQ(halves[20], 0x80FF);
    Mdec nibbles;
    load_identity_scale(nibbles);
    decode(nibbles, kCmdDecode | kDepth4, lone);
    std::vector<std::uint16_t> want4(16, 0x8888);
    want4[10] = 0x888F;
    EXPECT_EQ(read_halves(nibbles, 8), want4);
    const int r = static_cast<int>(lit[0] / 8);
    const int c = static_cast<int>(lit[0] % 8);
    ASSERT_NE(r, c) << "a transposed placement must show";

    struct Case {
        const char* what;
        int block;  // Cr, Cb, Y1, Y2, Y3, Y4
        int row, col, size;
        std::array<bool, 3> moved;  // R, G, B
    };
    const Case cases[] = {
        {"Cr", 0, 2 * r, 2 * c, 2, {true, true, false}}, {"Cb", 1, 2 * r, 2 * c, 2, {false, true, true}},
        {"Y1", 2, r, c, 1, {true, true, true}},          {"Y2", 3, r, 8 + c, 1, {true, true, true}},
        {"Y3", 4, 8 + r, c, 1, {true, true, true}},      {"Y4", 5, 8 + r, 8 + c, 1, {true, true, true}},
    };
    for (const Case& k : cases) {
        Mdec m;
        load_identity_scale(m);
        std::vector<std::uint16_t> mb;
        for (int b = 0; b < 6; ++b) {
            const auto& blk = b == k.block ? lone : dark;
            mb.insert(mb.end(), blk.begin(), blk.end());
        }
        decode(m, kCmdDecode | kDepth24, mb);
        const std::vector<std::uint16_t> out = read_halves(m, 192);
        for (int y = 0; y < 16; ++y) {
            for (int x = 0; x < 16; ++x) {
                const bool inside = y >= k.row && y < k.row + k.size && x >= k.col && x < k.col + k.size;
                for (int comp = 0; comp < 3; ++comp) {
                    const std::size_t i = static_cast<std::size_t>(3 * (16 * y + x) + comp);
                    const auto byte = static_cast<std::uint8_t>(out[i / 2] >> (8 * (i & 1)));
                    const bool moved = inside && k.moved[static_cast<std::size_t>(comp)];
                    ASSERT_EQ(byte != 0x80, moved) << k.what << " pixel " << y << "," << x << " component " << comp;
                }
            }
        }
    }
}

TEST(MdecDecode, ChromaBlocksUseTheChromaTable) {
    // DC halfwords with q = 1 and value 33: table[0] = 2 gives 33 * 32 - 8
    // = 1048 (a flat 16 after the IDCT), table[0] = 0 gives -8 (a flat 0).
    const auto run = [](std::uint8_t luma0, std::uint8_t chroma0, std::uint32_t command, int blocks,
                        std::size_t words) {
        Mdec m;
        load_flat_scale(m);
        data(m, kCmdQuant | 1);
        for (std::uint32_t i = 0; i < 32; ++i) {
            data(m, i == 0 ? luma0 : i == 16 ? chroma0 : 0u);
        }
        std::vector<std::uint16_t> halves;
        for (int b = 0; b < blocks; ++b) {
            halves.push_back(b == 1 ? 0x0000 : 0x0421);  // Cb stays dark
            halves.push_back(kMdecEndCode);
        }
        decode(m, command, halves);
        return read_halves(m, words);
    };
    // Monochrome blocks take the luminance table.
    EXPECT_EQ(run(2, 0, kCmdDecode | kDepth8, 1, 1)[0], 0x9090);
    // Colour: Cr 16 through the chrominance table, Y 0 through the
    // luminance one: R = 0 + 22, G = 0 - 11, B = 0.
    const std::vector<std::uint16_t> rgb = run(0, 2, kCmdDecode | kDepth24, 6, 2);
    EXPECT_EQ(rgb[0], 0x7596);
    EXPECT_EQ(rgb[1] & 0xFF, 0x80);
}

TEST(MdecDecode, MonochromeDepthsAndAnAllZeroScale) {
    struct Case {
        std::uint32_t depth;
        bool flat_scale;
        std::uint16_t want;
        std::size_t halves;
    };
    // Flat 16: byte 0x90 (0x10 signed), nibble (0x90 + 8) >> 4 = 9. With an
    // all-zero scale every pixel is 0: 0x80 unsigned.
    for (const Case c : {Case{kDepth8, true, 0x9090, 32}, Case{kDepth8 | kSigned, true, 0x1010, 32},
                         Case{kDepth4, true, 0x9999, 16}, Case{kDepth4 | kSigned, true, 0x1111, 16},
                         Case{kDepth8, false, 0x8080, 32}, Case{kDepth8 | kSigned, false, 0x0000, 32},
                         Case{kDepth4, false, 0x8888, 16}}) {
        Mdec m;
        if (c.flat_scale) {
            load_flat_scale(m);
        }
        std::vector<std::uint16_t> blocks;
        flat_block(blocks, 33);
        flat_block(blocks, 33);
        decode(m, kCmdDecode | c.depth, blocks);
        const std::vector<std::uint16_t> out = read_halves(m, c.halves);  // two blocks' worth
        EXPECT_TRUE(std::all_of(out.begin(), out.end(), [&](std::uint16_t h) { return h == c.want; }))
            << std::hex << c.depth << " " << out[0];
        EXPECT_EQ(m.macroblocks, 2u);
    }
    // An all-zero scale in 24-bit output: 0x80 bytes.
    Mdec m;
    std::vector<std::uint16_t> mb;
    for (int b = 0; b < 6; ++b) {
        flat_block(mb, 100);
    }
    decode(m, kCmdDecode | kDepth24, mb);
    const std::vector<std::uint16_t> out = read_halves(m, 192);
    EXPECT_TRUE(std::all_of(out.begin(), out.end(), [](std::uint16_t h) { return h == 0x8080; }));
}

TEST(MdecDecode, OutputReadsAndDmaTail) {
    Mdec m;
    load_flat_scale(m);
    std::vector<std::uint16_t> blocks;
    flat_block(blocks, 33);
    decode(m, kCmdDecode | kDepth8, blocks);
    // The data register takes two halfwords a read.
    EXPECT_EQ(mdec_read_register(m, kMdecData, 0), 0x90909090u);
    EXPECT_EQ(status(m, 0) >> 31, 0u);
    // DMA beyond what the MDEC has delivers zeros.
    std::vector<std::uint32_t> rest(20, 0xDEADBEEF);
    mdec_dma_out(m, rest);
    EXPECT_EQ(rest[14], 0x90909090u);
    EXPECT_EQ(rest[15], 0u);
    EXPECT_EQ(rest[19], 0u);
    EXPECT_EQ(status(m, 0) >> 31, 1u);
    // An empty output reads as the command word.
    EXPECT_EQ(mdec_read_register(m, kMdecData, 0), kCmdDecode | kDepth8 | 1);

    // The read that empties the output decodes the next block at once, so
    // the status shows output waiting again.
    Mdec two;
    load_flat_scale(two);
    std::vector<std::uint16_t> pair;
    flat_block(pair, 33);
    flat_block(pair, 7);
    decode(two, kCmdDecode | kDepth8, pair);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(mdec_read_register(two, kMdecData, 0), 0x90909090u) << i;
    }
    EXPECT_EQ(two.macroblocks, 2u);
    EXPECT_EQ(status(two, 0) >> 31, 0u);
    EXPECT_EQ(mdec_read_register(two, kMdecData, 0), 0x83838383u);
}

TEST(MdecQueues, InputIsCappedAtOneRamOfHalfwords) {
    // One block that decodes at once, then more words than the cap: the
    // decoder stops after the first block's output and the rest waits.
    Mdec m;
    data(m, kCmdDecode | kDepth8 | 0xFFFF);
    std::vector<std::uint32_t> words(kMdecInputCapacity, 0x00010001);
    words[0] = 0xFE000021;
    mdec_dma_in(m, words);
    EXPECT_EQ(m.output.size(), 32u);
    EXPECT_EQ(m.input.size(), kMdecInputCapacity - 2);
    EXPECT_EQ(m.remaining, 0u);
    EXPECT_NE(m.status & kMdecBusy, 0u);
}

TEST(MdecIdct, MatchesAFloatingPointReferenceWithinOne) {
    // The usual scale table: 32768 * a(u) * cos((2x + 1) u pi / 16), a(0) =
    // 1/sqrt(2), uploaded row by row; then one pass is a quarter of the
    // orthonormal 1-D inverse DCT, and the MDEC's output the 2-D one / 16.
    Mdec m;
    data(m, kCmdScale);
    std::array<int, 64> entry{};
    for (int u = 0; u < 8; ++u) {
        for (int x = 0; x < 8; ++x) {
            const double a = u == 0 ? 1.0 / std::numbers::sqrt2 : 1.0;
            entry[static_cast<std::size_t>(u * 8 + x)] =
                static_cast<int>(std::lround(32767.0 * a * std::cos((2 * x + 1) * u * std::numbers::pi / 16)));
        }
    }
    for (std::size_t i = 0; i < 32; ++i) {
        const auto lo = static_cast<std::uint16_t>(entry[2 * i]);
        const auto hi = static_cast<std::uint16_t>(entry[2 * i + 1]);
        data(m, lo | (static_cast<std::uint32_t>(hi) << 16));
    }
    mdec_prepare_matrix(m);

    std::mt19937 rng(1234);
    long worst = 0;
    int nonzero = 0;
    for (int n = 0; n < 3000; ++n) {
        std::array<std::int16_t, 64> block{};
        const int count = 1 + static_cast<int>(rng() % 12);
        for (int k = 0; k < count; ++k) {
            block[rng() % 64] = static_cast<std::int16_t>(static_cast<int>(rng() % 2401) - 1200);
        }
        block[0] = static_cast<std::int16_t>(static_cast<int>(rng() % 4001) - 2000);
        if (n % 100 == 0) {
            block.fill(0);
        }
        std::array<double, 64> ref{};
        for (int y = 0; y < 8; ++y) {
            for (int x = 0; x < 8; ++x) {
                double s = 0;
                for (int i = 0; i < 8; ++i) {
                    for (int u = 0; u < 8; ++u) {
                        const double ai = i == 0 ? 1.0 / std::numbers::sqrt2 : 1.0;
                        const double au = u == 0 ? 1.0 / std::numbers::sqrt2 : 1.0;
                        s += block[static_cast<std::size_t>(8 * i + u)] * ai * au *
                             std::cos((2 * y + 1) * i * std::numbers::pi / 16) *
                             std::cos((2 * x + 1) * u * std::numbers::pi / 16);
                    }
                }
                // Row i of B runs down the output's rows after the second pass.
                ref[static_cast<std::size_t>(8 * x + y)] = std::clamp(s / 64.0, -128.0, 127.0);
            }
        }
        mdec_idct(m.matrix, block);
        for (std::size_t p = 0; p < 64; ++p) {
            worst = std::max(worst, std::labs(block[p] - std::lround(ref[p])));
            nonzero += block[p] != 0;
        }
    }
    EXPECT_LE(worst, 1);
    EXPECT_GT(nonzero, 100000);
}

}  // namespace
}  // namespace corvane
