/*
 * Checks the register moves on their own, without running a command. Some tests compare a write
 * with its read-back, and others inspect the fields of Gte directly, so that an error made alike
 * in both directions still shows. Registers whose write affects others, or whose value is derived,
 * have tests of their own. The last tests cover a new record and a full save and restore, where
 * the order and choice of registers matter.
 */
#include <gtest/gtest.h>

#include <cstdint>

#include "psx-gte-core/gte.hpp"

namespace corvane {
namespace {

// One row of a move table, used for data and control registers alike: `read` is the full 32-bit
// word expected after `written` went to `reg`.
struct MoveCase {
    std::uint32_t reg;
    std::uint32_t written;
    std::uint32_t read;
};

// Data registers: what a write of `written` reads back as, with the width and
// sign rules of each register.
TEST(GteDataRegisters, ReadBackFollowsWidthAndSign) {
    // Registers 15, 28, 29 and 31 are absent because they push, derive or ignore what is written.
    // The upper halves of many inputs are deliberately nonzero: 0xABCD7FFF to register 3 must lose
    // 0xABCD and, with bit 15 clear, read 0x00007FFF.
    const MoveCase cases[] = {
        {0, 0x8001'7FFF, 0x8001'7FFF},  {1, 0x1234'8001, 0xFFFF'8001}, {2, 0xFFFF'0001, 0xFFFF'0001},
        {3, 0xABCD'7FFF, 0x0000'7FFF},  {4, 0x0102'0304, 0x0102'0304}, {5, 0x0000'FFFF, 0xFFFF'FFFF},
        {6, 0xC0B0'A090, 0xC0B0'A090},  {7, 0xFFFF'8000, 0x0000'8000}, {8, 0x0001'8000, 0xFFFF'8000},
        {9, 0x0000'7FFF, 0x0000'7FFF},  {10, 0x7777'FFFE, 0xFFFF'FFFE}, {11, 0x0000'0123, 0x0000'0123},
        {12, 0xFC00'03FF, 0xFC00'03FF}, {13, 0x8000'7FFF, 0x8000'7FFF}, {14, 0x0001'FFFF, 0x0001'FFFF},
        {16, 0xFFFF'FFFF, 0x0000'FFFF}, {17, 0x0001'8000, 0x0000'8000}, {18, 0x0000'1234, 0x0000'1234},
        {19, 0xDEAD'BEEF, 0x0000'BEEF}, {20, 0x1122'3344, 0x1122'3344}, {21, 0xFFFF'FFFF, 0xFFFF'FFFF},
        {22, 0x8000'0001, 0x8000'0001}, {23, 0xCAFE'BABE, 0xCAFE'BABE}, {24, 0x8000'0000, 0x8000'0000},
        {25, 0xFFFF'FFFF, 0xFFFF'FFFF}, {26, 0x7FFF'FFFF, 0x7FFF'FFFF}, {27, 0x0000'0001, 0x0000'0001},
        {30, 0x1234'5678, 0x1234'5678},
    };
    for (const MoveCase& c : cases) {
        // A new record for each row keeps one row's write from influencing the next.
        Gte g;
        gte_write_data(g, c.reg, c.written);
        EXPECT_EQ(gte_read_data(g, c.reg), c.read) << "data register " << c.reg;
    }
}

TEST(GteDataRegisters, WritesLandInTheirFields) {
    Gte g;
    gte_write_data(g, 2, 0xFFFE'0003);
    gte_write_data(g, 5, 0x0000'8000);
    gte_write_data(g, 6, 0x3A30'2010);
    gte_write_data(g, 13, 0xFC00'03FF);
    gte_write_data(g, 21, 0x0403'0201);
    // Register 2 holds x and y of the second vector: the low half gives 3 and the high half 0xFFFE
    // gives -2. z belongs to register 3 and must stay 0.
    EXPECT_EQ(g.v[1], (GteVector16{3, -2, 0}));
    EXPECT_EQ(g.v[2].z, -0x8000);
    // The lowest byte comes first, so 0x3A302010 unpacks to 0x10, 0x20, 0x30, 0x3A.
    EXPECT_EQ(g.rgbc, (GteColour{0x10, 0x20, 0x30, 0x3A}));
    EXPECT_EQ(g.sxy[1], (GteScreenXy{0x3FF, -0x400}));
    EXPECT_EQ(g.rgb[1], (GteColour{1, 2, 3, 4}));
}

// Only the low five bits of the number count: 40 reaches register 8, and 90 reaches register 26.
TEST(GteDataRegisters, NumberIsTakenModulo32) {
    Gte g;
    gte_write_data(g, 32 + 8, 0x0000'1234);
    EXPECT_EQ(g.ir0, 0x1234);
    EXPECT_EQ(gte_read_data(g, 0xFFFF'FFE8), 0x1234u);  // ...E8 & 31 = 8
    gte_write_control(g, 64 + 26, 0x0000'0140);
    EXPECT_EQ(g.h, 0x140);
    EXPECT_EQ(gte_read_control(g, 32 + 26), 0x140u);
}

TEST(GteDataRegisters, SxypPushesTheScreenFifo) {
    Gte g;
    gte_write_data(g, 12, 0x0001'000A);
    gte_write_data(g, 13, 0x0002'000B);
    gte_write_data(g, 14, 0x0003'000C);
    // The push drops the oldest entry, 0x0001000A, and moves the other two down by one. Registers
    // 14 and 15 then both show the new value.
    gte_write_data(g, 15, 0xFFFF'0100);
    EXPECT_EQ(gte_read_data(g, 12), 0x0002'000Bu);
    EXPECT_EQ(gte_read_data(g, 13), 0x0003'000Cu);
    EXPECT_EQ(gte_read_data(g, 14), 0xFFFF'0100u);
    EXPECT_EQ(gte_read_data(g, 15), 0xFFFF'0100u);
}

TEST(GteDataRegisters, IrgbSetsOnlyTheIntermediateVector) {
    Gte g;
    // All bits set shows that the ones above bit 14 are ignored: each field becomes 31 << 7 =
    // 0xF80, and the read gives 0x7FFF.
    gte_write_data(g, 28, 0xFFFF'FFFF);
    EXPECT_EQ(g.ir, (std::array<std::int16_t, 3>{0xF80, 0xF80, 0xF80}));
    EXPECT_EQ(gte_read_data(g, 28), 0x7FFFu);
    EXPECT_EQ(gte_read_data(g, 29), 0x7FFFu);

    gte_write_data(g, 28, (3u << 10) | (17u << 5) | 1u);
    EXPECT_EQ(g.ir, (std::array<std::int16_t, 3>{1 << 7, 17 << 7, 3 << 7}));

    // Comparing whole records shows that no other field changed, which reading a few registers
    // could not prove.
    Gte only_ir;
    only_ir.ir = g.ir;
    EXPECT_EQ(g, only_ir) << "IRGB stores nothing but IR1-IR3";
}

TEST(GteDataRegisters, OrgbClampsEachComponent) {
    struct Case {
        std::int16_t ir;
        std::uint32_t component;
    };
    // The values sit on both sides of each step: 0x7F >> 7 is 0 and 0x80 >> 7 is 1; 0xF7F gives
    // 0x1E and 0xF80 gives 0x1F. Anything higher stays at 0x1F.
    const Case cases[] = {{-5, 0},       {0, 0},         {0x7F, 0},       {0x80, 1},
                          {0xF7F, 0x1E}, {0xF80, 0x1F},  {0x1000, 0x1F}, {0x7FFF, 0x1F},
                          {-0x8000, 0}};
    for (const Case& c : cases) {
        // Only one component is set at a time, so a value that spilled or landed in a neighbouring
        // field would change the expected word.
        for (int i = 0; i < 3; ++i) {
            Gte g;
            g.ir[static_cast<std::size_t>(i)] = c.ir;
            EXPECT_EQ(gte_read_data(g, 29), c.component << (5 * i)) << "IR" << i + 1 << " = " << c.ir;
            EXPECT_EQ(gte_read_data(g, 28), c.component << (5 * i));
        }
    }
}

TEST(GteDataRegisters, ReadOnlyRegistersIgnoreWrites) {
    Gte g;
    // The fields start nonzero so that a write which cleared them would be noticed too. 29 is the
    // true count for 5, whose top set bit is bit 2.
    g.ir = {0x100, 0x200, 0x300};
    g.lzcs = 5;
    g.lzcr = 29;
    const Gte before = g;
    gte_write_data(g, 29, 0xFFFF'FFFF);
    gte_write_data(g, 31, 0x1234'5678);
    EXPECT_EQ(g, before);
}

TEST(GteDataRegisters, LzcsCountsLeadingSignBits) {
    struct Case {
        std::uint32_t lzcs;
        std::uint32_t lzcr;
    };
    // Each sign has its extremes here: 0 and 0xFFFFFFFF give 32, and 0x7FFFFFFF and 0x80000000
    // give 1. In between, 0xFE000000 has seven leading ones.
    const Case cases[] = {
        {0xFFFF'FFFF, 32}, {0x0000'0000, 32}, {0x0001'0000, 15}, {0xFFFF'0000, 16},
        {0x0000'0001, 31}, {0xFFFF'FFFE, 31}, {0x8000'0000, 1},  {0x7FFF'FFFF, 1},
        {0x4000'0000, 1},  {0xC000'0000, 2},  {0x3FFF'FFFF, 2},  {0xFE00'0000, 7},
    };
    for (const Case& c : cases) {
        Gte g;
        gte_write_data(g, 30, c.lzcs);
        EXPECT_EQ(gte_read_data(g, 31), c.lzcr) << std::hex << c.lzcs;
        EXPECT_EQ(gte_read_data(g, 30), c.lzcs);
    }
}

// Control registers: 16-bit ones sign-extend on read, FLAG keeps only its
// defined bits and recomputes its summary bit.
TEST(GteControlRegisters, ReadBackFollowsWidthAndSign) {
    // The FLAG rows separate three kinds of bits: 0x00000FFF is dropped, 0x00001000 is kept
    // without raising bit 31, and 0x00002000 is kept and raises it. Bit 31 written alone does not
    // survive.
    const MoveCase cases[] = {
        {0, 0x8000'7FFF, 0x8000'7FFF}, {1, 0x1234'5678, 0x1234'5678}, {2, 0xFFFF'0000, 0xFFFF'0000},
        {3, 0x0001'FFFF, 0x0001'FFFF}, {4, 0x1234'8000, 0xFFFF'8000}, {4, 0xFFFF'7FFF, 0x0000'7FFF},
        {5, 0x8000'0000, 0x8000'0000}, {7, 0x7FFF'FFFF, 0x7FFF'FFFF}, {8, 0xABCD'EF01, 0xABCD'EF01},
        {12, 0x0000'F000, 0xFFFF'F000}, {13, 0xFFFF'FFFF, 0xFFFF'FFFF}, {16, 0x1111'2222, 0x1111'2222},
        {20, 0x5555'0123, 0x0000'0123}, {23, 0x8000'0001, 0x8000'0001}, {24, 0x00A0'0000, 0x00A0'0000},
        {25, 0xFF88'0000, 0xFF88'0000}, {26, 0x0000'8000, 0xFFFF'8000}, {26, 0xFFFF'7FFF, 0x0000'7FFF},
        {27, 0x0000'EDCC, 0xFFFF'EDCC}, {28, 0x0140'0000, 0x0140'0000}, {29, 0x0001'0155, 0x0000'0155},
        {30, 0x0000'FF00, 0xFFFF'FF00}, {31, 0x0000'0FFF, 0x0000'0000}, {31, 0x0000'1000, 0x0000'1000},
        {31, 0x0080'0000, 0x8080'0000}, {31, 0x0040'0000, 0x0040'0000}, {31, 0x0078'0000, 0x0078'0000},
        {31, 0x0000'2000, 0x8000'2000}, {31, 0x4000'0000, 0xC000'0000}, {31, 0x8000'0000, 0x0000'0000},
        {31, 0xFFFF'FFFF, 0xFFFF'F000},
    };
    for (const MoveCase& c : cases) {
        Gte g;
        gte_write_control(g, c.reg, c.written);
        EXPECT_EQ(gte_read_control(g, c.reg), c.read)
            << "control register " << c.reg << " written " << std::hex << c.written;
    }
}

TEST(GteControlRegisters, MatricesFillRowMajorTwoPerRegister) {
    Gte g;
    // The three matrices start at control registers 0, 8 and 16 and share one layout, so the same
    // five words must give the same matrix in each.
    const std::uint32_t base[] = {0, 8, 16};
    for (std::uint32_t b : base) {
        gte_write_control(g, b + 0, 0x0012'0011);
        gte_write_control(g, b + 1, 0x0021'0013);
        gte_write_control(g, b + 2, 0x0023'0022);
        gte_write_control(g, b + 3, 0xFFE0'0031);
        gte_write_control(g, b + 4, 0x7777'FFCD);
    }
    // The digits name row and column. The last two are negative to test the sign: 0xFFE0 is -0x20
    // and 0xFFCD is -0x33, with the 0x7777 above it dropped.
    const GteMatrix expected{{{0x11, 0x12, 0x13}, {0x21, 0x22, 0x23}, {0x31, -0x20, -0x33}}};
    EXPECT_EQ(g.rotation, expected);
    EXPECT_EQ(g.light, expected);
    EXPECT_EQ(g.light_colour, expected);
}

TEST(GteControlRegisters, VectorsAndScalarsLandInTheirFields) {
    Gte g;
    // Each register is given its own number as its value, so a swapped or shifted index shows
    // directly in the vectors expected below.
    for (std::uint32_t r = 5; r <= 7; ++r) gte_write_control(g, r, r);
    for (std::uint32_t r = 13; r <= 15; ++r) gte_write_control(g, r, r);
    for (std::uint32_t r = 21; r <= 23; ++r) gte_write_control(g, r, r);
    gte_write_control(g, 24, 0xFFFF'0000);
    gte_write_control(g, 25, 0x0078'0000);
    gte_write_control(g, 26, 0x0000'8000);
    gte_write_control(g, 27, 0x0000'EDCC);
    gte_write_control(g, 28, 0x0140'0000);
    gte_write_control(g, 29, 0x0000'0155);
    gte_write_control(g, 30, 0x0000'0100);
    EXPECT_EQ(g.translation, (GteVector32{5, 6, 7}));
    EXPECT_EQ(g.background_colour, (GteVector32{13, 14, 15}));
    EXPECT_EQ(g.far_colour, (GteVector32{21, 22, 23}));
    EXPECT_EQ(g.ofx, -0x10000);
    EXPECT_EQ(g.ofy, 0x780000);
    EXPECT_EQ(g.h, 0x8000);  // unsigned in use
    EXPECT_EQ(g.dqa, -0x1234);
    EXPECT_EQ(g.dqb, 0x1400000);
    EXPECT_EQ(g.zsf3, 0x155);
    EXPECT_EQ(g.zsf4, 0x100);
}

// A new record is not the same as one with zero written everywhere: LZCR starts at 0, whereas
// writing 0 to LZCS would set it to 32.
TEST(GteRegisters, NewRecordReadsZeroEverywhere) {
    const Gte g;
    for (std::uint32_t r = 0; r < 32; ++r) {
        EXPECT_EQ(gte_read_data(g, r), 0u) << "data " << r;
        EXPECT_EQ(gte_read_control(g, r), 0u) << "control " << r;
    }
    EXPECT_EQ(g.commands_executed, 0u);
    EXPECT_EQ(g.command_cycles, 0u);
}

// Reading every register and writing the value back is how a context switch
// saves the unit; it must reproduce the same state (FLAG, IRGB/ORGB and LZCR
// included).
TEST(GteRegisters, ReadThenWriteBackRestoresTheState) {
    Gte g;
    for (std::uint32_t r = 0; r < 32; ++r) {
        gte_write_control(g, r, 0x9E37'79B9u * (r + 1));
        // Register 15 is skipped because writing it after 12-14 would push the FIFO and lose its
        // oldest entry. Register 28 would replace IR1-IR3 with rounded-down five-bit values.
        // Registers 29 and 31 may be written, since those writes do nothing.
        if (r != 15 && r != 28) gte_write_data(g, r, 0x85EB'CA6Bu * (r + 3));
    }
    Gte copy;
    for (std::uint32_t r = 0; r < 32; ++r) {
        // Sign-extended reads do no harm here, as the write keeps only the low half again. FLAG's
        // bit 31 is rebuilt from the same error bits, and LZCR from LZCS.
        gte_write_control(copy, r, gte_read_control(g, r));
        if (r != 15 && r != 28) gte_write_data(copy, r, gte_read_data(g, r));
    }
    EXPECT_EQ(copy, g);
}

}  // namespace
}  // namespace corvane
