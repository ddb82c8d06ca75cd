// The kernel's controller driver polling the emulated ports.

#include "emulator-core/hle/hle_pad.hpp"

#include <gtest/gtest.h>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/bus/timing.hpp"
#include "emulator-core/hle/hle_bios.hpp"
#include "emulator-core/hle/hle_exceptions.hpp"
#include "emulator-core/hle/hle_kernel.hpp"
#include "emulator-core/pad/sio.hpp"

namespace corvane {
namespace {

constexpr std::uint32_t kDest = 0x80100000;
constexpr std::uint32_t kPadStack = 0x801FFE00;

// Each test builds its own machine, since the poll state lives in guest RAM and would carry over
// from one test to the next.
struct PadMachine {
    Bus bus = new_bus();
    PadMachine() {
        prepare_kernel_memory(bus, 4, 16, 0x801FFF00);
        bus.hle_booted = true;
    }
    // Runs K(31h) until the poll ends, advancing the clock between calls.
    int poll() {
        int waits = 0;
        while (!kernel_pad_card_irq(bus)) {
            // A false return means the poll is waiting, so time has to move or the loop would
            // spin. Steps of 40 cycles are finer than the shortest deadline of 100, and the cap
            // turns an endless wait into a test failure.
            charge_and_service(bus, 40);
            ++waits;
            if (waits > 100000) {
                ADD_FAILURE() << "the poll never ended";
                break;
            }
        }
        return waits;
    }
};

std::vector<std::uint8_t> bytes_at(const Bus& bus, std::uint32_t a, std::uint32_t n) {
    std::vector<std::uint8_t> v;
    for (std::uint32_t i = 0; i < n; ++i) {
        // 0xEE marks an unreadable address, so it can't pass for a cleared byte or for the 0xFF
        // error mark.
        v.push_back(peek_byte(bus, a + i).value_or(0xEE));
    }
    return v;
}

TEST(HlePad, DigitalPadOnFirstPortNothingOnSecond) {
    PadMachine m;
    set_pad_buttons(m.bus.sio0, 0x0041);  // two buttons pressed: the wire carries the complement
    EXPECT_EQ(pad_init_type(m.bus, 0x20000000, kDest, 0x11, 0x22, kPadStack), 2u);
    EXPECT_EQ(peek_word(m.bus, kPadStack + 8), 0x11u);
    EXPECT_EQ(peek_word(m.bus, kPadStack + 12), 0x22u);
    EXPECT_EQ(peek_word(m.bus, 0x0B90), kDest);
    EXPECT_NE(m.bus.irq.irq_mask & 1, 0u);
    // The element is first on chain 2.
    EXPECT_EQ(peek_word(m.bus, peek_word(m.bus, 0x100) + 16), 0x3160u);

    EXPECT_GT(m.poll(), 0);  // it waited for its deadlines
    // 0x41 inverted is 0xBE and no button of the upper byte is down, so the halfword is 0xBEFF and
    // the whole word 0xFFFFBEFF.
    const std::uint8_t d0 = static_cast<std::uint8_t>(~0x41 & 0xFF);
    const std::uint8_t d1 = 0xFF;
    EXPECT_EQ(bytes_at(m.bus, 0x0BB0, 4), (std::vector<std::uint8_t>{0x00, 0x41, d0, d1}));
    // Nothing acknowledges on the second port, so state 3 runs out its deadline and port_error
    // leaves 0xFF here, which makes the upper half of the button word 0xFFFF.
    EXPECT_EQ(peek_byte(m.bus, 0x0BD4), 0xFF);
    const std::uint32_t word = 0xFFFF0000u | (std::uint32_t{d0} << 8) | d1;
    EXPECT_EQ(pad_button_word(m.bus), word);
    EXPECT_EQ(peek_word(m.bus, kDest), word);
    EXPECT_EQ(peek_word(m.bus, 0x0B94), 0u);  // back at the start, first port next
    EXPECT_EQ(peek_word(m.bus, 0x0B98), 0u);
}

TEST(HlePad, WaitingCallChangesNothingAndOtherTypesAreRefused) {
    PadMachine m;
    EXPECT_EQ(pad_init_type(m.bus, 0x20000002, kDest, 0, 0, kPadStack), 0u);
    // pad_init_buffers sets this word to 1, so zero shows that the refused type returned before
    // any setup.
    EXPECT_EQ(peek_word(m.bus, 0x0A2C), 0u);
    EXPECT_EQ(pad_init_type(m.bus, 0x20000001, kDest, 0, 0, kPadStack), 2u);
    ASSERT_FALSE(kernel_pad_card_irq(m.bus));  // waits for the select deadline
    // These 64 bytes hold the poll's state words and the start of the first fixed buffer. The
    // clock isn't moved between the two calls, so the second must find the same deadline still
    // ahead.
    const auto before = bytes_at(m.bus, 0x0B80, 0x40);
    EXPECT_FALSE(kernel_pad_card_irq(m.bus));
    EXPECT_EQ(bytes_at(m.bus, 0x0B80, 0x40), before);
}

TEST(HlePad, ButtonWordForms) {
    struct Case {
        const char* name;
        std::vector<std::uint8_t> buf;
        std::uint16_t half;
    };
    const Case cases[] = {
        {"no reply", {0xFF, 0x41, 0x12, 0x34}, 0xFFFF},
        {"digital", {0x00, 0x41, 0x12, 0x34}, 0x1234},
        {"ID 0x23, bytes 5 and 6 at 0x10 and 0x11", {0x00, 0x23, 0x00, 0x00, 0, 0x10, 0x11}, 0x0747},
        {"ID 0x23, both low", {0x00, 0x23, 0x00, 0x00, 0, 0x01, 0x02}, 0x07C7},
        {"other ID", {0x00, 0x73, 0x12, 0x34}, 0xFFFF},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        PadMachine m;
        for (std::size_t i = 0; i < c.buf.size(); ++i) {
            poke_byte(m.bus, 0x0BB0 + static_cast<std::uint32_t>(i), c.buf[i]);
        }
        // A failed second port fixes the upper half at 0xFFFF, so each case tests the lower half
        // alone.
        poke_byte(m.bus, 0x0BD4, 0xFF);
        EXPECT_EQ(pad_button_word(m.bus), 0xFFFF0000u | c.half);
        // PAD_dr with no destination writes RAM word 0.
        EXPECT_EQ(pad_read_buttons(m.bus), 0xFFFF0000u | c.half);
        EXPECT_EQ(peek_word(m.bus, 0), 0xFFFF0000u | c.half);
    }
}

TEST(HlePad, InitClearsAtMost256BytesAndStopUnlinks) {
    PadMachine m;
    for (std::uint32_t i = 0; i < 300; ++i) {
        poke_byte(m.bus, 0x80100000 + i, 0x5A);
    }
    // Of the 1000 bytes asked for, only 256 are cleared: offset 0xFF is zero and offset 0x100
    // keeps its fill. The second buffer has size 0, so nothing is cleared at address 0.
    EXPECT_EQ(pad_init_buffers(m.bus, 0x80100000, 1000, 0, 0), 1u);
    EXPECT_EQ(peek_byte(m.bus, 0x801000FF), 0);
    EXPECT_EQ(peek_byte(m.bus, 0x80100100), 0x5A);
    EXPECT_EQ(peek_word(m.bus, 0x0A2C), 1u);
    pad_start(m.bus);
    const std::uint32_t head = peek_word(m.bus, 0x100) + 16;
    EXPECT_EQ(peek_word(m.bus, head), 0x3160u);
    pad_stop(m.bus);
    EXPECT_NE(peek_word(m.bus, head), 0x3160u);
    EXPECT_EQ(peek_word(m.bus, 0x0A5C), 1u);
}

TEST(HlePad, DispatchLeavesThroughTheSystemCallAndBlocksWhileWaiting) {
    PadMachine m;
    std::array<std::uint32_t, 32> r{};
    // r[9] carries the function number, r[4] and up the arguments, r[29] the stack pointer and
    // r[31] the return address.
    r[9] = 0x15;
    r[4] = 0x20000000;
    r[5] = kDest;
    r[29] = kPadStack;
    r[31] = 0x80010000;
    const BiosCallOutcome o = hle_bios_dispatch(0xB0, m.bus, r);
    // An accepted type leaves by a jump to the system call stub with 2 in both r[2] and r[4]; the
    // refused one below returns directly with 0.
    EXPECT_EQ(o.kind, BiosCallKind::Jump);
    EXPECT_EQ(o.target, hle_kernel_image_once().syscall_stub);
    EXPECT_EQ(r[2], 2u);
    EXPECT_EQ(r[4], 2u);
    r[9] = 0x15;
    r[4] = 0x1234;
    const BiosCallOutcome refused = hle_bios_dispatch(0xB0, m.bus, r);
    EXPECT_EQ(refused.kind, BiosCallKind::Return);
    EXPECT_EQ(refused.v0, 0u);
    // K(31h) through its stub: blocked until the deadline passes.
    const BiosCallOutcome k = hle_bios_dispatch(0x15C4, m.bus, r);
    // The refused call changed nothing, so the earlier setup stands and the first step waits for
    // its deadline. The target is the call's own address, so the same call can be made again.
    EXPECT_EQ(k.blocked, 1);
    EXPECT_EQ(k.target, 0x15C4u);
}

}  // namespace
}  // namespace corvane
