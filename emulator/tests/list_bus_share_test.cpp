// The processor's share of the bus while a GPU linked list runs, by the
// guest program list_bus_share: the same work with no list, with a list that
// ends (which costs what its walk holds the bus for, as before) and with a
// list that loops for ever. On the console the looping list made the work
// take 1.60 times as long (25,632 against 16,040); here it must take 1.60
// times as long within 5 %, and the ended list within 3 % of no list. The
// work runs the same on the three machines (with the block cache and
// machine code, with the block cache alone, without the block cache).

#include <gtest/gtest.h>

#include <cstdio>

#include "emulator-core/bus/peek_poke.hpp"
#include "harness/guest_harness.hpp"
#include "harness/side_by_side.hpp"

namespace corvane::testing {
namespace {

constexpr std::uint32_t kShareResults = 0x80180000;

TEST(ListBusShare, ALoopingListTakesTheConsolesShareOfTheBus) {
    if (!guest_program_dir()) {
        GTEST_SKIP() << "guest programs were not built (no mipsel toolchain)";
    }
    const auto run = run_cached_guest_three_ways("list_bus_share", 60);
    ASSERT_TRUE(run.has_value());
    const GuestMachine& m = *run;
    const std::uint32_t none = peek_word(m.bus, kShareResults);
    const std::uint32_t ended = peek_word(m.bus, kShareResults + 4);
    const std::uint32_t looping = peek_word(m.bus, kShareResults + 8);
    std::printf("the work: %u cycles with no list, %u with a list that ends, %u with a looping list (%.3f x)\n",
                none, ended, looping, static_cast<double>(looping) / none);
    ASSERT_GT(none, 10000u);
    EXPECT_EQ(peek_word(m.bus, kShareResults + 12) & (1u << 24), 0u) << "the list that ends had not ended";
    EXPECT_NE(peek_word(m.bus, kShareResults + 16) & (1u << 24), 0u) << "the looping list was no longer running";
    EXPECT_EQ(peek_word(m.bus, kShareResults + 20) & (1u << 24), 0u) << "the looping list did not stop";
    const double ended_ratio = static_cast<double>(ended) / none;
    EXPECT_TRUE(ended_ratio >= 0.97 && ended_ratio <= 1.03) << ended << " cycles with the list that ends";
    const double ratio = static_cast<double>(looping) / none / (25632.0 / 16040.0);
    EXPECT_TRUE(ratio >= 0.95 && ratio <= 1.05) << looping << " cycles with the looping list, " << ratio
                                                << " x the console's share";
}

}  // namespace
}  // namespace corvane::testing
