/*
 * Checks the access-time table against fixed cycle counts and the register writes that rebuild it.
 * Each test starts from fresh default registers, goes through mem_control_write where it needs a
 * change, and then compares registers or table rows.
 */
#include "emulator-core/bus/mem_control.hpp"

#include <gtest/gtest.h>

namespace corvane {
namespace {

AccessCycles t(const MemControl& mc, AccessKind k) { return mc.timings[static_cast<std::size_t>(k)]; }

TEST(MemControl, DefaultAccessTimes) {
    const MemControl mc = new_mem_control();
    EXPECT_EQ(t(mc, AccessKind::BiosLoad), (AccessCycles{8, 16, 32}));
    EXPECT_EQ(t(mc, AccessKind::SpuLoad), (AccessCycles{26, 26, 53}));
    EXPECT_EQ(t(mc, AccessKind::SpuStore), (AccessCycles{13, 13, 27}));
    EXPECT_EQ(t(mc, AccessKind::CdromLoad), (AccessCycles{16, 33, 67}));
    EXPECT_EQ(t(mc, AccessKind::Expansion1Load), (AccessCycles{8, 16, 32}));
    EXPECT_EQ(t(mc, AccessKind::Expansion2Load), (AccessCycles{22, 46, 94}));
    EXPECT_EQ(t(mc, AccessKind::Expansion3Load), (AccessCycles{7, 7, 11}));
}

TEST(MemControl, CommonDelayVariants) {
    MemControl mc = new_mem_control();
    mem_control_write(mc, 0x1F801020, 0x0000F3FF, 2);
    EXPECT_EQ(mc.regs[8], 0x0000F3FFu);
    // The common delay gives base 14 and a floor of 15 + 6 = 21, which beats 14 + 4 + 2 = 20 for
    // the first access only.
    EXPECT_EQ(t(mc, AccessKind::CdromLoad), (AccessCycles{20, 40, 80}));
    mem_control_write(mc, 0x1F801020, 0x00001324, 2);
    // A low nibble of 4 turns the corrections on: the CD-ROM row 9, 18, 36 gains one cycle each.
    EXPECT_EQ(t(mc, AccessKind::CdromLoad), (AccessCycles{10, 19, 37}));
    EXPECT_EQ(t(mc, AccessKind::SpuLoad), (AccessCycles{16, 16, 35}));
    // Base is exactly 6 here, so the extra first-access cycle drops out.
    EXPECT_EQ(t(mc, AccessKind::Expansion2Load), (AccessCycles{10, 26, 58}));
}

TEST(MemControl, WriteMasksAndLanes) {
    MemControl mc = new_mem_control();
    mem_control_write(mc, 0x1F801010, 0xFFFFFFFF, 2);
    EXPECT_EQ(mc.regs[4], 0xAF1FFFFFu);
    mem_control_write(mc, 0x1F801021, 0xFF, 0);  // byte lane 1 of COM
    EXPECT_EQ(mc.regs[8], 0x0000FF2Cu);
    EXPECT_EQ(mem_control_read(mc, 0x1F801021, 0), 0xFFu);
    EXPECT_EQ(mem_control_read(mc, 0x1F801022, 1), 0x0000u);
}

TEST(MemControl, RecomputesOnlyWhenADelayRegisterChanges) {
    MemControl mc = new_mem_control();
    mc.timings[0] = {1, 1, 1};  // marker: survives unless recomputed
    mem_control_write(mc, 0x1F801000, 0x00, 0);  // base register: never recomputes
    mem_control_write(mc, 0x1F801008, 0x3F, 0);  // unchanged byte
    EXPECT_EQ(mc.timings[0], (AccessCycles{1, 1, 1}));
    mem_control_write(mc, 0x1F801008, 0x3E, 0);  // changed byte
    // The written bits feed no BIOS time, yet the whole table is rebuilt and the marker goes.
    EXPECT_EQ(mc.timings[0], (AccessCycles{8, 16, 32}));
}

}  // namespace
}  // namespace corvane
