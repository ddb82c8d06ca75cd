/*
 * Checks each step of the frame's lighting alone, then the whole path from a capture and draw
 * lists to the uniform's words. The early tests feed small inputs whose answers can be worked out
 * by hand: rigs, the shadow fit, the running bounds, the lamp choice, the debug switch and the
 * trace line. FrameRecordAndUniform then runs `frame_lighting` on the lists from `lit_lists` and
 * follows the result into `light_uniform_words` and `write_light_uniform`. That test also sets
 * process-wide environment variables, so each must be set before the call that reads it and
 * removed afterwards.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <limits>
#include <cstdlib>
#include <random>

#include "native/light/frame/frame_lighting.hpp"

namespace tw::remaster::light {
namespace {

// The start byte is decided before the area word: area 42 gives Dungeon with byte 0, but Outdoor
// with byte 3 and Battle with byte 2. The other rows vary the area word alone, including the
// neighbours 323 and 324, which fall on different sides of a boundary.
TEST(FrameLighting, RigForThePlaceShown) {
    struct Case {
        std::uint8_t start;
        std::uint16_t area;
        LightKind want;
    } cases[] = {{0, 42, LightKind::Dungeon},   {0, 500, LightKind::Interior},  {0, 443, LightKind::Interior},
                 {0, 323, LightKind::Outdoor},  {0, 372, LightKind::Outdoor},  {0, 324, LightKind::Interior},
                 {0, 470, LightKind::Dungeon},  {0, 523, LightKind::Interior}, {3, 42, LightKind::Outdoor},
                 {2, 42, LightKind::Battle}};
    for (const Case& c : cases) {
        scene::CaptureRecord capture;
        capture.tick_start_byte = c.start;
        capture.area_word = c.area;
        EXPECT_EQ(choose_light_rig(capture).kind, c.want) << c.area << " " << int(c.start);
    }
    const LightRig outdoor = light_rig_preset(LightKind::Outdoor);
    // The pattern is about -0.499975. Comparing bits makes even a change in the last place fail,
    // which a printed decimal might hide.
    EXPECT_EQ(std::bit_cast<std::uint32_t>(outdoor.sun_dir[2]), 0xBEFFFCBAu);
    EXPECT_EQ(outdoor.lamp_strength, 1.1f);
    EXPECT_EQ(light_rig_preset(LightKind::Dungeon).lamp_strength, 1.8f);
    EXPECT_EQ(light_kind_name(LightKind::Interior), "Interior");
}

TEST(FrameLighting, BattleRigFromTheGamesLights) {
    const LightRig rig = light_rig_preset(LightKind::Battle);  // the default block
    EXPECT_EQ(rig.kind, LightKind::Battle);
    for (std::size_t k = 0; k < 3; ++k) {
        // Both directions are unit vectors with equal parts, 1 / sqrt(3) = 0.57735; only the sign
        // tells sun from fill, on z for the sun and on x for the fill.
        EXPECT_NEAR(rig.sun_dir[k], k == 2 ? -0.57735f : 0.57735f, 1e-5);
        EXPECT_NEAR(rig.fill_dir[k], k == 0 ? -0.57735f : 0.57735f, 1e-5);
        EXPECT_FLOAT_EQ(rig.sky[k], 0.475f);
        EXPECT_FLOAT_EQ(rig.ground[k], 0.3f);
    }
    EXPECT_FLOAT_EQ(rig.sun[0], 0.675f);
    EXPECT_FLOAT_EQ(rig.fill[1], 0.375f);
    EXPECT_EQ(rig.de_light, 0.4f);

    // Light 1 brighter: it is the sun; a zero row travels nowhere, as -0.
    scene::GteLighting l;
    // Three words make one light's row, so light 0 has no direction and light 1 has (0, 4096, 0),
    // where 4096 stands for 1. The rig holds the direction of travel, hence the negated (0, -1, 0)
    // expected below.
    l.light = {0, 0, 0, 0, 4096, 0, 0, 0, 0};
    // Here a row is a colour channel and a column is a light: light 0 sums to 3000 and light 1 to
    // 6000, so light 1 becomes the sun.
    l.light_colour = {1000, 2000, 0, 1000, 2000, 0, 1000, 2000, 0};
    const LightRig second = battle_light_rig(l);
    EXPECT_EQ(second.sun_dir, (Float3{0, -1, 0}));
    for (const float v : second.fill_dir) {
        EXPECT_EQ(v, 0.0f);
        // -0 compares equal to 0, so the check above can't see the sign; this one pins it.
        EXPECT_TRUE(std::signbit(v));
    }
    EXPECT_FLOAT_EQ(second.sun[0], 2000.0f / 4096.0f * 1.35f);
    // Equal sums keep light 0.
    l.light_colour = {1000, 1000, 0, 1000, 1000, 0, 1000, 1000, 0};
    const LightRig equal = battle_light_rig(l);
    EXPECT_TRUE(std::signbit(equal.sun_dir[0]));
    // Light 1's direction has moved to the fill, which shows that light 0 won the tie of 2000
    // against 2000.
    EXPECT_EQ(equal.fill_dir, (Float3{0, -1, 0}));
}

// The shader's product of the stored matrix with (p, 1).
std::array<double, 4> apply(const Matrix4x4f& stored, const Float3& p) {
    std::array<double, 4> out{};
    for (std::size_t i = 0; i < 4; ++i) {
        // The first index picks the column, so the translation is `stored[3]`. The work is done in
        // double to add no float rounding of its own to the bounds checked later.
        out[i] = stored[0][i] * double(p[0]) + stored[1][i] * double(p[1]) + stored[2][i] * double(p[2]) + stored[3][i];
    }
    return out;
}

TEST(FrameLighting, ShadowFitAroundTheReceivers) {
    // One receiver: a 32 x 32 window; the direction (0, 0, 1) takes the
    // auxiliary axis (1, 0, 0), so x runs along -y.
    const Float3 p{5, 6, 7};
    const auto one = fit_shadow_map({0, 0, 1}, std::span(&p, 1), {});
    ASSERT_TRUE(one.has_value());
    // A window of 32 units over 2048 texels gives 32 / 2048 = 0.015625 units a texel. The same
    // window mapped to -1..1 gives the scale 2 / 32 = 1 / 16 in the matrix.
    EXPECT_EQ(one->texel_size, 0.015625f);
    EXPECT_EQ(one->matrix[1][0], -1.0f / 16.0f);  // row 0's y component
    EXPECT_EQ(one->matrix[0][1], 1.0f / 16.0f);   // row 1's x component
    EXPECT_EQ(one->matrix[3][3], 1.0f);
    const auto at = apply(one->matrix, p);
    EXPECT_NEAR(at[0], 0.0, 1e-6);
    EXPECT_NEAR(at[1], 0.0, 1e-6);
    // The depth range starts at -1545, which is 1552 before the receiver at z 7, and is 1568 long,
    // so it ends 16 behind it at 23. The receiver's depth is 1552 / 1568, about 0.99.
    EXPECT_NEAR(at[2], (7.0 + 1545.0) / 1568.0, 1e-6);

    // Any receivers land within -1..1 across and 0..1 deep.
    std::mt19937 rng(204);
    std::uniform_real_distribution<float> where(-3000, 3000);
    std::vector<Float3> receivers(200);
    for (Float3& r : receivers) r = {where(rng), where(rng), where(rng)};
    const Float3 dir{0.449978f, 0.739963f, -0.499975f};
    const auto fit = fit_shadow_map(dir, receivers, {});
    ASSERT_TRUE(fit.has_value());
    for (const Float3& r : receivers) {
        const auto q = apply(fit->matrix, r);
        EXPECT_LE(std::fabs(q[0]), 1.0);
        EXPECT_LE(std::fabs(q[1]), 1.0);
        EXPECT_GE(q[2], 0.0);
        EXPECT_LE(q[2], 1.0);
    }
    // A caster over the receivers far towards the light moves the near plane.
    const Float3 caster{0, 0, -5000};
    // The span has length 0, so this fit gets no casters and must give exactly the matrix of the
    // first call.
    const auto with_caster = fit_shadow_map({0, 0, 1}, std::span(&p, 1), std::span(&caster, 0));
    // It shares x and y with the receiver, so it lies straight over it; light travelling along +z
    // meets the smaller z first.
    const Float3 over{5, 6, -5000};
    const auto moved = fit_shadow_map({0, 0, 1}, std::span(&p, 1), std::span(&over, 1));
    EXPECT_EQ(with_caster->matrix, one->matrix);
    EXPECT_GE(apply(moved->matrix, over)[2], 0.0);
    EXPECT_GT(apply(moved->matrix, p)[2], at[2]);  // the depth range now reaches the caster
    EXPECT_FALSE(fit_shadow_map(dir, {}, {}).has_value());
}

// The running bounds give the library's fmin and fmax bits with the bound
// as the second operand, or with the value second when a tie takes the
// value: ties of zeros of either sign, infinities, NaN values, subnormals
// and random values, against bounds of every kind but NaN.
TEST(FrameLighting, RunningBoundsAreTheLibrarysMinAndMax) {
    // Called through pointers, so the operands go in the order written.
    double (*volatile library_min)(double, double) = std::fmin;
    double (*volatile library_max)(double, double) = std::fmax;
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    std::vector<double> values{0.0, -0.0, 1.0, -1.0, inf, -inf, nan, -nan, 4.9e-324, -4.9e-324, 1e308, -1e308};
    std::mt19937 rng(1601);
    std::uniform_real_distribution<double> any(-4000, 4000);
    for (int k = 0; k < 200; ++k) values.push_back(k % 4 == 0 ? std::round(any(rng)) : any(rng));
    // Compared as bits because == takes 0.0 and -0.0 as equal, and the sign of a tied zero is what
    // the template flag decides.
    const auto bits = [](double v) { return std::bit_cast<std::uint64_t>(v); };
    for (const double bound : values) {
        // A NaN bound fails both comparisons and falls to the tie line, where `running_min<false>`
        // would return the NaN while fmin returns the number.
        if (std::isnan(bound)) continue;
        for (const double value : values) {
            EXPECT_EQ(bits(running_min<false>(bound, value)), bits(library_min(value, bound))) << bound << " " << value;
            EXPECT_EQ(bits(running_max<false>(bound, value)), bits(library_max(value, bound))) << bound << " " << value;
            EXPECT_EQ(bits(running_min<true>(bound, value)), bits(library_min(bound, value))) << bound << " " << value;
            EXPECT_EQ(bits(running_max<true>(bound, value)), bits(library_max(bound, value))) << bound << " " << value;
        }
    }
}

TEST(FrameLighting, NearestSixteenLampsInStableOrder) {
    std::vector<LampPoint> lamps;
    // Listed from 190 down to 0, farthest first, so taking the first sixteen without sorting would
    // fail.
    for (int k = 19; k >= 0; --k) lamps.push_back({float(k * 10), 0, 0, 0.5f, 0.25f, 1, 300, 4, float(k)});
    lamps.push_back({-10, 0, 0, 1, 1, 1, 220, 4, 99});  // as near as the lamp at 10
    const auto chosen = nearest_lamps(lamps, {0, 0, 0}, 2.0f);
    ASSERT_EQ(chosen.size(), 16u);
    EXPECT_EQ(chosen[0].position_reach, (std::array<float, 4>{0, 0, 0, 300}));
    EXPECT_EQ(chosen[1].position_reach[0], 10.0f);  // listed first
    EXPECT_EQ(chosen[2].position_reach[0], -10.0f);
    // The order is 0, 10, -10, 20, 30 and so on, which puts 140 at index 15; the five lamps from
    // 150 to 190 are dropped.
    EXPECT_EQ(chosen[15].position_reach[0], 140.0f);
    // Strength 2 doubles each channel: 0.5, 0.25, 1 become 1, 0.5, 2.
    EXPECT_EQ(chosen[0].colour_inner, (std::array<float, 4>{1.0f, 0.5f, 2.0f, 0.0f}));
}

TEST(FrameLighting, DebugSwitchAndTraceLine) {
    // Stricter than strtoul, which would accept the leading space, the minus sign and the digits
    // before the x. 4294967295 is the largest value that fits; one more gives 0 and does not wrap.
    struct Case {
        const char* value;
        std::uint32_t want;
    } cases[] = {{"+7", 7},  {"7", 7},   {"-1", 0},         {"7x", 0},          {"+", 0},
                 {"", 0},    {nullptr, 0}, {"4294967295", 4294967295u}, {"4294967296", 0}, {" 7", 0}};
    for (const Case& c : cases) EXPECT_EQ(parse_light_debug(c.value), c.want) << (c.value ? c.value : "unset");

    EXPECT_EQ(light_trace_line(LightKind::Outdoor, {1, 2.5f, -3}, 0, std::nullopt, {}),
              "light: Outdoor eye [1.0, 2.5, -3.0]; 0 receivers; texel None; lamps []");
    // Lamp positions print as whole numbers, halves away from zero and the sign kept: 63.6 gives
    // 64.0, -0.4 gives -0.0 and 2.5 gives 3.0. The eye keeps its fraction, as 2.5 shows above.
    const std::vector<LampUniform> lamps{{{63.6f, -0.4f, 2.5f, 1}, {}}, {{1, 2, 3, 4}, {}}};
    EXPECT_EQ(light_trace_line(LightKind::Battle, {0, 0, 0}, 12, 0.015625f, lamps),
              "light: Battle eye [0.0, 0.0, 0.0]; 12 receivers; texel Some(0.015625); lamps [[64.0, -0.0, 3.0], "
              "[1.0, 2.0, 3.0]]");
}

// A minimal lit scene: two corners whose mean is (200, 0, 0), and two lamps with the farther one
// listed first, so the lamp order shows that sorting took place.
draw::SceneDrawLists lit_lists() {
    draw::SceneDrawLists lists;
    lists.lit_view.emplace();
    lists.lit_view->eye = {1, 2, 3};
    draw::DrawObject object;
    draw::SceneCorner corner;
    corner.world = {100, 0, 0};
    object.corners.push_back(corner);
    corner.world = {300, 0, 0};
    object.corners.push_back(corner);
    lists.objects.push_back(object);
    lists.lit_view->lamps = {{1000, 0, 0, 1, 1, 1, 300, 4, 0}, {200, 0, 0, 1, 0, 0, 300, 4, 0}};
    return lists;
}

TEST(FrameLighting, FrameRecordAndUniform) {
    scene::CaptureRecord capture;
    capture.area_word = 42;
    capture.frame_number = 5994;
    capture.gte_captured = 1;
    // The expected values follow from a signed shift right by four bits: 2047 gives 127, -16 gives
    // -1 and 65536 gives 4096. Only then are they held to 0..255 and divided by 255.
    capture.gte_control[21] = 0x7FF;          // 127
    capture.gte_control[22] = 0xFFFFFFF0;     // -1: held to 0
    capture.gte_control[23] = 0x10000;        // 4096: held to 255
    EXPECT_FALSE(frame_lighting(capture, draw::SceneDrawLists{}).has_value());

    ::unsetenv("TW_LIGHT_TRACE");
    ::setenv("TW_LIGHT_DEBUG", "+7", 1);
    const auto lighting = frame_lighting(capture, lit_lists());
    ::unsetenv("TW_LIGHT_DEBUG");
    ASSERT_TRUE(lighting.has_value());
    EXPECT_EQ(lighting->rig.kind, LightKind::Dungeon);
    EXPECT_EQ(lighting->debug_view, 7u);
    EXPECT_EQ(lighting->fog, (Float3{127.0f / 255.0f, 0, 1}));
    EXPECT_FLOAT_EQ(lighting->water_clock, 202.192611f);  // 5,994 ticks of 33,732,501 ns
    scene::CaptureRecord sixty = capture;
    sixty.frame_number = 60;
    // 60 x 33,732,501 ns = 2,023,950,060 ns.
    EXPECT_FLOAT_EQ(frame_lighting(sixty, lit_lists())->water_clock, 2.02395006f);  // not 60 / 59.94 s
    EXPECT_EQ(lighting->shadow_on, 1u);
    EXPECT_EQ(lighting->eye, (Float3{1, 2, 3}));
    ASSERT_EQ(lighting->lamps.size(), 2u);
    EXPECT_EQ(lighting->lamps[0].position_reach[0], 200.0f);  // nearest the receivers' mean (200, 0, 0)
    EXPECT_EQ(lighting->lamps[0].colour_inner[0], 1.8f);

    const auto words = light_uniform_words(*lighting);
    EXPECT_EQ(sizeof(words), kLightUniformBytes);
    EXPECT_EQ(kLightUniformBytes, 752u);
    // An index is row x 4 + column. Each lamp takes two rows from row 11, position then colour, so
    // sixteen lamps fill rows 11 to 42 and the fog follows at row 43. Moving a row here means
    // moving it in the shader's `Light` block too.
    EXPECT_EQ(words[4 * 4 + 3], 2.0f);  // two lamps
    EXPECT_EQ(words[5 * 4 + 1], 2.0f);  // the eye
    EXPECT_EQ(words[10 * 4 + 1], 1.0f);
    EXPECT_EQ(words[10 * 4 + 2], 1.0f / 2048.0f);
    EXPECT_EQ(words[10 * 4 + 3], 7.0f);
    EXPECT_EQ(words[11 * 4], 200.0f);
    EXPECT_EQ(words[12 * 4], 1.8f);
    EXPECT_EQ(words[13 * 4], 1000.0f);
    for (std::size_t i = 15 * 4; i < 43 * 4; ++i) EXPECT_EQ(words[i], 0.0f) << i;  // unused lamp rows
    EXPECT_EQ(words[43 * 4], 127.0f / 255.0f);
    EXPECT_EQ(words[44 * 4], lighting->water_clock);
    EXPECT_EQ(words[44 * 4 + 1], 1.0f);
    EXPECT_EQ(words[45 * 4 + 1], 1.0f);  // fill_dir (0, 1, 0)
    for (std::size_t r = 0; r < 4; ++r) {
        // Each stored column of the shadow matrix fills one uniform row, 6 to 9, without a
        // transpose.
        for (std::size_t c = 0; c < 4; ++c) EXPECT_EQ(words[(6 + r) * 4 + c], lighting->shadow[r][c]);
    }
    std::vector<float> written;
    // The span is only a view, so the words are copied out during the call.
    write_light_uniform([&](std::span<const float> w) { written.assign(w.begin(), w.end()); }, *lighting);
    EXPECT_EQ(written, std::vector<float>(words.begin(), words.end()));

    // The trace goes to standard error, one line.
    ::setenv("TW_LIGHT_TRACE", "", 1);
    ::testing::internal::CaptureStderr();
    (void)frame_lighting(capture, lit_lists());
    const std::string err = ::testing::internal::GetCapturedStderr();
    ::unsetenv("TW_LIGHT_TRACE");
    // `rfind` with position 0 can match only at the start, so this is a prefix test; the texel
    // size itself is left open.
    EXPECT_EQ(err.rfind("light: Dungeon eye [1.0, 2.0, 3.0]; 2 receivers; texel Some(", 0), 0u) << err;
    EXPECT_TRUE(err.ends_with("; lamps [[200.0, 0.0, 0.0], [1000.0, 0.0, 0.0]]\n")) << err;

    // No receivers: no shadow, the eye as the reference.
    draw::SceneDrawLists empty = lit_lists();
    // The lit view and its lamps stay, so lighting is still returned, only without receivers.
    empty.objects.clear();
    const auto unlit = frame_lighting(capture, empty);
    ASSERT_TRUE(unlit.has_value());
    EXPECT_EQ(unlit->shadow_on, 0u);
    EXPECT_EQ(unlit->texel_size, 1.0f);
    EXPECT_EQ(unlit->shadow, Matrix4x4f{});
    // From the eye at (1, 2, 3) the lamp at 200 is still nearer than the one at 1000.
    EXPECT_EQ(unlit->lamps[0].position_reach[0], 200.0f);
    EXPECT_NE(light_trace_line(LightKind::Dungeon, unlit->eye, 0, std::nullopt, unlit->lamps).find("; 0 receivers; texel None;"),
              std::string::npos);
}

}  // namespace
}  // namespace tw::remaster::light

namespace tw::remaster::light {
namespace {

TEST(FrameLighting, ScenePositionsInDrawOrder) {
    draw::SceneDrawLists lists;
    EXPECT_TRUE(scene_positions(lists).empty());
    draw::SceneCorner a, b, c;
    a.world = {1, 2, 3};
    b.world = {-4, 5, 6};
    c.world = {7, -8, 9};
    lists.objects.push_back({{a, b}, 1, 0});
    // An object without corners adds nothing and must not disturb the order of those around it.
    lists.objects.push_back({{}, 2, 0});
    lists.objects.push_back({{c}, 3, 1});
    EXPECT_EQ(scene_positions(lists), (std::vector<Float3>{{1, 2, 3}, {-4, 5, 6}, {7, -8, 9}}));
}

}  // namespace
}  // namespace tw::remaster::light
