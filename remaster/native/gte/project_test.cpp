/*
 * Checks the projector against hand-worked numbers and against plainer forms of the same sums. The
 * fixed cases send a few triangles and quads through one simple camera and window, so that each
 * status, bucket and screen corner can be worked out on paper. The rounding test holds
 * gte_input_point against draw::round_half_away_held, and the block test holds
 * facing_screen_corners against fine_screen_corner and screen_area. The random engines have fixed
 * seeds, so a failing case comes back on the next run.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "native/gte/project.hpp"

namespace tw::remaster::gte {
namespace {

// An identity rotation, 4096 being 1.0, with the model pushed along z: a corner's camera depth is
// its own z plus `depth`.
ProjectionTransform camera(std::int32_t depth = 1000) {
    ProjectionTransform p;
    p.gte_rotation = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
    p.gte_translation = {0, 0, depth};
    return p;
}

// The screen centre is (160, 120) in 16.16 and H is 256, so under camera() a corner 100 to the
// right at depth 1000 lands 25.6 pixels right of the centre.
ProjectionWindow window(std::uint32_t far = 100000) { return {0.0f, 320.0f, far, 160 << 16, 120 << 16, 256}; }

// Facing the eye: clockwise on the screen, whose y runs down.
const std::vector<Float3> kFacing{{0, 0, 0}, {100, 0, 0}, {0, 100, 0}};
// Swapping the last two corners turns the sign of the screen area: in whole pixels at depth 1000
// kFacing gives 25 x 25 = 625 and this gives -625.
const std::vector<Float3> kAway{{0, 0, 0}, {0, 100, 0}, {100, 0, 0}};

TEST(GteProjector, StatusOfAPrimitive) {
    struct Case {
        const char* what;
        std::vector<Float3> corners;
        ProjectorMode mode;
        std::int32_t depth;
        std::uint32_t far;
        std::uint8_t status;
        std::int32_t shift_x = 0;  // the camera's x translation
    };
    // The cases shift the camera by 3000, which puts the second corner at 33000, above the 32767
    // IR1 can hold; 30000 alone would fit.
    const std::vector<Float3> saturated{{0, 0, 0}, {30000, 0, 0}, {0, 100, 0}};  // IR1 held, shifted: 1 << 24
    // The third corner ends at depth -1000. Bit 18 is in kCharacterFlagMask but not in
    // kWorldFlagMask, so the same triangle is refused on a character and drawn in the world.
    const std::vector<Float3> behind{{0, 0, 0}, {100, 0, 0}, {0, 100, -2000}};   // SZ held: 1 << 18
    const std::vector<Float3> all_behind{{0, 0, -2000}, {100, 0, -2000}, {0, 100, -2000}};
    // The first three corners are kFacing's and only the fourth overflows, so the status tells
    // whether a mode looks at that corner's flags.
    const std::vector<Float3> quad_far_corner{{0, 0, 0}, {100, 0, 0}, {0, 100, 0}, {30000, 0, 0}};
    // At depth 1000 these land at x = 160 - 512 = -352 and 160 - 256 = -96, all left of the edge
    // at 0.
    const std::vector<Float3> left_of_window{{-2000, 0, 0}, {-1000, 0, 0}, {-2000, 100, 0}};
    const std::vector<Float3> below_line_224{{0, 500, 0}, {100, 500, 0}, {0, 600, 0}};
    // The far bound is tested to the unit: depth 1000 gives bucket 250, and 250 x 4 = 1000 is
    // refused at far 1000 but taken at 1001. Depth 3 falls in bucket 0.
    const Case cases[] = {
        {"accepted", kFacing, ProjectorMode::World, 1000, 100000, kProjectionAccepted},
        {"facing away", kAway, ProjectorMode::World, 1000, 100000, kProjectionFacingAway},
        {"held IR in the world", saturated, ProjectorMode::World, 1000, 100000, kProjectionOverflow, 3000},
        {"held IR on a character", saturated, ProjectorMode::Character, 1000, 100000, kProjectionOverflow, 3000},
        {"held SZ in the world: the deepest corner counts", behind, ProjectorMode::World, 1000, 100000,
         kProjectionAccepted},
        {"held SZ in the world: too near", all_behind, ProjectorMode::World, 1000, 100000, kProjectionDepth},
        {"held SZ on a character", behind, ProjectorMode::Character, 1000, 100000, kProjectionOverflow},
        {"a quad's fourth corner in the world", quad_far_corner, ProjectorMode::World, 1000, 100000, kProjectionOverflow,
         3000},
        {"a quad's fourth corner on a character", quad_far_corner, ProjectorMode::Character, 1000, 100000,
         kProjectionAccepted, 3000},
        {"bucket x 4 reaches far", kFacing, ProjectorMode::World, 1000, 1000, kProjectionDepth},
        {"bucket x 4 below far", kFacing, ProjectorMode::World, 1000, 1001, kProjectionAccepted},
        {"depth 3 in the world", kFacing, ProjectorMode::World, 3, 100000, kProjectionDepth},
        {"left of the window", left_of_window, ProjectorMode::World, 1000, 100000, kProjectionOffScreen},
        {"left of the window on a character", left_of_window, ProjectorMode::Character, 1000, 100000,
         kProjectionAccepted},
        {"below line 224", below_line_224, ProjectorMode::World, 1000, 100000, kProjectionOffScreen},
    };
    for (const Case& c : cases) {
        // The fine projection may move the corners, but in these cases it must not change the
        // verdict.
        for (const bool fine : {false, true}) {
            ProjectionTransform t = camera(c.depth);
            t.gte_translation[0] = c.shift_x;
            const ProjectedPrimitive p = project_primitive(c.corners, c.mode, fine, t, window(c.far));
            EXPECT_EQ(p.status, c.status) << c.what << (fine ? " (fine)" : "");
        }
    }
}

TEST(GteProjector, BucketsAndCorners) {
    // The camera depths are 1000, 1040 and 1080, so the bucket shows which corner a mode takes its
    // depth from: 270 or 250.
    const std::vector<Float3> slanted{{0, 0, 0}, {100, 0, 40}, {0, 100, 80}};
    const auto project = [&](ProjectorMode mode, bool fine) {
        return project_primitive(slanted, mode, fine, camera(), window());
    };
    EXPECT_EQ(project(ProjectorMode::World, false).bucket, 1080u / 4);
    EXPECT_EQ(project(ProjectorMode::Character, false).bucket, 1080u / 4);
    EXPECT_EQ(project(ProjectorMode::CharacterNear, false).bucket, 1000u / 4);

    const ProjectedPrimitive coarse = project(ProjectorMode::World, false);
    EXPECT_EQ(coarse.count, 3u);
    EXPECT_EQ(coarse.corners[1], (ScreenCorner{160 + 24, 120, 1040}));  // 256 x 100 / 1040 = 24.6, floored
    const ProjectedPrimitive fine = project(ProjectorMode::World, true);
    EXPECT_EQ(fine.corners[1], (ScreenCorner{static_cast<float>(256.0 * 100 / 1040 + 160), 120, 1040}));

    // Whole-pixel offsets in the fine projection.
    ProjectionWindow half = window();
    // Half a pixel in 16.16. Corner 0 lies on the axis, so its x is the offset alone, and 160.0
    // rather than 160.5 shows the fraction dropped.
    half.ofx += 0x8000;
    EXPECT_EQ(project_primitive(slanted, ProjectorMode::World, true, camera(), half).corners[0].x, 160.0f);

    // Fractional corners reach the GTE rounded.
    const std::vector<Float3> fractional{{0.4f, 0, 0}, {100.5f, 0, 0}, {0, 99.5f, 0}};
    // Depth 256 with H 256 makes one unit one pixel, so the screen shows the rounded input
    // directly: 100.5 as 101 and 99.5 as 100.
    const ProjectedPrimitive r = project_primitive(fractional, ProjectorMode::World, false, camera(256), window());
    EXPECT_EQ(r.corners[1].x, 160.0f + 101.0f);
    EXPECT_EQ(r.corners[2].y, 120.0f + 100.0f);
}

TEST(GteProjector, InputPointsRoundHalfAwayFromZero) {
    EXPECT_EQ(gte_input_point({10.5f, -10.5f, 40000.0f}), (ShortVector{11, -11, 32767}));
    EXPECT_EQ(gte_input_point({10.49f, -40000.0f, std::nanf("")}), (ShortVector{10, -32768, 0}));
    // Each value as round_half_away_held rounds and holds it: halves and
    // near-halves, both ends of the range and past them, infinities, NaN.
    const float inf = std::numeric_limits<float>::infinity();
    // 0.49999997 is the largest float below a half: adding 0.5 to it in single precision gives
    // 1.0, so it catches rounding done that way.
    std::vector<float> values{0.0f, -0.0f, 0.5f, -0.5f, 0.49999997f, -0.49999997f, 32766.5f, 32767.0f, 32767.5f,
                              -32768.0f, -32768.5f, -32767.5f, 1e9f, -1e9f, inf, -inf, std::nanf(""), 4194304.5f,
                              8388609.0f, 1e-40f};
    std::mt19937 engine(3);
    std::uniform_real_distribution<float> any(-33000.0f, 33000.0f);
    // A third of the values are put on multiples of 0.5, as random floats would hardly ever hit an
    // exact half.
    for (int k = 0; k < 3000; ++k) values.push_back(k % 3 == 0 ? std::round(any(engine) * 2.0f) / 2.0f : any(engine));
    for (std::size_t k = 0; k < values.size(); ++k) {
        // The wrapped offsets bring each value once into each of the three places, with different
        // neighbours.
        const Float3 p{values[k], values[(k + 7) % values.size()], values[(k + 13) % values.size()]};
        ShortVector want{};
        for (std::size_t i = 0; i < 3; ++i) {
            want[i] = static_cast<std::int16_t>(draw::round_half_away_held(p[i], -32768, 32767));
        }
        ASSERT_EQ(gte_input_point(p), want) << p[0] << " " << p[1] << " " << p[2];
    }
}

// Primitives' first corners projected four primitives at a time give every
// bit the one-corner form gives, and the facing list screen_area gives:
// both forms of the transform, counts that leave every part of a last
// block, depths below 1, at 0, negative and NaN.
TEST(GteProjector, FacingCornersInBlocksMatchOneAtATime) {
    std::mt19937 engine(58);
    std::uniform_real_distribution<float> position(-4000.0f, 4000.0f);
    std::uniform_real_distribution<double> unit(-1.0, 1.0);
    std::uniform_int_distribution<int> rotation(-4096, 4096);
    std::uniform_int_distribution<int> translation(-3000, 3000);
    // Compared as bit patterns, because a NaN is unequal to itself as a float and -0 would pass
    // for +0.
    const auto bits = [](const ScreenCorner& s) {
        return std::array<std::uint32_t, 3>{std::bit_cast<std::uint32_t>(s.x), std::bit_cast<std::uint32_t>(s.y),
                                            std::bit_cast<std::uint32_t>(s.depth)};
    };
    for (int round = 0; round < 300; ++round) {
        ProjectionTransform t;
        t.has_double = round % 2 == 0;
        for (auto& row : t.transform.rotation)
            for (double& v : row) v = unit(engine);
        for (double& v : t.transform.translation) v = unit(engine) * 3000.0;
        for (auto& v : t.gte_rotation) v = static_cast<std::int16_t>(rotation(engine));
        for (auto& v : t.gte_translation) v = translation(engine);
        // The x offset has fraction bits in all rounds but the first; the y offset is whole pixels
        // and turns negative after round 120.
        t.ofx = static_cast<std::int32_t>(static_cast<std::uint32_t>(160 + round) << 16) | (round * 977 & 0xFFFF);
        t.ofy = (120 - round) * 65536;
        t.h = static_cast<std::uint16_t>(round * 37 % 1000);
        // 0 to 14 primitives: none at all, full blocks, and last blocks holding one, two or three.
        const std::size_t count = static_cast<std::size_t>(round % 15);
        std::vector<std::array<Float3, 3>> primitives(count);
        for (auto& p : primitives)
            for (Float3& c : p) c = {position(engine), position(engine), position(engine)};
        if (round % 5 == 1 && count > 0) primitives.back()[1] = {std::numeric_limits<float>::quiet_NaN(), 0, 0};
        if (round % 7 == 2 && count > 0) {
            // Depth exactly 0.5 and 0 in camera space under an identity rotation.
            t.has_double = true;
            t.transform = draw::kIdentityTransform;
            primitives[0][0] = {10, 20, 0.5f};
            primitives[0][2] = {-10, 20, 0};
        }
        const std::size_t blocks = (count + kFacingBlock - 1) / kFacingBlock;
        // Unused places of the last block hold a huge x; if they were judged, a number of `count`
        // or more could turn up in the facing list.
        std::vector<Float3> placed(3 * kFacingBlock * blocks, Float3{1e30f, 0, 0});
        // Primitive 5, corner 2: its block starts at 3 x 4 = 12, it is second in the block (+1)
        // and corner 2 lies 8 further on, which gives 21.
        const auto place = [](std::size_t i, std::size_t k) {
            return 3 * (i - i % kFacingBlock) + i % kFacingBlock + kFacingBlock * k;
        };
        for (std::size_t i = 0; i < count; ++i)
            for (std::size_t k = 0; k < 3; ++k) placed[place(i, k)] = primitives[i][k];
        std::vector<ScreenCorner> screens(placed.size(), ScreenCorner{-7, -7, -7});
        // Four places more than needed, so that the list's size is not what limits the count.
        std::vector<std::uint32_t> facing(count + 4, 99);
        const std::size_t got = facing_screen_corners(placed, count, t, screens, facing);

        std::vector<std::uint32_t> want;
        for (std::size_t i = 0; i < count; ++i) {
            std::array<ScreenCorner, 3> one{};
            for (std::size_t k = 0; k < 3; ++k) {
                one[k] = fine_screen_corner(primitives[i][k], t);
                EXPECT_EQ(bits(screens[place(i, k)]), bits(one[k]))
                    << "round " << round << " primitive " << i << " corner " << k;
            }
            // A NaN area compares false here, so such a primitive must be missing from the block
            // form's list too.
            if (screen_area(one[0], one[1], one[2]) > 0.0) want.push_back(static_cast<std::uint32_t>(i));
        }
        EXPECT_EQ(std::vector<std::uint32_t>(facing.begin(), facing.begin() + static_cast<std::ptrdiff_t>(got)), want)
            << "round " << round;
    }
}

}  // namespace
}  // namespace tw::remaster::gte
