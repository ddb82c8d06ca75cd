#include "emulator-core/cpu/cop2.hpp"

#include <gtest/gtest.h>

#include "emulator-core/cpu/step.hpp"
#include "emulator-core/testing/cpu_steps.hpp"
#include "emulator-core/testing/mips_asm.hpp"

namespace corvane {
namespace {

using namespace testing::mips;
using testing::TestMachine;

// SXY0..2 = (0,0) (10,0) (0,10): NCLIP gives 100.
// Also moves the instruction count away from 0 so no hazard window of the
// construction state applies.
void set_triangle(TestMachine& m) {
    m.cpu.instructions = 100;
    gte_write_data(m.cpu.gte, 12, 0);
    gte_write_data(m.cpu.gte, 13, 10);
    gte_write_data(m.cpu.gte, 14, 0x000A0000);
}

TEST(Cop2, StaleMac0AfterACommandNearAMove) {
    TestMachine m;
    set_triangle(m);
    gte_write_data(m.cpu.gte, 24, 7);  // MAC0 before the command
    m.cpu.regs[8] = 10;
    m.program({mtc2(8, 13), nop, gte(0x06), mfc2(9, 24), mfc2(10, 24), nop});
    run_steps(m, 6);
    EXPECT_EQ(m.cpu.regs[9], 7u);    // stale for the next instruction
    EXPECT_EQ(m.cpu.regs[10], 100u); // the new value one later
}

TEST(Cop2, NoStaleWindowWithoutARecentMove) {
    TestMachine m;
    set_triangle(m);
    m.program({nop, nop, nop, gte(0x06), mfc2(9, 24), nop});
    run_steps(m, 6);
    EXPECT_EQ(m.cpu.regs[9], 100u);
}

TEST(Cop2, ReadLatencySwitchOff) {
    TestMachine m;
    m.cpu.gte_read_latency_off = true;
    set_triangle(m);
    m.cpu.regs[8] = 10;
    m.program({mtc2(8, 13), nop, gte(0x06), mfc2(9, 24), nop});
    run_steps(m, 5);
    EXPECT_EQ(m.cpu.regs[9], 100u);
}

TEST(Cop2, StaleLzcrAfterLzcs) {
    TestMachine m;
    gte_write_data(m.cpu.gte, 30, 0x00F00000);  // LZCR = 8
    m.cpu.regs[8] = 1;                           // new LZCR = 31
    m.program({mtc2(8, 30), mfc2(9, 31), mfc2(10, 31), mfc2(11, 31), nop});
    run_steps(m, 5);
    EXPECT_EQ(m.cpu.regs[9], 8u);
    EXPECT_EQ(m.cpu.regs[10], 8u);
    EXPECT_EQ(m.cpu.regs[11], 31u);
}

TEST(Cop2, OpRightAfterIr3UsesTheEarlierIr3) {
    // OP: MAC1 = RT22 * IR3 - RT33 * IR2. RT22 = 0x1000, everything else 0.
    TestMachine m;
    gte_write_control(m.cpu.gte, 2, 0x1000);  // RT22 in the low half of control 2
    m.cpu.regs[8] = 5;
    m.cpu.regs[9] = 9;
    m.program({mtc2(8, 11), nop, nop, mtc2(9, 11), gte(0x0C | (1u << 19)), mfc2(10, 25), nop});
    run_steps(m, 7);
    EXPECT_EQ(m.cpu.regs[10], 5u);  // computed with the IR3 written before the last one
}

TEST(Cop2, StaleVx0UnderItsSwitch) {
    // RTPS with RT = identity: MAC1 = VX0 (sf = 1).
    auto rtps_mac1 = [](bool stale, int gap) {
        TestMachine m;
        m.cpu.v0x_stale = stale;
        m.cpu.v0x_window = 2;
        gte_write_control(m.cpu.gte, 0, 0x1000);
        gte_write_control(m.cpu.gte, 2, 0x1000);
        gte_write_control(m.cpu.gte, 4, 0x1000);
        gte_write_data(m.cpu.gte, 0, 3);  // old VX0 = 3
        m.cpu.regs[8] = 0x00070005;       // new VX0 = 5, VY0 = 7
        std::vector<std::uint32_t> words{mtc2(8, 0)};
        for (int k = 1; k < gap; ++k) {
            words.push_back(nop);
        }
        words.push_back(gte(0x01 | (1u << 19)));
        for (std::size_t k = 0; k < words.size(); ++k) {
            poke_word(m.bus, m.base + 4 * static_cast<std::uint32_t>(k), words[k]);
        }
        for (std::size_t k = 0; k < words.size(); ++k) {
            (void)cpu_step(m.cpu, m.bus);
        }
        return gte_read_data(m.cpu.gte, 25);
    };
    EXPECT_EQ(rtps_mac1(true, 1), 3u);
    EXPECT_EQ(rtps_mac1(true, 2), 3u);
    EXPECT_EQ(rtps_mac1(true, 3), 5u);
    EXPECT_EQ(rtps_mac1(false, 1), 5u);
}

TEST(Cop2, NclipRightAfterSxy2UsesTheOldSx2) {
    TestMachine m;
    set_triangle(m);                        // old SXY2 = (0, 10)
    m.cpu.regs[8] = 0x000A0003;             // new SXY2 = (3, 10)
    m.program({mtc2(8, 14), gte(0x06), nop, mfc2(9, 24), nop});
    run_steps(m, 5);
    // SX0*SY1 + oX*SY0 + SX1*Y - SX0*SY2 - SX2*SY1 - SX1*SY0 with oX = 0,
    // Y = oY = 10 (no RTP since): 0 + 0 + 100 - 0 - 0 - 0.
    EXPECT_EQ(m.cpu.regs[9], 100u);
}

TEST(Cop2, MacWriteSurvivesTheNextCommand) {
    TestMachine m;
    m.cpu.regs[8] = 0x1234;
    m.program({mtc2(8, 25), gte(0x28), nop, nop, mfc2(9, 25), nop});
    run_steps(m, 6);
    EXPECT_EQ(m.cpu.regs[9], 0x1234u);
}

TEST(Cop2, StallsOnlyReadsAndCommands) {
    TestMachine m;
    m.program({gte(0x30), mtc2(0, 9), ctc2(0, 0), mfc2(9, 24)});
    run_steps(m, 1);
    const Cycle busy_until = m.cpu.gte_busy_until;
    EXPECT_EQ(busy_until - m.bus.cycle, 23u + 1);
    run_steps(m, 2);  // MTC2, CTC2: no stall (only their base cycle and fetch)
    EXPECT_LT(m.bus.cycle, busy_until);
    run_steps(m, 1);  // MFC2 waits
    EXPECT_GE(m.bus.cycle, busy_until);
}

TEST(Cop2, Lwc2FromAnOddAddressAndSwc2) {
    TestMachine m;
    poke_word(m.bus, 0x100, 0x44332211);
    poke_word(m.bus, 0x104, 0x88776655);
    m.cpu.regs[8] = 0x80000101;
    m.cpu.regs[9] = 0x80000200;
    m.program({i(0x32, 8, 9, 0), nop, nop, nop, i(0x3A, 9, 9, 0)});
    run_steps(m, 5);
    EXPECT_EQ(gte_read_data(m.cpu.gte, 9) & 0xFFFF, 0x3322u);  // IR1 = low half, sign-extended
    EXPECT_EQ(m.cpu.cop0[kCop0Cause], 0u);
    EXPECT_EQ(peek_word(m.bus, 0x200), gte_read_data(m.cpu.gte, 9));
    // The last bytes of RAM wrap to its start.
    TestMachine n;
    n.bus.ram[0x1FFFFF] = 0xAA;
    n.bus.ram[0] = 0xBB;
    n.cpu.regs[8] = 0x801FFFFF;
    n.program({i(0x32, 8, 8, 0)});  // LWC2 into VXY0... register 8 = IR0
    run_steps(n, 1);
    EXPECT_EQ(gte_read_data(n.cpu.gte, 8) & 0xFFFF, 0xBBAAu);
}

}  // namespace
}  // namespace corvane
