// The frame loop with the block cache and runner against the exact step: a
// program run for the same number of instructions by cpu_run_frame (with
// blocks, and with blocks switched off as CORVANE_NO_BLOCK_CACHE does) and by
// cpu_step without blocks must leave the machines in the same state, to the
// cycle.

#include "emulator-core/cpu/fast_path.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <functional>
#include <random>
#include <vector>

#include "emulator-core/bus/timing.hpp"
#include "emulator-core/cpu/native_runs.hpp"
#include "emulator-core/cpu/step.hpp"
#include "emulator-core/testing/mips_asm.hpp"

namespace corvane {
namespace {

using namespace testing::mips;
using testing::TestMachine;

constexpr std::uint32_t kCode = 0x80010000;
constexpr std::uint32_t kHandler = 0x80000080;

// Exception handler: acknowledge every interrupt, then return to EPC for an
// interrupt and past the faulting instruction otherwise.
constexpr std::uint32_t kHandlerWords[] = {
    lui(27, 0x1F80), sw(0, 27, 0x1070),  // I_STAT = 0
    mfc0(26, 13),    mfc0(27, 14),       // k0 = CAUSE, k1 = EPC
    i(0x0C, 26, 26, 0x7C),               // andi k0, k0, 0x7C (the code)
    beq(26, 0, 2),   nop,
    addiu(27, 27, 4),
    jr(27),          rfe,
};

void load(TestMachine& m, std::uint32_t at, const std::vector<std::uint32_t>& words) {
    for (std::size_t k = 0; k < words.size(); ++k) {
        poke_word(m.bus, at + 4 * static_cast<std::uint32_t>(k), words[k]);
    }
}

// Everything a step changes, field by field, so a failure names the field.
void expect_same(const TestMachine& a, const TestMachine& b, const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(a.cpu.pc, b.cpu.pc);
    EXPECT_EQ(a.cpu.regs, b.cpu.regs);
    EXPECT_EQ(a.cpu.cop0, b.cpu.cop0);
    EXPECT_EQ(a.cpu.hi, b.cpu.hi);
    EXPECT_EQ(a.cpu.lo, b.cpu.lo);
    EXPECT_EQ(a.cpu.hilo_ready_at, b.cpu.hilo_ready_at);
    EXPECT_EQ(a.cpu.instructions, b.cpu.instructions);
    EXPECT_EQ(a.cpu.branch_target, b.cpu.branch_target);
    EXPECT_EQ(a.cpu.next_in_delay_slot, b.cpu.next_in_delay_slot);
    EXPECT_EQ(a.cpu.pending_load.has_value(), b.cpu.pending_load.has_value());
    if (a.cpu.pending_load && b.cpu.pending_load) {
        EXPECT_EQ(a.cpu.pending_load->reg, b.cpu.pending_load->reg);
        EXPECT_EQ(a.cpu.pending_load->value, b.cpu.pending_load->value);
    }
    EXPECT_EQ(a.cpu.load_window.has_value(), b.cpu.load_window.has_value());
    if (a.cpu.load_window && b.cpu.load_window) {
        EXPECT_EQ(a.cpu.load_window->count, b.cpu.load_window->count);
        EXPECT_EQ(a.cpu.load_window->reg, b.cpu.load_window->reg);
    }
    EXPECT_EQ(a.cpu.icache_generation, b.cpu.icache_generation);
    EXPECT_EQ(a.bus.cycle, b.bus.cycle);
    EXPECT_EQ(a.bus.open_bus, b.bus.open_bus);
    EXPECT_EQ(a.bus.write_queue, b.bus.write_queue);
    EXPECT_EQ(a.bus.write_queue_drained_at, b.bus.write_queue_drained_at);
    EXPECT_EQ(a.bus.next_refresh, b.bus.next_refresh);
    EXPECT_EQ(a.bus.last_ram_access, b.bus.last_ram_access);
    EXPECT_EQ(a.bus.ram_busy_until, b.bus.ram_busy_until);
    EXPECT_EQ(a.bus.last_device_sync, b.bus.last_device_sync);
    EXPECT_EQ(a.bus.fetch_was_cache_hit, b.bus.fetch_was_cache_hit);
    EXPECT_EQ(a.bus.fetch_was_uncached_ram, b.bus.fetch_was_uncached_ram);
    EXPECT_EQ(a.bus.dma_busy_valid_until, b.bus.dma_busy_valid_until);
    EXPECT_EQ(a.bus.page_generations, b.bus.page_generations);
    EXPECT_EQ(a.bus.irq.irq_status, b.bus.irq.irq_status);
    EXPECT_EQ(a.bus.irq.irq_raise_counts, b.bus.irq.irq_raise_counts);
    EXPECT_EQ(a.bus.scheduler.next_due, b.bus.scheduler.next_due);
    EXPECT_EQ(a.bus.next_spu_sample, b.bus.next_spu_sample);
    EXPECT_EQ(a.bus.timers.next_timer_event, b.bus.timers.next_timer_event);
    EXPECT_EQ(a.bus.spu.status, b.bus.spu.status);
    EXPECT_EQ(a.bus.spu.capture_position, b.bus.spu.capture_position);
    EXPECT_EQ(a.bus.scratchpad, b.bus.scratchpad);
    EXPECT_EQ(std::memcmp(a.bus.ram.get(), b.bus.ram.get(), kRamBytes), 0) << "RAM differs";
}

// Runs `frames` frames on two machines, one with blocks and one without, and
// single steps without blocks on a third up to the same vertical blank.
// Frames are cut short so the test stays quick (all machines get the same
// vertical-blank deadline); each can be `stretch` cycles longer than the one
// before, to end frames at every point of a loop.
void run_both(const std::function<void(TestMachine&)>& setup, int frames, const char* what,
              std::uint64_t frame_cycles = 40'000, std::uint64_t stretch = 0) {
    TestMachine framed;
    TestMachine unblocked;
    TestMachine stepped;
    setup(framed);
    setup(unblocked);
    setup(stepped);
    framed.cpu.block_cache_enabled = true;
    unblocked.cpu.block_cache_enabled = false;
    stepped.cpu.block_cache_enabled = false;
    for (int f = 0; f < frames; ++f) {
        const std::uint64_t length = frame_cycles + stretch * static_cast<std::uint64_t>(f);
        sched_schedule(framed.bus.scheduler, EventKind::VBlank, framed.bus.cycle, length);
        sched_schedule(unblocked.bus.scheduler, EventKind::VBlank, unblocked.bus.cycle, length);
        sched_schedule(stepped.bus.scheduler, EventKind::VBlank, stepped.bus.cycle, length);
        auto n = cpu_run_frame(framed.cpu, framed.bus);
        ASSERT_TRUE(n) << what << ": " << n.error();
        auto n_unblocked = cpu_run_frame(unblocked.cpu, unblocked.bus);
        ASSERT_TRUE(n_unblocked) << what << ": " << n_unblocked.error();
        EXPECT_EQ(*n, *n_unblocked) << what << ": frame length without blocks";
        expect_same(framed, unblocked, what);
        // The frame must also end where single steps see the vertical blank
        // (a run that looked at the clock too late would end it later).
        const std::uint64_t vblanks = stepped.bus.irq.irq_raise_counts[kIrqVBlank];
        std::uint64_t k = 0;
        while (k < *n && stepped.bus.irq.irq_raise_counts[kIrqVBlank] == vblanks) {
            ASSERT_TRUE(cpu_step(stepped.cpu, stepped.bus)) << what;
            ++k;
        }
        EXPECT_EQ(k, *n) << what << ": frame length";
        expect_same(framed, stepped, what);
        if (::testing::Test::HasFailure()) {
            return;
        }
    }
    EXPECT_FALSE(framed.cpu.block_cache.blocks.empty()) << what << ": no block ran";
}

// A machine running `code` at kCode from the instruction cache, with the
// exception handler installed and pointer registers: r16 cached RAM, r17
// uncached RAM, r18 scratchpad, r19 the I/O page, r20 KUSEG RAM, r21 the
// scratchpad through KSEG1 (not the scratchpad there).
std::function<void(TestMachine&)> with_code(std::vector<std::uint32_t> code, std::uint32_t sr = 1u << 30) {
    return [code = std::move(code), sr](TestMachine& m) {
        load(m, kHandler, {std::begin(kHandlerWords), std::end(kHandlerWords)});
        load(m, kCode, code);
        m.cpu.pc = kCode;
        m.cpu.cache_control = kCacheEnable;
        m.cpu.block_cache_enabled = true;  // whatever CORVANE_NO_BLOCK_CACHE says
        m.cpu.cop0[kCop0Sr] = sr;
        const std::uint32_t pointers[] = {0x80100000, 0xA0100400, 0x1F800100, 0x1F801000, 0x00100800, 0xBF800000};
        for (std::uint32_t k = 0; k < 6; ++k) {
            m.cpu.regs[16 + k] = pointers[k];
        }
        for (std::uint32_t k = 1; k < 16; ++k) {
            m.cpu.regs[k] = 0x01234567u * k;
        }
    };
}

// A loop body repeated forever: `body` then a jump back to its start.
std::vector<std::uint32_t> forever(std::vector<std::uint32_t> body) {
    body.push_back(j(0x02, kCode));
    body.push_back(nop);
    return body;
}

TEST(BlockRunner, MatchesTheExactStep) {
    // ALU work, loads, stores and branches over an array: the benchmark's
    // shape. Then short frames ending at every instruction of the loop, with
    // the load at each word of a cache line (`pad` nops in front).
    auto array_loop = [](std::uint32_t pad) {
        std::vector<std::uint32_t> code(pad, nop);
        code.insert(code.end(), {
                                    addiu(10, 16, 0), addiu(11, 0, 16),
                                    lw(12, 10, 0), addiu(9, 9, 3), r(0x26, 12, 9, 12), r(0x00, 0, 12, 13, 2),
                                    addu(13, 13, 12), r(0x02, 0, 13, 14, 3), sw(14, 10, 0), addiu(11, 11, 0xFFFF),
                                    i(0x05, 11, 0, 0xFFF7), addiu(10, 10, 4),
                                });
        return with_code(forever(code));
    };
    run_both(array_loop(0), 3, "array loop");
    for (std::uint32_t pad = 0; pad < 4; ++pad) {
        run_both(array_loop(pad), 24, "array loop, frame ends", 2'000, 1);
    }
    // Every load and store width and lane on cached and uncached RAM and the
    // scratchpad, loads used at once and merged by LWL/LWR, the open bus read
    // back through I_MASK; r24 and r25 sum up what was loaded.
    auto sum = [](std::uint32_t reg) { return r(0x26, 24, reg, 24); };  // xor r24, r24, reg
    run_both(with_code(forever({
                 sw(3, 16, 8),  sh(2, 17, 6),  sb(3, 18, 5),  sw(4, 18, 12), sb(5, 20, 3),  sh(6, 16, 2),
                 lb(7, 16, 9),  lbu(8, 18, 5), lh(9, 17, 6),  i(0x25, 20, 10, 2), lw(11, 18, 12), addu(12, 11, 11),
                 sum(7), sum(8), sum(9), sum(10), sum(11), sum(12),
                 lwl(13, 16, 11), lwr(13, 16, 8), lwl(14, 18, 14), lwr(14, 18, 13), sum(13), sum(14),
                 swl(7, 16, 21), swr(8, 16, 22), swl(9, 18, 25), swr(10, 18, 27),
                 lw(15, 19, 0x74), lwl(13, 20, 2), lw(14, 19, 0x74), lwr(15, 17, 1), sum(15), sum(13), sum(14),
                 lw(15, 19, 0x74), sum(15), lw(13, 16, 20), lw(14, 18, 24), addu(25, 25, 13), addu(25, 25, 14),
                 addiu(16, 16, 4),
             })),
             2, "loads and stores");
    // Loads into r0 (reads for their timing only) as a block's first op,
    // after ops of one cycle and after a store, with r0 read right after
    // each and an op the runner leaves to the exact step after one: r0
    // stays 0, and no load is left in flight. Frames end at every op.
    auto loads_into_r0 = with_code(forever({
        lw(0, 16, 0), addu(1, 1, 0), addiu(2, 2, 1), lbu(0, 18, 5), addu(3, 0, 3), sw(0, 16, 4),
        lh(0, 17, 6), sw(0, 18, 8), addiu(4, 0, 7), lw(0, 16, 4), mfc0(7, 12), addu(6, 0, 7),
        lw(0, 16, 8), lw(5, 16, 0), addu(6, 0, 5), addiu(16, 16, 4),
    }));
    run_both(loads_into_r0, 2, "loads into r0");
    run_both(loads_into_r0, 24, "loads into r0, frame ends", 2'000, 1);
    // A byte or halfword store of the register a load in flight writes
    // (run()'s general dispatch takes it) puts the register's old value, all
    // 32 bits of it, on the bus, read back through I_MASK.
    run_both(with_code(forever({
                 lw(7, 16, 0), sb(7, 18, 1), lw(15, 19, 0x74), sum(15), addiu(7, 7, 0x1357), sw(7, 16, 0),
                 lw(8, 18, 4), sh(8, 16, 6), lw(15, 19, 0x74), sum(15), lui(8, 0x8765), sw(3, 18, 4),
                 addiu(3, 3, 0x0F0F),
             })),
             2, "narrow stores in a load's delay slot");
    // Multiply and divide with their stalls, HI/LO moves, links and jumps
    // through registers, a branch in a delay slot.
    run_both(with_code(forever({
                 r(0x18, 1, 2, 0), r(0x10, 0, 0, 3), r(0x19, 3, 4, 0), addu(5, 5, 3), r(0x12, 0, 0, 6),
                 r(0x1A, 6, 0, 0), r(0x10, 0, 0, 7), r(0x1B, 7, 8, 0), nop, nop, r(0x12, 0, 0, 8),
                 r(0x11, 8, 0, 0), r(0x13, 9, 0, 0), r(0x10, 0, 0, 9),
                 lui(25, kCode >> 16), ori(25, 25, (kCode + 0x48) & 0xFFFF),
                 r(0x09, 25, 0, 15),   // jalr t7, t9
                 nop,
                 i(0x01, 5, 17, 2),    // bgezal a1 (or not taken), links either way
                 beq(0, 0, 1),         // a branch in the delay slot
                 addiu(1, 1, 1),
                 r(0x2A, 1, 2, 10), i(0x0A, 3, 11, 0x8000), r(0x27, 4, 5, 12), r(0x07, 6, 7, 13),
             })),
             2, "multiply, divide and jumps");
    // Interrupts taken at branches: timer 2 every 400 cycles, and the
    // vertical blank, which is raised between instructions (the next frame
    // starts with it pending); GTE commands (exact steps) in the loop.
    run_both(with_code(forever({
                 lui(1, 0x1F80), addiu(2, 0, 400), sw(2, 1, 0x1128), addiu(2, 0, 0x58), sw(2, 1, 0x1124),
                 addiu(2, 0, 0x41), sw(2, 1, 0x1074),
                 addiu(3, 3, 1), lw(4, 16, 0), gte(0x06), addu(4, 4, 3), sw(4, 16, 0), beq(0, 0, -6), nop,
             }),
                       (1u << 30) | 0x401),
             3, "timer interrupts and GTE commands");
    // SPU samples fall due in the middle of runs; an armed capture-buffer
    // test point raises the SPU interrupt from one of them (once per pass of
    // the buffer, re-armed now and then by I/O writes), taken at the next
    // taken branch. `pad` nops in front move the loop against the samples,
    // so that the one raising the interrupt falls due at each of its
    // instructions and at its end.
    for (std::uint32_t pad = 0; pad < 14; ++pad) {
        std::vector<std::uint32_t> code(pad, nop);
        code.insert(code.end(), {
                                    lui(1, 0x1F80), addiu(2, 0, 0x20), sh(2, 1, 0x1DA4), ori(2, 0, 0xC040),
                                    sh(2, 1, 0x1DAA), addiu(2, 0, 0x200), sw(2, 1, 0x1074),
                                    addiu(3, 3, 1), lw(4, 16, 0), addu(4, 4, 3), sw(4, 16, 0),  // loop
                                    i(0x0C, 3, 5, 0x3FF), i(0x05, 5, 0, 5), nop,
                                    ori(2, 0, 0xC000), sh(2, 1, 0x1DAA), ori(2, 0, 0xC040),
                                    sh(2, 1, 0x1DAA),  // re-arm
                                    j(0x02, kCode + 4 * pad + 0x1C), nop,
                                });
        run_both(with_code(code, (1u << 30) | 0x401), 2,
                 ("SPU samples and their interrupt, pad " + std::to_string(pad)).c_str(), 300'000);
    }
    // An interrupt raised while interrupts are off is taken at the first
    // branch after they are turned on again.
    run_both(with_code({
                 lui(1, 0x1F80), addiu(2, 0, 100), sw(2, 1, 0x1128), addiu(2, 0, 0x58), sw(2, 1, 0x1124),
                 addiu(2, 0, 0x40), sw(2, 1, 0x1074),
                 lui(26, 0x4000), mtc0(26, 12),                                // interrupts off
                 addiu(3, 0, 50), addiu(3, 3, 0xFFFF), i(0x05, 3, 0, 0xFFFE), nop,  // spin
                 ori(26, 26, 0x401), mtc0(26, 12),                             // on again
                 addiu(4, 4, 1), addiu(5, 5, 1), j(0x02, kCode + 0x1C), addiu(6, 6, 1),
             }),
             2, "an interrupt pending when interrupts are turned on");
    // Faults in delay slots: a SYSCALL after a taken branch, an overflow
    // after a jump, with a timer interrupt pending now and then.
    run_both(with_code(forever({
                 lui(1, 0x1F80), addiu(2, 0, 300), sw(2, 1, 0x1128), addiu(2, 0, 0x58), sw(2, 1, 0x1124),
                 addiu(2, 0, 0x41), sw(2, 1, 0x1074),
                 lui(3, 0x7FFF), ori(3, 3, 0xFFFF),
                 addiu(4, 4, 1), beq(0, 0, 1), syscall, addiu(5, 5, 1),
                 j(0x02, kCode + 0x3C), add(6, 3, 3), addiu(7, 7, 1),
                 addiu(8, 8, 1),
             }),
                       (1u << 30) | 0x401),
             3, "faults in delay slots");
    // Overflows, a syscall and the scratchpad through KSEG1 (I/O there).
    run_both(with_code(forever({
                 lui(1, 0x7FFF), ori(1, 1, 0xFFFF), add(2, 1, 1), sub(3, 0, 1), i(0x08, 1, 4, 1), syscall,
                 addiu(5, 5, 1), lw(6, 21, 0),  // the scratchpad through KSEG1 is I/O
             })),
             2, "exceptions and I/O");
    // Short refills (refill size 0): a line that only ever runs its first two
    // words stays half valid, one entered at word 2 holds words 2 and 3.
    run_both(with_code({
                 beq(0, 0, 7), addiu(1, 1, 1), nop, nop, nop, nop, nop, nop,  // line 0 keeps words 0-1
                 addiu(2, 2, 1), j(0x02, kCode + 0x38), nop, nop, nop, nop,   // to word 2 of line 3
                 addiu(3, 3, 1), j(0x02, kCode), nop,
             }),
             2, "short refills");
    // Self-modifying code: the loop rewrites a routine in RAM before every
    // call, so the routine's cached (old) words keep running; every fourth
    // time it invalidates the routine's line in isolated-cache tag-test mode,
    // and the next call runs the new word from RAM.
    constexpr std::uint32_t kPatched = kCode + 0x200;
    run_both(
        [&](TestMachine& m) {
            with_code({
                lui(22, 0xFFFE),
                addiu(9, 9, 1),                                                       // loop
                lui(8, 0x24E7), r(0x25, 8, 9, 8),                                     // r8 = addiu r7, r7, r9
                lui(10, kPatched >> 16), ori(10, 10, kPatched & 0xFFFF), sw(8, 10, 0),  // into RAM only
                j(0x03, kPatched), nop,
                i(0x0C, 9, 11, 3), i(0x05, 11, 0, 10), nop,                           // every fourth time:
                addiu(12, 0, 0x804), sw(12, 22, 0x130),                               //   tag-test mode
                lui(13, 0x4001), mtc0(13, 12),                                        //   isolate the cache
                sw(0, 10, 0),                                                         //   invalidate the line
                lui(13, 0x4000), mtc0(13, 12), addiu(12, 0, 0x800), sw(12, 22, 0x130),
                j(0x02, kCode + 4), nop,
            })(m);
            load(m, kPatched, {addiu(7, 7, 1), jr(31), nop});
        },
        3, "self-modifying code");
    // One routine called through KSEG0 and through KUSEG in turn: its two
    // blocks share an index slot, so each call rebuilds the block there in
    // place, the KUSEG one from the exact step (a delay slot the runner does
    // not take), and only the addresses in the blocks differ.
    constexpr std::uint32_t kRoutine = kCode + 0x100;
    run_both(
        [&](TestMachine& m) {
            with_code({
                lui(8, kRoutine >> 16), ori(8, 8, kRoutine & 0xFFFF),  // KSEG0
                lui(1, 0x8000), r(0x23, 8, 1, 9),                      // the same in KUSEG
                nop,
                r(0x09, 8, 0, 31), nop,                                // loop: jalr r8
                r(0x09, 9, 0, 31), mfc0(26, 12),                       //       jalr r9 (exact step)
                addiu(10, 10, 1), j(0x02, kCode + 0x14), nop,
            })(m);
            // The routine adds up the link of a BGEZAL, which tells the
            // two addresses apart.
            load(m, kRoutine, {addu(14, 31, 0), i(0x01, 0, 0x11, 1), nop, addu(12, 12, 31), lw(13, 16, 0),
                               addu(12, 12, 13), jr(14), nop});
        },
        3, "one routine through KSEG0 and KUSEG");
}

// Every kind of op the runner's inner loop runs, right after a load it does
// not read: the load lands first and the op runs as it does anywhere else
// (taken and untaken branches, links, HI/LO with their stalls, r0 writes).
TEST(BlockRunner, RunsEveryInnerLoopOpAfterALoad) {
    constexpr std::uint32_t kAfter = kCode + 0x14;  // past the op's delay slot
    const std::uint32_t ops[] = {
        i(0x01, 3, 0x00, 1), i(0x01, 3, 0x01, 1), i(0x01, 3, 0x10, 1), i(0x01, 3, 0x11, 1),  // BLTZ .. BGEZAL
        j(0x02, kAfter), j(0x03, kAfter),                                                     // J, JAL
        i(0x04, 3, 4, 1), i(0x05, 3, 4, 1), i(0x06, 3, 0, 1), i(0x07, 3, 0, 1),              // BEQ .. BGTZ
        i(0x09, 3, 5, 0x8123), i(0x0A, 3, 5, 0x8123), i(0x0B, 3, 5, 0x0123), i(0x0C, 3, 5, 0xF0F0),
        i(0x0D, 3, 5, 0x0F0F), i(0x0E, 3, 5, 0xFFFF), lui(5, 0x1234),                         // ADDIU .. LUI
        r(0x00, 0, 3, 5, 7), r(0x02, 0, 3, 5, 7), r(0x03, 0, 3, 5, 7),                       // SLL, SRL, SRA
        r(0x04, 4, 3, 5), r(0x06, 4, 3, 5), r(0x07, 4, 3, 5),                                // by register
        jr(25), r(0x09, 25, 0, 31), r(0x09, 25, 0, 0),                                        // JR, JALR, JALR r0
        r(0x10, 0, 0, 5), r(0x11, 3, 0, 0), r(0x12, 0, 0, 5), r(0x13, 4, 0, 0),              // MFHI .. MTLO
        r(0x18, 3, 4, 0), r(0x19, 3, 4, 0), r(0x1A, 3, 4, 0), r(0x1B, 3, 4, 0),              // MULT .. DIVU
        addu(5, 3, 4), r(0x23, 3, 4, 5), r(0x24, 3, 4, 5), r(0x25, 3, 4, 5),                 // ADDU .. OR
        r(0x26, 3, 4, 5), r(0x27, 3, 4, 5), r(0x2A, 3, 4, 5), r(0x2B, 3, 4, 5),              // XOR .. SLTU
        addu(0, 3, 4), r(0x00, 0, 3, 0, 1),                                                   // writes to r0
    };
    for (const std::uint32_t op : ops) {
        char what[24];
        std::snprintf(what, sizeof what, "op word 0x%08X", op);
        run_both(with_code(forever({
                     lui(25, kAfter >> 16), ori(25, 25, kAfter & 0xFFFF),
                     lw(12, 16, 0),
                     op,                      // lands the load, then runs
                     r(0x27, 3, 0, 3),        // its delay slot, or the next op: r3 changes sign
                     addu(24, 24, 12),        // the target of every jump and branch
                     r(0x10, 0, 0, 6), r(0x12, 0, 0, 7), addu(4, 4, 24), addu(24, 24, 5), sw(24, 16, 0),
                     addu(24, 24, 6), addu(24, 24, 7), addu(24, 24, 31), addiu(3, 3, 0x4321),
                 })),
                 2, what, 20'000);
        if (HasFailure()) {
            return;
        }
    }
}

// A random program of 120 instructions (every ALU form, loads and stores of
// every width on RAM, the scratchpad and I/O, branches, HI/LO, syscalls and
// GTE commands) looping forever, and a status register with or without
// interrupts enabled.
std::vector<std::uint32_t> random_program(std::uint64_t seed, std::uint32_t* sr) {
    std::mt19937_64 rng(seed);
    auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
    auto reg = [&] { return pick(16); };
    std::vector<std::uint32_t> code;
    for (int k = 0; k < 120; ++k) {
        const std::uint32_t base = 16 + pick(5);  // not r21: no unmapped-address noise
        const std::uint32_t off = base == 19 ? 0x74 : pick(64);
        static constexpr std::uint32_t kAlu[] = {0x20, 0x21, 0x22, 0x23, 0x24, 0x25, 0x26, 0x27, 0x2A, 0x2B};
        static constexpr std::uint32_t kShift[] = {0x00, 0x02, 0x03, 0x04, 0x06, 0x07};
        static constexpr std::uint32_t kHiLo[] = {0x10, 0x11, 0x12, 0x13, 0x18, 0x19, 0x1A, 0x1B};
        static constexpr std::uint32_t kStore[] = {0x28, 0x29, 0x2A, 0x2B, 0x2E};
        switch (pick(10)) {
            case 0: code.push_back(r(kAlu[pick(10)], reg(), reg(), reg())); break;
            case 1: code.push_back(r(kShift[pick(6)], reg(), reg(), reg(), pick(32))); break;
            case 2: code.push_back(i(0x08 + pick(8), reg(), reg(), static_cast<std::uint32_t>(rng()))); break;
            case 3: code.push_back(i(0x20 + pick(7), base, reg(), off)); break;  // every load
            case 4: code.push_back(i(kStore[pick(5)], base == 19 ? 16 : base, reg(), off)); break;
            case 5: code.push_back(i(0x04 + pick(4), reg(), reg(), 1 + pick(4))); break;  // branches
            case 6: code.push_back(i(0x01, reg(), pick(2) + 16 * pick(2), 1 + pick(4))); break;
            case 7: code.push_back(r(kHiLo[pick(8)], reg(), reg(), reg())); break;
            case 8: code.push_back(pick(4) == 0 ? syscall : gte(0x01 + pick(2) * 5)); break;
            default: code.push_back(nop); break;
        }
    }
    *sr = (1u << 30) | (pick(2) ? 0x401 : 0);
    return forever(code);
}

// Random programs: a mix the hand-written ones do not think of.
TEST(BlockRunner, MatchesTheExactStepOnRandomPrograms) {
    for (std::uint64_t seed = 1; seed <= 12; ++seed) {
        std::uint32_t sr = 0;
        std::vector<std::uint32_t> code = random_program(seed, &sr);
        run_both(with_code(code, sr), 2, ("seed " + std::to_string(seed)).c_str(), 20'000);
        if (HasFailure()) {
            return;
        }
    }
}

// Programs of mostly register ops, which the runner turns into machine code
// where the host allows (native_runs.hpp): long stretches of every ALU form
// reading what the ops before them wrote, r0 among their registers, broken
// by loads, stores and branches of every kind (taken or not, linking or not)
// with register ops in their delay slots, against the exact step, with
// frames ending at every instruction.
std::vector<std::uint32_t> register_program(std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
    auto reg = [&] { return pick(5) == 0 ? 0u : 1 + pick(7); };  // few: ops read what others wrote
    static constexpr std::uint32_t kAlu[] = {0x21, 0x23, 0x24, 0x25, 0x26, 0x27, 0x2A, 0x2B};
    static constexpr std::uint32_t kShift[] = {0x00, 0x02, 0x03, 0x04, 0x06, 0x07};
    std::vector<std::uint32_t> code;
    auto register_op = [&] {
        switch (pick(4)) {
            case 0: return r(kAlu[pick(8)], reg(), reg(), reg());
            case 1: return r(kShift[pick(6)], reg(), reg(), reg(), pick(32));
            case 2: return i(0x09 + pick(7), reg(), reg(), static_cast<std::uint32_t>(rng()));
            default: return i(0x0F, 0, reg(), static_cast<std::uint32_t>(rng()));  // LUI
        }
    };
    while (code.size() < 150) {
        for (std::uint32_t n = pick(12); n > 0; --n) {
            code.push_back(register_op());
        }
        switch (pick(6)) {
            case 0: code.push_back(lw(reg(), 16, 4 * pick(16))); break;
            case 1: code.push_back(sw(reg(), 16, 4 * pick(16))); break;
            case 2: code.push_back(i(0x04 + pick(4), reg(), reg(), 1 + pick(3))), code.push_back(register_op()); break;
            case 3:
                code.push_back(i(0x01, reg(), pick(2) + 16 * pick(2), 1 + pick(3)));  // BLTZ ... BGEZAL
                code.push_back(register_op());
                break;
            case 4: code.push_back(i(0x04, 0, 0, 1 + pick(2))), code.push_back(register_op()); break;  // B
            default: break;
        }
    }
    // A jump through a register and back, linking: JALR to a two-op return
    // at the end, which jumps back with JR.
    const auto back = static_cast<std::uint32_t>(code.size());
    code.push_back(lui(23, kCode >> 16));
    code.push_back(i(0x0D, 23, 23, (kCode & 0xFFFF) + 4 * (back + 6)));  // ori: the return's address
    code.push_back(r(0x09, 23, 0, 31));                                  // jalr r31, r23
    code.push_back(register_op());
    code.push_back(j(0x02, kCode));
    code.push_back(nop);
    code.push_back(r(0x08, 31, 0, 0));  // jr r31 (to the j above)
    code.push_back(register_op());
    return code;
}

// Eight programs of `program` against the exact step, in whole frames and
// in frames ending at every instruction; then the code space of a frame of
// the first, for the caller to look at.
const NativeCode& run_programs(std::vector<std::uint32_t> (*program)(std::uint64_t), TestMachine& first) {
    for (std::uint64_t seed = 1; seed <= 8; ++seed) {
        const std::string what = "seed " + std::to_string(seed);
        const auto setup = with_code(program(seed));
        run_both(setup, 2, what.c_str(), 20'000);
        run_both(setup, 40, (what + ", frame ends").c_str(), 1'000, 7);
        if (::testing::Test::HasFailure()) {
            break;
        }
    }
    with_code(program(1))(first);
    sched_schedule(first.bus.scheduler, EventKind::VBlank, first.bus.cycle, 20'000);
    EXPECT_TRUE(cpu_run_frame(first.cpu, first.bus));
    return first.cpu.block_cache.native;
}

TEST(BlockRunner, MatchesTheExactStepOnRegisterPrograms) {
    TestMachine m;
    const NativeCode& code = run_programs(register_program, m);
    if (kNativeRunsBuilt) {
        EXPECT_GT(code.stretches(), 10u) << "the stretches ran as machine code";
    }
}

// Programs of word loads and stores among register ops, which the machine
// code takes too where it can (native_runs.hpp): RAM through KUSEG, KSEG0
// and KSEG1 (the code's common case), the scratchpad, an unaligned address
// (faults) and a load whose next op reads its register (which it leaves to
// the handlers), loads and stores back to back (the write queue stalls),
// blocks that start with one, and one in a delay slot; frames end at every
// instruction, so the deadline meets every op of a stretch.
std::vector<std::uint32_t> memory_program(std::uint64_t seed) {
    std::mt19937_64 rng(seed);
    auto pick = [&](std::uint32_t n) { return static_cast<std::uint32_t>(rng() % n); };
    auto reg = [&] { return pick(6) == 0 ? 0u : 1 + pick(7); };
    auto base = [&] {
        static constexpr std::uint32_t kBases[] = {16, 16, 16, 17, 20, 18};  // RAM thrice as often
        return kBases[pick(6)];
    };
    auto offset = [&] { return pick(16) == 0 ? 4 * pick(8) + 2 : 4 * pick(32); };  // (the odd one faults)
    static constexpr std::uint32_t kAlu[] = {0x21, 0x23, 0x24, 0x25, 0x26, 0x27, 0x2A, 0x2B};
    auto register_op = [&] {
        return pick(2) == 0 ? r(kAlu[pick(8)], reg(), reg(), reg()) : addiu(reg(), reg(), pick(64));
    };
    std::vector<std::uint32_t> code;
    while (code.size() < 160) {
        for (std::uint32_t n = pick(7); n > 0; --n) {
            code.push_back(register_op());
        }
        switch (pick(8)) {
            case 0: case 1: code.push_back(lw(reg(), base(), offset())); break;
            case 7: code.push_back(lw(reg(), base(), offset())), code.push_back(register_op()); break;
            case 2: case 3: code.push_back(sw(reg(), base(), offset())); break;
            case 4:  // a store the write queue still holds when the next comes, then time for it to drain
                code.push_back(sw(reg(), 16, 4 * pick(32)));
                for (std::uint32_t n = pick(5); n > 0; --n) {
                    code.push_back(register_op());
                }
                code.push_back(sw(reg(), 20, 4 * pick(32)));
                for (int n = 0; n < 6; ++n) {
                    code.push_back(register_op());
                }
                break;
            case 5: {  // a load whose next op reads it
                const std::uint32_t t = 1 + pick(7);
                code.push_back(lw(t, 16, 4 * pick(32)));
                code.push_back(addu(reg(), t, reg()));
                break;
            }
            default:  // a branch over a store (or with one in its delay slot), to a load or store
                code.push_back(i(0x04 + pick(2), reg(), reg(), 2));
                code.push_back(pick(2) == 0 ? sw(reg(), 16, 4 * pick(32)) : register_op());
                code.push_back(sw(reg(), 20, 4 * pick(32)));
                code.push_back(lw(reg(), 16, 4 * pick(32)));
                break;
        }
    }
    return forever(code);
}

TEST(BlockRunner, MatchesTheExactStepOnMemoryPrograms) {
    TestMachine m;
    const NativeCode& code = run_programs(memory_program, m);
    if (kNativeRunsBuilt) {
        EXPECT_GT(code.memory_stretches(), 5u) << "loads and stores ran as machine code";
    }
}

// Runs of every length: the runner stops anywhere (mid-block, in a delay
// slot, with a load in flight, in a load-overlap window) and a step follows
// (which may take an SPU sample the run already took at that instruction),
// and then a machine that only steps has reached the same state.
TEST(BlockRunner, MatchesTheExactStepAtEveryStop) {
    for (std::uint64_t seed = 1; seed <= 30; ++seed) {
        SCOPED_TRACE("seed " + std::to_string(seed));
        std::uint32_t sr = 0;
        const auto setup = with_code(random_program(seed, &sr), sr);
        TestMachine run;
        TestMachine stepped;
        setup(run);
        setup(stepped);
        stepped.cpu.block_cache_enabled = false;
        for (std::uint64_t k = 0; k < 3000; ++k) {
            if (block_runner_ready(run.cpu, run.bus)) {
                const FastRun r = run_blocks(run.cpu, run.bus, 20 + k % 300);
                for (std::uint64_t n = 0; n < r.instructions; ++n) {
                    ASSERT_TRUE(cpu_step(stepped.cpu, stepped.bus));
                }
            }
            ASSERT_TRUE(cpu_step(run.cpu, run.bus));
            ASSERT_TRUE(cpu_step(stepped.cpu, stepped.bus));
            expect_same(run, stepped, "after a run and a step");
            if (HasFailure()) {
                return;
            }
        }
    }
}

// The run stops within its instruction limit although it counts only cycles:
// a load followed by instructions that run free is the fastest program.
TEST(BlockRunner, StaysWithinItsInstructionLimit) {
    TestMachine m;
    with_code(forever({lw(1, 16, 0), addiu(2, 2, 1), addiu(3, 3, 1), addiu(4, 4, 1), addiu(5, 5, 1),
                       addiu(6, 6, 1), addiu(7, 7, 1)}))(m);
    for (int k = 0; k < 200; ++k) {  // fill the cache
        ASSERT_TRUE(cpu_step(m.cpu, m.bus));
    }
    std::uint64_t free_slots_seen = 0;
    for (std::uint64_t limit = 1; limit <= 64; ++limit) {
        ASSERT_TRUE(block_runner_ready(m.cpu, m.bus));
        const Cycle c0 = m.bus.cycle;
        const std::uint64_t i0 = m.cpu.instructions;
        const FastRun run = run_blocks(m.cpu, m.bus, limit);
        EXPECT_LE(run.instructions, limit);
        EXPECT_EQ(m.cpu.instructions - i0, run.instructions);
        if (m.bus.cycle - c0 < run.instructions) {
            ++free_slots_seen;
        }
        ASSERT_TRUE(cpu_step(m.cpu, m.bus));
    }
    EXPECT_GT(free_slots_seen, 0u);  // the program did run free
}

// A store to I/O inside a block stops the run before it with the replay
// cursor on it; the step runs it from the block, and the next run starts
// where the cursor then stands.
TEST(BlockRunner, HandsAnOpItDoesNotRunToTheStepThroughTheCursor) {
    TestMachine m;
    with_code(forever({addiu(1, 1, 1), addiu(2, 2, 2), sw(0, 19, 0x74), addiu(3, 3, 3), addiu(4, 4, 4)}))(m);
    for (int k = 0; k < 40 || m.cpu.pc != kCode || m.cpu.branch_target; ++k) {  // fill the cache
        ASSERT_TRUE(cpu_step(m.cpu, m.bus));
    }
    m.cpu.replay_cursor.reset();
    ASSERT_TRUE(block_runner_ready(m.cpu, m.bus));
    const FastRun first = run_blocks(m.cpu, m.bus, 1000);
    EXPECT_EQ(first.instructions, 2u);
    EXPECT_TRUE(first.needs_exact_step);
    EXPECT_EQ(m.cpu.pc, kCode + 8);
    ASSERT_TRUE(m.cpu.replay_cursor);
    EXPECT_EQ(m.cpu.replay_cursor->position, 2u);
    EXPECT_EQ(m.cpu.replay_cursor->expected_pc, kCode + 8);
    auto info = cpu_step(m.cpu, m.bus);
    ASSERT_TRUE(info);
    EXPECT_EQ(info->word, sw(0, 19, 0x74));
    ASSERT_TRUE(m.cpu.replay_cursor);
    EXPECT_EQ(m.cpu.replay_cursor->position, 3u);
    const FastRun second = run_blocks(m.cpu, m.bus, 6);
    EXPECT_GT(second.instructions, 0u);
    // While the limits engine batches, nothing runs in blocks.
    m.bus.limits.batching = true;
    EXPECT_FALSE(block_runner_ready(m.cpu, m.bus));
}

// With hooks the fast path stops before a hooked address; a hook that lets
// the routine run is called once per call of the routine.
TEST(BlockRunner, StopsAtHooks) {
    TestMachine m;
    constexpr std::uint32_t kRoutine = kCode + 0x100;
    with_code(forever({j(0x03, kRoutine), nop, addiu(16, 16, 1)}))(m);
    load(m, kRoutine, {ori(2, 0, 0x77), jr(31), nop});
    HookTable table;
    table.entries.push_back(HookEntry{std::nullopt, false, 7});
    table.by_word[(kRoutine >> 2) & 0x7FFFF] = {0};
    int calls = 0;
    std::vector<HookHandler> handlers{[&](HookContext&) {
        ++calls;
        return HookAnswer{};
    }};
    const std::uint32_t hooked[1] = {kRoutine};
    set_hook_bitmap(m.cpu, hooked);
    auto n = cpu_run_frame(m.cpu, m.bus, table, handlers);
    ASSERT_TRUE(n) << n.error();
    EXPECT_GT(calls, 1000);
    EXPECT_NEAR(static_cast<double>(calls), static_cast<double>(m.cpu.regs[16] - 0x80100000u), 1.0);
}

}  // namespace
}  // namespace corvane
