/*
 * Checks the target arithmetic with literal cases: sizes, the scale search against a limit, the
 * clear colour, and the resolve for the combinations of the two masks. The edge inputs are zero
 * sizes, a zero scale, a limit nothing fits, and mask values next to the half-way point.
 */
#include "native/composite/targets.hpp"

#include <gtest/gtest.h>

namespace tw::remaster::composite {
namespace {

// The zero display counts as 1 x 1, so its width is 3 x (1 + 2 x 2) = 15 and its height 3.
TEST(CompositeTargets, SizeByScaleAndMargin) {
    struct Case {
        std::uint32_t width, height, scale, margin;
        TargetSize want;
    } cases[] = {
        {320, 224, 1, 0, {320, 224}},
        {320, 224, 4, 53, {4 * 426, 896}},
        {0, 0, 3, 2, {15, 3}},  // a display of 0 counts as 1
        {512, 240, 7, 0, {3584, 1680}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(target_size(c.width, c.height, c.scale, c.margin), c.want) << c.width << "x" << c.height;
}

// The clamped case is a near miss: 512 + 2 x 427 = 1366 columns, which make 8196 at scale 6, four
// over the limit, and 6830 at scale 5. In the last case the fixed display height of 240 exceeds
// 100 as well.
TEST(CompositeTargets, ScaleClampedToTheDeviceLimit) {
    // 32:9 on a 512-wide display: margin round((32/9 x 0.75 - 1) x 512 / 2) = 427.
    struct Case {
        const char* name;
        std::uint32_t wanted, width, margin, limit;
        ScaleChoice want;
    } cases[] = {
        {"4:3 at 7 fits 16,384", 7, 320, 0, 16384, {7, false}},
        {"32:9 of 320 at 7 fits 16,384", 7, 320, 267, 16384, {7, false}},
        {"32:9 of 512 at 7 is beyond 8,192", 7, 512, 427, 8192, {5, true}},
        {"scale 0 is taken as 1", 0, 320, 0, 16384, {1, false}},
        {"nothing fits: scale 1", 4, 512, 0, 100, {1, true}},
    };
    for (const Case& c : cases) EXPECT_EQ(choose_scale(c.wanted, c.width, 240, c.margin, c.limit), c.want) << c.name;
}

// 129 rounds down to 16 in 5 bits and widens to 132, while 7 drops to 0.
TEST(CompositeTargets, ClearColourIsTheConsolesFifteenBitColour) {
    const std::array<float, 4> c = clear_colour(255, 129, 7);
    EXPECT_FLOAT_EQ(c[0], 1.0f);
    EXPECT_FLOAT_EQ(c[1], 132 / 255.0f);
    EXPECT_FLOAT_EQ(c[2], 0.0f);
    EXPECT_FLOAT_EQ(c[3], 1.0f);
}

// Mask values 127 and 128 fall on opposite sides of the threshold, so that case resolves as layer
// only.
TEST(CompositeTargets, ResolveByCoverage) {
    struct Case {
        const char* name;
        std::array<std::uint8_t, 3> colour;
        std::uint8_t red, green;
        std::array<std::uint8_t, 3> want;
    } cases[] = {
        {"2D only goes to 15-bit colour", {255, 129, 7}, 0, 255, {255, 132, 0}},
        {"both: a channel below 8 becomes 0", {7, 8, 200}, 255, 255, {0, 8, 200}},
        {"native only unchanged", {255, 129, 7}, 255, 0, {255, 129, 7}},
        {"neither (the base picture) unchanged", {3, 129, 7}, 0, 0, {3, 129, 7}},
        {"red 127 is below half", {255, 129, 7}, 127, 128, {255, 132, 0}},
    };
    for (const Case& c : cases) EXPECT_EQ(resolve_pixel(c.colour, c.red, c.green), c.want) << c.name;
}

}  // namespace
}  // namespace tw::remaster::composite
