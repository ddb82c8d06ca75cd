// The GP0 FIFO model and busy timing.
#include <gtest/gtest.h>

#include <initializer_list>

#include "emulator-core/gpu/gp0_internal.hpp"
#include "emulator-core/gpu/gpu.hpp"

namespace corvane {
namespace {

// Checks the FIFO model with direct pushes, register writes and time steps. fifo_gpu supplies a
// new GPU with the model on, and push feeds it words in order. Many cases set busy_cycles by hand
// to hold the queue without drawing first, then advance time and look at the queue length, drawing
// state or status bits. A few turn the model off to compare the direct path.
Gpu fifo_gpu() {
    Gpu g = new_gpu();
    g.fifo_model = true;
    return g;
}

void push(Gpu& g, std::initializer_list<std::uint32_t> words, bool dma = true) {
    for (std::uint32_t w : words) {
        gp0_fifo_push(g, w, dma);
    }
}

TEST(GpuFifo, StateCommandsRunWhileBusyOthersWait) {
    Gpu g = fifo_gpu();
    g.busy_cycles = 100;
    push(g, {0xE3000000 | (5u << 10) | 5u, 0xE4000000 | (50u << 10) | 60u, 0xE5000000 | 3u});
    EXPECT_TRUE(g.fifo.empty());
    EXPECT_EQ(g.draw_area_left, 5);
    EXPECT_EQ(g.draw_area_right, 60);
    EXPECT_EQ(g.draw_offset_x, 3);
    push(g, {0xE1000200, 0xE3000000 | 7u});
    EXPECT_EQ(g.fifo.size(), 2u);  // the E1 blocks the E3 behind it
    EXPECT_FALSE(g.dither);
    EXPECT_EQ(g.draw_area_left, 5);
    // 99 of the 100 cycles leave the queue untouched; the last one lets the E1 run and then the E3
    // behind it.
    gpu_advance(g, 99);
    EXPECT_EQ(g.fifo.size(), 2u);
    gpu_advance(g, 1);
    EXPECT_TRUE(g.fifo.empty());
    EXPECT_TRUE(g.dither);
    EXPECT_EQ(g.draw_area_left, 7);
}

TEST(GpuFifo, CommandRunsOnlyWhenComplete) {
    Gpu g = fifo_gpu();
    // An 02 needs three words, so these two stay queued on an idle GPU and charge nothing.
    push(g, {0x02000000, 0});
    EXPECT_EQ(g.fifo.size(), 2u);
    gpu_advance(g, 1000);
    EXPECT_EQ(g.fifo.size(), 2u);
    EXPECT_EQ(g.busy_cycles, 0u);
    push(g, {(16u << 16) | 16u});
    EXPECT_TRUE(g.fifo.empty());
    EXPECT_EQ(g.busy_cycles, 170u);
}

TEST(GpuFifo, AcceptanceLimitAndOverflow) {
    Gpu g = fifo_gpu();
    g.busy_cycles = 1000;
    // The head's nine words raise the limit to 16 + 9 = 25, which this word and the 24 after it
    // fill exactly.
    push(g, {0x2C000000});
    for (int i = 0; i < 24; ++i) {
        push(g, {0});
    }
    EXPECT_EQ(g.fifo.size(), 25u);
    EXPECT_FALSE(gpu_dma_ready(g));
    ::testing::internal::CaptureStderr();
    // Both words are dropped and counted, but only the first prints, so one message is captured.
    push(g, {0xDEADBEEF});
    push(g, {0xDEADBEEF});
    const std::string err = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(g.fifo.size(), 25u);
    EXPECT_EQ(g.fifo_overflows, 2u);
    EXPECT_EQ(err,
              "[experimental-dma-fifo] first overflow: queued=25 word=0xdeadbeef; reference-derived diagnostic, not "
              "silicon calibration\n");
    // Making room runs the busy period out.
    EXPECT_EQ(gpu_fifo_make_room(g), 1000u);
    // Once the 1000 cycles are over, the command at the head runs and takes its nine words out.
    EXPECT_LT(g.fifo.size(), 25u);
}

TEST(GpuFifo, CpuInterruptRequestShowsTwelveCyclesLater) {
    Gpu g = fifo_gpu();
    gpu_write_register(g, kGpuGp0, 0x1F000000, 1000);
    std::uint32_t s = *gpu_read_register(g, kGpuGp1, 1000);
    EXPECT_EQ(s & (1u << 24), 0u);
    EXPECT_NE(s & (1u << 25), 0u);
    EXPECT_FALSE(g.irq_raise_pending);
    // The request was due at 1012, and this read applies it: only now is the raise flag set.
    s = *gpu_read_register(g, kGpuGp1, 1012);
    EXPECT_NE(s & (1u << 24), 0u);
    EXPECT_TRUE(g.irq_raise_pending);

    // Inside a half-gathered polygon the word is a parameter.
    Gpu h = fifo_gpu();
    h.fifo_model = false;
    // A 20 gathers four words, so the 1F after it becomes the second of them and queues no status
    // write.
    gpu_write_register(h, kGpuGp0, 0x20000000, 0);
    gpu_write_register(h, kGpuGp0, 0x1F000000, 0);
    EXPECT_TRUE(h.delayed_writes.empty());
    EXPECT_EQ(h.command_words.size(), 2u);
}

TEST(GpuFifo, CommandBoundaryLooksThroughQueuedWords) {
    Gpu g = fifo_gpu();
    // The busy time keeps the words in the FIFO, so the check has to read them there and not from
    // gathered state.
    g.busy_cycles = 500;
    push(g, {0xA0000000, 0, (1u << 16) | 3u}, false);  // 3 pixels: 2 data words follow
    EXPECT_FALSE(gp0_at_command_boundary(g));
    push(g, {0x11111111}, false);
    EXPECT_FALSE(gp0_at_command_boundary(g));
    push(g, {0x22222222}, false);
    EXPECT_TRUE(gp0_at_command_boundary(g));
    push(g, {0x48000000, 0, 0}, false);  // a polyline opens
    EXPECT_FALSE(gp0_at_command_boundary(g));
    // Matches the end pattern of a polyline, since 0x55555555 & 0xF000F000 is 0x50005000.
    push(g, {0x55555555}, false);
    EXPECT_TRUE(gp0_at_command_boundary(g));
}

TEST(GpuFifo, InterruptRequestWhileBusyWaitsInTheDeferredSlot) {
    Gpu g = fifo_gpu();
    g.busy_cycles = 50;
    push(g, {0x1F000000});
    EXPECT_TRUE(g.held_command.has_value());
    EXPECT_TRUE(g.fifo.empty());
    EXPECT_EQ(*gpu_read_register(g, kGpuGp1, 0) & (1u << 26), 0u);
    EXPECT_FALSE(g.irq_raise_pending);
    // Stops one cycle before the busy period ends, so the request must still be held.
    gpu_advance(g, 49);
    EXPECT_TRUE(g.held_command.has_value());
    gpu_advance(g, 1);
    EXPECT_FALSE(g.held_command.has_value());
    EXPECT_TRUE(g.irq_raise_pending);
    // The request's own charge, added on the cycle in which the first 50 ran out.
    EXPECT_EQ(g.busy_cycles, 12u);
}

TEST(GpuFifo, WithoutTheFifoStatusFollowsDmaBusy) {
    Gpu g = new_gpu();
    for (std::uint32_t w : {0x02000000u, 0u, (16u << 16) | 16u}) {
        // These words count as DMA words, so the cost of the fill also sets dma_busy_cycles, and
        // both bits stay down until its 170 cycles have passed.
        gpu_gp0_write(g, w);
    }
    std::uint32_t s = *gpu_read_register(g, kGpuGp1, 0);
    EXPECT_EQ(s & (1u << 28), 0u);
    EXPECT_EQ(s & (1u << 26), 0u);
    gpu_advance(g, 170);
    s = *gpu_read_register(g, kGpuGp1, 0);
    EXPECT_NE(s & (1u << 28), 0u);
    EXPECT_NE(s & (1u << 26), 0u);
}

TEST(GpuFifo, BurstRule) {
    for (bool strict : {false, true}) {
        Gpu g = fifo_gpu();
        g.strict_fifo = strict;
        g.busy_cycles = 300;
        for (int i = 0; i < 16; ++i) {
            EXPECT_EQ(gpu_cpu_gp0_burst(g, false), std::optional<std::uint64_t>(300));
        }
        // The overflow is counted in both modes, but only strict mode refuses the store with an
        // empty result.
        const auto seventeenth = gpu_cpu_gp0_burst(g, false);
        EXPECT_EQ(seventeenth.has_value(), !strict);
        EXPECT_EQ(g.gp0_burst_overflows, 1u);
        g.busy_cycles = 0;
        EXPECT_EQ(gpu_cpu_gp0_burst(g, false), std::optional<std::uint64_t>(0));
        EXPECT_EQ(g.gp0_burst, 0u);
    }
}

TEST(GpuFifo, NextEventDelay) {
    Gpu g = fifo_gpu();
    EXPECT_EQ(gpu_next_event_delay(g, 0), ~std::uint64_t{0});
    gpu_write_register(g, kGpuGp1, 0x04000002, 100);  // pending, due at 105
    EXPECT_EQ(gpu_next_event_delay(g, 101), 4u);
    gpu_apply_due_status(g, 105);
    EXPECT_EQ(gpu_next_event_delay(g, 105), 0u);  // direction 2 and ready
    g.busy_cycles = 40;
    push(g, {0xE1000000, 0x02000000, 0, (16u << 16) | 16u});
    // Four queued words exceed the head limit of 2 for an E1, so the answer is no longer 0 but 40
    // - 1 = 39.
    EXPECT_EQ(gpu_next_event_delay(g, 105), 39u);
    // With the model off the queued words are ignored and only the DMA-busy time counts.
    g.fifo_model = false;
    g.dma_busy_cycles = 7;
    EXPECT_EQ(gpu_next_event_delay(g, 105), 7u);
}

}  // namespace
}  // namespace corvane
