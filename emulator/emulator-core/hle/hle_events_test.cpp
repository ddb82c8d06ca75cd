/*
 * Checks the kernel's counter, event and thread calls in two ways. Most tests prepare a booted
 * kernel, put arguments into a register array and dispatch the call natively, then compare the
 * outcome with the control blocks read back from guest RAM. The last test instead steps a CPU
 * through the guest's own delivery code. Within a test, calls build on the state left by earlier
 * ones, so their order is part of the check.
 */
#include "emulator-core/hle/hle_events.hpp"

#include <gtest/gtest.h>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/cpu/step.hpp"
#include "emulator-core/hle/hle_bios.hpp"
#include "emulator-core/hle/hle_exceptions.hpp"
#include "emulator-core/hle/hle_kernel.hpp"
#include "emulator-core/hle/hle_services.hpp"
#include "emulator-core/testing/mips_asm.hpp"

namespace corvane {
namespace {

// A booted kernel with 4 thread and 16 event control blocks. The registers persist between calls,
// so a check can read what the previous call left in them.
struct EventsMachine {
    Bus bus = new_bus();
    std::array<std::uint32_t, 32> regs{};

    EventsMachine() {
        prepare_kernel_memory(bus, 4, 16, 0x801FFF00);
        bus.hle_booted = true;
    }
    // Dispatches `fn` as guest code would: arguments in a0-a3, the function number in t1 (r9) and
    // a fixed return address in ra.
    BiosCallOutcome call(std::uint32_t vector, std::uint32_t fn, std::uint32_t a0 = 0, std::uint32_t a1 = 0,
                         std::uint32_t a2 = 0, std::uint32_t a3 = 0) {
        regs[4] = a0;
        regs[5] = a1;
        regs[6] = a2;
        regs[7] = a3;
        regs[9] = fn;
        regs[31] = 0x80010000;
        return hle_bios_dispatch(vector, bus, regs);
    }
    // For calls that must return at once. A jump or a nonzero status fails the check, but the test
    // still goes on with v0.
    std::uint32_t v0(std::uint32_t vector, std::uint32_t fn, std::uint32_t a0 = 0, std::uint32_t a1 = 0,
                     std::uint32_t a2 = 0, std::uint32_t a3 = 0) {
        const BiosCallOutcome o = call(vector, fn, a0, a1, a2, a3);
        EXPECT_EQ(o.kind, BiosCallKind::Return) << std::hex << vector << " " << fn;
        EXPECT_EQ(o.status, 0) << std::hex << vector << " " << fn;
        return o.v0;
    }
    // Word 0x120 holds the table's address and a block is 28 bytes: class at 0, status at 4, spec
    // at 8, mode at 12.
    std::uint32_t evcb(std::uint32_t i, std::uint32_t field) const {
        return peek_word(bus, peek_word(bus, 0x120) + 28 * i + field);
    }
};

TEST(HleEvents, RootCounterCalls) {
    EventsMachine b;
    // Both mode words share bits 3 and 6: 0x1010 gives 0x159 and 0x0001 gives 0x048. The mask
    // drops the status bits from bit 10 up.
    EXPECT_EQ(b.v0(0xB0, 0x02, 1, 0x1000, 0x1010), 1u);
    EXPECT_EQ(b.bus.timers.counters[1].mode & 0x3FF, 0x0159u);
    EXPECT_EQ(b.bus.timers.counters[1].target, 0x1000u);
    EXPECT_EQ(b.v0(0xB0, 0x02, 1, 0x1000, 0x0001), 1u);
    EXPECT_EQ(b.bus.timers.counters[1].mode & 0x3FF, 0x0048u);
    EXPECT_EQ(b.v0(0xB0, 0x02, 3, 0, 0), 0u);
    // Cut to 16 bits, 0x10000 would pass as counter 0.
    EXPECT_EQ(b.v0(0xB0, 0x03, 0x10000), 0u);  // all 32 bits compared
    EXPECT_EQ(b.v0(0xB0, 0x06, 2), 1u);

    // Starting from an empty interrupt mask shows the bit of each counter. Starting counter 3
    // (VBLANK) sets bit 0 although the result is 0; counter 2 adds bit 6, and stopping counter 3
    // leaves 0x40.
    bus_write32(b.bus, 0x1F801074, 0x1F801074, 0);
    EXPECT_EQ(b.v0(0xB0, 0x04, 3), 0u);
    EXPECT_EQ(b.bus.irq.irq_mask & 0x7FF, 1u);
    EXPECT_EQ(b.v0(0xB0, 0x04, 4), 0u);
    EXPECT_EQ(b.bus.irq.irq_mask & 0x7FF, 1u);
    EXPECT_EQ(b.v0(0xB0, 0x04, 2), 1u);
    EXPECT_EQ(b.bus.irq.irq_mask & 0x7FF, 0x41u);
    EXPECT_EQ(b.v0(0xB0, 0x05, 3), 1u);
    EXPECT_EQ(b.bus.irq.irq_mask & 0x7FF, 0x40u);

    EXPECT_EQ(b.v0(0xC0, 0x0A, 3, 0), 1u);  // ChangeClearRCnt: old setting
    EXPECT_EQ(b.v0(0xC0, 0x0A, 4, 0), 0u);
    // VBLANK acknowledge off: K(07h) returns 0 and the chain walk goes on.
    EXPECT_EQ(b.v0(0x151C, 0), 0u);
    // With acknowledge on, the call does not go back to the chain walk but jumps to
    // return_from_exception, the first routine at KERNEL_CODE (0x2600).
    const BiosCallOutcome o = b.call(0x1510, 0);  // K(04h), acknowledge on
    EXPECT_EQ(o.kind, BiosCallKind::Jump);
    EXPECT_EQ(o.target, 0x2600u);
}

TEST(HleEvents, EventLifecycle) {
    EventsMachine b;
    cd_remove(b.bus);  // the five CD-ROM events of the boot are free again
    // A handle is 0xF1000000 plus the slot index, so sixteen opens fill the table and the next one
    // gets 0xFFFFFFFF.
    for (std::uint32_t i = 0; i < 16; ++i) {
        EXPECT_EQ(b.v0(0xB0, 0x08, 0xF0000003, 0x20, 0x2000, 0), 0xF1000000u | i);
    }
    EXPECT_EQ(b.v0(0xB0, 0x08, 0xF0000003, 0x20, 0x2000, 0), 0xFFFFFFFFu);
    EXPECT_EQ(b.v0(0xC0, 0x04), 0xFFFFFFFFu);
    EXPECT_EQ(b.v0(0xB0, 0x09, 0xF1000005), 1u);
    // C(04h) only finds the free slot without claiming it: the open that follows still gets slot
    // 5.
    EXPECT_EQ(b.v0(0xC0, 0x04), 5u);
    EXPECT_EQ(b.v0(0xB0, 0x08, 0xF0000001, 0, 0, 0), 0xF1000005u);
    EXPECT_EQ(b.v0(0xB0, 0x09, 0xF1000005), 1u);
    // Status values in this test: 0 free, 0x1000 disabled, 0x2000 enabled, 0x4000 delivered.
    EXPECT_EQ(b.evcb(0, 4), 0x1000u);

    // Disabled: WaitEvent returns 0 at once.
    EXPECT_EQ(b.v0(0xB0, 0x0A, 0xF1000000), 0u);
    EXPECT_EQ(b.v0(0xB0, 0x0C, 0xF1000000), 1u);
    EXPECT_EQ(b.evcb(0, 4), 0x2000u);
    // Enabled, not delivered: blocked at the vector.
    BiosCallOutcome o = b.call(0xB0, 0x0A, 0xF1000000);
    EXPECT_EQ(o.kind, BiosCallKind::Jump);
    EXPECT_EQ(o.blocked, 1);
    EXPECT_EQ(o.target, 0xB0u);
    EXPECT_EQ(b.bus.hle.hle_call_counts[1][0x0A], 1u);  // the blocked call is not counted
    // Works on the registers the blocked call left behind, so it has to come before the next call.
    EXPECT_TRUE(bios_call_would_block(0xB0, b.bus, b.regs));
    EXPECT_EQ(b.call(0xB0, 0x0B, 0xF1000000).cycles, 43u);
    // Delivered: WaitEvent returns 1 and re-arms; TestEvent once per delivery.
    poke_word(b.bus, peek_word(b.bus, 0x120) + 4, 0x4000);
    EXPECT_EQ(b.v0(0xB0, 0x0A, 0xF1000000), 1u);
    EXPECT_EQ(b.evcb(0, 4), 0x2000u);
    poke_word(b.bus, peek_word(b.bus, 0x120) + 4, 0x4000);
    o = b.call(0xB0, 0x0B, 0xF1000000);
    EXPECT_EQ(o.v0, 1u);
    EXPECT_EQ(o.cycles, 48u);
    EXPECT_EQ(b.v0(0xB0, 0x0B, 0xF1000000), 0u);
    EXPECT_EQ(b.v0(0xB0, 0x0D, 0xF1000000), 1u);
    EXPECT_EQ(b.evcb(0, 4), 0x1000u);
    EXPECT_EQ(b.v0(0xB0, 0x0C, 0xF1000005), 1u);  // closed: stays free
    EXPECT_EQ(b.evcb(5, 4), 0u);
    EXPECT_EQ(b.v0(0xB0, 0x0A, 0xF1000040), 0u);  // past the table
}

TEST(HleEvents, ThreadsAndConf) {
    EventsMachine b;
    EXPECT_EQ(b.v0(0xC0, 0x05), 1u);
    EXPECT_EQ(b.v0(0xB0, 0x0E, 0x80020000, 0x801F0000, 0x80030000), 0xFF000001u);
    // A TCB is 192 bytes: status at 0, register n at 8 + 4 * n, the resume address at 0x88. The
    // one stack argument fills both sp and fp.
    const std::uint32_t tcb1 = peek_word(b.bus, 0x110) + 192;
    EXPECT_EQ(peek_word(b.bus, tcb1), 0x4000u);
    EXPECT_EQ(peek_word(b.bus, tcb1 + 4), 0x1000u);
    EXPECT_EQ(peek_word(b.bus, tcb1 + 0x88), 0x80020000u);
    EXPECT_EQ(peek_word(b.bus, tcb1 + 8 + 4 * 29), 0x801F0000u);
    EXPECT_EQ(peek_word(b.bus, tcb1 + 8 + 4 * 30), 0x801F0000u);
    EXPECT_EQ(peek_word(b.bus, tcb1 + 8 + 4 * 28), 0x80030000u);
    const BiosCallOutcome o = b.call(0xB0, 0x10, 0xFF000001);
    EXPECT_EQ(o.kind, BiosCallKind::Jump);
    // The switch itself is left to the guest's syscall stub, with 3 in a0 and the target TCB in
    // a1.
    EXPECT_EQ(o.target, hle_kernel_image_once().syscall_stub);
    EXPECT_EQ(b.regs[4], 3u);
    EXPECT_EQ(b.regs[5], tcb1);
    EXPECT_EQ(b.v0(0xB0, 0x0F, 0xFF000001), 1u);
    EXPECT_EQ(peek_word(b.bus, tcb1), 0x1000u);

    // SetConf rebuilds the tables and keeps the current thread's registers.
    const std::uint32_t tcb0 = current_tcb_pointer(b.bus);
    poke_word(b.bus, tcb0 + 8 + 4 * 16, 0x5151);
    EXPECT_EQ(b.v0(0xA0, 0x9C, 10, 6, 0x801FFF00), 0u);
    // 10 events of 28 bytes make 280; the thread table likewise becomes 6 TCBs of 192 bytes.
    EXPECT_EQ(peek_word(b.bus, 0x124), 280u);
    EXPECT_EQ(peek_word(b.bus, 0x114), 6u * 192);
    const std::uint32_t now = current_tcb_pointer(b.bus);
    EXPECT_EQ(peek_word(b.bus, now + 8 + 4 * 16), 0x5151u);
    EXPECT_EQ(peek_word(b.bus, now), 0x4000u);
    EXPECT_EQ(peek_word(b.bus, peek_word(b.bus, 0x100)), 0x3040u);  // chain 0 head
    // GetConf through its stub.
    b.regs[4] = 0x80100000;
    b.regs[5] = 0x80100004;
    b.regs[6] = 0x80100008;
    b.regs[31] = 0x80010000;
    // The stub's address, 0x1274, selects the function here; t1 is not set for it.
    EXPECT_EQ(hle_bios_dispatch(0x1000 + 4 * 0x9D, b.bus, b.regs).kind, BiosCallKind::Return);
    EXPECT_EQ(peek_word(b.bus, 0x80100000), 10u);
    EXPECT_EQ(peek_word(b.bus, 0x80100004), 6u);
    EXPECT_EQ(peek_word(b.bus, 0x80100008), 0x801FFF00u);
}

// Two queued events are delivered by the guest's deliver_event before the
// interrupted call returns its result.
TEST(HleEvents, QueuedEventsRunThroughTheGuest) {
    testing::TestMachine m;
    prepare_kernel_memory(m.bus, 4, 16, 0);
    m.bus.hle_booted = true;
    const std::uint32_t ev = peek_word(m.bus, 0x120);
    for (std::uint32_t i = 0; i < 2; ++i) {  // enabled, mark-as-delivered
        poke_word(m.bus, ev + 28 * i, 0xF0000011);
        poke_word(m.bus, ev + 28 * i + 4, 0x2000);
        // Specs 4 and 8 differ, so each queued event matches exactly one block.
        poke_word(m.bus, ev + 28 * i + 8, 0x4 << i);
        poke_word(m.bus, ev + 28 * i + 12, 0x2000);
    }
    ASSERT_TRUE(queue_event(m.bus, 0xF0000011, 0x4));
    ASSERT_TRUE(queue_event(m.bus, 0xF0000011, 0x8));
    // deliver_event pushes a stack frame, so the guest needs a usable sp.
    m.cpu.regs[29] = 0x801FFF00;
    const auto first = deliver_queued_events(m.bus, m.cpu.regs, 0x80010000, 5);
    ASSERT_TRUE(first.has_value());
    EXPECT_EQ(first->how, EventCallResult::How::Jump);
    m.cpu.pc = first->value;
    // The step limit ends the test if delivery never gets back to the return address.
    for (int i = 0; i < 2000 && m.cpu.pc != 0x80010000; ++i) {
        ASSERT_TRUE(cpu_step(m.cpu, m.bus).has_value());
    }
    EXPECT_EQ(m.cpu.pc, 0x80010000u);
    EXPECT_EQ(m.cpu.regs[2], 5u);
    EXPECT_EQ(peek_word(m.bus, ev + 4), 0x4000u);
    EXPECT_EQ(peek_word(m.bus, ev + 28 + 4), 0x4000u);
    EXPECT_EQ(peek_word(m.bus, 0xC00), 0u);
    EXPECT_FALSE(deliver_queued_events(m.bus, m.cpu.regs, 0x80010000, 5).has_value());
}

}  // namespace
}  // namespace corvane
