/*
 * Runs the C library calls on a new machine's guest memory: operand bytes are poked in, the
 * arguments go into registers 4 to 6, and the returned value, the memory or the registers are
 * compared. Checks inside a test share one machine, so a later one often works on bytes an earlier
 * one left behind and their order matters. The last test goes through the BIOS dispatcher instead,
 * since the cycle cost is part of its outcome.
 */
#include "emulator-core/hle/hle_clib.hpp"

#include <gtest/gtest.h>

#include <string>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/hle/hle_bios.hpp"
#include "emulator-core/hle/hle_kernel.hpp"

namespace corvane {
namespace {

constexpr std::uint32_t S = 0x80100000;
constexpr std::uint32_t T = 0x80100800;

struct Lib {
    Bus bus = new_bus();
    std::array<std::uint32_t, 32> regs{};

    // Without the terminator the byte after the text keeps its old value, which the block tests
    // need to see how far a call wrote.
    void text(std::uint32_t at, std::string_view s, bool terminate = true) {
        for (std::size_t i = 0; i < s.size(); ++i) {
            poke_byte(bus, at + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(s[i]));
        }
        if (terminate) {
            poke_byte(bus, at + static_cast<std::uint32_t>(s.size()), 0);
        }
    }
    // Sets just registers 4 to 6 and leaves the others as they were, which the setjmp test relies
    // on. value() throws for a number that is no C library call, so a wrong number fails the test.
    std::uint32_t call(std::uint8_t fn, std::uint32_t a0 = 0, std::uint32_t a1 = 0, std::uint32_t a2 = 0) {
        regs[4] = a0;
        regs[5] = a1;
        regs[6] = a2;
        return hle_clib_call(bus, fn, regs).value();
    }
    std::uint8_t byte(std::uint32_t a) const { return peek_byte(bus, a).value_or(0); }
};

TEST(HleClib, NumberParsing) {
    struct Case {
        std::string_view text;
        std::uint8_t fn;
        std::uint32_t base;
        std::uint32_t value;
        std::uint32_t end;  // offset of the end pointer (strtol/strtoul/atob)
    };
    // A prefix beats the base argument: -0x1A under base 10 is -26, and 0b101 under base 16 is 5.
    // Function 0x0C takes no minus sign, so it stops after the two blanks and returns 0. In base
    // 36, zz is 35 * 36 + 35 = 1295.
    const Case cases[] = {
        {"  -0x1A", 0x0D, 10, static_cast<std::uint32_t>(-26), 7},
        {"  -0x1A", 0x0C, 10, 0, 2},
        {"o17", 0x0D, 0, 15, 3},
        {"017", 0x0D, 10, 17, 3},
        {"0b101", 0x0D, 16, 5, 5},
        {"\t\n+5", 0x0D, 10, 0, 2},  // no '+' sign
        {"zz", 0x0D, 36, 35 * 36 + 35, 2},
        {"7fffffff0", 0x0C, 16, 0xFFFFFFF0, 9},  // wraps
        {"12x", 0x12, 0, 12, 2},
    };
    for (const Case& c : cases) {
        Lib l;
        l.text(S, c.text);
        const std::uint32_t v = l.call(c.fn, S, T, c.base);
        // 0x12 hands its results over the other way round: the end pointer is returned and the
        // value is stored through the second argument.
        if (c.fn == 0x12) {
            EXPECT_EQ(v, S + c.end) << c.text;
            EXPECT_EQ(peek_word(l.bus, T), c.value) << c.text;
        } else {
            EXPECT_EQ(v, c.value) << c.text;
            EXPECT_EQ(peek_word(l.bus, T), S + c.end) << c.text;
        }
    }
    Lib l;
    l.text(S, "o17");
    EXPECT_EQ(l.call(0x10, S), 0u);  // atoi: 'o' is no prefix
    l.text(S, "017");
    EXPECT_EQ(l.call(0x10, S), 15u);  // atoi: leading 0 is octal
    l.text(S, " -42");
    EXPECT_EQ(l.call(0x11, S), static_cast<std::uint32_t>(-42));
    EXPECT_EQ(l.call(0x0D, 0, T, 10), 0u);  // null: no end pointer
    // atob with a null value pointer writes guest address 0.
    l.text(S, "12");
    EXPECT_EQ(l.call(0x12, S, 0), S + 2);
    EXPECT_EQ(peek_word(l.bus, 0), 12u);
}

TEST(HleClib, Strings) {
    Lib l;
    l.text(S, "\x80zz");
    l.text(T, "\x01zz");
    // Bytes compare as signed: 0x80 is -128, and -128 - 1 = -129, where unsigned bytes would give
    // 127.
    EXPECT_EQ(static_cast<std::int32_t>(l.call(0x17, S, T)), -129);
    EXPECT_EQ(static_cast<std::int32_t>(l.call(0x17, 0, T)), -1);
    EXPECT_EQ(l.call(0x17, S, 0), 1u);
    EXPECT_EQ(l.call(0x18, S, T, 0), 0u);
    l.text(S, "abcd");
    l.text(T, "abXd");
    EXPECT_EQ(l.call(0x18, S, T, 2), 0u);
    EXPECT_EQ(static_cast<std::int32_t>(l.call(0x18, S, T, 3)), 'c' - 'X');
    EXPECT_EQ(l.call(0x1B, S), 4u);
    EXPECT_EQ(l.call(0x1B, 0), 0u);
    // A string running into unmapped memory stops there; into an expansion
    // region it counts the 0xFF bytes.
    l.text(0x807FFFFC, "abcd", false);
    EXPECT_EQ(l.call(0x1B, 0x807FFFFC), 4u + 0);  // RAM mirrors on: wraps to offset 0
    EXPECT_EQ(l.call(0x1B, 0x1EFFFFFE), 0u);
    EXPECT_EQ(l.call(0x1B, 0x1F7FFFFE), 2u);  // two 0xFF bytes, then unmapped

    l.text(S, "hello");
    EXPECT_EQ(l.call(0x1E, S, 'l'), S + 2);
    EXPECT_EQ(l.call(0x1C, S, 0x100), S + 5);  // byte 0 finds the terminator
    EXPECT_EQ(l.call(0x1E, S, 'z'), 0u);
    EXPECT_EQ(l.call(0x1F, S, 'l'), S + 3);
    EXPECT_EQ(l.call(0x1D, S, 0), S + 5);
    EXPECT_EQ(l.call(0x1D, S, 'z'), 0u);

    l.text(T, "ab");
    l.text(S, "XXXXXXX");
    EXPECT_EQ(l.call(0x1A, S, T, 5), S);
    // Five bytes are written for a two-byte text: the rest of the count is filled with zeros and
    // the sixth byte keeps its X.
    const std::uint8_t want[] = {'a', 'b', 0, 0, 0, 'X'};
    for (std::uint32_t i = 0; i < 6; ++i) EXPECT_EQ(l.byte(S + i), want[i]) << i;
    l.text(S, "one");
    EXPECT_EQ(l.call(0x15, S, T), S);
    EXPECT_EQ(l.call(0x1B, S), 5u);
    EXPECT_EQ(l.call(0x15, 0, T), 0u);
    EXPECT_EQ(l.call(0x19, S, 0), 0u);
    EXPECT_EQ(l.call(0x19, S, T), S);
    EXPECT_EQ(l.call(0x1B, S), 2u);
}

TEST(HleClib, MemoryBlocksKeepTheFirmwareQuirks) {
    Lib l;
    l.text(S, "ab", false);
    l.text(T, "xb", false);
    // The first bytes differ, but the result is the difference of the bytes after them, here b - b
    // = 0.
    EXPECT_EQ(l.call(0x2D, S, T, 2), 0u);  // the bytes after the difference are equal
    l.text(T, "xc", false);
    EXPECT_EQ(static_cast<std::int32_t>(l.call(0x2D, S, T, 2)), 'b' - 'c');
    EXPECT_EQ(l.call(0x29, S, T, 0), 0u);
    EXPECT_EQ(l.call(0x29, 0, T, 2), 0u);

    // memmove: below the source upwards; wholly above it downwards with one
    // byte more; a length 0 above the source still copies offset 0.
    const auto fill = [&](std::uint32_t at, std::string_view s) { l.text(at, s, false); };
    fill(0x80001000, "ABCDEFGH");
    fill(0x80002000, "abcdefgh");
    // With the destination below the source exactly four bytes move, so offset 4 keeps its E. The
    // next source therefore reads abcdEFGH.
    EXPECT_EQ(l.call(0x2C, 0x80001000, 0x80002000, 4), 0x80001000u);
    EXPECT_EQ(l.byte(0x80001003), 'd');
    EXPECT_EQ(l.byte(0x80001004), 'E');
    fill(0x80003000, "--------");
    EXPECT_EQ(l.call(0x2C, 0x80003000, 0x80001000, 4), 0x80003000u);
    EXPECT_EQ(l.byte(0x80003004), 'E');  // five bytes
    EXPECT_EQ(l.byte(0x80003005), '-');
    fill(0x80003000, "--------");
    (void)l.call(0x2C, 0x80003000, 0x80001000, 0);
    EXPECT_EQ(l.byte(0x80003000), 'a');
    EXPECT_EQ(l.byte(0x80003001), '-');
    // Overlapping, destination above the source: the block moves intact
    // (with the extra byte).
    fill(0x80004000, "123456--");
    (void)l.call(0x2C, 0x80004002, 0x80004000, 4);
    for (std::uint32_t i = 0; i < 8; ++i) {
        EXPECT_EQ(l.byte(0x80004000 + i), std::string_view("1212345-")[i]) << i;
    }

    fill(S, "0123456789");
    EXPECT_EQ(l.call(0x2A, T, S, 4), T);
    EXPECT_EQ(l.byte(T + 3), '3');
    EXPECT_EQ(l.call(0x27, S, T + 8, 2), S);  // bcopy(src, dst)
    EXPECT_EQ(l.byte(T + 9), '1');
    EXPECT_EQ(l.call(0x2B, T, 0x17A, 3), T);
    EXPECT_EQ(l.byte(T + 2), 0x7A);
    EXPECT_EQ(l.call(0x2B, T, 1, 0), 0u);
    EXPECT_EQ(l.call(0x28, T, 2), T);
    EXPECT_EQ(l.byte(T + 1), 0);
    EXPECT_EQ(l.byte(T + 2), 0x7A);
    EXPECT_EQ(l.call(0x28, 0, 2), 0u);
    EXPECT_EQ(l.call(0x2E, S, '5', 10), S + 5);
    // The five bytes searched are offsets 0 to 4, so the 5 at offset 5 is out of reach.
    EXPECT_EQ(l.call(0x2E, S, '5', 5), 0u);
}

TEST(HleClib, RandSetjmpLongjmp) {
    Lib l;
    EXPECT_EQ(l.call(0x30, 1), 0u);
    // From seed 1 the state becomes 1103515245 + 12345 = 0x41C67EA6, and the result comes from its
    // upper half, 0x41C6. The state stays in guest memory at 0xA40.
    EXPECT_EQ(l.call(0x2F), 0x41C6u);
    EXPECT_EQ(peek_word(l.bus, 0xA40), 1103515245u + 12345u);
    EXPECT_EQ(l.call(0x2F), 0x167Eu);

    for (unsigned i = 16; i < 24; ++i) l.regs[i] = i * 3;
    l.regs[28] = 0x1C;
    l.regs[29] = 0x1D;
    l.regs[30] = 0x1E;
    l.regs[31] = 0x80010040;
    EXPECT_EQ(l.call(0x13, S), 0u);
    // Clearing the registers leaves the guest buffer at S as the one place the values can come
    // back from.
    l.regs.fill(0);
    // A zero is passed through, where standard longjmp would turn it into 1.
    EXPECT_EQ(l.call(0x14, S, 0), 0u);
    EXPECT_EQ(l.regs[31], 0x80010040u);
    EXPECT_EQ(l.regs[23], 23u * 3);
    EXPECT_EQ(l.regs[28], 0x1Cu);
    EXPECT_EQ(l.call(0x14, S, 7), 7u);
}

TEST(HleClib, DispatcherCostsOfBlockCalls) {
    Bus bus = new_bus();
    prepare_kernel_memory(bus, 4, 16, 0);
    std::array<std::uint32_t, 32> regs{};
    struct Case {
        std::uint32_t fn;
        std::uint32_t a1;
        std::uint32_t a2;
        std::uint32_t cycles;
    };
    // Costs are a base plus a rate per byte: one byte cleared costs 322 + 132 = 454, and three
    // bytes copied cost 243 + 1215 / 2 = 850 in whole numbers. The 0x300000 length is charged for
    // the capped 0x200000 bytes, and lengths of 0 or with the top bit set cost 2.
    const Case cases[] = {
        {0x28, 0, 0, 2},
        {0x28, 1, 0, 454},
        {0x28, 0x300000, 0, 322 + 132 * 0x200000},
        {0x28, 0x80000000, 0, 2},
        {0x2A, 0, 3, 243 + 405 * 3 / 2},
        {0x2A, 0, 0, 2},
        {0x2B, 0, 2, 314 + 264},
        {0x2B, 0, 0xFFFFFFFF, 2},
    };
    for (const Case& c : cases) {
        prepare_kernel_memory(bus, 4, 16, 0);  // a 2 MiB bzero clears the tables too
        regs[4] = 0x80100000;
        regs[5] = c.fn == 0x2A ? 0x80100100 : c.a1;
        regs[6] = c.a2;
        regs[9] = c.fn;
        regs[31] = 0x80010000;
        const BiosCallOutcome o = hle_bios_dispatch(0xA0, bus, regs);
        EXPECT_EQ(o.cycles, c.cycles) << std::hex << c.fn << " " << c.a1 << " " << c.a2;
    }
}

}  // namespace
}  // namespace corvane
