#include "native/water/classify.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tw::remaster::water {
namespace {

WaterCorner at(std::int16_t x, std::int16_t y, std::int16_t z, std::array<std::uint8_t, 3> colour = {40, 80, 200},
               std::uint8_t flags = 0, std::uint16_t u = 0) {
    WaterCorner c;
    c.x = x;
    c.y = y;
    c.z = z;
    c.colour = colour;
    c.flags = flags;
    c.u = u;
    return c;
}

// A level triangle at height y over (x, z) .. (x + 100, z + 100).
std::vector<WaterCorner> level(std::int16_t x, std::int16_t z, std::int16_t y = 0,
                               std::array<std::uint8_t, 3> colour = {40, 80, 200}, std::uint8_t flags = 0,
                               std::uint16_t u = 0) {
    return {at(x, y, z, colour, flags, u), at(static_cast<std::int16_t>(x + 100), y, z, colour, flags, u),
            at(x, y, static_cast<std::int16_t>(z + 100), colour, flags, u)};
}

std::vector<WaterCorner> join(std::initializer_list<std::vector<WaterCorner>> parts) {
    std::vector<WaterCorner> out;
    for (const auto& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

TEST(WaterClassify, FlatBlueTrianglesAreWater) {
    // 15 degrees of tilt over 100 units: about 27 units of height.
    std::vector<WaterCorner> tilted = level(0, 0);
    tilted[1].y = 27;
    // A 2 x 1 atlas: texel 0 blue, texel 1 transparent.
    const std::vector<std::uint8_t> rgba = {30, 60, 180, 255, 255, 255, 255, 0};
    const RgbaImageView image{rgba, 2};
    const std::vector<TextureRect> rects = {{0, 0, 1, 1}, {1, 0, 1, 1}};
    struct Case {
        const char* name;
        std::vector<WaterCorner> corners;
        bool with_atlas;
        bool water;
    } cases[] = {
        {"blue untextured, no asset entry", level(0, 0), false, true},
        {"tilted by 15 degrees", tilted, false, false},
        {"green", level(0, 0, 0, {40, 200, 60}), false, false},
        {"grey", level(0, 0, 0, {150, 160, 170}), false, false},
        {"zero area", {at(0, 0, 0), at(0, 0, 0), at(5, 0, 0)}, false, false},
        {"textured, no asset entry", level(0, 0, 0, {128, 128, 128}, kWaterTextured), false, false},
        {"textured on a blue rectangle", level(0, 0, 0, {128, 128, 128}, kWaterTextured), true, true},
        {"raw texture on a blue rectangle", level(0, 0, 0, {255, 0, 0}, kWaterTextured | kWaterRawTexture), true,
         true},
        {"modulated to red", level(0, 0, 0, {255, 0, 0}, kWaterTextured), true, false},
        {"rectangle without an opaque texel", level(0, 0, 0, {128, 128, 128}, kWaterTextured, 1), true, false},
        {"texel in no rectangle", level(0, 0, 0, {128, 128, 128}, kWaterTextured, 7), true, false},
    };
    for (const Case& k : cases) {
        const auto mask = classify_water(k.corners, k.with_atlas ? std::span<const TextureRect>(rects)
                                                                 : std::span<const TextureRect>{},
                                         k.with_atlas ? image : RgbaImageView{});
        ASSERT_EQ(mask.size(), k.corners.size()) << k.name;
        for (const std::uint8_t m : mask) EXPECT_EQ(m, k.water ? 1 : 0) << k.name;
    }
    // A rectangle under mostly sloping triangles is no water texture.
    std::vector<WaterCorner> mostly_sloped = join({level(0, 0, 0, {128, 128, 128}, kWaterTextured)});
    for (int i = 0; i < 2; ++i) {
        auto s = level(0, 0, 0, {128, 128, 128}, kWaterTextured);
        s[1].y = 80;
        mostly_sloped.insert(mostly_sloped.end(), s.begin(), s.end());
    }
    EXPECT_EQ(classify_water(mostly_sloped, rects, image)[0], 0);
}

TEST(WaterShores, LevelOutlineAndCrossings) {
    // No water: every record (0, 0), no stretch.
    const auto dry = level(0, 0, 0, {200, 10, 10});
    EXPECT_TRUE(shore_stretches(dry, std::vector<std::uint8_t>(3, 0)).empty());
    EXPECT_EQ(find_shore_stretches(dry, std::vector<std::uint8_t>(3, 0)), std::vector<ShoreRecord>(3));

    // A lake filling the mesh: its outline's two box edges give nothing,
    // the diagonal is one stretch.
    const auto lake = level(0, 0);
    const std::vector<std::uint8_t> wet(3, 1);
    EXPECT_EQ(shore_stretches(lake, wet), (std::vector<ShoreStretch>{{0, 100, 100, 0}}));

    // Two lake triangles sharing the diagonal: the diagonal is counted
    // twice and the rest runs along the box: no stretch.
    const auto square = join({level(0, 0), {at(100, 0, 0), at(100, 0, 100), at(0, 0, 100)}});
    EXPECT_TRUE(shore_stretches(square, std::vector<std::uint8_t>(6, 1)).empty());

    // Land triangles beside the square: two corners within 2 of the level
    // and one above give the stretch between the two; one wholly above and
    // one wholly below give none; one with a corner above and two below
    // crosses on two edges. The bank widens the box to z 300, so the
    // square's edge at z 100 becomes shore.
    const auto bank = std::vector<WaterCorner>{at(0, 1, 0), at(0, -50, 300), at(0, -2, 100)};
    const auto high = std::vector<WaterCorner>{at(0, -50, 0), at(50, -60, 0), at(0, -70, 50)};
    const auto low = std::vector<WaterCorner>{at(0, 10, 0), at(50, 20, 0), at(0, 30, 50)};
    const auto slope = std::vector<WaterCorner>{at(0, -10, 0), at(40, 10, 0), at(0, 10, 40)};
    const auto mesh = join({square, bank, high, low, slope});
    std::vector<std::uint8_t> mask(mesh.size(), 0);
    std::fill(mask.begin(), mask.begin() + 6, 1);
    EXPECT_EQ(shore_stretches(mesh, mask),
              (std::vector<ShoreStretch>{{0, 0, 0, 100}, {20, 0, 0, 20}, {0, 100, 100, 100}}));

    // The records: a water corner takes the nearest stretch; land corners 0.
    const auto records = find_shore_stretches(mesh, mask);
    ASSERT_EQ(records.size(), mesh.size());
    EXPECT_EQ(records[1].found, 1u);  // (100, 0): 80 from the slope's crossing, 100 from the others
    EXPECT_EQ(records[1].stretch, (ShoreStretch{20, 0, 0, 20}));
    EXPECT_FLOAT_EQ(records[1].distance, 80.0f);
    EXPECT_EQ(records[4].stretch, (ShoreStretch{0, 100, 100, 100}));  // (100, 100) lies on it
    EXPECT_EQ(records[4].distance, 0.0f);
    EXPECT_EQ(records[6], ShoreRecord{});

    // A water corner 1024 or more from every stretch: none, distance 1024.
    // (A square lake 3,000 wide, its outline on the box, crossed by land
    // only near its far corner.)
    const auto far = std::vector<WaterCorner>{at(0, 0, 0),       at(3000, 0, 0),    at(0, 0, 3000),
                                              at(3000, 0, 0),    at(3000, 0, 3000), at(0, 0, 3000),
                                              at(2900, -10, 2900), at(2950, 10, 2900), at(2900, 10, 2950)};
    std::vector<std::uint8_t> far_mask = {1, 1, 1, 1, 1, 1, 0, 0, 0};
    ASSERT_EQ(shore_stretches(far, far_mask).size(), 1u);
    const auto far_records = find_shore_stretches(far, far_mask);
    ASSERT_EQ(far_records.size(), 9u);
    EXPECT_EQ(far_records[0].found, 0u);
    EXPECT_EQ(far_records[0].distance, SHORE_MAX);

    // Two heights equally common among the water corners: the one seen
    // later is the level, so a bank at y 10 crosses it.
    const auto two = join({level(0, 0, 0), level(500, 500, 10),
                           std::vector<WaterCorner>{at(300, 10, 0), at(300, 10, 40), at(340, -20, 0)}});
    std::vector<std::uint8_t> two_mask(9, 0);
    std::fill(two_mask.begin(), two_mask.begin() + 6, 1);
    const auto crossing = shore_stretches(two, two_mask);
    ASSERT_FALSE(crossing.empty());
    EXPECT_EQ(crossing[0], (ShoreStretch{300, 0, 300, 40}));
}

}  // namespace
}  // namespace tw::remaster::water
