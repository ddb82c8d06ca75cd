/*
 * Pokes format texts and strings into a new machine's memory and compares what the console
 * functions produce. The formatting tests compare the string hle_format returns; the output tests
 * replace the machine's sink with a lambda that gathers bytes, or leave it unset to reach standard
 * output.
 */
#include "emulator-core/hle/hle_console.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/peek_poke.hpp"

namespace corvane {
namespace {

constexpr std::uint32_t kFmt = 0x80100000;
constexpr std::uint32_t kStr = 0x80100800;
constexpr std::uint32_t kStr2 = 0x80100900;
constexpr std::uint32_t kSp = 0x801FF000;

void put_string(Bus& bus, std::uint32_t at, std::string_view s) {
    for (std::size_t i = 0; i < s.size(); ++i) {
        poke_byte(bus, at + static_cast<std::uint32_t>(i), static_cast<std::uint8_t>(s[i]));
    }
    // The terminator is written explicitly, so a shorter text placed over a longer one ends where
    // it should.
    poke_byte(bus, at + static_cast<std::uint32_t>(s.size()), 0);
}

// printf's text for `format` with the arguments in a1-a3 and then on the
// stack from sp + 16.
std::string format(Bus& bus, std::string_view fmt, std::vector<std::uint32_t> args) {
    put_string(bus, kFmt, fmt);
    std::array<std::uint32_t, 32> regs{};
    regs[4] = kFmt;
    regs[29] = kSp;
    for (std::size_t k = 0; k < args.size(); ++k) {
        if (k < 3) {
            regs[5 + k] = args[k];
        } else {
            // The fourth argument, k = 3, lands at kSp + 16, where hle_format looks for it; k
            // counts the register arguments too.
            poke_word(bus, kSp + 4 + 4 * static_cast<std::uint32_t>(k), args[k]);
        }
    }
    return hle_format(bus, regs);
}

TEST(HleConsole, PrintfConversionsAndPadding) {
    Bus bus = new_bus();
    put_string(bus, kStr, "hi");
    put_string(bus, kStr2, "ab");
    const std::uint32_t m1 = 0xFFFFFFFF;
    // The first row has six arguments, so the second 255, the A and the string address come from
    // the stack. The rows share one machine, and each format is written over the one before.
    const struct {
        std::string_view fmt;
        std::vector<std::uint32_t> args;
        std::string_view out;
    } cases[] = {
        {"%d %u %x %X %c %s", {m1, m1, 255, 255, 'A', kStr}, "-1 4294967295 ff FF A hi"},
        {"%5s|%-5s|", {kStr2, kStr2}, "   ab|ab   |"},
        {"%3c", {'x'}, "  x"},
        {"%.2f", {1}, "%.2f"},
        {"%ld %%", {5}, "5 %"},
        {"%05d", {static_cast<std::uint32_t>(-42)}, "00-42"},
        {"%#06x", {0x1F}, "000x1f"},
        {"%-05d|", {42}, "42000|"},
        {"%#x %#X %#x", {0x1F, 0xAB, 0}, "0x1f 0XAB 0"},
        {"%i %d", {0x80000000, 0}, "-2147483648 0"},
        {"%08u", {7}, "00000007"},
        {"%0-#12q", {}, "%0-#12q"},  // unknown conversion written back
        {"%p %o", {}, "%p %o"},
        {"%s", {0}, ""},  // address 0 is RAM: its bytes are zero
        {"%10%|", {}, "%|"},
        {"100%", {}, "100"},  // a lone '%' at the end: the format ends there
        {"a%-", {}, "a"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(format(bus, c.fmt, c.args), c.out) << c.fmt;
    }
}

TEST(HleConsole, UnreadableStackArgumentIsConsumedSilently) {
    Bus bus = new_bus();
    put_string(bus, kFmt, "%d,%d,%d,%d,%d");
    std::array<std::uint32_t, 32> regs{};
    regs[4] = kFmt;
    regs[5] = 1;
    regs[6] = 2;
    regs[7] = 3;
    regs[29] = 0x1F000000 - 20;  // sp + 16 is unmapped; sp + 20 the expansion region
    // sp + 16 is 0x1EFFFFFC, so the fourth %d prints nothing and the comma after it stays; the
    // fifth reads four 0xFF bytes, -1, and not the skipped word again.
    EXPECT_EQ(hle_format(bus, regs), "1,2,3,,-1");
}

TEST(HleConsole, FormatAndStringsStopAt4096Bytes) {
    Bus bus = new_bus();
    const std::string long_text(5000, 'z');
    put_string(bus, kStr, long_text);
    std::string out;
    bus.hle.console = [&](std::string_view s) { out += s; };
    hle_puts(bus, kStr);
    EXPECT_EQ(out, std::string(4096, 'z'));
    out.clear();
    hle_puts(bus, 0);
    EXPECT_EQ(out, "<NULL>");
    out.clear();
    std::array<std::uint32_t, 32> regs{};
    // The same 5000 bytes serve as the format here: they hold no %, so each counts towards the
    // cap.
    regs[4] = kStr;
    hle_printf(bus, regs);
    EXPECT_EQ(out, std::string(4096, 'z'));
    out.clear();
    hle_putchar(bus, 0x141);
    EXPECT_EQ(out, "A");
}

TEST(HleConsole, TtyWritesAreCappedButReportTheirLength) {
    Bus bus = new_bus();
    std::size_t bytes = 0;
    std::size_t calls = 0;
    bus.hle.console = [&](std::string_view s) {
        bytes += s.size();
        ++calls;
    };
    constexpr std::uint32_t fcb = 0x80100000;
    poke_word(bus, fcb + 8, 0x80000000);
    // Twice the cap of 0x100000 bytes, so the bytes sent and the length returned come apart.
    poke_word(bus, fcb + 12, 0x200000);
    EXPECT_EQ(kernel_tty_io(bus, fcb, 2), 0x200000u);
    EXPECT_EQ(bytes, 0x100000u);
    EXPECT_EQ(calls, 0x100000u);  // one byte a call
    EXPECT_EQ(kernel_tty_io(bus, fcb, 1), 0u);
    // Unchanged from before: a direction other than 2 sends nothing.
    EXPECT_EQ(bytes, 0x100000u);
}

TEST(HleConsole, DefaultSinkIsStandardOutput) {
    Bus bus = new_bus();
    put_string(bus, kStr, "out");
    ::testing::internal::CaptureStdout();
    // No sink is set, so this goes to the process's standard output, and the capture has to be
    // running before it.
    hle_puts(bus, kStr);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "out");
}

}  // namespace
}  // namespace corvane
