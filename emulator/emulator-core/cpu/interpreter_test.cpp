/*
 * Checks instruction results, delays and timing by running short guest programs on a TestMachine.
 * Most tests preset registers or RAM, place the words with program() and advance with run_steps,
 * so that load and branch delays take effect between instructions. The timing tests call
 * cpu_execute directly, because a step would add its base cycle to the clock they compare. The
 * last two tests need no guest program: they check the error text and the environment switches
 * read by new_cpu.
 */
#include "emulator-core/cpu/interpreter.hpp"

#include <gtest/gtest.h>

#include "emulator-core/bus/timing.hpp"
#include "emulator-core/cpu/step.hpp"
#include "emulator-core/testing/cpu_steps.hpp"
#include "emulator-core/testing/mips_asm.hpp"

namespace corvane {
namespace {

using namespace testing::mips;
using testing::TestMachine;

// One ALU instruction on given rs (r8) and rt (r9), result in r10.
struct AluCase {
    const char* name;
    std::uint32_t word;
    std::uint32_t rs;
    std::uint32_t rt;
    std::uint32_t expected;
};

TEST(Interpreter, AluResults) {
    const AluCase cases[] = {
        {"addu wraps", addu(10, 8, 9), 0xFFFFFFFF, 2, 1},
        {"subu", r(0x23, 8, 9, 10), 1, 2, 0xFFFFFFFF},
        {"and", r(0x24, 8, 9, 10), 0xF0F0, 0xFF00, 0xF000},
        {"or", r(0x25, 8, 9, 10), 0xF0F0, 0x0F00, 0xFFF0},
        {"xor", r(0x26, 8, 9, 10), 0xFF, 0x0F, 0xF0},
        {"nor", r(0x27, 8, 9, 10), 0, 0, 0xFFFFFFFF},
        {"slt signed", r(0x2A, 8, 9, 10), 0xFFFFFFFF, 0, 1},
        {"sltu unsigned", r(0x2B, 8, 9, 10), 0xFFFFFFFF, 0, 0},
        {"sll", r(0x00, 0, 9, 10, 4), 0, 0x1, 0x10},
        {"srl", r(0x02, 0, 9, 10, 4), 0, 0x80000000, 0x08000000},
        {"sra", r(0x03, 0, 9, 10, 4), 0, 0x80000000, 0xF8000000},
        {"sllv uses rs & 31", r(0x04, 8, 9, 10), 33, 1, 2},
        {"srav", r(0x07, 8, 9, 10), 1, 0xFFFFFFFE, 0xFFFFFFFF},
        {"addiu sign-extends", addiu(10, 8, 0xFFFF), 5, 0, 4},
        {"slti", i(0x0A, 8, 10, 0xFFFF), 0xFFFFFFFE, 0, 1},
        {"sltiu against sign-extended imm", i(0x0B, 8, 10, 0xFFFF), 5, 0, 1},
        {"andi zero-extends", i(0x0C, 8, 10, 0xFFFF), 0xFFFFFFFF, 0, 0xFFFF},
        {"xori", i(0x0E, 8, 10, 0x00FF), 0x0F0F, 0, 0x0FF0},
        {"lui", lui(10, 0x1234), 0, 0, 0x12340000},
        {"add without overflow", add(10, 8, 9), 0x7FFFFFFE, 1, 0x7FFFFFFF},
    };
    // Each case gets its own machine, so no register value carries over from the case before.
    for (const AluCase& c : cases) {
        TestMachine m;
        m.cpu.regs[8] = c.rs;
        m.cpu.regs[9] = c.rt;
        m.program({c.word});
        // One step is enough: an ALU result has no delay, unlike a loaded value.
        run_steps(m, 1);
        EXPECT_EQ(m.cpu.regs[10], c.expected) << c.name;
    }
}

struct MulDivCase {
    std::uint32_t funct;
    std::uint32_t rs, rt;
    std::uint32_t hi, lo;
};

TEST(Interpreter, MultiplyAndDivideResults) {
    // HI takes the remainder and LO the quotient, rounded toward zero: -7 / 2 gives LO = -3 and HI
    // = -1. Dividing by zero does not trap: HI keeps rs, and LO is -1, or 1 when a signed rs is
    // negative. 0x80000000 / -1 overflows and leaves LO = 0x80000000 with HI = 0.
    const MulDivCase cases[] = {
        {0x18, 0xFFFFFFFF, 0xFFFFFFFF, 0, 1},           // MULT -1 * -1
        {0x19, 0xFFFFFFFF, 0xFFFFFFFF, 0xFFFFFFFE, 1},  // MULTU
        {0x1A, 7, 0, 7, 0xFFFFFFFF},                    // DIV by zero, rs >= 0
        {0x1A, static_cast<std::uint32_t>(-7), 0, static_cast<std::uint32_t>(-7), 1},
        {0x1A, 0x80000000, 0xFFFFFFFF, 0, 0x80000000},
        {0x1A, static_cast<std::uint32_t>(-7), 2, static_cast<std::uint32_t>(-1), static_cast<std::uint32_t>(-3)},
        {0x1B, 7, 0, 7, 0xFFFFFFFF},                    // DIVU by zero
        {0x1B, 0xFFFFFFFF, 0x10, 0xF, 0x0FFFFFFF},
    };
    for (const MulDivCase& c : cases) {
        TestMachine m;
        m.cpu.regs[8] = c.rs;
        m.cpu.regs[9] = c.rt;
        m.program({r(c.funct, 8, 9, 0)});
        run_steps(m, 1);
        // hi and lo hold the result right after the step; the time a real unit would take is kept
        // apart, in hilo_ready_at.
        EXPECT_EQ(m.cpu.hi, c.hi) << std::hex << c.funct << " " << c.rs << " " << c.rt;
        EXPECT_EQ(m.cpu.lo, c.lo) << std::hex << c.funct << " " << c.rs << " " << c.rt;
    }
}

TEST(Interpreter, MultiplyTimingDependsOnRs) {
    EXPECT_EQ(mult_cycles(0xFFFFFFFF, true), 7u);   // m = 0
    EXPECT_EQ(mult_cycles(0x7FF, true), 7u);
    EXPECT_EQ(mult_cycles(0x800, true), 10u);
    EXPECT_EQ(mult_cycles(0x00100000, true), 14u);
    // Unsigned operands are not folded by their sign, so 0xFFFFFFFF stays above 0x100000 and takes
    // the longest time.
    EXPECT_EQ(mult_cycles(0xFFFFFFFF, false), 14u);
    EXPECT_EQ(mult_cycles(0xFFFFF800, true), 7u);  // m = 0x7FF

    TestMachine m;
    m.bus.cycle = 1000;
    m.cpu.regs[8] = 0x00100000;
    // An empty optional means the instruction ran. No base cycle is charged here, so the ready
    // time is exactly 1000 + 14.
    ASSERT_FALSE(cpu_execute(m.cpu, r(0x18, 8, 8, 0), m.cpu.pc, false, m.bus));
    EXPECT_EQ(m.cpu.hilo_ready_at, 1014u);
}

TEST(Interpreter, MfhiStallsForTheDivider) {
    TestMachine m;
    m.bus.cycle = 1000;
    ASSERT_FALSE(cpu_execute(m.cpu, r(0x1A, 8, 9, 0), m.cpu.pc, false, m.bus));
    EXPECT_EQ(m.cpu.hilo_ready_at, 1037u);
    m.bus.cycle = 1002;
    ASSERT_FALSE(cpu_execute(m.cpu, r(0x10, 0, 0, 10), m.cpu.pc, false, m.bus));
    EXPECT_EQ(m.bus.cycle, 1037u);  // 35 cycles of stall
    m.cpu.hilo_ready_at = m.bus.cycle + 1;
    ASSERT_FALSE(cpu_execute(m.cpu, r(0x10, 0, 0, 10), m.cpu.pc, false, m.bus));
    EXPECT_EQ(m.bus.cycle, 1037u);  // exactly now + 1: no stall
    // MTHI makes the result ready at once.
    m.cpu.hilo_ready_at = 5000;
    ASSERT_FALSE(cpu_execute(m.cpu, r(0x11, 8, 0, 0), m.cpu.pc, false, m.bus));
    EXPECT_EQ(m.cpu.hilo_ready_at, 0u);
}

TEST(Interpreter, LoadDelay) {
    TestMachine m;
    m.bus.ram[0x100] = 0x77;
    m.cpu.regs[8] = 1;
    // The first addu sits in the load's delay slot and still sees 1; the second sees the loaded
    // 0x77.
    m.program({lw(8, 0, 0x100), addu(10, 8, 0), addu(11, 8, 0)});
    run_steps(m, 3);
    EXPECT_EQ(m.cpu.regs[10], 1u);     // old value in the delay slot
    EXPECT_EQ(m.cpu.regs[11], 0x77u);  // loaded value after it

    TestMachine n;
    n.bus.ram[0x100] = 0x77;
    // ori writes r8 while the load into r8 is in flight, which cancels the load. The nop adds a
    // step in which a load that was not cancelled could still land.
    n.program({lw(8, 0, 0x100), ori(8, 0, 5), nop});
    run_steps(n, 3);
    EXPECT_EQ(n.cpu.regs[8], 5u);  // the newer write wins
}

TEST(Interpreter, UnalignedWordWithLwlLwr) {
    TestMachine m;
    poke_word(m.bus, 0x200, 0x44332211);
    poke_word(m.bus, 0x204, 0x88776655);
    // lwl puts the byte at 0x204 (0x55) at the top of r8, and lwr puts bytes 0x201 to 0x203 (0x22,
    // 0x33, 0x44) below it. No nop is needed between them: lwr merges with the value still in
    // flight.
    m.program({lwl(8, 0, 0x204), lwr(8, 0, 0x201), nop});
    run_steps(m, 3);
    EXPECT_EQ(m.cpu.regs[8], 0x55443322u);
    // And the partial stores put it back.
    m.cpu.regs[9] = 0xAABBCCDD;
    m.program({swl(9, 0, 0x304), swr(9, 0, 0x301)});
    run_steps(m, 2);
    EXPECT_EQ(peek_word(m.bus, 0x301), 0xAABBCCDDu);
    // swr starts at 0x301, so the byte below it in the same word must stay untouched.
    EXPECT_EQ(m.bus.ram[0x300], 0);
}

TEST(Interpreter, SignExtensionOfNarrowLoads) {
    TestMachine m;
    poke_word(m.bus, 0x400, 0x80FF8081);
    // Memory is little-endian: the byte at 0x400 is 0x81 and the halfword at 0x402 is 0x80FF. The
    // final nop lets the last load reach its register.
    m.program({lb(8, 0, 0x400), lbu(9, 0, 0x400), lh(10, 0, 0x402), i(0x25, 0, 11, 0x402), nop});
    run_steps(m, 5);
    EXPECT_EQ(m.cpu.regs[8], 0xFFFFFF81u);
    EXPECT_EQ(m.cpu.regs[9], 0x81u);
    EXPECT_EQ(m.cpu.regs[10], 0xFFFF80FFu);
    EXPECT_EQ(m.cpu.regs[11], 0x80FFu);
}

TEST(Interpreter, BranchesAndLinks) {
    TestMachine m;
    const std::uint32_t b = m.base;
    m.cpu.regs[8] = 5;
    // BLTZAL with rs >= 0 does not branch but links.
    m.program({i(0x01, 8, 16, 4), nop, nop});
    run_steps(m, 1);
    EXPECT_EQ(m.cpu.regs[31], b + 8);
    EXPECT_FALSE(m.cpu.branch_target);
    // JAL: r31 = pc + 8, target in the same 256 MiB.
    TestMachine n;
    n.program({j(0x03, 0x00002000), nop});
    // The second step runs the delay slot; only after it does pc hold the jump target.
    run_steps(n, 2);
    EXPECT_EQ(n.cpu.regs[31], n.base + 8);
    EXPECT_EQ(n.cpu.pc, 0x80002000u);
    // JALR reads rs before writing rd (same register).
    TestMachine o;
    o.cpu.regs[8] = 0x80003000;
    o.program({r(0x09, 8, 0, 8), nop});
    run_steps(o, 2);
    EXPECT_EQ(o.cpu.pc, 0x80003000u);
    EXPECT_EQ(o.cpu.regs[8], o.base + 8);
}

TEST(Interpreter, CacheControlRegister) {
    TestMachine m;
    m.cpu.regs[8] = 0xFFFFFFFF;
    m.cpu.regs[9] = 0xFFFE0130;
    m.program({sw(8, 9, 0), lw(10, 9, 0), nop, lb(11, 9, 1), nop});
    run_steps(m, 5);
    // Bits 6 and 10 do not stick: 0xFFFFFFFF without 0x440 is 0xFFFFFBBF.
    EXPECT_EQ(m.cpu.cache_control, 0xFFFFFBBFu);
    EXPECT_EQ(m.cpu.regs[10], 0xFFFFFBBFu);
    EXPECT_EQ(m.cpu.regs[11], 0xFFFFFFFBu);  // byte 1 = 0xFB, sign-extended
    // The register's address is handled before the bus sees it, so the store is not recorded as an
    // unmapped write.
    EXPECT_EQ(m.bus.unmapped_writes.size(), 0u);
}

TEST(Interpreter, IsolatedCacheStores) {
    TestMachine m;
    m.cpu.cache_control = kCacheEnable | kCacheTagTest;
    m.cpu.cop0[kCop0Sr] |= kSrIsolateCache;
    m.cpu.regs[8] = 0x5;
    m.cpu.regs[9] = 0x80000040;
    m.program({sw(8, 9, 0), sb(8, 9, 4), lw(10, 9, 0), nop});
    run_steps(m, 4);
    const IcacheLine& line = m.cpu.icache[4];
    EXPECT_EQ(line.tag, 0u);
    EXPECT_EQ(line.valid, 0x5);
    EXPECT_EQ(m.cpu.icache_line_fills[4], 1u);
    EXPECT_EQ(m.bus.ram[0x44], 0);  // the byte store did nothing
    EXPECT_EQ(m.cpu.regs[10] & 0x1F, 0x15u);  // tag matches, valid mask 5
}

TEST(Interpreter, UnimplementedInstructionsChangeNothing) {
    TestMachine m;
    // In order: primary opcode 0x3F, SPECIAL funct 0x3F, REGIMM with rt = 5, and primary opcode
    // 0x17 (0x13 | 0x14).
    const std::uint32_t cases[] = {0xFC000000, 0x0000003F, i(0x01, 0, 5, 0), 0x4C000000 | (0x14u << 26)};
    for (std::uint32_t w : cases) {
        m.program({w});
        auto r = cpu_step(m.cpu, m.bus);
        ASSERT_FALSE(r) << std::hex << w;
        // A failed step leaves pc on the instruction that failed.
        EXPECT_EQ(m.cpu.pc, m.base);
    }
    m.program({0x0000003F});
    auto r = cpu_step(m.cpu, m.bus);
    EXPECT_EQ(step_error_text(r.error()), "unimplemented SPECIAL funct 0x3f at pc=0x80001000 (instr=0x0000003f)");
    m.program({i(0x01, 0, 5, 0)});
    r = cpu_step(m.cpu, m.bus);
    // An unknown REGIMM form is reported under its primary opcode, 1, not under its rt.
    EXPECT_EQ(r.error().kind, StepError::Kind::UnimplementedPrimary);
    EXPECT_EQ(r.error().code, 1u);
}

TEST(Interpreter, StepErrorTextForHleCalls) {
    StepError e;
    e.kind = StepError::Kind::UnimplementedHle;
    e.name = "ChangeClearPAD";
    e.letter = 'B';
    e.function = 0x5B;
    e.return_address = 0x80012345;
    EXPECT_EQ(step_error_text(e), "unimplemented HLE BIOS call B(5Bh) ChangeClearPAD (ra=0x80012345)");
}

TEST(Interpreter, NewCpuReadsItsSwitches) {
    ::setenv("CORVANE_GTE_V0X_WINDOW", "+7", 1);
    ::setenv("CORVANE_NO_BLOCK_CACHE", "", 1);
    // The variables must be set before this call. An empty CORVANE_NO_BLOCK_CACHE still turns the
    // block cache off, so being set is what counts.
    Cpu a = new_cpu();
    EXPECT_EQ(a.v0x_window, 7u);
    EXPECT_FALSE(a.block_cache_enabled);
    ::setenv("CORVANE_GTE_V0X_WINDOW", "-1", 1);
    ::unsetenv("CORVANE_NO_BLOCK_CACHE");
    // new_cpu reads the environment again on each call, so this CPU sees the changed values; -1
    // gives a window of 2.
    Cpu b = new_cpu();
    ::unsetenv("CORVANE_GTE_V0X_WINDOW");
    EXPECT_EQ(b.v0x_window, 2u);
    EXPECT_TRUE(b.block_cache_enabled);
    EXPECT_EQ(b.pc, 0xBFC00000u);
    EXPECT_EQ(b.last_vxy0_write, (1ULL << 63) - 1);
    EXPECT_EQ(b.last_mac_reg, 0xFF);
}

}  // namespace
}  // namespace corvane
