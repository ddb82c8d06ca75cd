/*
 * Checks the interrupt controller's register rules on a bare InterruptController, and the lane
 * arithmetic and routing of classify_narrow_store. The two meet in one test, which passes a
 * classified byte store's lane_word to irq_write_status as the bus glue would. No bus or processor
 * is set up, since both units work on plain values.
 */
#include "emulator-core/irq/interrupt_controller.hpp"

#include <gtest/gtest.h>

#include "emulator-core/irq/narrow_store.hpp"

namespace corvane {
namespace {

TEST(InterruptController, RaiseSetsBitAndCounts) {
    InterruptController ic;
    irq_raise(ic, kIrqVBlank);
    irq_raise(ic, kIrqVBlank);
    irq_raise(ic, kIrqSpu);
    irq_raise(ic, 11);  // no such line
    EXPECT_EQ(ic.irq_status, 0x201u);
    EXPECT_EQ(ic.irq_raise_counts[0], 2u);
    EXPECT_EQ(ic.irq_raise_counts[9], 1u);

    // Starting at the maximum shows that the addition saturates; a plain increment would wrap to
    // 0.
    ic.irq_raise_counts[3] = UINT64_MAX;
    irq_raise(ic, kIrqDma);
    EXPECT_EQ(ic.irq_raise_counts[3], UINT64_MAX);
}

TEST(InterruptController, StatusWriteAcknowledgesZeroBitsAndMaskKeepsElevenBits) {
    InterruptController ic;
    ic.irq_status = 0x7FF;
    irq_write_status(ic, 0xFFFFFFFE);  // ack line 0 only
    EXPECT_EQ(ic.irq_status, 0x7FEu);
    irq_write_status(ic, 0x0F0);
    EXPECT_EQ(ic.irq_status, 0x0F0u);

    irq_write_mask(ic, 0xFFFFFFFF);
    EXPECT_EQ(ic.irq_mask, 0x7FFu);
    EXPECT_TRUE(irq_line_active(ic));
    irq_write_mask(ic, 0x00F);
    // Status 0x0F0 and mask 0x00F share no bit, so pending requests alone do not assert the line.
    EXPECT_FALSE(irq_line_active(ic));

    irq_ack_line(ic, 4);
    EXPECT_EQ(ic.irq_status, 0x0E0u);
}

TEST(InterruptController, ReadsByWidth) {
    InterruptController ic;
    ic.irq_status = 0x5A5;
    ic.irq_mask = 0x3C3;
    // I_MASK shows the open-bus latch's upper half on word reads only.
    EXPECT_EQ(irq_read32(ic, 0x1F801074, 0x1234ABCD), 0x123403C3u);
    EXPECT_EQ(irq_read32(ic, 0x1F801070, 0x1234ABCD), 0x5A5u);
    EXPECT_EQ(irq_read16(ic, 0x1F801074), 0x3C3u);
    EXPECT_EQ(irq_read16(ic, 0x1F801076), 0u);
    // The byte at offset 1 is bits 8-15 of the register: 0x5A5 >> 8 is 0x05.
    EXPECT_EQ(irq_read8(ic, 0x1F801071), 0x05u);
    EXPECT_EQ(irq_read8(ic, 0x1F801074), 0xC3u);
}

TEST(NarrowStore, ByteToSecondStatusByteClearsTheLowByteToo) {
    InterruptController ic;
    ic.irq_status = 0x7FF;
    const NarrowStore s = classify_narrow_store(0x1F801071, 0xFF, false);
    ASSERT_EQ(s.target, NarrowTarget::IrqStatus);
    EXPECT_EQ(s.lane_word, 0xFF00u);
    irq_write_status(ic, s.lane_word);
    EXPECT_EQ(ic.irq_status, 0x700u);
}

// Each row gives a store and the target, address and bus values expected from it. Several rows sit
// at the edges of a range, such as 0x1F80112F, the last timer byte, and 0x1F8010F8, the first
// address past the DMA registers.
TEST(NarrowStore, RoutingTable) {
    struct Case {
        std::uint32_t phys;
        std::uint32_t value;
        bool half;
        NarrowTarget target;
        std::uint32_t address;
        std::uint32_t lane_word;
        std::uint32_t lane_half;
    };
    // A worked row: a byte store of 0x01 to 0x1F80112F falls in lane 3, so the word is 0x01000000,
    // and its upper half, picked by address bit 1, is 0x100.
    const Case cases[] = {
        {0x1F801072, 0xABCD, true, NarrowTarget::IrqStatus, 0x1F801072, 0xABCD0000, 0xABCD},
        {0x1F801075, 0x12, false, NarrowTarget::IrqMask, 0x1F801075, 0x1200, 0x1200},
        {0x1F801104, 0x58, false, NarrowTarget::Timers, 0x1F801104, 0x58, 0x58},
        {0x1F80112F, 0x01, false, NarrowTarget::Timers, 0x1F80112F, 0x01000000, 0x100},
        {0x1F8010F6, 0x8000, true, NarrowTarget::Dma, 0x1F8010F4, 0x80000000, 0x8000},
        {0x1F8010F8, 0x1, false, NarrowTarget::None, 0x1F8010F8, 0x1, 0x1},
        {0x1F801021, 0x13, false, NarrowTarget::MemControl, 0x1F801021, 0x1300, 0x1300},
        {0x1F801060, 0xB88, true, NarrowTarget::RamSize, 0x1F801060, 0xB88, 0xB88},
        {0x1F801062, 0x1, true, NarrowTarget::None, 0x1F801062, 0x10000, 0x1},
        {0x1F801041, 0x42, false, NarrowTarget::Sio0, 0x1F801040, 0x4200, 0x4200},
        {0x1F80104B, 0x10, false, NarrowTarget::Sio0, 0x1F80104A, 0x10000000, 0x1000},
        {0x1F801059, 0x7F, false, NarrowTarget::Sio1, 0x1F801058, 0x7F00, 0x7F00},
        {0x1F801802, 0x0201, true, NarrowTarget::Cdrom, 0x1F801802, 0x02010000, 0x0201},
        {0x1F801804, 0x1, false, NarrowTarget::None, 0x1F801804, 0x1, 0x1},
        {0x1F801817, 0x08, false, NarrowTarget::Gpu1, 0x1F801814, 0x08000000, 0x800},
        {0x1F801812, 0xE100, true, NarrowTarget::Gpu0, 0x1F801810, 0xE1000000, 0xE100},
        {0x1F801826, 0x8000, true, NarrowTarget::Mdec, 0x1F801824, 0x80000000, 0x8000},
        {0x1F801D81, 0x12, true, NarrowTarget::Spu, 0x1F801D80, 0x1200, 0x1200},
        {0x1F801DAA, 0xC0, false, NarrowTarget::Spu, 0x1F801DAA, 0xC00000, 0xC0},
        {0x1F801DAB, 0xC0, false, NarrowTarget::Swallowed, 0x1F801DAB, 0xC0000000, 0xC000},
        {0x1F801E00, 0x1, true, NarrowTarget::None, 0x1F801E00, 0x1, 0x1},
        {0x00001000, 0x1, false, NarrowTarget::None, 0x00001000, 0x1, 0x1},
        // The bus carries the whole register, shifted to the lane.
        {0x1F801080, 0x12345678, false, NarrowTarget::Dma, 0x1F801080, 0x12345678, 0x5678},
        {0x1F801076, 0x12345678, true, NarrowTarget::IrqMask, 0x1F801076, 0x56780000, 0x5678},
        {0x1F801109, 0x12345678, false, NarrowTarget::Timers, 0x1F801109, 0x34567800, 0x7800},
        {0x1F801DAA, 0x12345678, false, NarrowTarget::Spu, 0x1F801DAA, 0x56780000, 0x5678},
        {0x1F801814, 0x12345678, false, NarrowTarget::Gpu1, 0x1F801814, 0x12345678, 0x5678},
    };
    for (const Case& c : cases) {
        // All rows run in one test, so the trace names the address of the row that failed.
        SCOPED_TRACE(::testing::Message() << std::hex << c.phys);
        const NarrowStore s = classify_narrow_store(c.phys, c.value, c.half);
        EXPECT_EQ(s.target, c.target);
        EXPECT_EQ(s.address, c.address);
        EXPECT_EQ(s.lane_word, c.lane_word);
        EXPECT_EQ(s.lane_half, c.lane_half);
        // raw is never shifted or widened: the rows that store 0x12345678 expect 0x78 or 0x5678
        // here, while lane_word carries bits from the whole register.
        EXPECT_EQ(s.raw, c.value & (c.half ? 0xFFFFu : 0xFFu));
    }
}

}  // namespace
}  // namespace corvane
