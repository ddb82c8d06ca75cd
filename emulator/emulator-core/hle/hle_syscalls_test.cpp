/*
 * These tests check the chain calls, the system-call routine and the CD-ROM DMA check on a
 * prepared kernel. Most call the routines directly on saved thread state or device registers,
 * while one runs guest code through the whole exception path.
 */
#include "emulator-core/hle/hle_syscalls.hpp"

#include <gtest/gtest.h>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/cpu/step.hpp"
#include "emulator-core/hle/hle_bios.hpp"
#include "emulator-core/hle/hle_exceptions.hpp"
#include "emulator-core/hle/hle_kernel.hpp"
#include "emulator-core/testing/mips_asm.hpp"

namespace corvane {
namespace {

using namespace testing::mips;
using testing::TestMachine;

// The first element of chain p; a chain head takes eight bytes in the table.
std::uint32_t head(const Bus& bus, std::uint32_t p) { return peek_word(bus, peek_word(bus, 0x100) + 8 * p); }

TEST(HleSyscalls, ChainCalls) {
    Bus bus = new_bus();
    prepare_kernel_memory(bus, 4, 16, 0);
    std::array<std::uint32_t, 32> r{};
    r[4] = 2;
    r[5] = 0x5000;
    EXPECT_EQ(hle_chain_call_c(bus, 0x02, r), 0u);
    EXPECT_EQ(head(bus, 2), 0x5000u);
    r[5] = 0x5010;
    (void)hle_chain_call_c(bus, 0x02, r);
    // New elements go to the front, so the later one points at the earlier.
    EXPECT_EQ(peek_word(bus, 0x5010), 0x5000u);
    r[5] = 0x5020;  // not in the chain
    EXPECT_EQ(hle_chain_call_c(bus, 0x03, r), 0u);
    EXPECT_EQ(head(bus, 2), 0x5010u);
    r[5] = 0x5000;
    EXPECT_EQ(hle_chain_call_c(bus, 0x03, r), 0x5000u);
    EXPECT_EQ(peek_word(bus, 0x5010), 0u);
    // There are only chains 0-3, so priority 4 finds nothing.
    r[4] = 4;
    EXPECT_EQ(hle_chain_call_c(bus, 0x03, r), 0u);
    r[4] = 3;
    EXPECT_EQ(hle_chain_call_c(bus, 0x01, r), 0u);
    EXPECT_EQ(head(bus, 0), 0x3150u);  // the CD-ROM's elements stay
    EXPECT_EQ(head(bus, 3), 0x3040u);
    // The moved element was put in front of the one chain 3 already held.
    EXPECT_EQ(peek_word(bus, 0x3040), 0x3090u);
}

// Guest code making system calls through the real exception path: vector,
// handler, chain 0's K(03h), return_from_exception.
TEST(HleSyscalls, CriticalSectionsAndUnknownCallsFromTheGuest) {
    TestMachine m;
    prepare_kernel_memory(m.bus, 4, 16, 0);
    m.bus.hle_booted = true;
    // An event for unknown system calls, marked when delivered.
    const std::uint32_t ev = peek_word(m.bus, 0x120);
    // Written straight into the first event block: class, enabled status, spec 0x4000 for unknown
    // calls, and a mode that only marks the event.
    poke_word(m.bus, ev, 0xF0000010);
    poke_word(m.bus, ev + 4, 0x2000);
    poke_word(m.bus, ev + 8, 0x4000);
    poke_word(m.bus, ev + 12, 0x2000);
    constexpr std::uint32_t syscall = 0x0000000C;
    m.program({
        addiu(4, 0, 1), syscall, addu(16, 2, 0),  // enter: 1
        addiu(4, 0, 1), syscall, addu(17, 2, 0),  // enter again: 0
        addiu(4, 0, 7), syscall,                  // unknown: an event
        addiu(4, 0, 2), syscall,                  // leave
        addiu(18, 0, 0x55),
        beq(0, 0, -1), 0,
    });
    m.cpu.regs[29] = 0x801FF000;
    // Bits 0 and 10 enable interrupts, so the first enter must return 1 and the second 0.
    m.cpu.cop0[kCop0Sr] = 0x40000401;
    // Word 11 is the branch to itself. Reaching it shows that each system call returned to the
    // instruction after it.
    const std::uint32_t end = m.base + 4 * 11;
    for (int i = 0; i < 20000 && m.cpu.pc != end; ++i) {
        ASSERT_TRUE(cpu_step(m.cpu, m.bus).has_value());
    }
    ASSERT_EQ(m.cpu.pc, end);
    EXPECT_EQ(m.cpu.regs[16], 1u);
    EXPECT_EQ(m.cpu.regs[17], 0u);
    EXPECT_EQ(m.cpu.regs[18], 0x55u);
    // The status went from 0x2000, enabled, to 0x4000, delivered.
    EXPECT_EQ(peek_word(m.bus, ev + 4), 0x4000u);
    EXPECT_EQ(m.cpu.sr() & 0x401, 0x401u);  // interrupts on again after leaving
}

TEST(HleSyscalls, ThreadChangeAndOtherExceptions) {
    Bus bus = new_bus();
    prepare_kernel_memory(bus, 4, 16, 0);
    std::array<std::uint32_t, 32> r{};
    const std::uint32_t t = current_tcb_pointer(bus);
    // Thread blocks are 192 bytes apart, so this is the second one.
    const std::uint32_t other = t + 192;
    poke_word(bus, t + 0x98, 8 << 2);
    poke_word(bus, t + 0x88, 0x80010000);
    poke_word(bus, t + 0x18, 3);
    poke_word(bus, t + 0x1C, other);
    EventCallResult e = kernel_syscall_check(bus, r);
    EXPECT_EQ(e.how, EventCallResult::How::Jump);
    EXPECT_EQ(e.value, 0x2600u);
    EXPECT_EQ(peek_word(bus, t + 0x88), 0x80010004u);
    // The result 1 goes into the old thread's saved v0, to be seen when that thread runs again.
    EXPECT_EQ(peek_word(bus, t + 0x10), 1u);
    EXPECT_EQ(current_tcb_pointer(bus), other);

    // Written to the other block because the routine reads the thread that is current now.
    poke_word(bus, other + 0x98, 4 << 2);  // address error
    e = kernel_syscall_check(bus, r);
    EXPECT_EQ(e.value, 0x26B0u);
    EXPECT_EQ(r[4], 0xF0000010u);
    EXPECT_EQ(r[5], 0x1000u);
    // After delivery an unexpected exception goes on to the unresolved-exception glue, not back to
    // the thread.
    EXPECT_EQ(r[31], 0x293Cu);
    poke_word(bus, other + 0x98, 0);  // an interrupt: the walk goes on
    EXPECT_EQ(kernel_syscall_check(bus, r).how, EventCallResult::How::Return);
}

TEST(HleSyscalls, CdromDmaCompletion) {
    Bus bus = new_bus();
    prepare_kernel_memory(bus, 4, 16, 0);
    EXPECT_EQ(kernel_cd_dma_irq(bus).how, EventCallResult::How::Return);
    bus.dma.dicr = 0x08880000;  // channel 3's flag, its enable, master enable
    // Bits 2 and 3 are both pending but only DMA is unmasked, so a stray acknowledgement of the
    // CD-ROM line would show.
    bus.irq.irq_status = 0x0C;
    bus.irq.irq_mask = 0x08;
    const EventCallResult e = kernel_cd_dma_irq(bus);
    EXPECT_EQ(e.how, EventCallResult::How::Jump);
    EXPECT_EQ(e.value, 0x2600u);
    EXPECT_EQ(bus.dma.dicr & 0x7F000000, 0u);
    EXPECT_EQ(bus.irq.irq_status & 0x0C, 0x04u);  // only the DMA line acknowledged
}

}  // namespace
}  // namespace corvane
