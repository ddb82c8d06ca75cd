#include "emulator-core/cpu/step.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <string>
#include <vector>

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

// ---- Frames without blocks against single steps ----------------------------
//
// With the block cache off the frame loop runs most instructions as plain
// steps, with the machine's per-step state held apart from the Cpu and the
// Bus while they run. Frames of each program below must leave the machine
// exactly where single steps leave it after as many instructions.

constexpr std::uint32_t kFramedCode = 0x80004000;
constexpr std::uint32_t kFramedSub = 0x80004800;

struct FramedProgram {
    const char* what;
    std::uint32_t sr;
    std::vector<std::uint32_t> code;  // at kFramedCode, jumped back to after its end
    std::vector<std::uint32_t> sub = {};  // at sub_at
    bool hooked = false;                  // a hook on the program's third word
    std::uint32_t sub_at = kFramedSub;
};

constexpr std::uint32_t kFramedHook = kFramedCode + 8;

constexpr std::uint32_t kCop2Usable = 1u << 30;
constexpr std::uint32_t kInterruptsOn = kCop2Usable | 0x401;

// r16 cached RAM, r17 the same RAM uncached, r18 the scratchpad, r19 the
// address of the subroutine, r1-r15 assorted values, r31 zero.
void set_up_framed(TestMachine& m, const FramedProgram& p) {
    // The exception handler: acknowledge the interrupts, then return to
    // EPC after an interrupt and past the instruction after anything else.
    m.program({mfc0(26, 13), mfc0(27, 14), i(0x0C, 26, 26, 0x7C), lui(25, 0x1F80), sw(0, 25, 0x1070),
               beq(26, 0, 2), nop, addiu(27, 27, 4), jr(27), rfe},
              kVectorRam);
    std::vector<std::uint32_t> code = p.code;
    code.push_back(j(0x02, kFramedCode));
    code.push_back(nop);
    for (std::size_t k = 0; k < code.size(); ++k) {
        poke_word(m.bus, kFramedCode + 4 * static_cast<std::uint32_t>(k), code[k]);
    }
    for (std::size_t k = 0; k < p.sub.size(); ++k) {
        poke_word(m.bus, p.sub_at + 4 * static_cast<std::uint32_t>(k), p.sub[k]);
    }
    for (std::uint32_t k = 0; k < 16; ++k) {  // data with bytes and halfwords of either sign
        poke_word(m.bus, 0x80100000 + 4 * k, k % 2 == 0 ? 0x80F08F7Fu : 0xFF7E8081u);
    }
    m.cpu.pc = kFramedCode;
    m.cpu.cache_control = kCacheEnable;
    m.cpu.block_cache_enabled = false;
    m.cpu.cop0[kCop0Sr] = p.sr;
    for (std::uint32_t k = 1; k < 16; ++k) {
        m.cpu.regs[k] = 0x9E3779B9u * k;
    }
    m.cpu.regs[16] = 0x80100000;
    m.cpu.regs[17] = 0xA0100000;
    m.cpu.regs[18] = 0x1F800100;
    m.cpu.regs[19] = kFramedSub;
    m.bus.irq.irq_mask = 1u << kIrqVBlank;
    if (p.hooked) {
        const std::uint32_t hooked[1] = {kFramedHook};
        set_hook_bitmap(m.cpu, hooked);
    }
}

template <typename T>
std::uint64_t optional_word(const std::optional<T>& v, std::uint64_t (*word)(const T&)) {
    return v ? word(*v) : ~std::uint64_t{0};
}

