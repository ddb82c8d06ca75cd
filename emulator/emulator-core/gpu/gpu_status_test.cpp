// GPUSTAT, GPUREAD and the GP1 commands with their delayed effects.
#include <gtest/gtest.h>

#include "emulator-core/gpu/gpu.hpp"

namespace corvane {
namespace {

Gpu fifo_gpu() {
    Gpu g = new_gpu();
    g.fifo_model = true;
    return g;
}

std::uint32_t stat(Gpu& g, std::uint64_t now) { return *gpu_read_register(g, kGpuGp1, now); }
void gp1(Gpu& g, std::uint32_t w, std::uint64_t now = 0) { gpu_write_register(g, kGpuGp1, w, now); }
void gp0(Gpu& g, std::uint32_t w, std::uint64_t now = 0) { gpu_write_register(g, kGpuGp0, w, now); }

TEST(GpuStatus, AfterConstructionAndReset) {
    for (bool fifo : {true, false}) {
        Gpu g = new_gpu();
        g.fifo_model = fifo;
        EXPECT_EQ(stat(g, 0), 0x94802000u) << "fifo " << fifo;
        EXPECT_EQ(g.draw_area_right, 1023);
        EXPECT_EQ(g.draw_area_bottom, 511);
        EXPECT_EQ(*gpu_read_register(g, kGpuGp0, 0), 0u);
        gp1(g, 0x00000000);
        EXPECT_EQ(stat(g, 0), 0x94802000u);
        EXPECT_EQ(g.draw_area_right, 0);
        EXPECT_EQ(g.draw_area_bottom, 0);
        EXPECT_EQ(*gpu_read_register(g, kGpuGp0, 0), 0x400u);
        EXPECT_TRUE(g.irq_ack_pending);
    }
    Gpu g = new_gpu();
    EXPECT_FALSE(gpu_read_register(g, 0x1F801818, 0).has_value());
    EXPECT_FALSE(gpu_write_register(g, 0x1F801818, 0, 0));
}

TEST(GpuStatus, DmaDirectionTakesEffectLater) {
    Gpu g = fifo_gpu();
    gp1(g, 0x04000002, 100);
    EXPECT_EQ((stat(g, 100) >> 29) & 3, 0u);
    EXPECT_EQ((stat(g, 104) >> 29) & 3, 0u);
    const std::uint32_t s = stat(g, 105);
    EXPECT_EQ((s >> 29) & 3, 2u);
    EXPECT_EQ((s >> 25) & 1, (s >> 28) & 1);
    EXPECT_EQ((s >> 25) & 1, 1u);

    // Mode 0 takes 12 cycles until mode 3 has been seen, then 5.
    gp1(g, 0x04000000, 200);
    EXPECT_EQ((stat(g, 205) >> 29) & 3, 2u);
    EXPECT_EQ((stat(g, 212) >> 29) & 3, 0u);
    gp1(g, 0x04000003, 300);
    EXPECT_TRUE(g.dma_read_direction_seen);
    EXPECT_EQ((stat(g, 312) >> 29) & 3, 3u);
    gp1(g, 0x04000000, 400);
    EXPECT_EQ((stat(g, 405) >> 29) & 3, 0u);
    // After a DMA start with direction 3 seen, every change takes 12.
    g.dma_after_read_direction = true;
    gp1(g, 0x04000002, 500);
    EXPECT_EQ((stat(g, 505) >> 29) & 3, 0u);
    EXPECT_EQ((stat(g, 512) >> 29) & 3, 2u);
}

TEST(GpuStatus, AcknowledgeIsDelayedAndCancelsWaitingRequests) {
    Gpu g = fifo_gpu();
    gp1(g, 0x1F000000, 0);
    EXPECT_TRUE(g.irq_raise_pending);
    g.irq_raise_pending = false;
    gp1(g, 0x02000000, 10);
    EXPECT_NE(stat(g, 21) & (1u << 24), 0u);
    EXPECT_FALSE(g.irq_ack_pending);
    EXPECT_EQ(stat(g, 22) & (1u << 24), 0u);
    EXPECT_TRUE(g.irq_ack_pending);

    // A GP0 0x1F still waiting is removed by an acknowledge while bit 24 is clear.
    Gpu h = fifo_gpu();
    gp0(h, 0x1F000000, 0);
    EXPECT_EQ(h.delayed_writes.size(), 1u);
    EXPECT_NE(stat(h, 1) & (1u << 25), 0u);  // a request waiting shows as DMA request
    gp1(h, 0x02000000, 2);
    EXPECT_TRUE(h.irq_cancelled_by_ack);
    EXPECT_EQ(stat(h, 100) & (1u << 24), 0u);
    EXPECT_FALSE(h.irq_raise_pending);
    // The next request at a command boundary then acts at once.
    gpu_advance(h, 100);
    gp0(h, 0x1F000000, 200);
    EXPECT_FALSE(h.irq_cancelled_by_ack);
    EXPECT_NE(h.status & (1u << 24), 0u);
}

TEST(GpuStatus, GpuInfoAndDisplayMode) {
    Gpu g = new_gpu();
    gp0(g, 0xE2012345);
    gp0(g, 0xE3054321);
    gp0(g, 0xE4FABCDE);
    gp0(g, 0xE5123456);
    struct Case {
        std::uint32_t word;
        std::uint32_t latch;
    };
    for (const Case c : {Case{0x10000002, 0x12345}, Case{0x10000003, 0x54321}, Case{0x10000004, 0xABCDE},
                         Case{0x10000005, 0x123456}, Case{0x10000007, 0x123456}, Case{0x10000000, 0x123456}}) {
        gp1(g, c.word);
        EXPECT_EQ(*gpu_read_register(g, kGpuGp0, 0), c.latch) << std::hex << c.word;
    }
    gp1(g, 0x08000047);
    EXPECT_EQ(g.display_width, 640);
    EXPECT_TRUE(g.vertical_480);
    EXPECT_EQ((g.status >> 16) & 0x7F, 0x0Fu);
    struct Width {
        std::uint32_t word;
        std::uint16_t width;
    };
    for (const Width w : {Width{0x08000000, 256}, Width{0x08000001, 320}, Width{0x08000002, 512},
                          Width{0x08000003, 640}, Width{0x08000040, 368}, Width{0x08000041, 384}}) {
        gp1(g, w.word);
        EXPECT_EQ(g.display_width, w.width);
    }
    gp1(g, 0x03000001);
    EXPECT_NE(g.status & (1u << 23), 0u);
    gp1(g, 0x05000000 | (100u << 10) | 200u);
    EXPECT_EQ(g.display_start_x, 200);
    EXPECT_EQ(g.display_start_y, 100);
    gp1(g, 0x06000000 | (0xC60u << 12) | 0x260u);
    EXPECT_EQ(g.display_range_x1, 0x260);
    EXPECT_EQ(g.display_range_x2, 0xC60);
    gp1(g, 0x07000000 | (256u << 10) | 16u);
    EXPECT_EQ(g.display_range_y1, 16);
    EXPECT_EQ(g.display_range_y2, 256);
}

TEST(GpuStatus, VramReadOfOddPixelCountEndsOnItsLastWord) {
    Gpu g = new_gpu();
    for (std::uint32_t i = 0; i < 3; ++i) {
        g.vram.at(10 + i, 20) = static_cast<std::uint16_t>(0x100 + i);
    }
    gp0(g, 0xC0000000);
    gp0(g, (20u << 16) | 10u);
    gp0(g, (1u << 16) | 3u);
    EXPECT_NE(stat(g, 0) & (1u << 27), 0u);
    EXPECT_EQ(*gpu_read_register(g, kGpuGp0, 0), 0x01010100u);
    EXPECT_EQ(*gpu_read_register(g, kGpuGp0, 0), 0x00000102u);
    EXPECT_EQ(stat(g, 0) & (1u << 27), 0u);
    EXPECT_EQ(*gpu_read_register(g, kGpuGp0, 0), 0u);  // the latch again
}

TEST(GpuStatus, ResetCommandBufferLeavesDrawingState) {
    Gpu g = new_gpu();
    gp0(g, 0xE1000210);
    gp0(g, 0x20FFFFFF);  // a polygon half gathered
    gp0(g, 0);
    gp1(g, 0x01000000);
    EXPECT_EQ(g.command_length, 0u);
    EXPECT_TRUE(g.command_words.empty());
    EXPECT_TRUE(g.dither);
    gp0(g, 0xE6000003);  // a command word again
    EXPECT_TRUE(g.mask_set);
}

}  // namespace
}  // namespace corvane
