// DMA channels 0 and 1 with the MDEC: the wait for the data-in request and
// its retry, the input completion after one cycle a word, the output
// channel armed by a running decode, the hold-back of channel 0 until the
// input is used up, the RAM-end wrap and transfers larger than RAM.
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/glue.hpp"
#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/dma/dma_controller.hpp"
#include "emulator-core/dma/mdec_channels.hpp"

namespace corvane {
namespace {

constexpr std::uint32_t kMadr0 = 0x1F801080;
constexpr std::uint32_t kBcr0 = 0x1F801084;
constexpr std::uint32_t kChcr0 = 0x1F801088;
constexpr std::uint32_t kMadr1 = 0x1F801090;
constexpr std::uint32_t kBcr1 = 0x1F801094;
constexpr std::uint32_t kChcr1 = 0x1F801098;
constexpr std::uint32_t kToDevice = 0x01000201;    // sync 1, from RAM, start
constexpr std::uint32_t kFromDevice = 0x01000200;  // sync 1, to RAM, start

void mdec_w32(Bus& bus, std::uint32_t addr, std::uint32_t v) { bus_write32(bus, addr, addr, v); }
std::uint32_t mdec_r32(Bus& bus, std::uint32_t addr) { return bus_read32(bus, addr, addr); }

Bus mdec_bus() {
    Bus bus = new_bus();
    mdec_w32(bus, kDmaDpcr, (1u << 3) | (1u << 7));
    mdec_w32(bus, kDmaDicr, (1u << 23) | (3u << 16));
    mdec_w32(bus, kMdecControl, 0x80000000);
    bus.cycle += 100;
    mdec_w32(bus, kMdecControl, 0x60000000);  // data-in and data-out requests
    // Scale row 0 at 32767, the rest 0 (flat blocks stay flat).
    mdec_w32(bus, kMdecData, 3u << 29);
    for (int i = 0; i < 32; ++i) {
        mdec_w32(bus, kMdecData, i < 4 ? 0x7FFF7FFFu : 0u);
    }
    return bus;
}

// `n` 15-bit colour macroblocks of DC-only blocks (Y 16), padded with
// `pad` words of end codes, at `addr`; returns the word count.
std::uint32_t put_macroblocks(Bus& bus, std::uint32_t addr, int n, int pad) {
    std::vector<std::uint32_t> words;
    for (int mb = 0; mb < n; ++mb) {
        for (int b = 0; b < 6; ++b) {
            words.push_back(b < 2 ? 0xFE000000u : 0xFE000021u);
        }
    }
    words.insert(words.end(), static_cast<std::size_t>(pad), 0xFE00FE00u);
    for (std::size_t i = 0; i < words.size(); ++i) {
        poke_word(bus, addr + 4 * static_cast<std::uint32_t>(i), words[i]);
    }
    return static_cast<std::uint32_t>(words.size());
}

void run_to(Bus& bus, Cycle t) {
    bus.cycle = t;
    run_due_events(bus, true);
}

bool busy(Bus& bus, std::uint32_t chcr) { return (mdec_r32(bus, chcr) & kChcrStart) != 0; }

TEST(MdecDma, InputCompletesOneCycleAWordWhenNoDecodeRuns) {
    struct Case {
        std::uint32_t bcr;
        std::uint32_t chcr;
    };
    // 32 words of a quantisation command: sync 0 (BS 32), sync 1 (32 x 1,
    // 16 x 2, and BA 0 counting as 1).
    for (const Case c : {Case{32, 0x01000001}, Case{(1u << 16) | 32, kToDevice}, Case{(2u << 16) | 16, kToDevice},
                         Case{32, kToDevice}}) {
        Bus bus = mdec_bus();
        mdec_w32(bus, kMdecData, (2u << 29) | 1);
        for (std::uint32_t i = 0; i < 32; ++i) {
            poke_word(bus, 0x1000 + 4 * i, 0x01010101u * (i + 1));
        }
        mdec_w32(bus, kMadr0, 0x1000);
        mdec_w32(bus, kBcr0, c.bcr);
        const Cycle start = bus.cycle;
        mdec_w32(bus, kChcr0, c.chcr);
        EXPECT_EQ(sched_deadline(bus.scheduler, EventKind::MdecIn), start + 32) << std::hex << c.bcr;
        EXPECT_EQ(bus.mdec.quant_chroma[63], 32);
        EXPECT_EQ(mdec_r32(bus, kMadr0), 0x1080u);
        run_to(bus, start + 32);
        EXPECT_TRUE(busy(bus, kChcr0));
        run_to(bus, start + 33);
        EXPECT_FALSE(busy(bus, kChcr0));
        EXPECT_NE(bus.dma.dicr & (1u << 24), 0u);
    }

    // Address down: the words are taken from MADR downwards, wrapping below
    // address 0 to the end of RAM.
    Bus bus = mdec_bus();
    mdec_w32(bus, kMdecData, (2u << 29) | 1);
    for (std::uint32_t i = 0; i < 32; ++i) {
        poke_word(bus, (0x40 - 4 * i) & 0x1FFFFC, 0x01010101u * (i + 1));
    }
    mdec_w32(bus, kMadr0, 0x40);
    mdec_w32(bus, kBcr0, 32);
    mdec_w32(bus, kChcr0, 0x01000003);  // sync 0, from RAM, address down
    EXPECT_EQ(bus.mdec.quant_luma[0], 1);
    EXPECT_EQ(bus.mdec.quant_luma[63], 16);
    EXPECT_EQ(bus.mdec.quant_chroma[0], 17);
    EXPECT_EQ(bus.mdec.quant_chroma[4], 18);  // the first word past the wrap
    EXPECT_EQ(bus.mdec.quant_chroma[63], 32);
    EXPECT_EQ(mdec_r32(bus, kMadr0), 0xFFFFC0u);
}

TEST(MdecDma, DecodeArmsTheOutputAndHoldsChannelZeroUntilTheInputIsUsed) {
    Bus bus = mdec_bus();
    const std::uint32_t words = put_macroblocks(bus, 0x2000, 2, 2);
    mdec_w32(bus, kMdecData, (1u << 29) | (3u << 27) | words);  // decode, 15-bit
    // The output channel first: nothing to output yet, it waits.
    mdec_w32(bus, kMadr1, 0x8000);
    mdec_w32(bus, kBcr1, (1u << 16) | 128);  // one macroblock
    mdec_w32(bus, kChcr1, kFromDevice);
    EXPECT_FALSE(sched_is_pending(bus.scheduler, EventKind::MdecOut));
    mdec_w32(bus, kMadr0, 0x2000);
    mdec_w32(bus, kBcr0, (1u << 16) | words);
    const Cycle start = bus.cycle;
    mdec_w32(bus, kChcr0, kToDevice);
    // The input start armed the output at once: 128 words, 24 cycles each.
    EXPECT_FALSE(sched_is_pending(bus.scheduler, EventKind::MdecIn));
    EXPECT_EQ(sched_deadline(bus.scheduler, EventKind::MdecOut), start + 128 * 24);
    EXPECT_EQ(peek_word(bus, 0x8000), 0x4A524A52u);
    EXPECT_EQ(mdec_r32(bus, kMadr1), 0x8200u);
    run_to(bus, start + 128 * 24 + 1);
    EXPECT_FALSE(busy(bus, kChcr1));
    EXPECT_TRUE(busy(bus, kChcr0)) << "a macroblock is still to come";
    EXPECT_NE(bus.mdec.status & kMdecBusy, 0u);

    // The second macroblock drains the input down to its end codes.
    const Cycle second = bus.cycle;
    mdec_w32(bus, kChcr1, kFromDevice);
    EXPECT_EQ(peek_word(bus, 0x8200), 0x4A524A52u);
    run_to(bus, second + 128 * 24 + 1);
    EXPECT_FALSE(busy(bus, kChcr1));
    EXPECT_FALSE(busy(bus, kChcr0));
    EXPECT_EQ(bus.mdec.status & (kMdecBusy | kMdecInputTaken), 0u);
    EXPECT_TRUE(bus.mdec.input.empty());
    EXPECT_EQ(bus.mdec.macroblocks, 2u);
    EXPECT_EQ(bus.dma.dicr & (3u << 24), 3u << 24);

    // An output start while MdecOut is pending is deferred.
    mdec_w32(bus, kMdecData, (1u << 29) | (3u << 27) | words);
    mdec_w32(bus, kChcr1, kFromDevice);  // nothing to output: waits
    mdec_w32(bus, kMadr0, 0x2000);
    mdec_w32(bus, kChcr0, kToDevice);
    const auto due = sched_deadline(bus.scheduler, EventKind::MdecOut);
    ASSERT_TRUE(due);
    mdec_w32(bus, kMadr1, 0x9000);
    mdec_out_dma_start(bus);
    EXPECT_EQ(sched_deadline(bus.scheduler, EventKind::MdecOut), due);
    EXPECT_EQ(mdec_r32(bus, kMadr1), 0x9000u);
}

TEST(MdecDma, CpuFedDecodeEndsWithoutCompletingAnIdleChannelZero) {
    Bus bus = mdec_bus();
    const std::uint32_t words = put_macroblocks(bus, 0x2000, 1, 1);
    mdec_w32(bus, kMdecData, (1u << 29) | (3u << 27) | words);
    for (std::uint32_t i = 0; i < words; ++i) {
        mdec_w32(bus, kMdecData, peek_word(bus, 0x2000 + 4 * i));
    }
    mdec_w32(bus, kMadr1, 0x8000);
    mdec_w32(bus, kBcr1, (4u << 16) | 32);
    const Cycle start = bus.cycle;
    mdec_w32(bus, kChcr1, kFromDevice);
    EXPECT_EQ(peek_word(bus, 0x81FC), 0x4A524A52u);
    run_to(bus, start + 128 * 24 + 1);
    EXPECT_EQ(bus.mdec.status & kMdecBusy, 0u);
    EXPECT_EQ(bus.dma.dicr & (3u << 24), 2u << 24);
}

TEST(MdecDma, InputWaitsForTheDataInRequestAndStartsOnTheEnablingWrite) {
    Bus bus = mdec_bus();
    mdec_w32(bus, kMdecControl, 0x00000000);  // requests off
    mdec_w32(bus, kMdecData, (3u << 29));     // scale: wants 32 words
    mdec_w32(bus, kMadr0, 0x3000);
    mdec_w32(bus, kBcr0, 32);
    mdec_w32(bus, kChcr0, 0x01000001);
    EXPECT_TRUE(bus.mdec.dma_in_waiting);
    EXPECT_FALSE(sched_is_pending(bus.scheduler, EventKind::MdecIn));
    EXPECT_EQ(mdec_r32(bus, kMadr0), 0x3000u);
    // A narrow store to the control register's top half enables the request.
    ASSERT_TRUE(narrow_store(bus, 0x1F801826, 0x4000, true));
    EXPECT_FALSE(bus.mdec.dma_in_waiting);
    EXPECT_EQ(sched_deadline(bus.scheduler, EventKind::MdecIn), bus.cycle + 32);
    EXPECT_EQ(mdec_r32(bus, kMadr0), 0x3080u);

    // A waiting channel stopped by the guest forgets the wait on the next
    // register write.
    Bus stopped = mdec_bus();
    mdec_w32(stopped, kMdecControl, 0);
    mdec_w32(stopped, kMdecData, 3u << 29);
    mdec_w32(stopped, kBcr0, 32);
    mdec_w32(stopped, kChcr0, 0x01000001);
    mdec_w32(stopped, kChcr0, 0);
    mdec_w32(stopped, kMdecControl, 0x40000000);
    EXPECT_FALSE(stopped.mdec.dma_in_waiting);
    EXPECT_FALSE(sched_is_pending(stopped.scheduler, EventKind::MdecIn));
}

// The trace switch is read once per process: the lines are checked in a
// fresh process with CORVANE_TRACE_MDEC_DMA present.
TEST(MdecDma, TraceLines) {
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(
        {
            setenv("CORVANE_TRACE_MDEC_DMA", "1", 1);
            Bus bus = new_bus();
            mdec_w32(bus, kDmaDpcr, (1u << 3) | (1u << 7));
            const std::uint32_t words = put_macroblocks(bus, 0x2000, 1, 0);
            bus.cycle = 1000;
            mdec_w32(bus, kMdecData, (1u << 29) | (3u << 27) | words);  // decode, 15-bit
            mdec_w32(bus, kMadr0, 0x2000);
            mdec_w32(bus, kBcr0, (1u << 16) | words);
            mdec_w32(bus, kChcr0, kToDevice);  // the data-in request is off: waits
            bus.cycle = 1010;
            mdec_w32(bus, kMdecControl, 0x40000000);  // the retry starts it; channel 1 is idle
            bus.cycle = 1020;
            mdec_w32(bus, kMadr1, 0x3000);
            mdec_w32(bus, kBcr1, (1u << 16) | 128);
            mdec_w32(bus, kChcr1, kFromDevice);
            run_to(bus, 1020 + 128 * 24 + 1);
            std::fflush(stderr);
            std::exit(0);
        },
        ::testing::ExitedWithCode(0),
        "^\\[mdec-dma\\] start ch=0 cycle=1000 dpcr=0x00000088 bcr=0x00010006 chcr=0x01000201 out_ready=false\n"
        "\\[mdec-dma\\] input waits for the data-in request cycle=1000\n"
        "\\[mdec-dma\\] start ch=0 cycle=1010 dpcr=0x00000088 bcr=0x00010006 chcr=0x01000201 out_ready=false\n"
        "\\[mdec-dma\\] input accepted cycle=1010 words=6 command=0x38000006 state=DecodeReady rle=0 next=None "
        "out_ready=true wait_for_out=true\n"
        "\\[mdec-dma\\] start ch=1 cycle=1010 dpcr=0x00000088 bcr=0x00000000 chcr=0x00000000 out_ready=true\n"
        "\\[mdec-dma\\] output not armed cycle=1010 dpcr=0x00000088 bcr=0x00000000 chcr=0x00000000\n"
        "\\[mdec-dma\\] start ch=1 cycle=1020 dpcr=0x00000088 bcr=0x00010080 chcr=0x01000200 out_ready=true\n"
        "\\[mdec-dma\\] output scheduled cycle=1020 words=128 delay=3072\n"
        "\\[mdec-dma\\] output due cycle=4093 target=4092 ch0=0x01000201 ch1=0x01000200\n$");
}

TEST(MdecDma, OutputWrapsAtTheEndOfRam) {
    struct Case {
        std::uint32_t madr;
        std::uint32_t words;
        std::uint32_t madr_after;
        std::uint32_t wrapped_words;  // words written from address 0
    };
    for (const Case c : {Case{0x1FFE00, 0x100, 0x000200, 0x80}, Case{0x1FFC00, 0x100, 0x200000, 0},
                         Case{0x1FFE00, 0x80, 0x200000, 0}}) {
        Bus bus = mdec_bus();
        const std::uint32_t words = put_macroblocks(bus, 0x2000, 2, 0);
        mdec_w32(bus, kMdecData, (1u << 29) | (3u << 27) | words);
        mdec_w32(bus, kMadr0, 0x2000);
        mdec_w32(bus, kBcr0, (1u << 16) | words);
        mdec_w32(bus, kMadr1, c.madr);
        mdec_w32(bus, kBcr1, (1u << 16) | c.words);
        mdec_w32(bus, kChcr1, kFromDevice);
        const std::uint32_t last_page = bus.page_generations[kRamPages - 1];
        const std::uint32_t first_page = bus.page_generations[0];
        mdec_w32(bus, kChcr0, kToDevice);
        EXPECT_EQ(mdec_r32(bus, kMadr1), c.madr_after) << std::hex << c.madr;
        // Code in the pages written must be seen as changed.
        EXPECT_GT(bus.page_generations[kRamPages - 1], last_page);
        EXPECT_EQ(bus.page_generations[0] > first_page, c.wrapped_words != 0);
        EXPECT_EQ(peek_word(bus, 0x1FFFFC), 0x4A524A52u);
        EXPECT_EQ(peek_word(bus, 0), c.wrapped_words ? 0x4A524A52u : 0u);
        EXPECT_EQ(peek_word(bus, 4 * c.wrapped_words), 0u);
    }
    // Address down: word by word, wrapping below 0.
    Bus bus = mdec_bus();
    const std::uint32_t words = put_macroblocks(bus, 0x2000, 1, 0);
    mdec_w32(bus, kMdecData, (1u << 29) | (3u << 27) | words);
    mdec_w32(bus, kMadr0, 0x2000);
    mdec_w32(bus, kBcr0, words);
    mdec_w32(bus, kMadr1, 0x8);
    mdec_w32(bus, kBcr1, 4);
    mdec_w32(bus, kChcr1, 0x01000002);  // sync 0, to RAM, address down
    mdec_w32(bus, kChcr0, 0x01000001);
    EXPECT_EQ(peek_word(bus, 0x8), 0x4A524A52u);
    EXPECT_EQ(peek_word(bus, 0x0), 0x4A524A52u);
    EXPECT_EQ(peek_word(bus, 0x1FFFFC), 0x4A524A52u);
    EXPECT_EQ(mdec_r32(bus, kMadr1), 0xFFFFF8u);
}

TEST(MdecDma, TransfersLargerThanRamStayBounded) {
    // 65535 x 65535 words, address down: the input takes one RAM's worth
    // and the address moves over every word.
    Bus bus = mdec_bus();
    mdec_w32(bus, kMdecData, (1u << 29) | 0xFFFF);
    mdec_w32(bus, kMadr0, 0x1000);
    mdec_w32(bus, kBcr0, 0xFFFFFFFF);
    mdec_w32(bus, kChcr0, 0x01000203);
    EXPECT_LE(bus.mdec.input.size(), kMdecInputCapacity);
    const std::uint64_t w = 0xFFFFull * 0xFFFF;
    EXPECT_EQ(mdec_r32(bus, kMadr0), static_cast<std::uint32_t>(0x1000 - 4 * w) & 0xFFFFFC);

    // The output of one macroblock followed by zeros over more than RAM:
    // RAM ends all zero and the address is where the whole count leaves it.
    Bus out = mdec_bus();
    const std::uint32_t words = put_macroblocks(out, 0x2000, 1, 0);
    poke_word(out, 0x100000, 0x12345678);
    mdec_w32(out, kMdecData, (1u << 29) | (3u << 27) | words);
    mdec_w32(out, kMadr0, 0x2000);
    mdec_w32(out, kBcr0, (1u << 16) | words);
    mdec_w32(out, kMadr1, 0x40);
    mdec_w32(out, kBcr1, 0x00200000 | 0xFFFF);  // 32 x 65535 words, up: four RAMs
    mdec_w32(out, kChcr1, kFromDevice);
    mdec_w32(out, kChcr0, kToDevice);
    EXPECT_EQ(peek_word(out, 0x100000), 0u);
    EXPECT_EQ(peek_word(out, 0x40), 0u);
    EXPECT_EQ(mdec_r32(out, kMadr1), (0x40 + 4 * 32 * 0xFFFF) % 0x200000);
    EXPECT_EQ(sched_deadline(out.scheduler, EventKind::MdecOut), out.cycle + 24ull * 32 * 0xFFFF);
}

}  // namespace
}  // namespace corvane