// What a step may change besides RAM, as numbers.
std::vector<std::uint64_t> framed_digest(const TestMachine& m) {
    const Cpu& c = m.cpu;
    const Bus& b = m.bus;
    std::vector<std::uint64_t> d{
        c.pc, c.instructions, c.hi, c.lo, c.hilo_ready_at, c.next_in_delay_slot, c.cache_control,
        optional_word<std::uint32_t>(c.branch_target, [](const std::uint32_t& v) { return std::uint64_t{v}; }),
        optional_word<RegLoad>(c.pending_load,
                               [](const RegLoad& l) { return (std::uint64_t{l.reg} << 32) | l.value; }),
        optional_word<RegLoad>(c.delayed_load,
                               [](const RegLoad& l) { return (std::uint64_t{l.reg} << 32) | l.value; }),
        optional_word<LoadWindow>(c.load_window,
                                  [](const LoadWindow& w) { return std::uint64_t{w.count} | (std::uint64_t{w.reg} << 8); }),
        b.cycle, b.open_bus, b.write_queue_drained_at, b.next_refresh, b.last_ram_access, b.ram_busy_until,
        b.last_device_sync, b.fetch_was_cache_hit, b.fetch_was_uncached_ram, b.irq.irq_status,
        b.scheduler.next_due, b.next_spu_sample, b.timers.next_timer_event};
    d.insert(d.end(), c.regs.begin(), c.regs.end());
    d.insert(d.end(), c.cop0.begin(), c.cop0.end());
    d.insert(d.end(), b.write_queue.begin(), b.write_queue.end());
    d.insert(d.end(), b.page_generations.begin(), b.page_generations.end());
    return d;
}

