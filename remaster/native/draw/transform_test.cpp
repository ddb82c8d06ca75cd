/*
 * Checks the transform, corner, normal and colour helpers of the draw code against Eigen, against
 * hand-worked numbers and against their own one-at-a-time forms. The small builders at the top
 * turn a Transform into an Eigen matrix, draw random ones and make corners, and the tests share no
 * state beyond these. Most expected values are exact, because the inputs are chosen to come out
 * whole or to round just once. The Eigen comparison uses a tolerance, while the randomised test
 * near the end compares bit patterns, so a change in the order of floating-point operations can
 * fail it.
 */
#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <bit>
#include <cmath>
#include <limits>
#include <random>

#include "native/draw/transform.hpp"

namespace tw::remaster::draw {
namespace {

// The rotation fills the upper left 3 x 3 and the translation column 3. The bottom row stays (0,
// 0, 0, 1) from the identity, which makes Eigen's 4 x 4 product and inverse mean the same as
// composing and inverting transforms.
Eigen::Matrix4d as_eigen(const Transform& m) {
    Eigen::Matrix4d e = Eigen::Matrix4d::Identity();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) e(i, j) = m.rotation[i][j];
        e(i, 3) = m.translation[i];
    }
    return e;
}

// The nine rotation entries are independent, so the result is a general linear map with scale and
// shear, not a pure turn. An inverse that merely transposed the rotation would fail on these.
Transform random_transform(std::mt19937& rng) {
    std::uniform_real_distribution<double> rot(-2.0, 2.0), move(-5000.0, 5000.0);
    Transform m;
    for (auto& row : m.rotation) {
        for (double& v : row) v = rot(rng);
    }
    for (double& v : m.translation) v = move(rng);
    return m;
}

// The tolerance is relative for values above 1 in size and absolute below that: with 1e-12, a
// wanted 5000 may be off by 5e-9 and a wanted 0.001 by 1e-12. Row 3 is skipped because as_eigen
// fixes it. `n` names the failing round.
void expect_near(const Eigen::Matrix4d& got, const Eigen::Matrix4d& want, double tolerance, int n) {
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 4; ++j) {
            EXPECT_NEAR(got(i, j), want(i, j), tolerance * std::max(1.0, std::fabs(want(i, j)))) << n << " " << i << j;
        }
    }
}

TEST(DrawTransform, ComposeAndInverseAgreeWithEigen) {
    std::mt19937 rng(58);
    for (int n = 0; n < 2000; ++n) {
        const Transform a = random_transform(rng);
        const Transform b = random_transform(rng);
        // The product a x b applies b first and then a, so swapping the arguments would fail here.
        expect_near(as_eigen(compose_transform(a, b)), as_eigen(a) * as_eigen(b), 1e-12, n);
        const double det = as_eigen(a).topLeftCorner<3, 3>().determinant();
        // The inverse is asked for before the determinant is looked at, so near-singular inputs
        // run through it too, though their result is not compared.
        const std::optional<Transform> inverse = camera_to_world(a);
        if (std::fabs(det) < 1e-3) continue;  // too near singular to compare closely
        ASSERT_TRUE(inverse.has_value()) << n;
        // The tolerance is looser than for the product because inverting divides by the
        // determinant, which may be as small as 1e-3 here and magnifies rounding errors.
        expect_near(as_eigen(*inverse), as_eigen(a).inverse(), 1e-9, n);
        // Applying a, then its inverse, gives the point back.
        const Double3 p{12.5, -300.0, 77.0};
        const Double3 back = transform_point(*inverse, transform_point(a, p));
        for (std::size_t i = 0; i < 3; ++i) EXPECT_NEAR(back[i], p[i], 1e-6) << n;
    }
}

