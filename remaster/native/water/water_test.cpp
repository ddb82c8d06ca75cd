/*
 * Covers the shore search, the texture colour means and the halving of ripple levels, with inputs
 * small enough to work out by hand. Tables hold the edge cases of the shore search and of the
 * rectangles, while separate tests watch the position cache and single precision. The death tests
 * cover both build kinds: a debug build must stop with the given message, and a release build must
 * run on and return nothing.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "native/water/water.hpp"

namespace tw::remaster::water {
namespace {

// The corner type is the test's own, since shore_records asks for no more than x and z; y is there
// to show that height plays no part.
struct Corner {
    std::int16_t x = 0, y = 0, z = 0;
};

// A new cache for each call makes each case run its own search; a shared one would answer a
// repeated position from an earlier case's stretches.
ShoreRecord record_at(std::int16_t x, std::int16_t z, const std::vector<ShoreStretch>& stretches) {
    ShorePositionCache cache;
    return nearest_shore_stretch(x, z, stretches, cache);
}

TEST(WaterShore, NearestStretchAndDistance) {
    const ShoreStretch along_x{0, 0, 100, 0};
    const ShoreStretch point{50, 50, 50, 50};
    const ShoreStretch far_one{5000, 0, 6000, 0};
    struct Case {
        const char* what;
        std::int16_t x, z;
        std::vector<ShoreStretch> stretches;
        ShoreRecord want;
    };
    // The offsets form whole-number triangles such as 3-4-5 and 6-8-10, so the float distances are
    // exact and can be compared with ==. At (50, 40) the distances are 40 and 10, so the later
    // stretch wins; at (50, 25) both are 25 and the first stays.
    const Case cases[] = {
        {"on the stretch", 40, 0, {along_x}, {1, along_x, 0.0f}},
        {"beside the middle", 40, -7, {along_x}, {1, along_x, 7.0f}},
        {"past the end, to the end point", 103, 4, {along_x}, {1, along_x, 5.0f}},
        {"before the start, to the start point", -6, 8, {along_x}, {1, along_x, 10.0f}},
        {"a stretch of one point", 53, 54, {point}, {1, point, 5.0f}},
        {"1023 away is near enough", 40, 1023, {along_x}, {1, along_x, 1023.0f}},
        {"1024 away is not", 40, 1024, {along_x}, {0, {}, SHORE_MAX}},
        {"every stretch too far", 0, 0, {far_one}, {0, {}, SHORE_MAX}},
        {"no stretches", 0, 0, {}, {0, {}, SHORE_MAX}},
        {"the nearer of two", 50, 40, {along_x, point}, {1, point, 10.0f}},
        {"the earlier of two equally near", 50, 25, {along_x, point}, {1, along_x, 25.0f}},
        {"the earlier of two equal", 10, 3, {along_x, along_x}, {1, along_x, 3.0f}},
    };
    for (const Case& c : cases) {
        const ShoreRecord got = record_at(c.x, c.z, c.stretches);
        EXPECT_EQ(got.found, c.want.found) << c.what;
        EXPECT_EQ(got.distance, c.want.distance) << c.what;
        // The stretch has a meaning only when one was found.
        if (c.want.found == 1) {
            EXPECT_EQ(got.stretch, c.want.stretch) << c.what;
        }
    }
}

TEST(WaterShore, DistanceIsSinglePrecision) {
    // (1, 1) to the segment (0, 0)-(3, 1): t = 4 / 10, the foot (1.2, 0.4),
    // the distance sqrt(0.04 + 0.36) taken in floats.
    const ShoreStretch s{0, 0, 3, 1};
    // These lines repeat the function's steps in the same order and in floats, because the
    // comparison is exact and a result worked out in doubles could differ in the last bit.
    const float t = (1.0f * 3.0f + 1.0f * 1.0f) / (3.0f * 3.0f + 1.0f * 1.0f);
    const float ex = 1.0f - 3.0f * t;
    const float ez = 1.0f - 1.0f * t;
    EXPECT_EQ(record_at(1, 1, {s}).distance, std::sqrt(ex * ex + ez * ez));
}

TEST(WaterShore, RecordsPerCornerShareOnePositionSearch) {
    const ShoreStretch shore{0, 0, 0, 100};
    const std::vector<ShoreStretch> stretches{shore};
    // The shore runs along z from 0 to 100 at x = 0. The fourth corner lies about 1552 from its
    // end, beyond the limit, and the last has a negative x, which the cache key must keep apart
    // from z.
    const std::vector<Corner> corners{{30, 5, 10}, {30, -90, 10}, {12, 0, 50}, {1500, 0, 500}, {-3, 0, 40}};
    const std::vector<std::uint8_t> water{1, 1, 0, 1, 1};
    ShorePositionCache cache;
    std::vector<ShoreRecord> out;
    shore_records<Corner>(corners, water, stretches, cache, 0, corners.size(), out);
    ASSERT_EQ(out.size(), 5u);
    EXPECT_EQ(out[0], (ShoreRecord{1, shore, 30.0f}));
    EXPECT_EQ(out[1], out[0]);                    // same (x, z), another height
    EXPECT_EQ(out[2], (ShoreRecord{0, {}, 0.0f}));  // not water
    EXPECT_EQ(out[3], (ShoreRecord{0, {}, SHORE_MAX}));
    EXPECT_EQ(out[4], (ShoreRecord{1, shore, 3.0f}));
    // Five corners leave three entries: two share a position, and the one that is not water never
    // reaches the cache. The failed search at (1500, 500) is stored as well.
    EXPECT_EQ(cache.size(), 3u);  // (30, 10), (1500, 500), (-3, 40)

    // A position already in the cache is copied, not searched again.
    const ShoreRecord planted{1, {9, 9, 9, 9}, 1.5f};
    cache.insert(12, 50, planted);
    std::vector<ShoreRecord> more;
    const std::vector<std::uint8_t> all_water(corners.size(), 1);
    // The range 2 to 4 takes corners 2 and 3, so the output starts with the range's first corner
    // and not with corner 0.
    shore_records<Corner>(corners, all_water, stretches, cache, 2, 4, more);
    ASSERT_EQ(more.size(), 2u);
    EXPECT_EQ(more[0], planted);
    EXPECT_EQ(more[1], out[3]);

    // An empty range appends nothing.
    shore_records<Corner>(corners, water, stretches, cache, 3, 3, more);
    EXPECT_EQ(more.size(), 2u);
}

TEST(WaterShoreDeathTest, RangesAndWaterListsOutsideTheCornersAreSkipped) {
    const std::vector<Corner> corners(4);
    const std::vector<std::uint8_t> water(4, 1);
    const std::vector<std::uint8_t> short_water(3, 1);
    ShorePositionCache cache;
    std::vector<ShoreRecord> out;
    // A debug build dies in a child process, so the list in this process stays empty; in a release
    // build the call runs here and must append nothing. The final check therefore holds for both.
    EXPECT_DEBUG_DEATH(shore_records<Corner>(corners, water, {}, cache, 2, 5, out), "corner range");
    EXPECT_DEBUG_DEATH(shore_records<Corner>(corners, water, {}, cache, 3, 2, out), "corner range");
    // The range 0 to 3 would fit the short list, but the call is refused because the list's length
    // differs from the corner count.
    EXPECT_DEBUG_DEATH(shore_records<Corner>(corners, short_water, {}, cache, 0, 3, out), "one entry per corner");
    EXPECT_TRUE(out.empty());
}

// A 4-texel-wide image: texel (x, y) at byte (y x 4 + x) x 4.
std::vector<std::uint8_t> image_of(std::size_t width, std::size_t height, std::uint8_t alpha = 255) {
    std::vector<std::uint8_t> rgba(width * height * 4);
    // Red is the texel's index and green twice that, so a mean tells which texels went into it;
    // blue is constant.
    for (std::size_t i = 0; i < width * height; ++i) {
        rgba[i * 4] = static_cast<std::uint8_t>(i);
        rgba[i * 4 + 1] = static_cast<std::uint8_t>(2 * i);
        rgba[i * 4 + 2] = 200;
        rgba[i * 4 + 3] = alpha;
    }
    return rgba;
}

TEST(WaterCellColours, MeansOfTheOpaqueTexels) {
    auto rgba = image_of(4, 4);
    rgba[5 * 4 + 3] = 0;  // texel (1, 1) is clear
    // The image is 64 bytes long. In the fourth rectangle texel (4, 3) would start at byte 64, so
    // it is skipped like those after it. The two wrapping rectangles end at row 1 and column 2,
    // before they start.
    const RgbaImageView image{rgba, 4};
    const std::vector<TextureRect> rects{
        {0, 0, 2, 1},       // texels 0 and 1
        {0, 0, 2, 2},       // 0, 1, 4 (5 is clear)
        {1, 1, 0, 3},       // width 0
        {3, 3, 4, 4},       // past the image's right and bottom: only texel 15
        {0, 0xFFFF, 4, 2},  // the row end wraps: empty
        {0xFFFE, 0, 4, 1},  // the column end wraps: empty
        {1, 1, 1, 1},       // the one clear texel
    };
    const auto got = texture_cell_colours(rects, image);
    ASSERT_EQ(got.size(), rects.size());
    EXPECT_EQ(got[0], (CellColour{1, 0.5f, 1.0f, 200.0f}));
    // Texels 0, 1 and 4 have reds that add up to 5, divided by the three counted texels and not by
    // the rectangle's four.
    EXPECT_EQ(got[1], (CellColour{1, 5.0f / 3.0f, 10.0f / 3.0f, 200.0f}));
    EXPECT_EQ(got[2].found, 0u);
    EXPECT_EQ(got[3], (CellColour{1, 15.0f, 30.0f, 200.0f}));
    EXPECT_EQ(got[4].found, 0u);
    EXPECT_EQ(got[5].found, 0u);
    EXPECT_EQ(got[6].found, 0u);

    const auto clear = image_of(4, 4, 0);
    EXPECT_EQ(texture_rect_average(rects, {clear, 4})[1].found, 0u);
    EXPECT_TRUE(texture_rect_average({}, image).empty());
}

TEST(WaterCellColours, ShortRowsReadTheImageAtItsRowLength) {
    // Row length 2 over the same bytes: texel (0, 1) is byte 8, the third texel.
    const auto rgba = image_of(4, 1);
    // The second rectangle starts at texel (0, 2), byte (2 x 2 + 0) x 4 = 16, just past the 16
    // bytes there are.
    const std::vector<TextureRect> rects{{0, 1, 1, 1}, {0, 2, 2, 2}};
    const auto got = texture_rect_average(rects, {rgba, 2});
    EXPECT_EQ(got[0], (CellColour{1, 2.0f, 4.0f, 200.0f}));
    EXPECT_EQ(got[1].found, 0u);  // below the image's bytes
}

TEST(WaterRipple, EachTexelAveragesTheBlockUnderIt) {
    std::vector<RippleTexel> level(16);
    for (std::size_t i = 0; i < 16; ++i) {
        const double v = static_cast<double>(i);
        // The squares show that the values themselves are averaged: for texel 3 their mean is
        // 160.5, while the square of the mean 12.5 would be 156.25.
        level[i] = {v, -v, v * v, 1.0};
    }
    const auto half = reduce_ripple_level(level, 4, 2, 0, 4);
    ASSERT_EQ(half.size(), 4u);
    // Texel 3 (x 2, y 2 of the source) averages 10, 11, 14 and 15.
    EXPECT_EQ(half[3], (RippleTexel{12.5, -12.5, (100.0 + 121.0 + 196.0 + 225.0) * 0.25, 1.0}));
    EXPECT_EQ(half[0], (RippleTexel{2.5, -2.5, (0.0 + 1.0 + 16.0 + 25.0) * 0.25, 1.0}));
    EXPECT_EQ(half[1][0], 4.5);
    EXPECT_EQ(half[2][0], 10.5);

    // A part of the level must equal the same texels of the whole, so a level can be built in
    // pieces; part[0] is output texel 1.
    const auto part = reduce_ripple_level(level, 4, 2, 1, 3);
    ASSERT_EQ(part.size(), 2u);
    EXPECT_EQ(part[0], half[1]);
    EXPECT_EQ(part[1], half[2]);

    const auto one = reduce_ripple_level(half, 2, 1, 0, 1);
    ASSERT_EQ(one.size(), 1u);
    // Halving twice gives the mean of the numbers 0 to 15, as each step weighs its four texels
    // alike.
    EXPECT_EQ(one[0][0], 7.5);
    EXPECT_TRUE(reduce_ripple_level(level, 4, 2, 2, 2).empty());
}

TEST(WaterRippleDeathTest, BlocksOutsideTheSourceGiveNothing) {
    const std::vector<RippleTexel> level(16);
    // Each call breaks another condition: a fifth texel would need source rows 4 and 5, three
    // blocks need 6 texels from a row of 4, a width of 0 cannot be divided by, and 12 texels lack
    // the last row.
    EXPECT_DEBUG_DEATH(EXPECT_TRUE(reduce_ripple_level(level, 4, 2, 0, 5).empty()), "ripple block");
    EXPECT_DEBUG_DEATH(EXPECT_TRUE(reduce_ripple_level(level, 4, 3, 0, 1).empty()), "ripple block");
    EXPECT_DEBUG_DEATH(EXPECT_TRUE(reduce_ripple_level(level, 4, 0, 0, 1).empty()), "ripple block");
    EXPECT_DEBUG_DEATH(EXPECT_TRUE(reduce_ripple_level(std::span(level).first(12), 4, 2, 0, 4).empty()),
                       "ripple block");
}

}  // namespace
}  // namespace tw::remaster::water
