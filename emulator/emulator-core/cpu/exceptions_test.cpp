#include "emulator-core/cpu/exceptions.hpp"

#include <gtest/gtest.h>

#include "emulator-core/cpu/step.hpp"
#include "emulator-core/testing/cpu_steps.hpp"
#include "emulator-core/testing/mips_asm.hpp"

namespace corvane {
namespace {

using namespace testing::mips;
using testing::TestMachine;

TEST(Exceptions, SyscallInADelaySlot) {
    TestMachine m;
    m.cpu.regs[8] = 0x80020000;
    m.program({jr(8), syscall}, 0x80010000);
    run_steps(m, 2);
    EXPECT_EQ(m.cpu.cop0[kCop0Epc], 0x80010000u);
    EXPECT_EQ(m.cpu.cop0[kCop0Cause], 0x80000020u);
    EXPECT_EQ(m.cpu.pc, kVectorRam);
    EXPECT_FALSE(m.cpu.branch_target);
}

// An exception entry that staged no vector is an internal fault: the run
// stops with the entry's text (the first stop kept) and the machine steps no
// further, pc where it was; a staged vector becomes pc.
TEST(Exceptions, AMissingStagedVectorStopsTheRun) {
    TestMachine m;
    m.program({0, 0}, 0x80010000);
    take_staged_vector(m.cpu, m.bus, kFetchFaultVectorMissing);
    take_staged_vector(m.cpu, m.bus, kEntryVectorMissing);
    ASSERT_TRUE(m.bus.run_stop.has_value());
    EXPECT_EQ(*m.bus.run_stop, "instruction fetch fault staged an exception vector");
    EXPECT_EQ(m.cpu.pc, 0x80010000u);
    const auto step = cpu_step(m.cpu, m.bus);
    ASSERT_FALSE(step.has_value());
    EXPECT_EQ(step.error().kind, StepError::Kind::DiagnosticStop);
    EXPECT_EQ(step.error().message, "instruction fetch fault staged an exception vector");
    EXPECT_EQ(m.cpu.pc, 0x80010000u);

    TestMachine staged;
    staged.cpu.staged_vector = kVectorRam;
    take_staged_vector(staged.cpu, staged.bus, kEntryVectorMissing);
    EXPECT_EQ(staged.cpu.pc, kVectorRam);
    EXPECT_FALSE(staged.cpu.staged_vector);
    EXPECT_FALSE(staged.bus.run_stop);
    EXPECT_STREQ(kEntryVectorMissing, "enter_exception staged a vector");
}

TEST(Exceptions, BevSelectsTheBootVector) {
    TestMachine m;
    m.cpu.cop0[kCop0Sr] |= kSrBev;
    m.program({0x0000000D});  // BREAK
    run_steps(m, 1);
    EXPECT_EQ(m.cpu.pc, kVectorBoot);
    EXPECT_EQ(m.cpu.cop0[kCop0Cause], 0x24u);
}

TEST(Exceptions, OverflowWritesNothing) {
    TestMachine m;
    m.cpu.regs[8] = 0x7FFFFFFF;
    m.cpu.regs[9] = 1;
    m.cpu.regs[10] = 0x5A;
    m.program({add(10, 8, 9)});
    run_steps(m, 1);
    EXPECT_EQ(m.cpu.regs[10], 0x5Au);
    EXPECT_EQ(m.cpu.cop0[kCop0Cause], 0x30u);
    EXPECT_EQ(m.cpu.cop0[kCop0Epc], m.base);
    // SUB overflow and ADDI overflow too.
    TestMachine n;
    n.cpu.regs[8] = 0x80000000;
    n.cpu.regs[9] = 1;
    n.program({sub(10, 8, 9)});
    run_steps(n, 1);
    EXPECT_EQ(n.cpu.cop0[kCop0Cause], 0x30u);
    TestMachine o;
    o.cpu.regs[8] = 0x7FFFFFFF;
    o.program({i(0x08, 8, 10, 1)});
    run_steps(o, 1);
    EXPECT_EQ(o.cpu.cop0[kCop0Cause], 0x30u);
}

TEST(Exceptions, NestedEntriesAndRfe) {
    Cpu cpu = new_cpu();
    cpu.cop0[kCop0Sr] = 0x40000015;  // pairs: old 01, previous 01, current 01
    const std::uint32_t first = cpu.cop0[kCop0Sr];
    enter_exception(cpu, kExcSyscall, 0x80000000, false);
    enter_exception(cpu, kExcBreak, 0x80000080, false);
    EXPECT_EQ(cpu.exception_depth, 2u);
    exec_cop0(cpu, rfe, 0);
    exec_cop0(cpu, rfe, 0);
    EXPECT_EQ(cpu.cop0[kCop0Sr], first);
    EXPECT_EQ(cpu.exception_depth, 0u);
    exec_cop0(cpu, rfe, 0);
    EXPECT_EQ(cpu.exception_depth, 0u);  // saturates at 0
}

TEST(Exceptions, Cop0RegistersAreUnmasked) {
    TestMachine m;
    m.cpu.regs[8] = 0xDEADBEEF;
    m.program({mtc0(8, 15), mfc0(9, 15), nop});
    run_steps(m, 3);
    EXPECT_EQ(m.cpu.regs[9], 0xDEADBEEFu);
}

TEST(Exceptions, CoprocessorUnusable) {
    TestMachine m;
    m.cpu.cop0[kCop0Sr] = 0x2;  // user mode without CU0
    m.program({mfc0(9, 12)});
    run_steps(m, 1);
    EXPECT_EQ(m.cpu.cop0[kCop0Cause], 0x2Cu);
    TestMachine n;
    n.cpu.cop0[kCop0Sr] = 0;
    n.program({0x44000000});  // COP1
    run_steps(n, 1);
    EXPECT_EQ(n.cpu.cop0[kCop0Cause], 0x1000002Cu);
    TestMachine o;
    o.cpu.cop0[kCop0Sr] = 1u << 29;
    o.program({0x44000000});
    run_steps(o, 1);
    EXPECT_EQ(o.cpu.pc, o.base + 4);  // no operation with CU1 set
}

TEST(Exceptions, FetchFaults) {
    TestMachine m;
    m.cpu.pc = 0x1F800000;
    auto r = cpu_step(m.cpu, m.bus);
    ASSERT_TRUE(r);
    EXPECT_EQ(r->word, 0u);
    EXPECT_EQ(m.cpu.cop0[kCop0Cause], 6u << 2);
    EXPECT_EQ(m.cpu.pc, kVectorRam);
    EXPECT_EQ(m.cpu.instructions, 0u);
    TestMachine n;
    n.cpu.pc = 0x80000002;
    (void)cpu_step(n.cpu, n.bus);
    EXPECT_EQ(n.cpu.cop0[kCop0Cause], 4u << 2);
    EXPECT_EQ(n.cpu.cop0[kCop0BadVaddr], 0x80000002u);
    EXPECT_EQ(n.bus.cycle, 2u);
}

TEST(Exceptions, AddressErrorsSetBadVaddr) {
    TestMachine m;
    m.cpu.regs[8] = 0x80000101;
    m.program({lw(9, 8, 0)});
    run_steps(m, 1);
    EXPECT_EQ(m.cpu.cop0[kCop0Cause], 0x10u);
    EXPECT_EQ(m.cpu.cop0[kCop0BadVaddr], 0x80000101u);
    TestMachine n;
    n.cpu.regs[8] = 0x80000101;
    n.program({sh(9, 8, 0)});
    run_steps(n, 1);
    EXPECT_EQ(n.cpu.cop0[kCop0Cause], 0x14u);
}

// A loop that runs straight-line code, then a taken branch back.
TEST(Exceptions, InterruptsAreTakenAfterTheNextTakenBranch) {
    TestMachine m;
    m.cpu.cop0[kCop0Sr] |= 0x401;
    m.bus.irq.irq_mask = 1;
    m.program({addiu(8, 8, 1), addiu(8, 8, 1), beq(0, 0, -3), addiu(9, 9, 1)});
    run_steps(m, 1);
    m.bus.irq.irq_status = 1;  // pending from now on
    run_steps(m, 2);                 // second addiu, the branch
    EXPECT_EQ(m.cpu.pc, m.base + 12);
    run_steps(m, 1);                 // the delay slot, then the interrupt
    EXPECT_EQ(m.cpu.pc, kVectorRam);
    EXPECT_EQ(m.cpu.cop0[kCop0Epc], m.base);  // the branch target
    EXPECT_EQ(m.cpu.cop0[kCop0Cause], 0x400u);
    EXPECT_EQ(m.cpu.regs[9], 1u);
    EXPECT_TRUE(m.cpu.outermost_is_interrupt);
}

TEST(Exceptions, InterruptBeforeAGteCommandWaitsForIt) {
    TestMachine m;
    m.cpu.cop0[kCop0Sr] |= 0x401;
    m.bus.irq.irq_mask = 1;
    // The branch target is a GTE command: the interrupt is not taken at the
    // branch, the command runs, then the interrupt enters with EPC at it.
    m.program({nop, beq(0, 0, 1), nop, gte(0x06), nop});
    run_steps(m, 1);
    m.bus.irq.irq_status = 1;
    run_steps(m, 2);  // branch + delay slot
    EXPECT_EQ(m.cpu.pc, m.base + 12);
    run_steps(m, 1);  // the NCLIP
    EXPECT_EQ(m.cpu.pc, m.base + 16);  // not taken: the command was not remembered while nothing was pending
    // With the command remembered while nothing was pending:
    TestMachine n;
    n.cpu.cop0[kCop0Sr] |= 0x401;
    n.bus.irq.irq_mask = 1;
    n.program({nop, nop, gte(0x06), nop});
    run_steps(n, 1);  // at base: next is not GTE
    run_steps(n, 1);  // at base+4: next (base+8) is GTE, nothing pending: memo = base+8
    n.bus.irq.irq_status = 1;
    run_steps(n, 1);  // the NCLIP runs, then the interrupt enters with EPC at it
    EXPECT_EQ(n.cpu.pc, kVectorRam);
    EXPECT_EQ(n.cpu.cop0[kCop0Epc], n.base + 8);
}

}  // namespace
}  // namespace corvane