TEST(DrawTransform, InverseRefusesNearSingularRotations) {
    Transform small = kIdentityTransform;
    for (std::size_t i = 0; i < 3; ++i) small.rotation[i][i] = 0.0001;  // determinant 1e-12
    EXPECT_FALSE(camera_to_world(small).has_value());
    Transform nan = kIdentityTransform;
    // A NaN entry makes the determinant NaN, and a NaN fails ordered comparisons. A refusal
    // written as "size below the limit" would let it through, so the case is checked apart from
    // the small one.
    nan.rotation[0][0] = std::nan("");
    EXPECT_FALSE(camera_to_world(nan).has_value());

    Transform mirror = kIdentityTransform;
    // A negative determinant must be accepted: the limit is on its size, not its sign.
    mirror.rotation[0][0] = -1.0;  // determinant -1
    mirror.translation = {5, 6, 7};
    const std::optional<Transform> inverse = camera_to_world(mirror);
    ASSERT_TRUE(inverse.has_value());
    // Negating x twice restores it, so the rotation is its own inverse. The translation becomes
    // minus the rotated one: (5, 6, 7) turns to (-5, 6, 7), negated to (5, -6, -7).
    EXPECT_EQ(inverse->rotation, mirror.rotation);
    EXPECT_EQ(inverse->translation, (Double3{5, -6, -7}));
    const Transform identity = compose_transform(mirror, *inverse);
    EXPECT_EQ(identity, kIdentityTransform);
}

RenderCorner corner(std::int16_t x, std::int16_t y, std::int16_t z, std::uint16_t vertex, Rgb8 colour = {},
                    std::uint8_t flags = 0) {
    RenderCorner c;
    c.position = {x, y, z};
    c.relative_vertex = vertex;
    c.colour = colour;
    c.flags = flags;
    return c;
}

