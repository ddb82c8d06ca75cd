#include "emulator-core/cpu/step.hpp"

#include <gtest/gtest.h>

#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/bus/timing.hpp"
#include "emulator-core/cpu/exceptions.hpp"
#include "emulator-core/testing/mips_asm.hpp"

namespace corvane {
namespace {

using namespace testing::mips;
using testing::TestMachine;

TEST(FrameLoop, EndsAtEachVerticalBlank) {
    TestMachine m;
    m.program({beq(0, 0, -1), nop});  // spin
    auto first = cpu_run_frame(m.cpu, m.bus);
    ASSERT_TRUE(first) << first.error();
    EXPECT_EQ(m.bus.irq.irq_raise_counts[0], 1u);
    const Cycle end1 = m.bus.cycle;
    EXPECT_GE(end1, 527'796u);
    EXPECT_LT(end1, 527'796u + 16);
    ASSERT_TRUE(cpu_run_frame(m.cpu, m.bus));
    const Cycle end2 = m.bus.cycle;
    EXPECT_EQ(m.bus.irq.irq_raise_counts[0], 2u);
    EXPECT_GE(end2, 527'796u + 571'236u);
    EXPECT_LT(end2, 527'796u + 571'236u + 16);
    EXPECT_EQ(m.bus.scheduler.next_due, 527'796u + 2 * 571'236u);
}

TEST(FrameLoop, AFrameWithoutAVerticalBlankStopsQuietly) {
    TestMachine m;
    m.program({beq(0, 0, -1), nop});
    m.bus.limits.batching = true;  // the clock does not move
    auto n = cpu_run_frame(m.cpu, m.bus);
    ASSERT_TRUE(n);
    EXPECT_EQ(*n, 1'000'000u);
}

// A diagnostic stop raised by a device reaches the frame's caller as the
// frame's error, and every later frame ends with it before running anything.
TEST(FrameLoop, ADiagnosticStopEndsTheFrame) {
    TestMachine m;
    m.bus.check_gpu_ll_fifo = true;
    poke_word(m.bus, 0x3000, 0x11FFFFFF);
    m.program({
        lui(8, 0x1F80),
        lui(9, 0x0400), ori(9, 9, 2), sw(9, 8, 0x1814),  // GP1 DMA direction: to the GPU
        nop, nop, nop, nop, nop, nop, nop, nop,
        ori(9, 0, 0x800), sw(9, 8, 0x10F0),              // DPCR: channel 2 on
        ori(9, 0, 0x3000), sw(9, 8, 0x10A0),             // MADR2
        lui(9, 0x0100), ori(9, 9, 0x401), sw(9, 8, 0x10A8),  // CHCR2: linked list
        beq(0, 0, -1), nop,
    });
    const std::string message = "GPU_LL_FIFO_CONTRACT: mode=linked-list";
    auto first = cpu_run_frame(m.cpu, m.bus);
    ASSERT_FALSE(first);
    EXPECT_EQ(first.error().rfind(message, 0), 0u) << first.error();
    const std::uint32_t pc = m.cpu.pc;
    auto again = cpu_run_frame(m.cpu, m.bus);
    ASSERT_FALSE(again);
    EXPECT_EQ(again.error(), first.error());
    EXPECT_EQ(m.cpu.pc, pc);
}

struct HookFixture {
    TestMachine m;
    HookTable table;
    std::vector<HookHandler> handlers;
    static constexpr std::uint32_t kRoutine = 0x80002000;
    int calls = 0;

    // main: jal routine; nop; addiu r16, r16, 1; b main-ish spin.
    HookFixture() {
        m.program({j(0x03, kRoutine), nop, addiu(16, 16, 1), beq(0, 0, -4), nop});
        m.program({ori(2, 0, 0x77), jr(31), nop}, kRoutine);
        m.cpu.pc = m.base;
    }
    void hook(HookEntry entry, HookHandler h) {
        table.entries.push_back(entry);
        table.by_word[(kRoutine >> 2) & 0x7FFFF].push_back(static_cast<std::uint32_t>(table.entries.size() - 1));
        handlers.push_back(std::move(h));
        const std::uint32_t a[1] = {kRoutine};
        set_hook_bitmap(m.cpu, a);
    }
    void step_until_pc(std::uint32_t pc, int limit = 100) {
        // Runs frames are too long here: drive the loop one pass at a time
        // by limiting it with a breakpoint-like hook is overkill, so step.
        for (int k = 0; k < limit && m.cpu.pc != pc; ++k) {
            ASSERT_TRUE(cpu_step(m.cpu, m.bus));
        }
    }
};

TEST(Hooks, ReplacingHookReturnsAValue) {
    HookFixture f;
    f.hook(HookEntry{std::nullopt, true, 42}, [&](HookContext& ctx) {
        ++f.calls;
        EXPECT_EQ(ctx.identity, 42u);
        EXPECT_EQ(ctx.address, HookFixture::kRoutine);
        return HookAnswer{HookAction::ReturnValue, 5};
    });
    f.m.bus.limits.batching = true;  // keep the frame from ending at a VBlank
    (void)cpu_run_frame(f.m.cpu, f.m.bus, f.table, f.handlers);
    EXPECT_GT(f.calls, 1000);
    EXPECT_EQ(f.m.cpu.regs[2], 5u);  // the routine's own ORI never ran
    EXPECT_EQ(f.table.entries[0].replacements, static_cast<std::uint64_t>(f.calls));
    EXPECT_GT(f.m.cpu.regs[16], 0u);
}

TEST(Hooks, GuardMismatchSkipsTheEntry) {
    HookFixture f;
    f.hook(HookEntry{0xDEADBEEF, true, 1}, [&](HookContext&) {
        ++f.calls;
        return HookAnswer{HookAction::Return, 0};
    });
    f.m.bus.limits.batching = true;
    auto n = cpu_run_frame(f.m.cpu, f.m.bus, f.table, f.handlers);
    ASSERT_TRUE(n) << n.error();
    EXPECT_EQ(f.calls, 0);
    EXPECT_GT(f.table.entries[0].guard_mismatches, 0u);
    EXPECT_EQ(f.m.cpu.regs[2], 0x77u);  // the guest routine ran
}

TEST(Hooks, ContinueRunsTheRoutineOnceAndHooksAgain) {
    HookFixture f;
    f.hook(HookEntry{std::nullopt, false, 1}, [&](HookContext&) {
        ++f.calls;
        return HookAnswer{HookAction::Continue, 0};
    });
    f.m.bus.limits.batching = true;
    auto n = cpu_run_frame(f.m.cpu, f.m.bus, f.table, f.handlers);
    ASSERT_TRUE(n) << n.error();
    EXPECT_EQ(f.m.cpu.regs[2], 0x77u);
    // One handler call per call of the routine, which then ran itself.
    EXPECT_NEAR(static_cast<double>(f.calls), static_cast<double>(f.m.cpu.regs[16]), 1.0);
    EXPECT_GT(f.calls, 1000);
}

TEST(Hooks, PendingLoadIsWrittenBeforeTheReturn) {
    TestMachine m;
    poke_word(m.bus, 0x300, 0x99);
    // lw r9 in the delay slot of the jal: its load is still pending at the hook.
    m.program({j(0x03, HookFixture::kRoutine), lw(9, 0, 0x300), beq(0, 0, -1), nop});
    HookTable table;
    table.entries.push_back(HookEntry{std::nullopt, true, 0});
    table.by_word[(HookFixture::kRoutine >> 2) & 0x7FFFF] = {0};
    std::vector<HookHandler> handlers{[](HookContext&) { return HookAnswer{HookAction::Return, 0}; }};
    const std::uint32_t a[1] = {HookFixture::kRoutine};
    set_hook_bitmap(m.cpu, a);
    m.bus.limits.batching = true;
    (void)cpu_run_frame(m.cpu, m.bus, table, handlers);
    EXPECT_EQ(m.cpu.regs[9], 0x99u);
}

TEST(Hooks, QueuedWritesAndRemovingTheBitmap) {
    HookFixture f;
    f.hook(HookEntry{std::nullopt, true, 0}, [&](HookContext& ctx) {
        ++f.calls;
        ctx.writes.push_back(QueuedWrite{0x80000400, {1, 2, 3}});
        return HookAnswer{HookAction::Return, 0};
    });
    ASSERT_TRUE(cpu_step(f.m.cpu, f.m.bus));  // jal
    ASSERT_TRUE(cpu_step(f.m.cpu, f.m.bus));  // delay slot: pc is now the routine
    f.m.bus.limits.batching = true;
    (void)cpu_run_frame(f.m.cpu, f.m.bus, f.table, f.handlers);
    EXPECT_EQ(peek_word(f.m.bus, 0x400) & 0xFFFFFF, 0x030201u);
    set_hook_bitmap(f.m.cpu, {});
    EXPECT_FALSE(f.m.cpu.hook_bitmap);
    const int before = f.calls;
    (void)cpu_run_frame(f.m.cpu, f.m.bus, f.table, f.handlers);
    EXPECT_EQ(f.calls, before);
}

TEST(Hooks, ASelfLoopingHookEndsWithTheNoVBlankError) {
    TestMachine m;
    m.program({nop}, HookFixture::kRoutine);
    m.cpu.regs[31] = HookFixture::kRoutine;  // returning lands on the hook again
    HookTable table;
    table.entries.push_back(HookEntry{std::nullopt, true, 0});
    table.by_word[(HookFixture::kRoutine >> 2) & 0x7FFFF] = {0};
    std::vector<HookHandler> handlers{[](HookContext&) { return HookAnswer{HookAction::Return, 0}; }};
    const std::uint32_t a[1] = {HookFixture::kRoutine};
    set_hook_bitmap(m.cpu, a);
    auto n = cpu_run_frame(m.cpu, m.bus, table, handlers);
    ASSERT_FALSE(n);
    EXPECT_EQ(n.error(), "no VBlank in 1000000 instructions (pc=0x80002000)");
}

// Where a fetch may start: aligned words of the RAM window (below 8 MiB
// physical, through kuseg, kseg0 and kseg1), the BIOS, and the DMA and SPU
// registers (the register is the instruction); anything else faults before
// the fetch with the address or bus error.
TEST(Step, FetchFaultBoundaries) {
    struct Case {
        std::uint32_t pc;
        std::uint32_t fault;  // exception code, 0 for none
    };
    const Case cases[] = {
        {0x807FFFFC, 0},  // last word of the kseg0 RAM window
        {0xA07FFFFC, 0},  // the same through kseg1
        {0x007FFFFC, 0},  // and kuseg
        {0x20000100, 0},  // kuseg above 512 MiB masks to RAM
        {0xBFC00000, 0},  // BIOS
        {0x80800000, kExcBusFetch},  // first byte past the window
        {0x9F800000, kExcBusFetch},  // scratchpad cannot hold code
        {0xBF801C00, 0},             // an SPU register
        {0x1F801080, 0},             // a DMA channel register
        {0xBF8010F0, 0},             // DMA control
        {0xBF801820, kExcBusFetch},  // the MDEC
        {0xBF801070, kExcBusFetch},  // the interrupt controller
        {0xC0000000, kExcBusFetch},  // kseg2
        {0x80000001, kExcAddressLoad},
        {0xBFC00002, kExcAddressLoad},
    };
    for (const Case& c : cases) {
        TestMachine m;
        m.cpu.pc = c.pc;
        const auto r = cpu_step(m.cpu, m.bus);
        ASSERT_TRUE(r) << std::hex << c.pc;
        if (c.fault == 0) {
            EXPECT_EQ(m.cpu.pc, c.pc + 4) << std::hex << c.pc;
            EXPECT_EQ(m.cpu.instructions, 1u) << std::hex << c.pc;
        } else {
            EXPECT_EQ(m.cpu.pc, kVectorRam) << std::hex << c.pc;
            EXPECT_EQ((m.cpu.cop0[kCop0Cause] >> 2) & 0x1F, c.fault) << std::hex << c.pc;
            EXPECT_EQ(m.cpu.cop0[kCop0BadVaddr], c.pc) << std::hex << c.pc;
        }
    }
}

}  // namespace
}  // namespace corvane
