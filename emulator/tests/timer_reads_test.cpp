// Root counters read by the processor, by two guest programs run on the
// three machines (with the block cache and machine code, with the block
// cache alone, without the block cache), which must agree cycle for cycle:
//
// - timer_reads measures the counters as the console's timers program did.
//   A read takes 3 cycles and the counters count through it, so two reads
//   around a call to a 1,000- or 5,000-cycle delay read the 1,010
//   instructions between them and the first read's 3 cycles, 1013 and 5013
//   (the console read 1011 and 5011), and a turn of the console's program
//   loop, 123 instructions with two reads, reads 127 (the console read 123).
//   Those are the differences a rule that keeps every tick leaves: only
//   counters that lose ticks at a read could read the console's figures.
// - timer_polls waits on a counter as games do, reading it until it has
//   advanced so far while another counter measures the wait: the wait is as
//   long as the ticks waited for, whatever the counter's source, and timer
//   0 restarting at each horizontal blank restarts a line apart however
//   often it is read.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>

#include "emulator-core/bus/peek_poke.hpp"
#include "harness/guest_harness.hpp"
#include "harness/side_by_side.hpp"

namespace corvane::testing {
namespace {

constexpr std::uint32_t kReadResults = 0x80180000;
constexpr std::uint32_t kLineCycles = 2172;

TEST(TimerReads, ACounterReadTakesThreeCyclesAndLosesNoTicks) {
    if (!guest_program_dir()) {
        GTEST_SKIP() << "guest programs were not built (no mipsel toolchain)";
    }
    const auto run = run_cached_guest_three_ways("timer_reads", 60);
    ASSERT_TRUE(run.has_value());
    const GuestMachine& m = *run;
    auto word = [&](std::uint32_t i) { return peek_word(m.bus, kReadResults + 4 * i); };
    struct Span {
        std::uint32_t cycles;
        std::uint32_t reads;    // here
        std::uint32_t console;  // on the console
    };
    const Span spans[] = {{1000, 1013, 1011}, {5000, 5013, 5011}};
    for (std::uint32_t d = 0; d < 2; ++d) {
        for (std::uint32_t t = 0; t < 3; ++t) {
            const std::uint32_t span = word(3 * d + t);
            std::printf("timer %u, %u-cycle delay between two reads: %u (the console %u)\n", t, spans[d].cycles,
                        span, spans[d].console);
            EXPECT_EQ(span, spans[d].reads) << "timer " << t;
        }
    }
    const char* runs[] = {"timer 0", "timer 1", "timer 2", "timer 2 in sync mode 1"};
    for (std::uint32_t k = 0; k < 4; ++k) {
        std::string turns;
        for (std::uint32_t i = 1; i < 16; ++i) {
            const std::uint32_t turn = word(8 + 16 * k + i) - word(8 + 16 * k + i - 1);
            turns += " " + std::to_string(turn);
            // 123 instructions and the two reads' 2 cycles each beyond theirs.
            EXPECT_EQ(turn, 127u) << runs[k] << ", turn " << i;
        }
        std::printf("%s, a turn of the console's program loop (the console 123):%s\n", runs[k], turns.c_str());
    }
}

// Within 0.5 % of the ticks waited for; the waits for 20 lines within a line
// of them (one starting just before a blank takes a little over 19).
TEST(TimerReads, APolledCounterWaitsAsLongAsItsTicks) {
    if (!guest_program_dir()) {
        GTEST_SKIP() << "guest programs were not built (no mipsel toolchain)";
    }
    const auto run = run_cached_guest_three_ways("timer_polls", 60);
    ASSERT_TRUE(run.has_value());
    const GuestMachine& m = *run;
    auto word = [&](std::uint32_t i) { return peek_word(m.bus, kReadResults + 4 * i); };
    struct Wait {
        const char* what;
        std::uint32_t result;
        std::uint32_t cycles;  // the ticks waited for, in cycles
    };
    const Wait waits[] = {
        {"timer 2 polled until +20,000, timer 0 measuring", 0, 20000},
        {"timer 0 polled until +20,000, timer 2 measuring", 1, 20000},
        {"timer 2 on the clock / 8 polled until +5,000, timer 0 measuring", 2, 40000},
    };
    for (const Wait& w : waits) {
        const std::uint32_t took = word(w.result);
        std::printf("%s: %u cycles\n", w.what, took);
        EXPECT_LE(std::abs(static_cast<double>(took) - w.cycles), w.cycles * 0.005) << w.what;
    }
    std::string lines;
    for (std::uint32_t i = 0; i < 12; ++i) {
        const std::uint32_t took = word(4 + i);
        lines += " " + std::to_string(took);
        EXPECT_LE(std::abs(static_cast<double>(took) - 20.0 * kLineCycles), kLineCycles) << "try " << i;
    }
    std::printf("timer 1 on the blank clock polled until +20 lines, timer 2 measuring:%s\n", lines.c_str());

    // Timer 0 restarting at every blank's end: the restarts, placed on timer
    // 2's count by the reading after each (its cycles since the restart),
    // lie a line apart within 0.5 %. The polls that saw them are printed
    // too: they lie a line apart within the poll's turn.
    std::string restarts;
    std::string seen;
    for (std::uint32_t k = 1; k < 10; ++k) {
        const std::uint32_t at = (word(17 + 2 * k) - word(16 + 2 * k)) & 0xFFFF;
        const std::uint32_t before = (word(15 + 2 * k) - word(14 + 2 * k)) & 0xFFFF;
        const std::uint32_t apart = (at - before) & 0xFFFF;
        const std::uint32_t polls_apart = (word(17 + 2 * k) - word(15 + 2 * k)) & 0xFFFF;
        restarts += " " + std::to_string(apart);
        seen += " " + std::to_string(polls_apart);
        EXPECT_LE(std::abs(static_cast<double>(apart) - kLineCycles), kLineCycles * 0.005) << "restart " << k;
    }
    std::printf("timer 0 in sync mode 1, polled: restarts%s cycles apart, seen%s apart\n", restarts.c_str(),
                seen.c_str());
}

}  // namespace
}  // namespace corvane::testing