TEST(DrawTransform, CornersThroughPosedVertices) {
    const std::vector<RenderCorner> corners{corner(1, 2, 3, 0), corner(4, 5, 6, 1), corner(7, 8, 9, 2)};
    // Vertex indices 0 and 1 are inside this list and 2 is the first one outside, so corner 2 must
    // fall back on its own position (7, 8, 9).
    const std::vector<ShortVector> captured{{10, 20, 30}, {40, 50, 60}};  // index 2 equals the count
    const std::vector<Float3> blended{{0.5f, 0.25f, 0.125f}};
    const PosedVertices by_capture{captured, std::nullopt};
    const PosedVertices by_blend{captured, blended};

    // The list is out of order on purpose: results follow the listed order, not the order of the
    // corners.
    const std::vector<std::size_t> listed{2, 0};
    EXPECT_EQ(part_corner_input(listed, corners, by_capture), (std::vector<Float3>{{7, 8, 9}, {10, 20, 30}}));
    EXPECT_EQ(part_corner_input(listed, corners, by_blend), (std::vector<Float3>{{7, 8, 9}, {0.5f, 0.25f, 0.125f}}));
    // The blended list wins even where it is shorter than the captured one.
    EXPECT_EQ(posed_position(corners[1], by_blend), (Float3{4, 5, 6}));

    Transform m = kIdentityTransform;
    // This turn takes (x, y, z) to (-y, x, z), and the translation then adds (100, 0, 0.1). Corner
    // 0 through its captured vertex (10, 20, 30) gives (80, 10, 30.1), and corner 2 from its own
    // (7, 8, 9) gives (92, 7, 9.1).
    m.rotation = {{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};
    m.translation = {100, 0, 0.1};
    const std::vector<Float3> world = posed_corners_to_world(corners, by_capture, m);
    // The wanted z is worked in double and narrowed once, so a sum made in floats could differ in
    // the last bit.
    EXPECT_EQ(world[0], (Float3{80, 10, static_cast<float>(30.1)}));
    EXPECT_EQ(world[2], (Float3{92, 7, static_cast<float>(9.1)}));
    // Every corner through its posed vertex, captured or blended, as one at a time.
    for (const PosedVertices* posed : {&by_capture, &by_blend}) {
        std::vector<Float3> all;
        posed_positions(corners, *posed, all);
        ASSERT_EQ(all.size(), corners.size());
        for (std::size_t k = 0; k < corners.size(); ++k) EXPECT_EQ(all[k], posed_position(corners[k], *posed)) << k;
    }
}

TEST(DrawTransform, NormalsToWorld) {
    // A quarter turn that also doubles lengths, so a result of unit length shows that the normal
    // is rescaled after the turn. (1, 0, 0) becomes (0, -2, 0) and then (0, -1, 0); (0, 3, 4)
    // becomes (6, 0, 8), of length 10, and then (0.6, 0, 0.8).
    const Matrix3x3d twice{{{0, 2, 0}, {-2, 0, 0}, {0, 0, 2}}};
    const std::vector<Float3> normals{{1, 0, 0}, {0, 0, 0}, {0, 3, 4}, {1e-14f, 0, 0}};
    const std::vector<Float3> got = normals_to_world(normals, twice);
    EXPECT_EQ(got[0], (Float3{0, -1, 0}));
    EXPECT_EQ(got[1], (Float3{0, 0, 0}));
    EXPECT_EQ(got[2], (Float3{0.6f, 0, 0.8f}));
    // A length of about 2e-14 counts as no direction and gives zeros, just as the zero normal
    // does, instead of a unit vector made from noise.
    EXPECT_EQ(got[3], (Float3{0, 0, 0}));
}

TEST(DrawTransform, GteNormalColours) {
    // Light 0 along x into red (1.0), background (0.25, 0.25, 0.25).
    corvane::Gte gte{};
    // In these fixed-point values 4096 stands for 1.0, so a normal of (2048, 0, 0) lights red by
    // 0.5 and the background's 1024 adds 0.25 to each channel.
    gte.light[0] = {4096, 0, 0};
    gte.light_colour[0] = {4096, 0, 0};
    gte.background_colour = {1024, 1024, 1024};
    const std::vector<RenderCorner> corners{
        corner(0, 0, 0, 0, {100, 100, 100}, 0),                                // no normal: kept
        corner(0, 0, 0, 0, {100, 100, 100}, kCornerHasNormal),                 // NCCS: times its colour
        corner(0, 0, 0, 0, {100, 100, 100}, kCornerHasNormal | kCornerUnlit),  // NCS: the light alone
        corner(0, 0, 0, 0, {100, 100, 100}, kCornerHasNormal),                 // facing away
    };
    // The first normal is a full 1.0 along the light. Were it applied to its unflagged corner, red
    // would be 1.25 x 100 = 125 and not the kept 100, so the flag alone decides.
    const std::vector<ShortVector> normals{{4096, 0, 0}, {2048, 0, 0}, {2048, 0, 0}, {-4096, 0, 0}};
    const std::vector<Rgb8> got = gte_normal_colours(corners, normals, gte);
    EXPECT_EQ(got[0], (Rgb8{100, 100, 100}));
    EXPECT_EQ(got[1], (Rgb8{75, 25, 25}));    // (0.25 + 0.5) x 100, 0.25 x 100
    EXPECT_EQ(got[2], (Rgb8{192, 64, 64}));   // (0.25 + 0.5) x 4096 / 16, 0.25 x 4096 / 16
    // The light term of -1.0 is held to 0 before the background is added, leaving 0.25 x 100.
    // Without the hold, red would fall to 0 while the other channels stayed at 25.
    EXPECT_EQ(got[3], (Rgb8{25, 25, 25}));
}

TEST(DrawTransform, ArenaLightColours) {
    ArenaLight light;
    // Up to and including this distance the light's colour is used as it is. Beyond it, the excess
    // k is taken from each channel, and the base colour is the floor. At x = 340, k = 112 - 100 =
    // 12, so the channels are max(188, 64), max(78, 80) and max(28, 10).
    light.radius = 100;
    light.offset = {0, 0, 0};
    light.colour = {200, 90, 40};
    const Rgb8 base{64, 80, 10};
    // d = (x^2) >> 10: 320 gives exactly 100, 566 gives 312 (> 100 + 200).
    struct Case {
        const char* what;
        std::int16_t x;
        Rgb8 want;
    };
    const Case cases[] = {
        {"inside", 10, {200, 90, 40}},
        {"exactly at the radius", 320, {200, 90, 40}},
        {"300 beyond", 566 + 0, {64, 80, 10}},
        {"a little beyond", 340, {200 - 12, 80, 40 - 12}},  // 340^2 >> 10 = 112
        {"wrapped offset", -32768, {64, 80, 10}},
    };
    for (const Case& c : cases) {
        // With no posed vertices at all, the corner's own x is what the distance is measured from.
        const std::vector<RenderCorner> corners{corner(c.x, 0, 0, 5)};  // vertex 5 is past the posed list
        const std::vector<Rgb8> got = arena_light_colours(corners, {}, light, base);
        EXPECT_EQ(got[0], c.want) << c.what;
    }
    // The posed vertex is used when its index is inside the list.
    const std::vector<ShortVector> posed{{320, 0, 0}};
    light.offset = {300, 0, 0};  // 620^2 >> 10 = 375: k = 275
    // The corner's own position would give (0 + 300)^2 >> 10 = 87, inside the radius, and so the
    // full light colour. Getting the base colour back proves that the posed x of 320 was used and
    // the offset added to it.
    const std::vector<Rgb8> got = arena_light_colours(std::vector<RenderCorner>{corner(0, 0, 0, 0)}, posed, light, base);
    EXPECT_EQ(got[0], (Rgb8{64, 80, 10}));
    // Radius + 300 with arena red 200 and base red 64: max(-100, 64).
    light.offset = {0, 0, 0};
    light.radius = 12;  // 566^2 >> 10 = 312 = radius + 300
    const std::vector<Rgb8> far = arena_light_colours(std::vector<RenderCorner>{corner(566, 0, 0, 9)}, {}, light, base);
    // Narrowed to a byte before the comparison, -100 would read as 156 and beat the base, so the
    // subtraction has to stay signed until the larger value is picked.
    EXPECT_EQ(far[0][0], 64);
}

TEST(DrawTransform, PrimitiveCornersColoursAndBlends) {
    const std::vector<RenderCorner> corners{corner(1, 2, 3, 0, {200, 10, 0}, kCornerHasNormal),
                                            corner(4, 5, 6, 0, {200, 10, 0}, 0),
                                            corner(7, 8, 9, 0, {100, 100, 100}, kCornerHasNormal | kCornerUnlit),
                                            corner(-1, -2, -3, 0), corner(10, 11, 12, 0), corner(0, 0, 0, 0)};
    // The map skips corner 3, so a reader that took four neighbouring corners instead of following
    // the map would return (-1, -2, -3) last.
    const std::vector<std::size_t> quad{0, 1, 2, 4};
    EXPECT_EQ(primitive_corner_input(corners, quad), (std::vector<Float3>{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}));
    // Negative values and both ends of the range keep their sign; a span
    // shorter than the map is filled as far as it goes.
    const std::vector<RenderCorner> ends{corner(-32768, 32767, -1, 65535), corner(-3, 0, 32767, 7)};
    const std::vector<std::size_t> both{1, 0};
    EXPECT_EQ(primitive_corner_input(ends, both), (std::vector<Float3>{{-3, 0, 32767}, {-32768, 32767, -1}}));
    std::array<Float3, 2> room{Float3{9, 9, 9}, Float3{9, 9, 9}};
    primitive_corner_input(ends, both, std::span<Float3>(room).first(1));
    // The second slot keeps its 9s: the output span's length limits the writing, not the map's.
    EXPECT_EQ(room, (std::array<Float3, 2>{Float3{-3, 0, 32767}, Float3{9, 9, 9}}));

    Transform m = kIdentityTransform;
    m.translation = {0.5, 0, -1};
    const std::vector<Float3> world = corners_to_world(corners, m);
    EXPECT_EQ(world[3], (Float3{-0.5f, -2, -4}));

    // 200 x 1.5 is held to 255.
    const std::vector<Rgb8> tinted = tinted_colours(corners, {1.5f, 0.5f, 2.0f});
    // This corner has a normal, so its channels are multiplied by the tint: 200 x 1.5, 10 x 0.5
    // and 0 x 2.
    EXPECT_EQ(tinted[0], (Rgb8{255, 5, 0}));
    // Without kCornerHasNormal the colour passes through untinted.
    EXPECT_EQ(tinted[1], (Rgb8{200, 10, 0}));
    // kCornerUnlit does not exempt a corner from the tint: 100 becomes 150, 50 and 200.
    EXPECT_EQ(tinted[2], (Rgb8{150, 50, 200}));

    const std::vector<ShortVector> previous{{0, 10, -10}, {100, 0, 0}};
    // One vertex longer than the previous list; the result stops at the shorter of the two. The
    // first y runs from 10 towards 0 and is 10 + (0 - 10) x 0.25 = 7.5.
    const std::vector<ShortVector> current{{10, 0, 10}, {-100, 0, 0}, {5, 5, 5}};
    const std::vector<Float3> blended = blend_vertices(previous, current, 0.25f);
    EXPECT_EQ(blended, (std::vector<Float3>{{2.5f, 7.5f, -5.0f}, {50.0f, 0, 0}}));
}

// The forms that take several corners, normals or values a step give the
// bits the one-at-a-time forms (or the element formulas) give, over lengths
// that leave every tail, values of both zero signs, infinities and NaNs.
TEST(DrawTransform, ManyAtOnceMatchOneAtATime) {
    std::mt19937 rng(9431);
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double specials[] = {0.0, -0.0, 1.0, -1.0, nan, std::numeric_limits<double>::infinity(), 1e300, -3e-310};
    // Values are compared as bit patterns because == would treat 0.0 and -0.0 as equal and a NaN
    // as different from itself. Widening a float to double first loses nothing, so one lambda
    // serves both types. The lengths of the two results are compared as well.
    const auto bits = [](const auto& a) {
        std::vector<std::uint64_t> out;
        for (const auto& v : a) {
            for (const auto c : v) out.push_back(std::bit_cast<std::uint64_t>(static_cast<double>(c)));
        }
        return out;
    };
    // About one value in sixteen is a special. Narrowed to float, 1e300 becomes infinity and
    // -3e-310 becomes -0.0.
    const auto any_float = [&] {
        const int kind = static_cast<int>(rng() % 16);
        if (kind == 0) return static_cast<float>(specials[rng() % std::size(specials)]);
        return static_cast<float>(std::uniform_real_distribution<double>(-40000.0, 40000.0)(rng));
    };
    for (int n = 0; n < 300; ++n) {
        Transform m = random_transform(rng);
        Transform b = random_transform(rng);
        if (n % 3 == 0) {  // a row of zeros of both signs, and now and then a special
            m.rotation[rng() % 3] = {-0.0, 0.0, -0.0};
            b.rotation[rng() % 3][rng() % 3] = specials[rng() % std::size(specials)];
            b.translation[rng() % 3] = -0.0;
        }
        // compose_transform: each element summed left to right.
        Transform want_composed{};
        for (std::size_t i = 0; i < 3; ++i) {
            for (std::size_t j = 0; j < 3; ++j) {
                // The order of the additions is part of what is tested: floating-point addition is
                // not associative, so grouping the last two products first could change the last
                // bit.
                want_composed.rotation[i][j] = m.rotation[i][0] * b.rotation[0][j] +
                                               m.rotation[i][1] * b.rotation[1][j] +
                                               m.rotation[i][2] * b.rotation[2][j];
            }
            want_composed.translation[i] = m.rotation[i][0] * b.translation[0] + m.rotation[i][1] * b.translation[1] +
                                           m.rotation[i][2] * b.translation[2] + m.translation[i];
        }
        const Transform composed = compose_transform(m, b);
        ASSERT_EQ(bits(composed.rotation), bits(want_composed.rotation)) << n;
        // `bits` expects a range of ranges, so the single translation is wrapped in a vector.
        ASSERT_EQ(bits(std::vector{composed.translation}), bits(std::vector{want_composed.translation})) << n;

        // Lengths run from 0 to 22, so empty input, whole blocks and leftovers of different sizes
        // all come up, each at least 13 times in 300 rounds.
        const std::size_t count = n % 23;
        std::vector<Float3> points(count), normals(count);
        for (std::size_t k = 0; k < count; ++k) {
            points[k] = {any_float(), any_float(), any_float()};
            // Zero normals are mixed in among ordinary ones, so a block has to handle both in the
            // same step.
            normals[k] = k % 5 == 0 ? Float3{0, 0, 0} : Float3{any_float(), any_float(), any_float()};
        }
        std::vector<Float3> want_points, want_normals;
        for (std::size_t k = 0; k < count; ++k) {
            // The point is transformed in double and narrowed once at the end; the many-at-once
            // form has to round at that same place.
            const Double3 w = transform_point(m, {double(points[k][0]), double(points[k][1]), double(points[k][2])});
            want_points.push_back({float(w[0]), float(w[1]), float(w[2])});
            want_normals.push_back(normal_to_world(normals[k], m.rotation));
        }
        std::vector<Float3> got = points;
        // Output and input are the same memory, so a block must be read in full before its results
        // are stored over it.
        points_to_world(got, m, got);  // in place
        ASSERT_EQ(bits(got), bits(want_points)) << n;
        ASSERT_EQ(bits(normals_to_world(normals, m.rotation)), bits(want_normals)) << n;

        // Tinted colours of listed corners, the tints past both ends of the range.
        const float tints[] = {0.0f, 1.0f, 4.0f, 0.49f, 1e30f, -2.0f, std::numeric_limits<float>::quiet_NaN()};
        const Float3 tint{tints[rng() % std::size(tints)], any_float() / 10000.0f, tints[rng() % std::size(tints)]};
        std::vector<RenderCorner> corners;
        for (int k = 0; k < 30; ++k) {
            corners.push_back(corner(0, 0, 0, 0,
                                     {static_cast<std::uint8_t>(rng()), static_cast<std::uint8_t>(rng()),
                                      static_cast<std::uint8_t>(rng())},
                                     static_cast<std::uint8_t>(rng())));
        }
        std::vector<std::uint32_t> listed(count);
        // Indices may repeat and come in any order, so the corners cannot be read as one
        // consecutive run.
        for (auto& l : listed) l = static_cast<std::uint32_t>(rng() % corners.size());
        std::vector<Rgb8> tinted(count);
        tinted_colours(corners, listed, tint, tinted);
        for (std::size_t k = 0; k < count; ++k) {
            ASSERT_EQ(tinted[k], tinted_colour(corners[listed[k]], tint)) << n << " " << k;
        }

        // Blended vertices: prev + (cur - prev) x t, in floats.
        std::vector<ShortVector> previous(count), current(count + n % 2);
        const auto any_short = [&] { return static_cast<std::int16_t>(rng()); };
        for (auto& v : previous) v = {any_short(), any_short(), any_short()};
        for (auto& v : current) v = {any_short(), any_short(), any_short()};
        // Both ends are reachable: 0 / 999 gives exactly 0 and 999 / 999 exactly 1.
        const float t = static_cast<float>(rng() % 1000) / 999.0f;
        std::vector<Float3> want_blend;
        for (std::size_t k = 0; k < count; ++k) {
            Float3 v{};
            for (std::size_t i = 0; i < 3; ++i) {
                v[i] = float(previous[k][i]) + (float(current[k][i]) - float(previous[k][i])) * t;
            }
            want_blend.push_back(v);
        }
        ASSERT_EQ(bits(blend_vertices(previous, current, t)), bits(want_blend)) << n;
    }
}

TEST(DrawTransform, SplitGteWords) {
    const std::vector<std::array<std::uint32_t, 3>> triples{{1, 2, 3}, {4, 5, 6}};
    // The third word of each triple, 3 and 6 here, is dropped, and the order of the triples is
    // kept in both lists.
    const auto [first, second] = split_gte_words(triples);
    EXPECT_EQ(first, (std::vector<std::uint32_t>{1, 4}));
    EXPECT_EQ(second, (std::vector<std::uint32_t>{2, 5}));
}

}  // namespace
}  // namespace tw::remaster::draw
