/*
 * Runs the native BIOS call dispatcher against a prepared guest kernel. A typical test puts a
 * function number in register 9 and arguments from register 4 on, dispatches at a vector or stub
 * address, then checks the outcome record together with the kernel words and counters the call
 * left in the bus. Two tests go through cpu_step instead, to see how a step applies an outcome or
 * refuses it. The name tables and the wait detector are queried directly, without dispatching a
 * call.
 */
#include "emulator-core/hle/hle_bios.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <set>
#include <string>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/cpu/step.hpp"
#include "emulator-core/hle/hle_kernel.hpp"
#include "emulator-core/testing/mips_asm.hpp"

namespace corvane {
namespace {

// A machine with kernel memory laid out for 4 thread blocks and 16 event blocks. The console
// callback captures `this`, so an instance must stay where it was constructed; a copy would go on
// writing to the first object's string.
struct Booted {
    Bus bus = new_bus();
    std::array<std::uint32_t, 32> regs{};
    std::string console;

    Booted() {
        prepare_kernel_memory(bus, 4, 16, 0);
        bus.hle_booted = true;
        bus.hle.console = [this](std::string_view s) { console += s; };
        // The return address; a call answered with Return reports it as its target.
        regs[31] = 0x80012340;
        regs[29] = 0x801FFF00;
    }
    // At a vector, t1 selects the function. At a stub address the stub itself names the call, so
    // those tests pass 0. Registers and kernel words persist between calls on one instance.
    BiosCallOutcome call(std::uint32_t pc, std::uint32_t t1) {
        regs[9] = t1;
        return hle_bios_dispatch(pc, bus, regs);
    }
};

TEST(HleBiosDispatch, VectorsInEverySegmentAndNothingElse) {
    // The vector is reached as 0x000000A0, 0x800000A0 and 0xA00000A0. A new machine for each
    // segment keeps the expected call count at 1.
    for (const std::uint32_t seg : {0x00000000u, 0x80000000u, 0xA0000000u}) {
        Booted b;
        b.regs[4] = 'q';
        const BiosCallOutcome o = b.call(seg | 0xA0, 0x25);  // toupper
        EXPECT_EQ(o.kind, BiosCallKind::Return);
        EXPECT_EQ(o.v0, static_cast<std::uint32_t>('Q'));
        EXPECT_EQ(o.target, 0x80012340u);
        EXPECT_EQ(o.cycles, 2u);
        EXPECT_EQ(o.status, 0);
        EXPECT_EQ(b.bus.hle.hle_call_counts[0][0x25], 1u);
    }
    Booted b;
    // 0x100A0 ends in the same digits as the vector, so a match on the low bits alone would
    // wrongly accept it.
    EXPECT_EQ(b.call(0x100A0, 0x25).kind, BiosCallKind::NotBios);
    EXPECT_EQ(b.call(0x80001000 + 0x10000, 0).kind, BiosCallKind::NotBios);
    EXPECT_EQ(b.call(0x2600, 0).kind, BiosCallKind::NotBios);  // kernel code is no stub
}

TEST(HleBiosDispatch, HereRows) {
    struct Case {
        std::uint32_t vector;
        std::uint32_t fn;
        std::uint32_t a0;
        std::uint32_t a1;
        std::uint32_t v0;
    };
    // Row order matters, because later rows read what earlier ones stored: B(19h) sets the hook to
    // 0x5000 before B(18h) resets it and answers 0x3000, and C(1Ah) stores the 7 that C(1Dh)
    // returns. In the first rows 0xFFFFFFFB is -5 and gives 5, while 0x80000000 has no positive
    // 32-bit counterpart and comes back unchanged.
    const Case cases[] = {
        {0xA0, 0x0E, 0xFFFFFFFB, 0, 5},
        {0xA0, 0x0F, 0x80000000, 0, 0x80000000},
        {0xA0, 0x25, 0x161, 0, 'A'},  // a0 & 0xFF
        {0xA0, 0x25, '{', 0, '{'},
        {0xA0, 0x26, 'Z', 0, 'z'},
        {0xA0, 0x26, '@', 0, '@'},
        {0xA0, 0x44, 0, 0, 0},
        {0xB0, 0x19, 0x5000, 0, 0},
        {0xB0, 0x18, 0, 0, 0x3000},
        {0xB0, 0x54, 0, 0, 0},
        {0xB0, 0x5C, 0x10, 0, 1},
        {0xC0, 0x1A, 7, 0, 0},
        {0xC0, 0x1D, 0, 0, 7},
        {0xC0, 0x0D, 3, 9, 0},
    };
    Booted b;
    for (const Case& c : cases) {
        b.regs[4] = c.a0;
        b.regs[5] = c.a1;
        const BiosCallOutcome o = b.call(c.vector, c.fn);
        EXPECT_EQ(o.kind, BiosCallKind::Return);
        EXPECT_EQ(o.status, 0) << std::hex << c.vector << " " << c.fn;
        EXPECT_EQ(o.v0, c.v0) << std::hex << c.vector << " " << c.fn;
        // Function 44h asks for a flush only in the A table; the same number in another table is a
        // different call.
        EXPECT_EQ(o.flush_code, c.fn == 0x44 && c.vector == 0xA0 ? 1 : 0);
    }
    EXPECT_EQ(peek_word(b.bus, 0xA44), 0x3000u);  // HookEntryInt, then ResetEntryInt
    // Slot n is the word at 0xA60 + 4 * n, so slot 3 is 0xA6C.
    EXPECT_EQ(peek_word(b.bus, 0xA6C), 9u);       // SetIrqAutoAck(3, 9)
    // _new_card and ChangeClearPAD leave v0 as it was.
    b.regs[2] = 0x77;
    b.regs[4] = 0;
    // The 0x77 planted in register 2 must come back as the outcome's v0; a call that answered 0 by
    // default would show here.
    EXPECT_EQ(b.call(0xB0, 0x5B).v0, 0x77u);
    EXPECT_EQ(peek_word(b.bus, 0xA1C), 0u);
    EXPECT_EQ(b.call(0xB0, 0x50).v0, 0x77u);
    EXPECT_EQ(peek_word(b.bus, 0x3B58), 1u);
    // _card_auto swaps.
    b.regs[4] = 5;
    // The first call answers the old value 0 and stores 5; the second, with the same argument,
    // answers that 5.
    EXPECT_EQ(b.call(0xA0, 0xAD).v0, 0u);
    EXPECT_EQ(b.call(0xA0, 0xAD).v0, 5u);
    // SetIrqAutoAck beyond 10 writes nothing.
    b.regs[4] = 11;
    b.regs[5] = 1;
    (void)b.call(0xC0, 0x0D);
    // Slot 11 would be 0xA60 + 44 = 0xA8C, so the word there must still be 0.
    EXPECT_EQ(peek_word(b.bus, 0xA8C), 0u);
}

TEST(HleBiosDispatch, StubWordsWithoutAVector) {
    Booted b;
    b.regs[4] = 2;
    b.regs[5] = 1;
    const BiosCallOutcome o = b.call(0x800014B4, 0);  // C(0Dh) SetIrqAutoAck
    EXPECT_EQ(o.kind, BiosCallKind::Return);
    EXPECT_EQ(o.table, 2);
    EXPECT_EQ(o.function, 0x0D);
    EXPECT_EQ(peek_word(b.bus, 0xA68), 1u);
    // Kernel routines run but are not counted.
    b.regs[4] = 1;
    b.regs[5] = 2;
    b.regs[6] = 3;
    b.regs[7] = 4;
    // The argument registers hold 1 to 4, all different, so the 4 found at 0xA3C can only be the
    // fourth argument.
    EXPECT_EQ(b.call(0x1508, 0).kind, BiosCallKind::Return);  // K(02h) SetPadOutput
    EXPECT_EQ(peek_word(b.bus, 0xA3C), 4u);
    EXPECT_EQ(b.call(0x4C54, 0).status, 0);  // the second K(00h) stub
    EXPECT_EQ(peek_word(b.bus, 0xA2C), 1u);
    // Sums the counters of all tables: of the three dispatches above only the C call counts, hence
    // 1.
    std::uint64_t counted = 0;
    for (const auto& t : b.bus.hle.hle_call_counts) {
        for (std::uint32_t c : t) {
            counted += c;
        }
    }
    EXPECT_EQ(counted, 1u);
}

TEST(HleBiosDispatch, PatchedEntryIsFollowed) {
    Booted b;
    // Table B has four-byte entries from 0x874, so function 0Bh is at 0x8A0. Once a guest address
    // replaces the stub there, the dispatcher must send the processor to it instead of answering
    // natively.
    poke_word(b.bus, 0x874 + 4 * 0x0B, 0x80020000);
    const BiosCallOutcome o = b.call(0xB0, 0x0B);
    EXPECT_EQ(o.kind, BiosCallKind::Jump);
    EXPECT_EQ(o.target, 0x80020000u);
    EXPECT_EQ(o.cycles, 2u);
    EXPECT_TRUE(b.bus.hle.unimplemented_calls.empty());
}

TEST(HleBiosDispatch, UnimplementedCallsAreRecordedOnce) {
    Booted b;
    b.regs[4] = 1;
    // A fixed cycle makes the expected error text exact.
    b.bus.cycle = 99;
    ::testing::internal::CaptureStderr();
    BiosCallOutcome o = b.call(0xA0, 0xC0);
    EXPECT_EQ(o.kind, BiosCallKind::Return);
    EXPECT_EQ(o.status, kBiosStatusUnimplemented);
    EXPECT_EQ(o.function, 0xC0);
    // Repeating the same call raises the count of its record but prints no second line.
    o = b.call(0xA0, 0xC0);
    o = b.call(0xA0, 0x105);  // function byte 05h: A(05h) ioctl
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(err,
              "[hle-bios] unimplemented A(C0h) ? a0=0x00000001 a1=0x00000000 a2=0x00000000 a3=0x00000000 "
              "ra=0x80012340 cycle=99\n"
              "[hle-bios] unimplemented A(05h) ioctl a0=0x00000001 a1=0x00000000 a2=0x00000000 a3=0x00000000 "
              "ra=0x80012340 cycle=99\n");
    ASSERT_EQ(b.bus.hle.unimplemented_calls.size(), 2u);
    EXPECT_EQ(b.bus.hle.unimplemented_calls[0].count, 2u);
    EXPECT_EQ(b.bus.hle.hle_call_counts[0][0xC0], 0u);  // past the table: not counted
    EXPECT_EQ(first_unimplemented(b.bus).substr(0, 10), "A(C0h) ? a");
    // A stub without an implementation is counted and recorded.
    ::testing::internal::CaptureStderr();
    o = b.call(0xB0, 0x38);
    (void)::testing::internal::GetCapturedStderr();
    EXPECT_EQ(o.status, kBiosStatusUnimplemented);
    EXPECT_EQ(b.bus.hle.hle_call_counts[1][0x38], 1u);
    EXPECT_EQ(b.bus.hle.unimplemented_calls.back().name, "exit");
}

TEST(HleBiosDispatch, StrictModeStopsTheStep) {
    testing::TestMachine m;
    prepare_kernel_memory(m.bus, 4, 16, 0);
    m.bus.hle_booted = true;
    m.bus.hle_strict = true;
    m.cpu.regs[9] = 0x38;
    m.cpu.regs[31] = 0x80010000;
    m.cpu.pc = 0xB0;
    ::testing::internal::CaptureStderr();
    const auto r = cpu_step(m.cpu, m.bus);
    (void)::testing::internal::GetCapturedStderr();
    // In strict mode an unimplemented call ends the step with an error, and the program counter
    // stays on the vector instead of moving to the return address.
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(step_error_text(r.error()), "unimplemented HLE BIOS call B(38h) exit (ra=0x80010000)");
    EXPECT_EQ(m.cpu.pc, 0xB0u);
}

TEST(HleBiosDispatch, StepAppliesAReturn) {
    testing::TestMachine m;
    prepare_kernel_memory(m.bus, 4, 16, 0);
    m.bus.hle_booted = true;
    m.cpu.regs[9] = 0x0E;
    m.cpu.regs[4] = static_cast<std::uint32_t>(-9);
    m.cpu.regs[31] = 0x80010000;
    m.cpu.pc = 0x800000A0;
    const std::uint64_t before = m.bus.cycle;
    ASSERT_TRUE(cpu_step(m.cpu, m.bus).has_value());
    EXPECT_EQ(m.cpu.pc, 0x80010000u);
    EXPECT_EQ(m.cpu.regs[2], 9u);
    // A lower bound: the step must charge at least the call's own 2 cycles.
    EXPECT_GE(m.bus.cycle - before, 2u);
}

// The trace switch is read once per process: the check runs in a fresh
// process with CORVANE_TRACE_HLE_BIOS=0 (present, so on).
TEST(HleBiosDispatch, TraceLineWhenTheSwitchIsPresent) {
    // The "fast" style forks this process, which would inherit a switch that earlier tests already
    // caused to be read. "threadsafe" runs the test binary again, so setenv takes effect before
    // the first call.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("CORVANE_TRACE_HLE_BIOS", "0", 1);
            Booted b;
            b.regs[5] = 0x80100000;
            b.regs[6] = 0;
            (void)b.call(0xA0, 0x2A);
            (void)b.call(0x1504, 0);  // K(01h): not traced
            std::fflush(stderr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0), "^\\[hle-bios\\] A\\(2ah\\)\n$");
}

TEST(HleBiosNames, TablesAndKernelNames) {
    std::size_t named = 0;
    for (unsigned t = 0; t < 3; ++t) {
        for (unsigned n = 0; n < 256; ++n) {
            named += bios_call_name(static_cast<std::uint8_t>(t), static_cast<std::uint8_t>(n)) != "?";
        }
    }
    // The total over tables A, B and C catches a dropped or extra name that the samples below
    // would miss.
    EXPECT_EQ(named, 305u);
    const struct {
        std::uint8_t table;
        std::uint8_t fn;
        std::string_view name;
    } cases[] = {
        {0, 0x00, "open"}, {0, 0x2A, "memcpy"}, {0, 0x40, "SystemErrorUnresolvedException"},
        {0, 0x9D, "GetConf"}, {0, 0xB4, "GetSystemInfo"}, {0, 0xB5, "?"},
        {1, 0x07, "DeliverEvent"}, {1, 0x11, "jump_to_00000000h"}, {1, 0x5B, "ChangeClearPAD"},
        {1, 0x5D, "_card_wait"}, {1, 0x5E, "?"},
        {2, 0x06, "ExceptionHandler"}, {2, 0x1D, "get_card_find_mode"}, {2, 0x1E, "?"},
        {3, 0x05, "kernel_timer_irq"}, {3, 0x3E, "kernel_event_next"}, {3, 0x08, "?"}, {3, 0x21, "?"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bios_call_name(c.table, c.fn), c.name) << int(c.table) << " " << int(c.fn);
    }
}

TEST(HleBiosDispatch, WaitDetector) {
    Booted b;
    const std::uint32_t evcb = peek_word(b.bus, 0x120);
    // Word 0x120 points to the event blocks, 28 bytes each with the status at offset 4. The low
    // part of handle 0xF1000003 selects block 3, so its status is at evcb + 88.
    poke_word(b.bus, evcb + 28 * 3 + 4, 0x2000);
    b.regs[9] = 0x0A;  // WaitEvent
    b.regs[4] = 0xF1000003;
    EXPECT_TRUE(bios_call_would_block(0xB0, b.bus, b.regs));
    poke_word(b.bus, evcb + 28 * 3 + 4, 0x4000);  // delivered
    EXPECT_FALSE(bios_call_would_block(0xB0, b.bus, b.regs));
    // The table holds blocks 0 to 15, so 16 is the first index outside it.
    b.regs[4] = 16;  // past the table
    EXPECT_FALSE(bios_call_would_block(0xB0, b.bus, b.regs));
    b.regs[9] = 0x55;  // _bu_init waits while an operation is issued and in progress
    poke_word(b.bus, 0x3B88, 1);
    poke_word(b.bus, 0x3B18, 1);
    EXPECT_TRUE(bios_call_would_block(0xA0, b.bus, b.regs));
    poke_word(b.bus, 0x3BC0, 1);
    EXPECT_FALSE(bios_call_would_block(0xA0, b.bus, b.regs));
    // Register 9 still holds 0x55: neither an address that only resembles a vector nor the same
    // number in table C may count as waiting.
    EXPECT_FALSE(bios_call_would_block(0x10000 | 0xA0, b.bus, b.regs));
    EXPECT_FALSE(bios_call_would_block(0xC0, b.bus, b.regs));
}

}  // namespace
}  // namespace corvane
