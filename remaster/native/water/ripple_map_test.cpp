/*
 * Pins the ripple texture to its seeds and checks the shape of its levels. The first draws are
 * compared with known numbers, so a change to the generator or to the order of draws fails here.
 * The base level is then rebuilt apart from the shared map and compared with its first and last
 * levels.
 */
#include <gtest/gtest.h>

#include <cmath>

#include "native/draw/element_rules.hpp"
#include "native/water/ripple_map.hpp"

namespace tw::remaster::water {
namespace {

TEST(RippleMap, WavesAndWebFromTheirSeeds) {
    const std::vector<RippleWave> waves = ripple_waves();
    ASSERT_EQ(waves.size(), kRippleWaves);
    EXPECT_EQ(waves[0].kx, 0);
    EXPECT_EQ(waves[0].kz, 24);
    // For (0, 24) this is 24^-1.6 x (0.75 x 0.0877 + 0.25), about 0.00619 x 0.3158.
    EXPECT_NEAR(waves[0].amplitude, 0.0019544, 5e-8);
    EXPECT_NEAR(waves[0].phase, 1.30305, 5e-6);
    EXPECT_EQ(waves[1].kx, -7);
    EXPECT_EQ(waves[1].kz, 26);
    for (const RippleWave& w : waves) {
        const double k = std::hypot(w.kx, w.kz);
        EXPECT_GE(k, 2);
        EXPECT_LE(k, 30);
    }
    const std::vector<std::array<double, 2>> web = random_points(kRippleWebPoints, kRippleWebSeed);
    ASSERT_EQ(web.size(), kRippleWebPoints);
    EXPECT_NEAR(web[0][0], 0.8597941, 5e-8);
    EXPECT_NEAR(web[0][1], 0.3943013, 5e-8);
}

TEST(RippleMap, LevelsAreBuiltOnceAndAverageDown) {
    const std::vector<std::vector<std::uint8_t>>& map = ripple_map();
    EXPECT_EQ(&map, &ripple_map());  // one map for the whole run
    ASSERT_EQ(map.size(), kRippleLevels);
    for (std::size_t m = 0; m < kRippleLevels; ++m) {
        const std::size_t side = kRippleSize >> m;
        EXPECT_EQ(map[m].size(), 4 * side * side) << m;
    }
    const std::vector<RippleTexel> base = ripple_base_level();
    double peak_slope = 0, peak_height = 0;
    RippleTexel mean{};
    for (const RippleTexel& t : base) {
        peak_slope = std::max({peak_slope, std::abs(t[0]), std::abs(t[1])});
        peak_height = std::max(peak_height, std::abs(t[2]));
        EXPECT_GE(t[3], 0.0);
        EXPECT_LE(t[3], 1.0);
        for (std::size_t c = 0; c < 4; ++c) mean[c] += t[c] / double(base.size());
    }
    // Normalised: the largest slope and height are exactly 1.
    EXPECT_DOUBLE_EQ(peak_slope, 1.0);
    EXPECT_DOUBLE_EQ(peak_height, 1.0);
    // The base was computed a second time, so equal bytes also show that the build repeats itself.
    EXPECT_EQ(map[0], pack_ripple_level(base));
    // The last level is one texel: the whole map's mean.
    const std::vector<std::uint8_t> last = pack_ripple_level({mean});
    // Averaging level by level adds in another order than the single sum, so a value near a half
    // may round to the neighbouring byte.
    for (std::size_t c = 0; c < 4; ++c) EXPECT_NEAR(map[8][c], last[c], 1) << c;
}

TEST(RippleMap, Packing) {
    // Slopes of -3 and 3 are held at bytes 0 and 255, and a web of 0.5 gives 127.5, rounded up to
    // 128. The byte for a NaN height is compared with itself, so the test sets no value for it.
    const std::vector<std::uint8_t> p = pack_ripple_level({{-1, 1, 0, 0.5}, {-3, 3, 0.002, 2}, {0, 0, NAN, NAN}});
    EXPECT_EQ(p, (std::vector<std::uint8_t>{0, 255, 128, 128, 0, 255, 128, 255, 128, 128, p[10], 0}));
}

}  // namespace
}  // namespace tw::remaster::water
