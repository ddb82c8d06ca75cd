// Block transfers from RAM to VRAM at every block size from 1 to 128 words
// and at 256, about 8 KiB each, timed by the guest program dma_block_cost
// with root counter 2 (run with the instruction cache on, as the console
// ran), each within 5 % of the console's cycles for the same transfer.
//
// The console's figures come from its runs, given as their ratio to the
// emulator's figures of the time: at 19, 24, 28, 40, 48 and 59 words a
// block the emulator then took 1.050, 1.051, 1.057, 1.052, 1.055 and 1.064
// times the console's cycles (3,474, 3,240, 3,114, 2,862, 2,745 and 2,646),
// at 1 to 15 words within 2.7 % of them, at 62 and 256 within 2 % (2,673 and
// 2,403). Between those sizes the console's figure is the line through its
// neighbours in blocks and words: blocks of 1 to 15 words take 10 cycles a
// block, one a word and 264 more (the emulator's cost then); blocks of 16 to
// 61 words 11 a block, one a word and 109 more (the line through the six
// ratios); larger blocks 11 a block, one a word and 265 more (through 62
// and 256).

#include <gtest/gtest.h>

#include <cstdio>
#include <vector>

#include "emulator-core/bus/peek_poke.hpp"
#include "harness/guest_harness.hpp"

namespace corvane::testing {
namespace {

constexpr std::uint32_t kCostResults = 0x80180000;
constexpr std::uint32_t kCostConditions = 0x80170000;
constexpr std::uint32_t kImageWords = 2048;

// The console's measured figures, from the ratios above.
struct KnownCost {
    std::uint32_t block_words;
    double console_cycles;
};
constexpr KnownCost kKnownCosts[] = {
    {19, 3474 / 1.050}, {24, 3240 / 1.051}, {28, 3114 / 1.057}, {40, 2862 / 1.052},
    {48, 2745 / 1.055}, {59, 2646 / 1.064}, {62, 2673},         {256, 2403},
};

// The console's cycles for a transfer of `block_words` words a block.
double console_cycles(std::uint32_t block_words) {
    for (const KnownCost& k : kKnownCosts) {
        if (k.block_words == block_words) return k.console_cycles;
    }
    const double blocks = kImageWords / block_words;
    const double words = blocks * block_words;
    if (block_words < 16) return 10 * blocks + words + 264;
    if (block_words < 62) return 11 * blocks + words + 109;
    return 11 * blocks + words + 265;
}

TEST(DmaBlockCost, EveryBlockSizeTakesTheConsolesTime) {
    const auto dir = guest_program_dir();
    if (!dir) {
        GTEST_SKIP() << "guest programs were not built (no mipsel toolchain)";
    }
    auto image = read_file(*dir / "dma_block_cost.exe");
    ASSERT_TRUE(image) << image.error();
    GuestMachine m = make_machine();
    ASSERT_TRUE(load_psx_exe(m, *image));
    m.cpu.cache_control = kCacheEnable;
    std::vector<std::uint32_t> sizes;
    for (std::uint32_t s = 1; s <= 128; ++s) sizes.push_back(s);
    sizes.push_back(256);
    poke_word(m.bus, kCostConditions, static_cast<std::uint32_t>(sizes.size()));
    for (std::size_t i = 0; i < sizes.size(); ++i) {
        poke_word(m.bus, kCostConditions + 4 + 4 * static_cast<std::uint32_t>(i), sizes[i]);
    }
    const RunResult r = run_frames_to_done(m, 600);
    ASSERT_TRUE(r.error.empty()) << r.error;
    ASSERT_TRUE(r.finished) << "the program did not finish";
    const std::uint32_t counter = peek_word(m.bus, kCostResults);
    EXPECT_LT(counter, 20u) << "resetting and reading the counter";
    std::printf("words a block: emulator cycles / console cycles = ratio\n");
    for (std::size_t c = 0; c < sizes.size(); ++c) {
        const std::uint32_t size = sizes[c];
        const auto at = kCostResults + 4 + 8 * static_cast<std::uint32_t>(c);
        const std::uint32_t words = peek_word(m.bus, at);
        const std::uint32_t cycles = peek_word(m.bus, at + 4) - counter;
        const double console = console_cycles(size);
        const double ratio = cycles / console;
        std::printf("%3u: %5u / %5.0f = %.3f%s", size, cycles, console, ratio, c % 4 == 3 ? "\n" : "   ");
        EXPECT_EQ(words, kImageWords / size * size) << size << " words a block";
        EXPECT_TRUE(ratio >= 0.95 && ratio <= 1.05)
            << size << " words a block: " << cycles << " cycles, the console " << console << " (" << ratio << " x)";
    }
    std::printf("\n");
}

}  // namespace
}  // namespace corvane::testing
