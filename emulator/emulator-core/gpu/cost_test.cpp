// The GP0 command cost model.
#include <gtest/gtest.h>

#include <vector>

#include "emulator-core/gpu/cost.hpp"

namespace corvane {
namespace {

// Checks the cost model against fixed numbers, from whole commands down to single clipping steps.
// cost_of runs a command the way the model expects: zero both sums, take the base cost, then add
// the texture term if the command is textured. Tests reusing one Gpu carry its remembered page and
// CLUT from call to call, and those calling triangle_cost or rect_cost directly must reset the
// sums themselves. The last tests feed words through gp0_process_word to check the busy counters,
// and call the polygon clipper directly.
std::uint64_t cost_of(Gpu& g, std::vector<std::uint32_t> w) {
    g.cost_pixels = 0;
    g.cost_area = 0;
    const auto c = static_cast<std::uint8_t>(w[0] >> 24);
    std::uint64_t total = gp0_command_cost(g, w, c);
    if (gp0_is_textured(c)) {
        total += gp0_texture_cost(g, w, c);
    }
    return total;
}

// Packs a vertex word; masking to 11 bits stores negative coordinates in two's complement.
std::uint32_t xy(std::int32_t x, std::int32_t y) {
    return (static_cast<std::uint32_t>(y & 0x7FF) << 16) | static_cast<std::uint32_t>(x & 0x7FF);
}

TEST(GpuCost, TableValues) {
    struct Case {
        const char* what;
        std::vector<std::uint32_t> words;
        std::uint64_t cost;
    };
    const std::vector<Case> cases = {
        {"16x16 fill", {0x02000000, 0, (16u << 16) | 16u}, 170},
        {"fill of width 1 counts 16", {0x02000000, 0, (1u << 16) | 1u}, 151},
        {"fill of width 0x3F1 counts 1024", {0x02000000, 0, (1u << 16) | 0x3F1u}, 231},
        {"full VRAM copy", {0x80000000, 0, 0, 0}, 701'024},
        {"flat triangle outside the area", {0x20000000, xy(-300, -300), xy(-200, -300), xy(-300, -200)}, 44},
        {"flat triangle 64x64", {0x20000000, xy(0, 0), xy(64, 0), xy(0, 64)}, 1231},
        {"1x1 rectangle", {0x68000000, xy(5, 5)}, 44},
        {"semi 16x16 rectangle", {0x7A000000, xy(0, 0)}, 295},
        {"line of length 0", {0x40000000, xy(3, 3), xy(3, 3)}, 7},
        {"shaded line of length 0", {0x50000000, xy(3, 3), 0, xy(3, 3)}, 16},
        {"line with dy = 512", {0x40000000, xy(0, 0), xy(0, 512)}, 7},
        {"line of length 100", {0x40000000, xy(0, 0), xy(100, 40)}, 98},
        {"unknown command", {0xE1000000}, 0},
    };
    for (const Case& c : cases) {
        // A new Gpu per case keeps the remembered texture state and sums from leaking between
        // cases.
        Gpu g = new_gpu();
        EXPECT_EQ(cost_of(g, c.words), c.cost) << c.what;
    }
}

TEST(GpuCost, TriangleAreaIsClippedToTheDrawArea) {
    Gpu g = new_gpu();
    (void)triangle_cost(g, {CostPoint{0, 0}, CostPoint{64, 0}, CostPoint{0, 64}}, 0, 0, 0);
    // Legs of 64 give 64 * 64 / 2 = 2048.
    EXPECT_EQ(g.cost_area, 2048u);
    g.cost_area = 0;
    // Half of the triangle lies left of column 0: the kept part is 2500.
    (void)triangle_cost(g, {CostPoint{-100, 0}, CostPoint{100, 0}, CostPoint{-100, 100}}, 0, 0, 0);
    EXPECT_EQ(g.cost_area, 2500u);
    // An oversized triangle costs its base and adds nothing.
    g.cost_area = 0;
    // The 1024-column edge is one over the limit, so the result is the base of 77 although both
    // factors are nonzero.
    EXPECT_EQ(triangle_cost(g, {CostPoint{0, 0}, CostPoint{1024, 0}, CostPoint{0, 10}}, 77, 1, 1), 77u);
    EXPECT_EQ(g.cost_area, 0u);
}

TEST(GpuCost, InterlacedRectangleHalvesPixelsNotRows) {
    Gpu g = new_gpu();
    g.status |= (1u << 22) | (1u << 19) | (1u << 31);  // rows of parity 1 skipped
    // The 10x3 rectangle keeps rows 0 and 2, so 20 pixels. Its own charge is only 18 cycles, so
    // the base of 44 hides the row count; the direct rect_cost call below uses base 0 to expose
    // it.
    EXPECT_EQ(cost_of(g, {0x60000000, xy(0, 0), (3u << 16) | 10u}), 44u);
    EXPECT_EQ(g.cost_pixels, 20u);
    g.cost_pixels = 0;
    // Without the halving the per-row factor would give the same 3 rows.
    EXPECT_EQ(rect_cost(g, xy(0, 0), 10, 3, 0, 256, 256), 20u + 3u);
}

TEST(GpuCost, TextureChangeTerms) {
    Gpu g = new_gpu();
    g.texture_depth = 1;  // 8-bit
    const std::uint32_t clut_a = 0x12340000;
    const std::uint32_t clut_b = 0x43210000;
    // 8x8 textured rectangle: base 134, per-pixel term (31 * 64) >> 8 = 7.
    EXPECT_EQ(cost_of(g, {0x74808080, xy(0, 0), clut_a}), 141u);
    EXPECT_EQ(cost_of(g, {0x74808080, xy(0, 0), clut_a}), 141u);
    // The CLUT differs but the page does not: the flat 8-bit CLUT charge of 270 is added.
    EXPECT_EQ(cost_of(g, {0x74808080, xy(0, 0), clut_b}), 141u + 270u);
    // Another page: (64 - 24) * 397 >> 8 = 62.
    g.texture_page_x = 128;
    // The CLUT stays as the previous call left it, so the page term shows up alone.
    EXPECT_EQ(cost_of(g, {0x74808080, xy(0, 0), clut_b}), 141u + 62u);
}

TEST(GpuCost, TextureFootprint) {
    Gpu g = new_gpu();
    // 15-bit page, the whole 255 x 255 texture on a 64 x 64 triangle:
    // base 2335, per pixel 304, footprint 14056.
    const std::uint32_t page = (2u << 7) << 16;
    // The page sits in the second texture word, and the new Gpu means no change cost. The texel
    // step is 1020 / 256, giving m = 1757, and 1757 * 2048 >> 8 = 14056 with the ramp at its full
    // value.
    EXPECT_EQ(cost_of(g, {0x24808080, xy(0, 0), 0x0000, xy(64, 0), page | 0x00FF, xy(0, 64), 0xFF00}),
              2335u + 304u + 14056u);
    // A texture window switches the footprint off.
    Gpu h = new_gpu();
    h.texture_window_mask_x = 8;
    EXPECT_EQ(cost_of(h, {0x24808080, xy(0, 0), 0x0000, xy(64, 0), page | 0x00FF, xy(0, 64), 0xFF00}),
              2335u + 304u);
}

TEST(GpuCost, CommandsChargeTheBusyCounters) {
    Gpu g = new_gpu();
    for (std::uint32_t w : {0x02000000u, 0u, (16u << 16) | 16u}) {
        // The third word completes the fill, which costs 170 as in the table.
        gp0_process_word(g, w, true);
    }
    EXPECT_EQ(g.busy_cycles, 170u);
    EXPECT_EQ(g.dma_busy_cycles, 170u);
    EXPECT_EQ(g.ready_delay_cycles, 12u);
    for (std::uint32_t w : {0x02000000u, 0u, (16u << 16) | 16u}) {
        gp0_process_word(g, w, false);
    }
    // busy_cycles adds up over commands, while passing false leaves the DMA counter at its old
    // value.
    EXPECT_EQ(g.busy_cycles, 340u);
    EXPECT_EQ(g.dma_busy_cycles, 170u);  // only DMA commands set it
    Gpu free = new_gpu();
    // With timing_free set, the same fill charges nothing.
    free.timing_free = true;
    for (std::uint32_t w : {0x02000000u, 0u, (16u << 16) | 16u}) {
        gp0_process_word(free, w, true);
    }
    EXPECT_EQ(free.busy_cycles, 0u);
    EXPECT_EQ(free.ready_delay_cycles, 0u);
}

TEST(GpuCost, ClipPolygonKeepsTheBoundInside) {
    ClipPolygon p;
    p.count = 3;
    p.x = {0, 10, 0};
    p.y = {0, 0, 10};
    // Plain integers work because the clipper does not depend on the fixed-point scale.
    const ClipPolygon q = clip_polygon_edge(p, ClipAxis::X, 5, true);
    ASSERT_EQ(q.count, 3u);
    // Only (10, 0) survives, with the two crossings at x = 5.
    EXPECT_EQ(q.x[0], 5);
    EXPECT_EQ(q.y[0], 0);
    EXPECT_EQ(q.x[1], 10);
    EXPECT_EQ(q.x[2], 5);
    EXPECT_EQ(q.y[2], 5);
    // Two vertices lie exactly on the bound and must be kept, so the triangle comes back whole.
    const ClipPolygon same = clip_polygon_edge(p, ClipAxis::Y, 0, true);
    EXPECT_EQ(same.count, 3u);
}

}  // namespace
}  // namespace corvane
