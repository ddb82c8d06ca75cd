/*
 * Tests the line walk and its triangles from three sides: fixed segments with known runs, the
 * emulator's own rasteriser as a pixel reference, and a second walk that clamps its colours. The
 * runs are compared directly where their grouping matters and expanded into a set of pixels where
 * only coverage and colour do. The random tests use fixed seeds, so a failing segment can be met
 * again, and they print its ends.
 */
#include <gtest/gtest.h>

#include "emulator-core/gpu/raster/raster_test_support.hpp"

#include <algorithm>
#include <cstdlib>
#include <random>
#include <set>
#include <tuple>
#include <vector>

#include "emulator-core/gpu/gpu.hpp"
#include "native/layer2d/translator.hpp"

namespace tw::remaster::layer2d {
namespace {

using corvane::raster_testing::xy;

std::vector<LineRun> walk(std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint32_t c0 = 0xFFFFFF,
                          std::uint32_t c1 = 0xFFFFFF) {
    std::vector<LineRun> runs;
    walk_line(x0, y0, x1, y1, c0, c1, runs);
    return runs;
}

constexpr std::array<std::uint8_t, 3> kWhite{0xFF, 0xFF, 0xFF};

// Runs hold inclusive ends, so {2, 5, 10, 5} is nine pixels. A diagonal cannot merge, since each
// pixel changes both x and y. The limits are 1023 across and 511 down; a longer segment gives no
// runs at all.
TEST(Layer2dLine, RunsOfTheWalk) {
    struct Case {
        std::int32_t x0, y0, x1, y1;
        std::vector<LineRun> runs;
    };
    const Case cases[] = {
        {0, 0, 0, 0, {{0, 0, 0, 0, kWhite}}},
        {10, 5, 2, 5, {{2, 5, 10, 5, kWhite}}},
        {0, 0, 3, 3, {{0, 0, 0, 0, kWhite}, {1, 1, 1, 1, kWhite}, {2, 2, 2, 2, kWhite}, {3, 3, 3, 3, kWhite}}},
        {0, 0, 1024, 0, {}},  // 1024 reads as -1024: 1024 apart
        {0, 0, 1023, 0, {{0, 0, 1023, 0, kWhite}}},
        {0, 0, 0, 512, {}},
        {5, 2, 5, 9, {{5, 2, 5, 9, kWhite}}},
    };
    for (const Case& c : cases) EXPECT_EQ(walk(c.x0, c.y0, c.x1, c.y1), c.runs) << c.x0 << "," << c.y0 << " " << c.x1 << "," << c.y1;

    // The vertical segment walks upward from end 1: its one run grows by y0.
    const auto up = walk(5, 2, 5, 9);
    ASSERT_EQ(up.size(), 1u);

    // Red gains 255 x 4096 / 4 = 261120 a step from a start of 2048, the half that rounds. After
    // one step 263168 >> 12 is 64, after three 785408 >> 12 is 191. Five different colours mean
    // five runs.
    const auto shaded = walk(0, 0, 4, 0, 0x000000, 0x0000FF);
    ASSERT_EQ(shaded.size(), 5u);
    const std::uint8_t reds[] = {0, 64, 128, 191, 255};
    for (std::size_t i = 0; i < 5; ++i) {
        EXPECT_EQ(shaded[i].x0, static_cast<std::int32_t>(i));
        EXPECT_EQ(shaded[i].colour[0], reds[i]);
    }
}

TEST(Layer2dLine, OneByOneSegmentIsTwoTriangles) {
    Translator t = new_translator();
    draw_line(t, 0, 0, 0x123456, 0, 0, 0x123456, BlendKind::Add);
    ASSERT_EQ(t.vertices.size(), 6u);
    ASSERT_EQ(t.batches.size(), 1u);
    EXPECT_EQ(t.batches[0].blend, BlendKind::Add);
    // Run ends are inclusive, so the far corners lie one past them and a single pixel becomes a 1
    // x 1 square. The two triangles share the edge from (1, 0) to (0, 1).
    const std::int16_t expected[6][2] = {{0, 0}, {1, 0}, {0, 1}, {1, 0}, {1, 1}, {0, 1}};
    for (std::size_t i = 0; i < 6; ++i) {
        EXPECT_EQ(t.vertices[i].x, expected[i][0]);
        EXPECT_EQ(t.vertices[i].y, expected[i][1]);
        // The colour word holds red in its low byte, so 0x123456 unpacks to 0x56, 0x34, 0x12; the
        // alpha is added as 0xFF.
        EXPECT_EQ(t.vertices[i].colour, (std::array<std::uint8_t, 4>{0x56, 0x34, 0x12, 0xFF}));
        EXPECT_EQ(t.vertices[i].flags, 0u);
    }
}

// The emulator's own line on a GPU with the mask bit set on every drawn
// pixel, without dither: the pixels it writes and their 15-bit colours.
std::set<std::tuple<int, int, std::uint16_t>> emulator_line(const std::vector<std::uint32_t>& words) {
    // The state words open the drawing area to 0..1023 by 0..511 with no offset. Setting the mask
    // bit puts bit 15 on drawn pixels, which tells a black one from untouched memory.
    corvane::Gpu gpu = corvane::new_gpu();
    for (const std::uint32_t w : {0xE1000000u, 0xE3000000u, 0xE4000000u | 1023 | 511 << 10, 0xE5000000u, 0xE6000001u})
        corvane::gp0_process_word(gpu, w, false);
    for (const std::uint32_t w : words) corvane::gp0_process_word(gpu, w, false);
    std::set<std::tuple<int, int, std::uint16_t>> out;
    for (int y = 0; y < 512; ++y)
        for (int x = 0; x < 1024; ++x)
            if (const std::uint16_t p = gpu.vram.at(static_cast<std::uint32_t>(x), static_cast<std::uint32_t>(y)); p & 0x8000)
                out.emplace(x, y, static_cast<std::uint16_t>(p & 0x7FFF));
    return out;
}

TEST(Layer2dLine, WalkCoversTheEmulatorsPixelsWithItsColours) {
    std::mt19937 rng(58);
    // Ends differ by at most 440, below both size limits, so no segment is dropped. Negative
    // values make some lines start outside the drawing area.
    std::uniform_int_distribution<int> coordinate(-40, 400);
    std::uniform_int_distribution<std::uint32_t> colour(0, 0xFFFFFF);
    for (int i = 0; i < 300; ++i) {
        const int x0 = coordinate(rng), y0 = coordinate(rng), x1 = coordinate(rng), y1 = coordinate(rng);
        const std::uint32_t c0 = colour(rng), c1 = colour(rng);
        const auto reference = emulator_line({0x50000000 | c0, xy(x0, y0), c1, xy(x1, y1)});
        // A set ignores the order and grouping of runs, so only the pixels and their colours have
        // to agree. Pixels outside VRAM are left out because the reference cannot hold them.
        std::set<std::tuple<int, int, std::uint16_t>> walked;
        for (const LineRun& r : walk(x0, y0, x1, y1, c0, c1))
            for (int y = r.y0; y <= r.y1; ++y)
                for (int x = r.x0; x <= r.x1; ++x)
                    if (x >= 0 && x < 1024 && y >= 0 && y < 512)
                        walked.emplace(x, y,
                                       static_cast<std::uint16_t>(r.colour[0] >> 3 | (r.colour[1] >> 3) << 5 |
                                                                  (r.colour[2] >> 3) << 10));
        ASSERT_EQ(walked, reference) << x0 << "," << y0 << " -> " << x1 << "," << y1;
    }
}

// Each pixel's colour is its channels' accumulators >> 12 held to 0..255, and
// the hold never acts: the runs are those of a walk that holds every pixel,
// pixel by pixel, over short and long lines, both ways, colours from end to
// end of the range.
TEST(Layer2dLine, ColoursStayBetweenTheEndsWithoutHolding) {
    // Leaves out the 11-bit wrap and the size limits of walk_line: the inputs below stay within
    // 0..1000 across and 0..500 down, where neither acts.
    const auto held_walk = [](std::int32_t x0, std::int32_t y0, std::int32_t x1, std::int32_t y1, std::uint32_t c0,
                              std::uint32_t c1) {
        std::vector<LineRun> runs;
        const std::int64_t one = std::int64_t{1} << 32;
        const std::int64_t dx = std::abs(x1 - x0), dy = std::abs(y1 - y0), k = std::max(dx, dy);
        // Equal x also swaps, so a vertical line is walked from its second end. Colours must swap
        // with the ends or the shading would run backwards.
        if (x0 >= x1 && k > 0) {
            std::swap(x0, x1);
            std::swap(y0, y1);
            std::swap(c0, c1);
        }
        const std::int64_t ex = x1 - x0, ey = y1 - y0;
        const std::int64_t x_step = (k == 0 || ex == 0) ? 0 : (ex * one + (k - 1)) / k;
        // Both steps round away from zero, so that the walk does not fall short of its last pixel.
        const std::int64_t y_step = k == 0 ? 0 : (ey * one + (ey > 0 ? k - 1 : ey < 0 ? -(k - 1) : 0)) / k;
        // The 0x400 settles ties when y falls. From (0, 1) to (2, 0) the middle pixel would land
        // exactly on 1; the nudge puts it just below, giving 0. From (0, 0) to (2, 1) it stays on
        // 1.
        std::int64_t px = x0 * one + 0x7FFFFC00, py = y0 * one + 0x80000000LL - (y_step < 0 ? 0x400 : 0);
        std::int64_t c[3], step[3];
        for (int i = 0; i < 3; ++i) {
            const std::int64_t start = (c0 >> (8 * i)) & 0xFF, end = (c1 >> (8 * i)) & 0xFF;
            c[i] = start * 4096 + 2048;
            step[i] = ((end - start) * 4096) / (k == 0 ? 1 : k);
        }
        // Both ends are included, so k = 7 visits 8 pixels.
        for (std::int64_t n = 0; n <= k; ++n) {
            const auto x = static_cast<std::int32_t>(px >> 32), y = static_cast<std::int32_t>(py >> 32);
            std::array<std::uint8_t, 3> colour{};
            for (int i = 0; i < 3; ++i) {
                colour[i] = static_cast<std::uint8_t>(std::clamp<std::int64_t>(c[i] >> 12, 0, 255));
            }
            // Null when there is no run yet or the colour changes, which sends the pixel to the
            // final branch and starts a new run.
            LineRun* last = runs.empty() || runs.back().colour != colour ? nullptr : &runs.back();
            if (last != nullptr && last->y0 == y && last->y1 == y && x == last->x1 + 1) {
                last->x1 = x;
            } else if (last != nullptr && last->x0 == x && last->x1 == x && y == last->y1 + 1) {
                last->y1 = y;
            } else if (last != nullptr && last->x0 == x && last->x1 == x && y == last->y0 - 1) {
                // Reached when a vertical line is walked towards smaller y: the run's top moves up
                // while its bottom stays.
                last->y0 = y;
            } else {
                runs.push_back({x, y, x, y, colour});
            }
            px += x_step;
            py += y_step;
            for (int i = 0; i < 3; ++i) c[i] += step[i];
        }
        return runs;
    };
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> near(0, 60), far(0, 1000);
    const std::uint32_t ends[] = {0x000000, 0xFFFFFF, 0xFF00FF, 0x01FE80};
    for (int i = 0; i < 2000; ++i) {
        // Every fourth segment is long, up to 1000 across, where rounding errors in the steps have
        // the most pixels to build up over.
        auto& pick = i % 4 == 0 ? far : near;
        const int x0 = pick(rng), x1 = pick(rng), y0 = pick(rng) / 2, y1 = pick(rng) / 2;
        // Every third segment takes its colours from the fixed list, so channels often run the
        // full way between 0 and 255, where an overshoot would show.
        const std::uint32_t c0 = i % 3 == 0 ? ends[rng() % 4] : rng() & 0xFFFFFF;
        const std::uint32_t c1 = i % 3 == 0 ? ends[rng() % 4] : rng() & 0xFFFFFF;
        ASSERT_EQ(walk(x0, y0, x1, y1, c0, c1), held_walk(x0, y0, x1, y1, c0, c1))
            << x0 << "," << y0 << " -> " << x1 << "," << y1 << " " << c0 << " " << c1;
    }
}

}  // namespace
}  // namespace tw::remaster::layer2d