TEST(FrameLoop, FramesWithoutBlocksMatchSingleSteps) {
    const FramedProgram programs[] = {
        {"ALU work and branches both ways", kCop2Usable,
         {addiu(1, 1, 0x1234), i(0x0A, 1, 2, 0x8000), i(0x0B, 3, 4, 0x7FFF), i(0x0C, 5, 6, 0xF0F0),
          i(0x0E, 7, 8, 0x5A5A), lui(9, 0x8000), r(0x04, 1, 2, 3), r(0x06, 4, 5, 6), r(0x07, 9, 7, 8),
          r(0x27, 1, 2, 10), r(0x23, 3, 4, 11), r(0x2A, 9, 1, 12), r(0x2B, 9, 1, 13), r(0x03, 0, 9, 14, 7),
          beq(1, 1, 2), addiu(15, 15, 1), nop, i(0x05, 1, 1, 1), addiu(15, 15, 2),
          i(0x06, 9, 0, 1), nop, i(0x07, 1, 0, 1), nop,
          i(0x01, 9, 0, 1), nop, i(0x01, 9, 1, 1), nop, i(0x01, 1, 16, 1), nop, i(0x01, 1, 17, 1), nop,
          ori(31, 0, 0), i(0x01, 31, 16, 2), nop, addiu(15, 15, 4), ori(31, 0, 0), i(0x01, 31, 17, 2), nop,
          addiu(15, 15, 8), addu(0, 1, 2)}},
        {"jumps, links and returns", kCop2Usable,
         {j(0x03, kFramedSub), addiu(1, 1, 1), r(0x09, 19, 0, 20), lw(2, 16, 0), addu(3, 2, 2),
          r(0x09, 19, 0, 0), nop},
         {addiu(4, 4, 3), jr(31), lw(5, 16, 4)}},
        {"code sharing cache lines with a subroutine", kCop2Usable,
         {addiu(1, 1, 1), addiu(2, 2, 1), addiu(3, 3, 1), addiu(6, 6, 1), addiu(7, 7, 1), addiu(8, 8, 1),
          addiu(9, 9, 1), addiu(10, 10, 1), j(0x03, kFramedCode + 0x1000), addiu(11, 11, 1), addiu(12, 12, 1)},
         {addiu(4, 4, 1), jr(31), addiu(5, 5, 1)},
         false,
         kFramedCode + 0x1000},
        {"loads in flight", kCop2Usable,
         {lw(1, 16, 0), addu(2, 1, 1), lw(1, 16, 4), lw(1, 16, 8), addu(3, 1, 1), lw(0, 16, 12),
          lw(4, 16, 16), addiu(4, 4, 1), addu(5, 4, 4), lw(6, 17, 20), nop, nop, nop, nop, nop, nop, nop, addu(7, 6, 6),
          lw(8, 16, 24), addiu(9, 9, 1), addiu(10, 10, 1), addu(11, 8, 8), beq(0, 0, 2), lw(12, 16, 28), nop,
          addu(13, 12, 12), lb(14, 16, 3), lbu(15, 17, 7), addu(1, 14, 15), lh(2, 16, 10), i(0x25, 16, 3, 14),
          lb(0, 16, 1), addu(4, 2, 3), sb(14, 16, 0x23), sh(15, 16, 0x26)}},
        {"stores to RAM and the scratchpad", kCop2Usable,
         {sw(1, 16, 0), sw(2, 16, 0x1000), sw(3, 17, 8), sw(4, 16, 12), sw(5, 16, 16), sw(6, 16, 20),
          sb(1, 16, 25), sh(1, 16, 26), sh(1, 17, 30), sw(9, 18, 0), lw(10, 18, 0), sw(10, 16, 28), lw(11, 16, 28),
          addiu(1, 1, 0x1357)}},
        {"multiply and divide", kCop2Usable,
         {r(0x18, 1, 2, 0), r(0x10, 0, 0, 3), r(0x19, 4, 5, 0), nop, nop, r(0x12, 0, 0, 6), r(0x1A, 7, 8, 0),
          r(0x12, 0, 0, 9), r(0x1B, 10, 0, 0), r(0x10, 0, 0, 11), r(0x11, 12, 0, 0), r(0x13, 13, 0, 0),
          r(0x10, 0, 0, 14), r(0x12, 0, 0, 15), addiu(1, 1, 0x77)}},
        {"faults", kCop2Usable,
         {lui(1, 0x7FFF), ori(1, 1, 0xFFFF), add(2, 1, 1), i(0x08, 1, 3, 1), lui(4, 0x8000), sub(5, 4, 1),
          lw(6, 16, 2), sw(6, 16, 1), lh(6, 16, 1), i(0x25, 16, 6, 3), sh(6, 16, 5), syscall, beq(0, 0, 2), add(7, 1, 1), nop, i(0x05, 0, 0, 2), add(7, 1, 1), nop,
          addiu(8, 8, 1)}},
        {"interrupts after branches", kInterruptsOn,
         {addiu(1, 1, 1), beq(0, 0, 1), addiu(2, 2, 1), lw(3, 16, 0), beq(0, 0, 1), lw(4, 16, 4),
          addu(5, 3, 4)}},
        {"GTE commands with interrupts on", kInterruptsOn,
         {addiu(1, 1, 1), gte(0x01), addiu(2, 2, 1), beq(0, 0, 1), nop, gte(0x06), lw(3, 16, 0)}},
        {"a hooked address", kCop2Usable, {addiu(1, 1, 1), addiu(2, 2, 1), addiu(3, 3, 1), lw(4, 16, 0)}, {}, true},
    };
    for (const FramedProgram& p : programs) {
        SCOPED_TRACE(p.what);
        TestMachine framed;
        TestMachine stepped;
        set_up_framed(framed, p);
        set_up_framed(stepped, p);
        // The hook only counts its hits; single steps count the visits.
        HookTable hooks;
        hooks.entries.push_back(HookEntry{});
        hooks.by_word[(kFramedHook >> 2) & 0x7FFFF].push_back(0);
        std::uint64_t visits = 0;
        for (int f = 0; f < 12; ++f) {
            // Frames of every length within a few loops, ending anywhere.
            const Cycle length = 2000 + 37 * static_cast<Cycle>(f);
            sched_schedule(framed.bus.scheduler, EventKind::VBlank, framed.bus.cycle, length);
            sched_schedule(stepped.bus.scheduler, EventKind::VBlank, stepped.bus.cycle, length);
            const auto n = p.hooked ? cpu_run_frame(framed.cpu, framed.bus, hooks, {})
                                    : cpu_run_frame(framed.cpu, framed.bus);
            ASSERT_TRUE(n) << n.error();
            const std::uint64_t vblanks = stepped.bus.irq.irq_raise_counts[kIrqVBlank];
            std::uint64_t k = 0;
            while (k < *n && stepped.bus.irq.irq_raise_counts[kIrqVBlank] == vblanks) {
                visits += p.hooked && stepped.cpu.pc == kFramedHook ? 1 : 0;
                const auto r = cpu_step(stepped.cpu, stepped.bus);
                ASSERT_TRUE(r) << step_error_text(r.error());
                ++k;
            }
            ASSERT_EQ(k, *n) << "frame " << f;
            ASSERT_EQ(framed_digest(framed), framed_digest(stepped)) << "frame " << f;
            ASSERT_EQ(std::memcmp(framed.bus.ram.get(), stepped.bus.ram.get(), kRamBytes), 0) << "frame " << f;
            ASSERT_EQ(hooks.entries[0].hits, visits) << "frame " << f;
        }
        EXPECT_GT(framed.cpu.instructions, 1000u);
    }
}

}  // namespace
}  // namespace corvane
