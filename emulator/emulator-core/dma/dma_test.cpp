// The DMA controller: registers, GPU block and list transfers, the ordering
// table clear and completions.
#include <gtest/gtest.h>

#include <initializer_list>
#include <optional>
#include <string>
#include <vector>

#include "emulator-core/bus/bus.hpp"
#include "emulator-core/bus/glue.hpp"
#include "emulator-core/bus/peek_poke.hpp"
#include "emulator-core/bus/timing.hpp"
#include "emulator-core/dma/dma_controller.hpp"

namespace corvane {
namespace {

constexpr std::uint32_t kMadr2 = 0x1F8010A0;
constexpr std::uint32_t kBcr2 = 0x1F8010A4;
constexpr std::uint32_t kChcr2 = 0x1F8010A8;
constexpr std::uint32_t kMadr6 = 0x1F8010E0;
constexpr std::uint32_t kBcr6 = 0x1F8010E4;
constexpr std::uint32_t kChcr6 = 0x1F8010E8;

void dma_w32(Bus& bus, std::uint32_t addr, std::uint32_t v) { bus_write32(bus, addr, addr, v); }
std::uint32_t dma_r32(Bus& bus, std::uint32_t addr) { return bus_read32(bus, addr, addr); }

void put_words(Bus& bus, std::uint32_t addr, std::initializer_list<std::uint32_t> words) {
    for (std::uint32_t w : words) {
        poke_word(bus, addr, w);
        addr += 4;
    }
}

// A machine whose GPU requests DMA (direction 2, already in force).
Bus gpu_dma_bus(bool fifo) {
    Bus bus = new_bus();
    bus.gpu.fifo_model = fifo;
    dma_w32(bus, kGpuGp1, 0x04000002);
    bus.cycle += 10;
    dma_w32(bus, kDmaDpcr, 1u << 11);
    return bus;
}

TEST(DmaController, GpuBlockTransferTimeAndProgress) {
    Bus bus = gpu_dma_bus(false);
    const Cycle start = bus.cycle;
    dma_w32(bus, kMadr2, 0x1000);
    dma_w32(bus, kBcr2, (2u << 16) | 16u);
    dma_w32(bus, kChcr2, 0x01000201);
    // 11 cycles a block, one a word, 2 + 5 more.
    EXPECT_EQ(sched_deadline(bus.scheduler, EventKind::GpuDma), start + 61);
    bus.cycle = start + 31;
    EXPECT_EQ(dma_r32(bus, kMadr2), 0x1040u);
    EXPECT_EQ(dma_r32(bus, kBcr2) >> 16, 1u);
    bus.cycle = start + 62;
    run_due_events(bus, true);
    EXPECT_EQ(dma_r32(bus, kChcr2) & kChcrStart, 0u);
    EXPECT_EQ(dma_r32(bus, kMadr2), 0x1080u);
    EXPECT_EQ(dma_r32(bus, kBcr2), 16u);

    // 10 cycles a block of fewer words than fill the GP0 FIFO, 11 for one
    // that fills it; one a word, ceil(words / 16) + 5 more.
    struct Case {
        std::uint32_t blocks, size;
        Cycle cycles;
    };
    for (const Case c : {Case{32, 1, 320 + 32 + 2 + 5}, Case{4, 8, 40 + 32 + 2 + 5}, Case{2, 15, 20 + 30 + 2 + 5},
                         Case{2, 16, 22 + 32 + 2 + 5}, Case{1, 62, 11 + 62 + 4 + 5}}) {
        SCOPED_TRACE(std::to_string(c.size) + " words a block");
        Bus b = gpu_dma_bus(false);
        dma_w32(b, kBcr2, (c.blocks << 16) | c.size);
        dma_w32(b, kChcr2, 0x01000201);
        EXPECT_EQ(sched_deadline(b.scheduler, EventKind::GpuDma), b.cycle + c.cycles);
    }

    // Into an image the GPU already receives (GP0 0xA0 stored first): 250
    // cycles more instead of ceil(words / 16) + 5 while the blocks are
    // shorter than the FIFO, 190 once they fill it.
    for (const Case c : {Case{32, 1, 320 + 32 + 250}, Case{2, 15, 20 + 30 + 250}, Case{2, 16, 22 + 32 + 190},
                         Case{1, 62, 11 + 62 + 190}, Case{4, 256, 44 + 1024 + 190}}) {
        SCOPED_TRACE(std::to_string(c.size) + " words a block into an image");
        Bus b = gpu_dma_bus(false);
        for (std::uint32_t w : {0xA0000000u, 0u, (64u << 16) | 64u}) {
            dma_w32(b, kGpuGp0, w);
        }
        dma_w32(b, kBcr2, (c.blocks << 16) | c.size);
        dma_w32(b, kChcr2, 0x01000201);
        EXPECT_EQ(sched_deadline(b.scheduler, EventKind::GpuDma), b.cycle + c.cycles);
    }
}

// From the CHCR store to the completion, a transfer to the GPU shows in
// GPUSTAT: bits 26 and 28 (and 25, direction 2) read 0 at once, even where
// the words are commands that cost nothing, and read 1 again after it; a
// start that waits for DPCR shows nothing.
TEST(DmaController, GpuStatusShowsATransferFromItsStart) {
    constexpr std::uint32_t kReady = (1u << 25) | (1u << 26) | (1u << 28);
    struct Transfer {
        const char* name;
        std::uint32_t madr;
        std::uint32_t bcr;
        std::uint32_t chcr;
    };
    const Transfer transfers[] = {
        {"block", 0x2000, (2u << 16) | 4u, 0x01000201},
        {"linked list", 0x1000, 0, 0x01000401},
        {"manual", 0x2000, 8, 0x01000001},
    };
    for (bool fifo : {true, false}) {
        for (const Transfer& t : transfers) {
            SCOPED_TRACE(std::string(t.name) + (fifo ? ", fifo model" : ", no fifo model"));
            Bus bus = gpu_dma_bus(fifo);
            // Two nodes of two NOP words for the list; RAM at 0x2000 holds NOPs.
            put_words(bus, 0x1000, {0x02001010, 0, 0});
            put_words(bus, 0x1010, {0x02FFFFFF, 0, 0});
            EXPECT_EQ(dma_r32(bus, kGpuGp1) & kReady, kReady);
            dma_w32(bus, kMadr2, t.madr);
            dma_w32(bus, kBcr2, t.bcr);
            dma_w32(bus, kChcr2, t.chcr);
            EXPECT_FALSE(bus.gpu_dma_deferred);
            EXPECT_EQ(dma_r32(bus, kGpuGp1) & kReady, 0u);
            for (int i = 0; i < 1000 && (dma_r32(bus, kChcr2) & kChcrStart); ++i) {
                bus_advance(bus, 1);
                run_due_events(bus, true);
            }
            EXPECT_EQ(dma_r32(bus, kChcr2) & kChcrStart, 0u);
            EXPECT_EQ(dma_r32(bus, kGpuGp1) & kReady, kReady);
        }
    }
    Bus bus = gpu_dma_bus(true);
    dma_w32(bus, kDmaDpcr, 0);
    dma_w32(bus, kMadr2, 0x1000);
    dma_w32(bus, kBcr2, (2u << 16) | 4u);
    dma_w32(bus, kChcr2, 0x01000201);
    EXPECT_TRUE(bus.gpu_dma_deferred);
    EXPECT_EQ(dma_r32(bus, kGpuGp1) & kReady, kReady);
}

// A block transfer started while GP1's DMA direction is 0 waits asleep (the
// frame loop's fast paths stay open) until a GP1 write gives the request.
TEST(DmaController, GpuChannelWaitingForTheGpuSleepsUntilAWrite) {
    for (bool fifo : {true, false}) {
        SCOPED_TRACE(fifo ? "fifo model" : "no fifo model");
        Bus bus = new_bus();
        bus.gpu.fifo_model = fifo;
        dma_w32(bus, kDmaDpcr, 1u << 11);
        dma_w32(bus, kMadr2, 0x1000);
        dma_w32(bus, kBcr2, (1u << 16) | 16u);
        dma_w32(bus, kChcr2, 0x01000201);
        EXPECT_TRUE(bus.gpu_dma_deferred);
        bus_advance(bus, 100);
        EXPECT_FALSE(bus.gpu_dma_deferred);
        EXPECT_NE(dma_r32(bus, kChcr2) & kChcrStart, 0u);
        bus_advance(bus, 100'000);
        EXPECT_NE(dma_r32(bus, kChcr2) & kChcrStart, 0u);
        dma_w32(bus, kGpuGp1, 0x04000002);
        EXPECT_TRUE(bus.gpu_dma_deferred);
        for (int i = 0; i < 1000 && (dma_r32(bus, kChcr2) & kChcrStart); ++i) {
            bus_advance(bus, 10);
            run_due_events(bus, true);
        }
        EXPECT_EQ(dma_r32(bus, kChcr2) & kChcrStart, 0u);
        EXPECT_EQ(dma_r32(bus, kMadr2), 0x1040u);
    }
}

TEST(DmaController, GpuManualModeCosts) {
    struct Case {
        bool upload_active;
        std::uint32_t chcr;
        std::uint64_t delay;
    };
    // 16 words: (16 * 281 + 127) >> 7 = 36 without an upload in progress;
    // 16 + 123 with one, plus ceil(16 / 2^dw) * (2^cw + 6 + e) when chopping.
    for (const Case c : {Case{false, 0x01000001, 36}, Case{true, 0x01000001, 139},
                         Case{true, 0x01000101 | (2u << 16) | (1u << 20), 139 + 4 * 8},
                         Case{true, 0x01000101 | (1u << 16), 139 + 8 * 8}}) {
        Bus bus = gpu_dma_bus(false);
        if (c.upload_active) {
            dma_w32(bus, kGpuGp0, 0xA0000000);
            dma_w32(bus, kGpuGp0, 0);
            dma_w32(bus, kGpuGp0, (64u << 16) | 64u);
        }
        dma_w32(bus, kMadr2, 0x1000);
        dma_w32(bus, kBcr2, 16);
        const Cycle start = bus.cycle;
        dma_w32(bus, kChcr2, c.chcr);
        EXPECT_EQ(sched_deadline(bus.scheduler, EventKind::GpuDma), start + c.delay) << std::hex << c.chcr;
    }
}

// A chopped manual transfer of forty 128 x 128 rectangles: the GPU takes
// every one, pacing the transfer as its FIFO fills, and GPUSTAT bit 26 reads
// 0 (busy) on the lines until the last is drawn, as on the console.
TEST(DmaController, ChoppedManualTransferKeepsTheGpuBusyUntilAllIsDrawn) {
    Bus bus = gpu_dma_bus(true);
    dma_w32(bus, kGpuGp0, 0xE3000000);
    dma_w32(bus, kGpuGp0, 0xE4000000 | (511u << 10) | 1023u);
    constexpr std::uint32_t kRects = 40;
    auto corner = [](std::uint32_t i) { return std::pair<std::uint32_t, std::uint32_t>{(i % 8) * 128, (i / 8) * 96}; };
    auto colour = [](std::uint32_t i) { return std::uint16_t(((i + 1) & 31) | (((i + 1) >> 5) << 5)); };
    for (std::uint32_t i = 0; i < kRects; ++i) {
        const auto [x, y] = corner(i);
        const std::uint32_t c = colour(i);
        const std::uint32_t rgb = ((c & 31) << 3) | (((c >> 5) & 31) << 11);
        put_words(bus, 0x1000 + 12 * i, {0x60000000 | rgb, (y << 16) | x, (128u << 16) | 128u});
    }
    dma_w32(bus, kMadr2, 0x1000);
    dma_w32(bus, kBcr2, 3 * kRects);
    dma_w32(bus, kChcr2, 0x01000101 | (2u << 16) | (1u << 20));
    // Each rectangle takes ceil((136 * 16384 + 572 * 128) / 256) = 8,990
    // cycles: forty of them about 166 lines of 2,172 cycles.
    int busy = 0;
    int lines = 0;
    for (; lines < 1000; ++lines) {
        bus_advance(bus, 2172);
        run_due_events(bus, true);
        if (dma_r32(bus, kGpuGp1) & (1u << 26)) break;
        ++busy;
    }
    EXPECT_GE(busy, 160);
    EXPECT_LE(busy, 170);
    for (std::uint32_t i = 0; i < kRects; ++i) {
        const auto [x, y] = corner(i);
        EXPECT_EQ(bus.gpu.vram[(y + 50) * 1024 + x + 1], colour(i)) << "rectangle " << i;
    }
    EXPECT_EQ(dma_r32(bus, kChcr2) & kChcrStart, 0u);
}

TEST(DmaController, OrderingTableClear) {
    Bus bus = new_bus();
    dma_w32(bus, kDmaDpcr, 1u << 27);
    dma_w32(bus, kMadr6, 0x1010);
    dma_w32(bus, kBcr6, 4);
    const Cycle start = bus.cycle;
    dma_w32(bus, kChcr6, 0x11000002);
    EXPECT_EQ(peek_word(bus, 0x1010), 0x100Cu);
    EXPECT_EQ(peek_word(bus, 0x100C), 0x1008u);
    EXPECT_EQ(peek_word(bus, 0x1008), 0x1004u);
    EXPECT_EQ(peek_word(bus, 0x1004), 0x00FFFFFFu);
    EXPECT_EQ(bus.cycle, start + 5);
    EXPECT_EQ(sched_deadline(bus.scheduler, EventKind::GpuOtc), start + 7);
    bus.cycle = start + 8;
    run_due_events(bus, true);
    EXPECT_EQ(dma_r32(bus, kChcr6), 2u);
    // The channel 6 control register keeps only its start, trigger and bit 30.
    dma_w32(bus, kDmaDpcr, 0);
    dma_w32(bus, kChcr6, 0xFFFFFFFF);
    EXPECT_EQ(dma_r32(bus, kChcr6), 0x51000002u);
}

TEST(DmaController, ImmediateListWalkCost) {
    Bus bus = gpu_dma_bus(false);
    put_words(bus, 0x2000, {0x00FFFFFF});
    dma_w32(bus, kMadr2, 0x2000);
    const Cycle start = bus.cycle;
    dma_w32(bus, kChcr2, 0x01000401);
    EXPECT_EQ(sched_deadline(bus.scheduler, EventKind::GpuDma), start + 16);

    // Seventeen payload words all arrive without the packing check.
    Bus big = gpu_dma_bus(false);
    put_words(big, 0x3000, {0x11FFFFFF, 0xE1000200});
    dma_w32(big, kMadr2, 0x3000);
    dma_w32(big, kChcr2, 0x01000401);
    EXPECT_TRUE(big.gpu.dither);
}

TEST(DmaController, ListDrawsThroughTheFifoModel) {
    for (bool fifo : {false, true}) {
        Bus bus = gpu_dma_bus(fifo);
        put_words(bus, 0x2000, {(3u << 24) | 0x2100, 0x02FF0000, 0x00000000, 0x00100010});
        put_words(bus, 0x2100, {(2u << 24) | 0xFFFFFF, 0x680000F8, (20u << 16) | 20u});
        dma_w32(bus, kMadr2, 0x2000);
        dma_w32(bus, kChcr2, 0x01000401);
        EXPECT_EQ(bus.gpu_list_walk.has_value(), fifo);
        for (int i = 0; i < 100 && (bus.dma.channels[2].chcr & kChcrStart); ++i) {
            bus_advance(bus, 50);
            run_due_events(bus, true);
        }
        EXPECT_EQ(bus.dma.channels[2].chcr & kChcrStart, 0u) << "fifo " << fifo;
        EXPECT_FALSE(bus.gpu_list_walk.has_value());
        // The last command may still wait in the FIFO for the fill to finish.
        bus_advance(bus, 1000);
        EXPECT_TRUE(bus.gpu.fifo.empty());
        EXPECT_EQ(bus.gpu.vram.at(15, 15), 0x7C00) << "fifo " << fifo;
        EXPECT_EQ(bus.gpu.vram.at(20, 20), 0x001F) << "fifo " << fifo;
    }
}

TEST(DmaController, InterruptRegister) {
    Bus bus = new_bus();
    bus.dma.dicr = 1u << 26;
    dma_w32(bus, kDmaDicr, 1u << 23);
    EXPECT_NE(bus.irq.irq_status & (1u << 3), 0u);
    EXPECT_EQ(dma_r32(bus, kDmaDicr), 0x84800000u);
    dma_w32(bus, kDmaDicr, (1u << 23) | (1u << 26));
    EXPECT_EQ(dma_r32(bus, kDmaDicr), 0x00800000u);
    // Completion sets the flag of an enabled channel and is an edge once.
    bus.dma.dicr = (1u << 23) | (1u << 18);
    EXPECT_TRUE(dma_complete(bus, 2));
    EXPECT_FALSE(dma_complete(bus, 2));
    EXPECT_EQ(bus.dma.dicr & (1u << 26), 1u << 26);
}

TEST(DmaController, GpuStartWaitsForTheChannelEnable) {
    Bus bus = gpu_dma_bus(false);
    dma_w32(bus, kDmaDpcr, 0);
    put_words(bus, 0x1000, {0xE1000200});
    dma_w32(bus, kMadr2, 0x1000);
    dma_w32(bus, kBcr2, (1u << 16) | 1u);
    dma_w32(bus, kChcr2, 0x01000201);
    EXPECT_TRUE(bus.gpu_dma_deferred);
    EXPECT_FALSE(bus.gpu.dither);
    dma_w32(bus, kDmaDpcr, 1u << 11);
    EXPECT_FALSE(bus.gpu.dither);
    bus_advance(bus, 1);
    EXPECT_TRUE(bus.gpu.dither);
    EXPECT_FALSE(bus.gpu_dma_deferred);
    EXPECT_TRUE(sched_is_pending(bus.scheduler, EventKind::GpuDma));
}

TEST(DmaController, GpuReadBackThroughGpuread) {
    Bus bus = new_bus();
    bus.gpu.fifo_model = false;
    bus.gpu.vram.at(0, 0) = 0x1234;
    bus.gpu.vram.at(1, 0) = 0x5678;
    dma_w32(bus, kGpuGp0, 0xC0000000);
    dma_w32(bus, kGpuGp0, 0);
    dma_w32(bus, kGpuGp0, (1u << 16) | 2u);
    dma_w32(bus, kGpuGp1, 0x04000003);
    bus.cycle += 20;
    dma_w32(bus, kDmaDpcr, 1u << 11);
    dma_w32(bus, kMadr2, 0x4000);
    dma_w32(bus, kBcr2, (1u << 16) | 1u);
    dma_w32(bus, kChcr2, 0x01000200);
    EXPECT_EQ(peek_word(bus, 0x4000), 0x56781234u);
    EXPECT_TRUE(bus.gpu.dma_after_read_direction);
}

TEST(DmaController, CdromWithEmptyFifoCompletesAtOnce) {
    Bus bus = new_bus();
    dma_w32(bus, kDmaDpcr, 1u << 15);
    dma_w32(bus, 0x1F8010B8, 0x11000000);
    EXPECT_EQ(dma_r32(bus, 0x1F8010B8), 0u);
}

// A list whose node points back at itself never ends: both walks stop after
// 16,777,216 headers and complete as if the list had ended there.
TEST(DmaController, LoopingListEndsAtTheNodeLimit) {
    constexpr std::uint32_t kNodeLimit = 0x1000000;
    Bus bus = gpu_dma_bus(false);
    put_words(bus, 0x2000, {0x00002000});
    dma_w32(bus, kMadr2, 0x2000);
    const Cycle start = bus.cycle;
    dma_w32(bus, kChcr2, 0x01000401);
    // 9n + n + n/16 + n/5 + 5 for n headers of no payload.
    const std::uint64_t n = kNodeLimit;
    EXPECT_EQ(sched_deadline(bus.scheduler, EventKind::GpuDma), start + 9 * n + n + n / 16 + n / 5 + 5);
    EXPECT_EQ(bus.dma.ll_cycles, 1u);

    // The stepped walk: the count of headers already read is taken to just
    // below the limit instead of walking sixteen million nodes.
    Bus fifo = gpu_dma_bus(true);
    put_words(fifo, 0x2000, {0x00002000});
    dma_w32(fifo, kMadr2, 0x2000);
    dma_w32(fifo, kChcr2, 0x01000401);
    ASSERT_TRUE(fifo.gpu_list_walk.has_value());
    for (int i = 0; i < 50; ++i) {
        bus_advance(fifo, 10);
    }
    ASSERT_TRUE(fifo.gpu_list_walk.has_value());
    EXPECT_EQ(fifo.gpu_list_walk->node, 0x2000u);
    fifo.gpu_list_walk->nodes = kNodeLimit - 2;
    for (int i = 0; i < 100 && fifo.gpu_list_walk; ++i) {
        bus_advance(fifo, 10);
    }
    EXPECT_FALSE(fifo.gpu_list_walk.has_value());
    EXPECT_TRUE(sched_is_pending(fifo.scheduler, EventKind::GpuDma));
    for (int i = 0; i < 10 && (fifo.dma.channels[2].chcr & kChcrStart); ++i) {
        bus_advance(fifo, 10);
        run_due_events(fifo, true);
    }
    EXPECT_EQ(fifo.dma.channels[2].chcr & kChcrStart, 0u);
    EXPECT_EQ(fifo.dma.ll_cycles, 1u);
}

// A walk given up at the node limit prints the cycle's line the first time
// on a machine: the list walked again there is counted and says nothing,
// and another machine says it again.
TEST(DmaController, ALoopingListIsReportedOnce) {
    EXPECT_STREQ(kGpuListCycleMessage, "experimental GPU linked-list cycle");
    const std::string line = std::string(kGpuListCycleMessage) + "\n";
    for (const char* machine : {"the first machine", "another machine"}) {
        SCOPED_TRACE(machine);
        Bus bus = gpu_dma_bus(false);
        put_words(bus, 0x2000, {0x00002000});
        for (const bool first : {true, false}) {
            dma_w32(bus, kMadr2, 0x2000);
            ::testing::internal::CaptureStderr();
            dma_w32(bus, kChcr2, 0x01000401);
            EXPECT_EQ(::testing::internal::GetCapturedStderr(), first ? line : std::string()) << "walk " << (first ? 1 : 2);
            // The walk's completion, at the deadline it was given.
            const std::optional<Cycle> end = sched_deadline(bus.scheduler, EventKind::GpuDma);
            ASSERT_TRUE(end.has_value() && *end > bus.cycle);
            bus_advance(bus, static_cast<std::uint32_t>(*end - bus.cycle + 1));
            run_due_events(bus, true);
            ASSERT_EQ(bus.dma.channels[2].chcr & kChcrStart, 0u) << "the walk ended";
        }
        EXPECT_EQ(bus.dma.ll_cycles, 2u);
    }
}

// A list that loops over empty nodes, walked step by step and asleep: the
// channel ends at the same cycle, and a GP1 or DPCR write on the way finds
// the walk where the steps would have it. The sleeping list takes bus time
// in stretches, so its writes land a little after the cycle asked for; the
// stepped run makes them at the cycles the sleeping one did.
TEST(DmaController, LoopingListSleepsAndEndsAsTheStepsWould) {
    struct Write {
        Cycle after;  // cycles after the start
        std::uint32_t address;
        std::uint32_t value;
    };
    struct Case {
        const char* what;
        std::vector<std::pair<std::uint32_t, std::vector<std::uint32_t>>> list;  // node address, words
        std::vector<Write> writes;
    };
    const Case cases[] = {
        {"a node pointing at itself", {{0x2000, {0x00002000}}}, {}},
        {"three empty nodes after two, one drawing",
         {{0x3000, {0x01003100, 0xE1000200}}, {0x3100, {0x00003200}}, {0x3200, {0x00003300}},
          {0x3300, {0x00003400}}, {0x3400, {0x00003200}}},
         {}},
        {"the direction turned off and on", {{0x2000, {0x00002000}}},
         {{500'003, kGpuGp1, 0x04000000}, {900'001, kGpuGp1, 0x04000002}}},
        {"the channel disabled and enabled", {{0x3000, {0x00003100}}, {0x3100, {0x00003000}}},
         {{700'005, kDmaDpcr, 0}, {1'300'007, kDmaDpcr, 1u << 11}}},
        {"an ordering-table clear that ends the list", {{0x4000, {0x00004000}}},
         {{100'000, kDmaDpcr, (1u << 11) | (1u << 27)},
          {600'001, kMadr6, 0x4000},
          {600'001, kBcr6, 1},
          {600'001, kChcr6, 0x11000002}}},
    };
    struct Seen {
        std::vector<std::optional<GpuListWalk>> walks;  // after each write
        std::optional<Cycle> end;                       // the completion's cycle
        std::uint32_t dither = 0;
        bool slept = false;
        std::uint64_t cycles_noted = 0;  // walks given up at the node limit
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Seen seen[2];
        std::vector<Cycle> written_after;  // by the sleeping run, from the start
        for (int parked = 1; parked >= 0; --parked) {
            Bus bus = gpu_dma_bus(true);
            bus.park_looping_lists = parked != 0;
            for (const auto& [at, words] : c.list) {
                std::uint32_t a = at;
                for (std::uint32_t w : words) {
                    poke_word(bus, a, w);
                    a += 4;
                }
            }
            dma_w32(bus, kMadr2, c.list.front().first);
            const Cycle start = bus.cycle;
            dma_w32(bus, kChcr2, 0x01000401);
            std::size_t next = 0;
            Seen& s = seen[parked];
            auto write_after = [&](std::size_t i) { return parked ? c.writes[i].after : written_after[i]; };
            while (dma_r32(bus, kChcr2) & kChcrStart) {
                Cycle to = start + 1'000'000'000;
                if (next < c.writes.size()) to = start + write_after(next);
                const Cycle step = std::min<Cycle>(to > bus.cycle ? to - bus.cycle : 1, 4'000'000);
                bus_advance(bus, static_cast<std::uint32_t>(step));
                // The walk's end: its completion's cycle, once it is set.
                if (!bus.gpu_list_walk && !s.end) s.end = sched_deadline(bus.scheduler, EventKind::GpuDma);
                s.slept = s.slept || (!bus.gpu_list_walk && s.end && *s.end > bus.cycle + 1);
                run_due_events(bus, true);
                while (next < c.writes.size() && bus.cycle >= start + write_after(next)) {
                    ASSERT_TRUE(parked || bus.cycle == start + write_after(next));
                    if (parked) written_after.push_back(bus.cycle - start);
                    dma_w32(bus, c.writes[next].address, c.writes[next].value);
                    s.walks.push_back(bus.gpu_list_walk);
                    s.end.reset();
                    ++next;
                }
                ASSERT_LT(bus.cycle, start + 400'000'000) << "the channel never ended";
            }
            s.dither = bus.gpu.dither;
            s.cycles_noted = bus.dma.ll_cycles;
            EXPECT_EQ(next, c.writes.size());
        }
        ASSERT_TRUE(seen[0].end && seen[1].end);
        // Every list but the one the clear ends runs to the node limit, and
        // is reported as a cycle, asleep or not.
        const bool cut_short = c.writes.size() == 4;
        EXPECT_EQ(seen[0].cycles_noted, cut_short ? 0u : 1u);
        EXPECT_EQ(seen[1].cycles_noted, seen[0].cycles_noted);
        EXPECT_FALSE(seen[0].slept);
        EXPECT_TRUE(seen[1].slept);
        EXPECT_EQ(*seen[1].end, *seen[0].end);
        EXPECT_EQ(seen[1].dither, seen[0].dither);
        ASSERT_EQ(seen[1].walks.size(), seen[0].walks.size());
        for (std::size_t i = 0; i < seen[0].walks.size(); ++i) {
            SCOPED_TRACE(i);
            // A write that does not wake the walk finds it asleep; one that
            // does finds it as the steps have it.
            if (!seen[1].walks[i]) continue;
            ASSERT_TRUE(seen[0].walks[i].has_value());
            const GpuListWalk& a = *seen[0].walks[i];
            const GpuListWalk& b = *seen[1].walks[i];
            EXPECT_EQ(b.node, a.node);
            EXPECT_EQ(b.next, a.next);
            EXPECT_EQ(b.words_left, a.words_left);
            EXPECT_EQ(b.word_addr, a.word_addr);
            EXPECT_EQ(b.stall, a.stall);
            EXPECT_EQ(b.reading_header, a.reading_header);
            EXPECT_EQ(b.nodes, a.nodes);
        }
    }
}

// While a list that loops sleeps, the processor gets 160 cycles of every
// 256: its charges, one cycle at a time, take the rest of the clock's time
// away in stretches of 96. A state saved before lists took bus time gets
// the stretches back at its first clock advance, and the CHCR write that
// stops the list stops them.
TEST(DmaController, SleepingLoopingListTakesBusTime) {
    Bus bus = gpu_dma_bus(true);
    poke_word(bus, 0x2000, 0x00002000);  // a node pointing at itself
    dma_w32(bus, kMadr2, 0x2000);
    dma_w32(bus, kChcr2, 0x01000401);
    for (int i = 0; i < 100'000 && bus.gpu_list_walk; ++i) {
        charge_and_service(bus, 1);
    }
    ASSERT_FALSE(bus.gpu_list_walk) << "the walk never slept";
    ASSERT_TRUE(sched_is_pending(bus.scheduler, EventKind::GpuListSteal));

    const Cycle from = bus.cycle;
    Cycle processor = 0;
    while (bus.cycle - from < 256 * 1000) {
        charge_and_service(bus, 1);
        ++processor;
    }
    const Cycle taken = bus.cycle - from - processor;
    EXPECT_GE(taken, 96u * 999);
    EXPECT_LE(taken, 96u * 1001);
    EXPECT_TRUE(dma_r32(bus, kChcr2) & kChcrStart);

    sched_cancel(bus.scheduler, EventKind::GpuListSteal);
    bus.gpu_dma_deferred = true;  // as a loaded state starts
    bus_advance(bus, 1);
    EXPECT_TRUE(sched_is_pending(bus.scheduler, EventKind::GpuListSteal));

    dma_w32(bus, kChcr2, 0x00000401);
    EXPECT_FALSE(sched_is_pending(bus.scheduler, EventKind::GpuListSteal));
    const Cycle stopped = bus.cycle;
    for (int i = 0; i < 1000; ++i) {
        charge_and_service(bus, 1);
    }
    EXPECT_EQ(bus.cycle, stopped + 1000);
}

// The packing check stops the run with its message instead of ending the
// process; nothing of the node is sent and the walk goes no further.
TEST(DmaController, PackingCheckStopsTheRun) {
    Bus bus = gpu_dma_bus(false);
    bus.check_gpu_ll_fifo = true;
    put_words(bus, 0x3000, {0x11FFFFFF, 0xE1000200});
    dma_w32(bus, kMadr2, 0x3000);
    dma_w32(bus, kChcr2, 0x01000401);
    ASSERT_TRUE(bus.run_stop.has_value());
    EXPECT_EQ(*bus.run_stop,
              "GPU_LL_FIFO_CONTRACT: mode=linked-list transfer=0 node=0x00003000 payload_words=17 "
              "fifo_payload_limit=16; opt-in packing diagnostic, not overflow simulation");
    EXPECT_FALSE(bus.gpu.dither);

    Bus fifo = gpu_dma_bus(true);
    fifo.check_gpu_ll_fifo = true;
    put_words(fifo, 0x3000, {0x00003100});
    put_words(fifo, 0x3100, {0x11FFFFFF, 0xE1000200});
    dma_w32(fifo, kMadr2, 0x3000);
    dma_w32(fifo, kChcr2, 0x01000401);
    for (int i = 0; i < 100 && !fifo.run_stop; ++i) {
        bus_advance(fifo, 10);
    }
    ASSERT_TRUE(fifo.run_stop.has_value());
    EXPECT_EQ(*fifo.run_stop,
              "GPU_LL_FIFO_CONTRACT: mode=linked-list node=0x00003100 payload_words=17; opt-in packing diagnostic");
    EXPECT_FALSE(fifo.gpu_list_walk.has_value());
    bus_advance(fifo, 1000);
    EXPECT_FALSE(fifo.gpu.dither);

    // A node of seventeen words passes while the check is off.
    Bus off = gpu_dma_bus(false);
    put_words(off, 0x3000, {0x11FFFFFF, 0xE1000200});
    dma_w32(off, kMadr2, 0x3000);
    dma_w32(off, kChcr2, 0x01000401);
    EXPECT_FALSE(off.run_stop.has_value());
}

}  // namespace
}  // namespace corvane
