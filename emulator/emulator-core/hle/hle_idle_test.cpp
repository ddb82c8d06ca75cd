// The idle test of the frame loop: when the guest counts as waiting inside
// a BIOS call, and the loop's bulk clock advance around it.

#include "emulator-core/hle/hle_idle.hpp"

#include <gtest/gtest.h>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/cpu/cpu.hpp"
#include "emulator-core/cpu/step.hpp"
#include "emulator-core/hle/hle_cd_device.hpp"
#include "emulator-core/hle/hle_kernel.hpp"

namespace corvane {
namespace {

// 0x1500 + 0xA4 = 0x15A4, inside the stub words that prepare_kernel_memory writes for table 3.
// Here pc alone names the call, while at 0xB0 the function number is in register 9.
constexpr std::uint32_t kCdReadStub = 0x1500 + 4 * 0x29;  // K(29h)

struct Waiting {
    Bus bus = new_bus();
    Cpu cpu = new_cpu();
    Waiting() {
        // Has to run before the event is set up: it stores the address of the event blocks in word
        // 0x120 and zeroes them, so an earlier status word would be lost.
        prepare_kernel_memory(bus, 4, 16, 0x801FFF00);
        bus.hle_booted = true;
        // Event 0 enabled, not delivered; the guest sits in WaitEvent.
        poke_word(bus, peek_word(bus, 0x120) + 4, 0x2000);
        cpu.pc = 0xB0;
        cpu.regs[9] = 0x0A;
        cpu.regs[4] = 0xF1000000;
    }
};

// Each case starts from a fresh waiting guest and changes only what its name says, so a wrong
// answer points at one condition.
TEST(HleIdleCheck, WaitEventAndItsConditions) {
    struct Case {
        const char* name;
        void (*change)(Waiting&);
        bool idle;
    };
    const Case cases[] = {
        {"waiting", [](Waiting&) {}, true},
        {"not booted", [](Waiting& w) { w.bus.hle_booted = false; }, false},
        {"branch pending", [](Waiting& w) { w.cpu.branch_target = 0x80010000; }, false},
        {"load pending", [](Waiting& w) { w.cpu.pending_load = RegLoad{2, 1}; }, false},
        {"in a delay slot next", [](Waiting& w) { w.cpu.next_in_delay_slot = true; }, false},
        {"event delivered", [](Waiting& w) { poke_word(w.bus, peek_word(w.bus, 0x120) + 4, 0x4000); }, false},
        {"other call", [](Waiting& w) { w.cpu.regs[9] = 0x0B; }, false},
        {"interrupt pending, masked by SR",
         [](Waiting& w) {
             w.bus.irq.irq_status = 1;
             w.bus.irq.irq_mask = 1;
             // Leaves 0x001: interrupts are on in bit 0, but the hardware line in bit 10 is
             // masked, so the pending interrupt cannot end the wait.
             w.cpu.cop0[kCop0Sr] = 0x401 & ~0x400u;
         },
         true},
        {"interrupt pending and enabled",
         [](Waiting& w) {
             w.bus.irq.irq_status = 1;
             w.bus.irq.irq_mask = 1;
             w.cpu.cop0[kCop0Sr] = 0x401;
         },
         false},
        {"interrupt pending and enabled, GTE command at pc",
         [](Waiting& w) {
             w.bus.irq.irq_status = 1;
             w.bus.irq.irq_mask = 1;
             w.cpu.cop0[kCop0Sr] = 0x401;
             // Overwrites the word at pc with one whose top seven bits match a GTE command. The
             // call is still recognised, and the enabled interrupt no longer ends the wait.
             poke_word(w.bus, 0xB0, 0x4A000001);
         },
         true},
        {"the cdrom read waiting on the drive",
         [](Waiting& w) {
             w.cpu.pc = kCdReadStub;
             poke_word(w.bus, cd_word::engine_state, 4);
         },
         true},
        {"the drive answered",
         [](Waiting& w) {
             w.cpu.pc = kCdReadStub;
             poke_word(w.bus, cd_word::engine_state, 4);
             w.bus.cdrom.interrupt_flag = 1;
         },
         false},
        {"no transfer running",
         [](Waiting& w) {
             w.cpu.pc = kCdReadStub;
             poke_word(w.bus, cd_word::engine_state, 0);
         },
         false},
        {"sector DMA running",
         [](Waiting& w) {
             w.cpu.pc = kCdReadStub;
             poke_word(w.bus, cd_word::engine_state, 5);
             // Contains the busy bit 0x01000000 that state 5 tests; the next case leaves the
             // channel as new_bus made it, and the wait is over.
             w.bus.dma.channels[3].chcr = 0x11000000;
         },
         true},
        {"sector DMA done",
         [](Waiting& w) {
             w.cpu.pc = kCdReadStub;
             poke_word(w.bus, cd_word::engine_state, 5);
         },
         false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Waiting w;
        c.change(w);
        EXPECT_EQ(hle_idle_check(w.cpu, w.bus, 1000), c.idle);
    }
    Waiting w;
    // A budget of 0 leaves no room to advance, so the answer is false although this guest is
    // waiting.
    EXPECT_FALSE(hle_idle_check(w.cpu, w.bus, 0));
}

// Runs a whole frame with the guest parked in WaitEvent. The returned count must agree with both
// the instruction counter and half the elapsed cycles, so bulk skipping may not charge time
// differently from stepping.
TEST(HleIdleSkip, FrameAdvancesTwoCyclesPerIterationToTheVerticalBlank) {
    Waiting w;
    const std::uint64_t cycle0 = w.bus.cycle;
    const std::uint64_t instructions0 = w.cpu.instructions;
    const auto n = cpu_run_frame(w.cpu, w.bus);
    ASSERT_TRUE(n.has_value()) << n.error();
    EXPECT_EQ(w.cpu.pc, 0xB0u);  // still waiting
    EXPECT_EQ(w.cpu.instructions - instructions0, *n);
    // Every iteration and every re-entry of the call costs 2 cycles.
    EXPECT_EQ(w.bus.cycle - cycle0, 2 * *n);
    // A frame of more than 200000 cycles, which shows that the run did not stop early; the single
    // interrupt 0 shows that it stopped at the first vertical blank.
    EXPECT_GT(*n, 100000u);
    EXPECT_EQ(w.bus.irq.irq_raise_counts[0], 1u);
}

}  // namespace
}  // namespace corvane
