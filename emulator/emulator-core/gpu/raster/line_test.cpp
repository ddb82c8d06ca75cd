/*
 * Draws lines through the direct calls and the GP0 polyline entries, then compares VRAM or the
 * wireframe records with values worked out by hand. Cases start from a Gpu made by drawing_gpu(),
 * set the few fields they depend on and read VRAM right after the call. Where the shape matters,
 * lit() turns VRAM into a list of coloured pixels; where colour matters, single words are
 * compared.
 */
#include <gtest/gtest.h>

#include <vector>

#include "emulator-core/gpu/draw_entry.hpp"
#include "emulator-core/gpu/raster/raster.hpp"
#include "emulator-core/gpu/raster/raster_test_support.hpp"

namespace corvane {
namespace {

using namespace raster_testing;

constexpr std::uint16_t kWhite = 0x7FFF;

// Lists the nonzero pixels row by row, left to right, so expected lists must be in that order and
// not in the order of the walk. A pixel drawn black with the mask bit clear does not show up.
std::vector<std::pair<int, int>> lit(const Gpu& gpu, int rows = 512) {
    std::vector<std::pair<int, int>> out;
    for (int y = 0; y < rows; ++y)
        for (int x = 0; x < 1024; ++x)
            if (gpu.vram[static_cast<std::size_t>(y) * 1024 + static_cast<std::size_t>(x)] != 0) out.emplace_back(x, y);
    return out;
}

TEST(RasterLine, WalkTable) {
    struct Case {
        int x0, y0, x1, y1;
        std::vector<std::pair<int, int>> pixels;
    };
    // The second case has a tie: column 1 lies at row 0.5 and goes down to row 1. The third and
    // fourth are given with their endpoints in the order that line_walk swaps.
    const Case cases[] = {
        {0, 0, 0, 0, {{0, 0}}},
        {0, 0, 2, 1, {{0, 0}, {1, 1}, {2, 1}}},
        {3, 3, 3, 0, {{3, 0}, {3, 1}, {3, 2}, {3, 3}}},
        {2, 0, 0, 2, {{2, 0}, {1, 1}, {0, 2}}},
    };
    for (const Case& c : cases) {
        Gpu gpu = drawing_gpu();
        draw_line(gpu, c.x0, c.y0, c.x1, c.y1, kWhite, BlendMode::Opaque);
        EXPECT_EQ(lit(gpu, 8), c.pixels) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
    }
}

TEST(RasterLine, LengthLimitsAndWrap) {
    struct Case {
        int x0, y0, x1, y1;
        std::size_t pixels;
    };
    // A line of n steps lights n + 1 pixels, so the longest accepted ones give 1024 and 512. One
    // column or row more and nothing at all is drawn, rather than a shortened line.
    const Case cases[] = {
        {0, 0, 1023, 0, 1024}, {0, 0, 1024, 0, 0},    {0, 0, 0, 511, 512},
        {0, 0, 0, 512, 0},     {1100, 0, 1110, 0, 0},  // endpoints wrap to -948 and -938: outside the draw area, not at
                                                       // 76
    };
    for (const Case& c : cases) {
        Gpu gpu = drawing_gpu();
        draw_line(gpu, c.x0, c.y0, c.x1, c.y1, kWhite, BlendMode::Opaque);
        EXPECT_EQ(lit(gpu).size(), c.pixels) << c.x0 << "," << c.y0 << " -> " << c.x1 << "," << c.y1;
    }
}

TEST(RasterLine, ShadedColoursFollowTheWalk) {
    Gpu gpu = drawing_gpu();
    draw_shaded_line(gpu, 0, 0, 4, 0, rgb(0, 0, 0), rgb(255, 0, 0), BlendMode::Opaque);
    // Interpolation is done on 8-bit values and reduced to 5 bits afterwards, giving 0, 8, 16, 23
    // and 31. The fourth is 191.25 plus a half, cut to 191.
    const std::uint16_t want[5] = {0 >> 3, 64 >> 3, 128 >> 3, 191 >> 3, 255 >> 3};
    for (int x = 0; x < 5; ++x) EXPECT_EQ(gpu.vram[static_cast<std::size_t>(x)], want[x]) << x;

    // Walked from (2, 5) to (10, 5): its colours run from the second endpoint's.
    Gpu back = drawing_gpu();
    draw_shaded_line(back, 10, 5, 2, 5, rgb(248, 0, 0), rgb(0, 0, 248), BlendMode::Opaque);
    EXPECT_EQ(lit(back).size(), 9u);
    // Column 2 is the second endpoint, so it must be pure blue (248 >> 3 = 31), and column 10 pure
    // red. This fails if the endpoints are swapped without their colours.
    EXPECT_EQ(back.vram[5 * 1024 + 2], 31 << 10);
    EXPECT_EQ(back.vram[5 * 1024 + 10], 31);
}

TEST(RasterLine, DitheredGreyShowsTheMatrix) {
    Gpu gpu = drawing_gpu();
    gpu.dither = true;
    // Equal end colours make the step zero, so the dither offset is the only thing that varies.
    // 104 is a multiple of 8, so a small negative offset shows as level 12 instead of 13.
    for (int y = 0; y < 4; ++y)
        draw_shaded_line(gpu, 0, y, 3, y, rgb(104, 104, 104), rgb(104, 104, 104), BlendMode::Opaque);
    for (int y = 0; y < 4; ++y)
        for (int x = 0; x < 4; ++x) {
            const std::uint16_t c = static_cast<std::uint16_t>((104 + dither_offset(x, y)) >> 3);
            EXPECT_EQ(gpu.vram[static_cast<std::size_t>(y * 1024 + x)], c | c << 5 | c << 10) << x << "," << y;
        }
}

TEST(RasterLine, PixelRules) {
    Gpu gpu = drawing_gpu();
    // Two neighbours hold the same colour and differ only in the mask bit, so one line shows both
    // outcomes.
    gpu.vram[0] = 0x8000 | 10;
    gpu.vram[1] = 10;
    gpu.mask_check = true;
    gpu.mask_set = true;
    draw_line(gpu, 0, 0, 1, 0, 4, BlendMode::Add);
    EXPECT_EQ(gpu.vram[0], 0x8000 | 10);  // protected
    EXPECT_EQ(gpu.vram[1], 0x8000 | 14);  // blended, set mask

    // Interlaced drawing leaves the rows of the displayed field alone.
    Gpu field = drawing_gpu();
    // With these status bits the odd rows are the skipped ones: a line over rows 0..3 lights only
    // rows 0 and 2.
    field.status = (field.status | 0x480000 | 0x80000000u) & ~0x400u;
    draw_line(field, 0, 0, 0, 3, kWhite, BlendMode::Opaque);
    EXPECT_EQ(lit(field, 8), (std::vector<std::pair<int, int>>{{0, 0}, {0, 2}}));
}

TEST(RasterLine, ShadedPolyline) {
    Gpu gpu = drawing_gpu();
    // The command word carries the first colour in its low 24 bits, so the opening segment takes
    // four words.
    const std::uint32_t words[4] = {command(0x58, rgb(8, 0, 0)), xy(0, 0), rgb(8, 0, 0), xy(4, 0)};
    gp0_shaded_polyline(gpu, words);
    ASSERT_TRUE(gpu.polyline);
    // Colour 2, vertex 2, colour 3, vertex 3: segments 1 -> 2 and 2 -> 3.
    gp0_polyline_word(gpu, rgb(16, 0, 0));
    gp0_polyline_word(gpu, xy(4, 4));
    gp0_polyline_word(gpu, rgb(0, 0, 248));
    gp0_polyline_word(gpu, xy(8, 4));
    // Red 8 and 16 become levels 1 and 2. The pixel at (4,4) ends one segment and starts the next,
    // and has colour 2 from both.
    EXPECT_EQ(gpu.vram[0], 1);
    EXPECT_EQ(gpu.vram[4 * 1024 + 4], 2);
    EXPECT_EQ(gpu.vram[4 * 1024 + 8], 31 << 10);
    // The terminator closes it where a colour is expected, too.
    gp0_polyline_word(gpu, 0x55555555);
    EXPECT_FALSE(gpu.polyline);
}

TEST(RasterLine, MonochromePolylineContinues) {
    Gpu gpu = drawing_gpu();
    // The open polyline is set up by hand, with its last vertex at (2,2). The next vertex (2,5)
    // must join on there and light rows 2 to 5, four pixels.
    gpu.polyline = MonochromePolyline{0x001F, rgb(255, 0, 0), BlendMode::Opaque, 2, 2};
    gp0_polyline_word(gpu, xy(2, 5));
    EXPECT_EQ(lit(gpu, 8).size(), 4u);
    gp0_polyline_word(gpu, 0x50005000);
    EXPECT_FALSE(gpu.polyline);
}

TEST(RasterLine, WireframeJournal) {
    Gpu gpu = drawing_gpu();
    gpu.wireframe = true;
    gpu.mask_check = true;
    gpu.vram[1] = 0x8123;
    draw_line(gpu, 0, 0, 2, 0, 0x001F, BlendMode::Opaque);
    draw_line(gpu, 0, 0, 0, 0, 0x03E0, BlendMode::Opaque);
    // Three points come from the first line and one from the second; the pixel at (0,0) is listed
    // twice but has a single journal entry.
    ASSERT_EQ(gpu.wireframe_pixels.size(), 4u);
    EXPECT_EQ(gpu.wireframe_pixels[1].x, 1);
    // The journal key is the row shifted up by 16 with the column below it, so in row 0 it is
    // simply the column. The entry keeps 0 from before the first line and the colour of the
    // second.
    const TracedPixel first = gpu.wireframe_journal.at(0);
    EXPECT_EQ(first.before, 0);
    EXPECT_EQ(first.latest, 0x03E0);
    const TracedPixel skipped = gpu.wireframe_journal.at(1);  // protected: written nowhere, still traced
    EXPECT_EQ(skipped.before, 0x8123);
    EXPECT_EQ(skipped.latest, 0x8123);
    EXPECT_EQ(gpu.vram[1], 0x8123);
}

}  // namespace
}  // namespace corvane
