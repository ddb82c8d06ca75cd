#include <gtest/gtest.h>

#include <limits>

#include "native/light/point_lights.hpp"

namespace tw::remaster::light {
namespace {

LampCluster patch(std::uint32_t corners, float spread, draw::Rgb8 colour = {255, 160, 40}) {
    const float n = static_cast<float>(corners);
    return {100 * n, 200 * n, 300 * n, colour[0] * n, colour[1] * n, colour[2] * n, corners, spread};
}

LampPoint lamp_at(float x, float y, float z, float r = 1) { return {x, y, z, r, 0.5f, 0.25f, 220, 4, 0}; }

TEST(LightPointLights, LampsOfClusters) {
    std::vector<LampCluster> clusters{patch(3, 10), patch(4, 0), patch(1, 0), patch(9, 200), patch(4, 0, {0, 0, 0})};
    const std::vector<LampPoint> lamps = lamps_from_clusters(std::move(clusters));
    EXPECT_TRUE(clusters.empty());
    ASSERT_EQ(lamps.size(), 3u);  // three corners and one make none
    for (const LampPoint& l : {lamps[0], lamps[1]}) {
        EXPECT_EQ(l.x, 100.0f);
        EXPECT_EQ(l.y, 200.0f - 64.0f);
        EXPECT_EQ(l.z, 300.0f);
        // The same colour whatever the number of corners.
        EXPECT_EQ(l.r, 1.0f);
        EXPECT_EQ(l.g, 160.0f / 255.0f);
        EXPECT_EQ(l.b, 40.0f / 255.0f);
        EXPECT_NEAR(l.g, 0.627f, 0.0005f);
        EXPECT_NEAR(l.b, 0.157f, 0.0005f);
        EXPECT_EQ(l.inner_radius, 0.0f);
    }
    EXPECT_EQ(lamps[0].reach, 220.0f);  // spread 0
    EXPECT_EQ(lamps[0].count, 4u);
    EXPECT_EQ(lamps[1].reach, 300.0f);  // spread 200
    EXPECT_EQ(lamps[1].count, 9u);
    // A black patch divides by 1, not 0.
    EXPECT_EQ(lamps[2].r, 0.0f);
}

TEST(LightPointLights, NearestFirstAndStable) {
    const std::vector<LampPoint> lamps{lamp_at(300, 0, 0), lamp_at(0, -100, 0), lamp_at(0, 0, 100),
                                       lamp_at(std::numeric_limits<float>::quiet_NaN(), 0, 0), lamp_at(50, 0, 0)};
    std::vector<const LampPoint*> order;
    for (const LampPoint& l : lamps) order.push_back(&l);
    order_lamps_nearest(order, {0, 0, 0});
    // 50 first; the two at 100 keep their order; a distance that is not a
    // number goes last.
    const std::vector<const LampPoint*> want{&lamps[4], &lamps[1], &lamps[2], &lamps[0], &lamps[3]};
    EXPECT_EQ(order, want);
}

TEST(LightPointLights, EntriesOfTheChosenLamps) {
    // 17 lamps at equal distance: the first 16 in the frame's order.
    std::vector<LampPoint> lamps;
    for (int i = 0; i < 17; ++i) lamps.push_back(lamp_at(i % 2 ? 100.0f : -100.0f, 0, 0, float(i)));
    std::vector<const LampPoint*> order;
    for (const LampPoint& l : lamps) order.push_back(&l);
    order_lamps_nearest(order, {0, 0, 0});
    const std::vector<PointLightEntry> entries = point_light_entries(order, kMaxPointLights, 2.0f);
    ASSERT_EQ(entries.size(), 16u);
    for (std::size_t i = 0; i < entries.size(); ++i) {
        SCOPED_TRACE(i);
        const LampPoint& l = lamps[i];
        EXPECT_EQ(entries[i][0], (std::array<float, 4>{l.x, 0, 0, 220}));
        EXPECT_EQ(entries[i][1], (std::array<float, 4>{2.0f * float(i), 1.0f, 0.5f, 0}));
    }
    // A frame without lamps fills no entry.
    EXPECT_TRUE(point_light_entries({}, kMaxPointLights, 1.0f).empty());
}

}  // namespace
}  // namespace tw::remaster::light
