// Block transfers from RAM to VRAM at 1, 4, 8, 62 and 256 words a block,
// about 8 KiB each, timed by the guest program dma_block_cost with root
// counter 2 (run with the instruction cache on, as the console ran), each
// within 5 % of the console's cycles for the same transfer.
//
// The console's figures are those its runs give relative to the emulator's
// earlier cost, which took 11 cycles for every block: that cost gave this
// program 24,838, 7,947 and 5,130 cycles at 1, 4 and 8 words a block, 8 to
// 9 % above the console, and 2,673 and 2,403 at 62 and 256, within 2 % of
// it. Below they are those figures divided by 1.085 and by 1.

#include <gtest/gtest.h>

#include <cstdio>

#include "emulator-core/bus/peek_poke.hpp"
#include "harness/guest_harness.hpp"

namespace corvane::testing {
namespace {

constexpr std::uint32_t kCostResults = 0x80180000;

struct BlockCost {
    std::uint32_t block_words;
    std::uint32_t words;
    double console_cycles;
};

constexpr BlockCost kBlockCosts[] = {
    {1, 2048, 24838 / 1.085}, {4, 2048, 7947 / 1.085}, {8, 2048, 5130 / 1.085}, {62, 2046, 2673}, {256, 2048, 2403},
};

TEST(DmaBlockCost, BlockTransfersToVramTakeTheConsolesTime) {
    const auto dir = guest_program_dir();
    if (!dir) {
        GTEST_SKIP() << "guest programs were not built (no mipsel toolchain)";
    }
    auto image = read_file(*dir / "dma_block_cost.exe");
    ASSERT_TRUE(image) << image.error();
    GuestMachine m = make_machine();
    ASSERT_TRUE(load_psx_exe(m, *image));
    m.cpu.cache_control = kCacheEnable;
    const RunResult r = run_frames_to_done(m, 60);
    ASSERT_TRUE(r.error.empty()) << r.error;
    ASSERT_TRUE(r.finished) << "the program did not finish";
    const std::uint32_t counter = peek_word(m.bus, kCostResults);
    EXPECT_LT(counter, 20u) << "resetting and reading the counter";
    for (std::size_t c = 0; c < std::size(kBlockCosts); ++c) {
        const BlockCost& want = kBlockCosts[c];
        const auto at = kCostResults + 4 + 8 * static_cast<std::uint32_t>(c);
        const std::uint32_t words = peek_word(m.bus, at);
        const std::uint32_t cycles = peek_word(m.bus, at + 4) - counter;
        const double ratio = cycles / want.console_cycles;
        std::printf("%3u words a block: %5u cycles, %.3f a word, %.3f x the console\n", want.block_words, cycles,
                    static_cast<double>(cycles) / words, ratio);
        EXPECT_EQ(words, want.words);
        EXPECT_TRUE(ratio >= 0.95 && ratio <= 1.05)
            << want.block_words << " words a block: " << cycles << " cycles, the console " << want.console_cycles
            << " (" << ratio << " x)";
    }
}

}  // namespace
}  // namespace corvane::testing
