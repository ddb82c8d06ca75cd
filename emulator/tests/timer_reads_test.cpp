// What a root counter's read costs, by the guest program timer_reads, which
// measures the counters as the console's timers program did: two reads of a
// counter around a call to a 1,000- or 5,000-cycle delay read 1011 and 5011
// on every counter from the system clock, and a loop of a 100-cycle delay, a
// counter read, a mode read tested at once and a store reads the counter
// 123 cycles apart each turn, as on the console. The machine runs the same
// with the block cache and without it.

#include <gtest/gtest.h>

#include <cstdio>

#include "emulator-core/bus/peek_poke.hpp"
#include "harness/guest_harness.hpp"
#include "harness/side_by_side.hpp"

namespace corvane::testing {
namespace {

constexpr std::uint32_t kReadResults = 0x80180000;

TEST(TimerReads, ACounterReadCostsWhatTheConsolesDid) {
    if (!guest_program_dir()) {
        GTEST_SKIP() << "guest programs were not built (no mipsel toolchain)";
    }
    const auto run = run_cached_guest_both_ways("timer_reads", 60);
    ASSERT_TRUE(run.has_value());
    const GuestMachine& m = *run;
    auto word = [&](std::uint32_t i) { return peek_word(m.bus, kReadResults + 4 * i); };
    for (std::uint32_t d = 0; d < 2; ++d) {
        for (std::uint32_t t = 0; t < 3; ++t) {
            const std::uint32_t span = word(3 * d + t);
            std::printf("timer %u, %u-cycle delay between two reads: %u\n", t, d == 0 ? 1000u : 5000u, span);
            EXPECT_EQ(span, d == 0 ? 1011u : 5011u) << "timer " << t;
        }
    }
    const char* runs[] = {"timer 0", "timer 1", "timer 2", "timer 2 in sync mode 1"};
    for (std::uint32_t k = 0; k < 4; ++k) {
        std::string turns;
        for (std::uint32_t i = 1; i < 16; ++i) {
            const std::uint32_t turn = word(8 + 16 * k + i) - word(8 + 16 * k + i - 1);
            turns += " " + std::to_string(turn);
            EXPECT_EQ(turn, 123u) << runs[k] << ", turn " << i;
        }
        std::printf("%s, a turn of delay(100), a counter read, a mode read and a store:%s\n", runs[k],
                    turns.c_str());
    }
}

}  // namespace
}  // namespace corvane::testing
