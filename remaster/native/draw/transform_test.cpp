#include <gtest/gtest.h>

#include <Eigen/Dense>
#include <cmath>
#include <random>

#include "native/draw/transform.hpp"

namespace tw::remaster::draw {
namespace {

Eigen::Matrix4d as_eigen(const Transform& m) {
    Eigen::Matrix4d e = Eigen::Matrix4d::Identity();
    for (int i = 0; i < 3; ++i) {
        for (int j = 0; j < 3; ++j) e(i, j) = m.rotation[i][j];
        e(i, 3) = m.translation[i];
    }
    return e;
}

Transform random_transform(std::mt19937& rng) {
    std::uniform_real_distribution<double> rot(-2.0, 2.0), move(-5000.0, 5000.0);
    Transform m;
    for (auto& row : m.rotation) {
        for (double& v : row) v = rot(rng);
    }
    for (double& v : m.translation) v = move(rng);
    return m;
}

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
        expect_near(as_eigen(compose_transform(a, b)), as_eigen(a) * as_eigen(b), 1e-12, n);
        const double det = as_eigen(a).topLeftCorner<3, 3>().determinant();
        const std::optional<Transform> inverse = camera_to_world(a);
        if (std::fabs(det) < 1e-3) continue;  // too near singular to compare closely
        ASSERT_TRUE(inverse.has_value()) << n;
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
    nan.rotation[0][0] = std::nan("");
    EXPECT_FALSE(camera_to_world(nan).has_value());

    Transform mirror = kIdentityTransform;
    mirror.rotation[0][0] = -1.0;  // determinant -1
    mirror.translation = {5, 6, 7};
    const std::optional<Transform> inverse = camera_to_world(mirror);
    ASSERT_TRUE(inverse.has_value());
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
    const std::vector<ShortVector> captured{{10, 20, 30}, {40, 50, 60}};  // index 2 equals the count
    const std::vector<Float3> blended{{0.5f, 0.25f, 0.125f}};
    const PosedVertices by_capture{captured, std::nullopt};
    const PosedVertices by_blend{captured, blended};

    const std::vector<std::size_t> listed{2, 0};
    EXPECT_EQ(part_corner_input(listed, corners, by_capture), (std::vector<Float3>{{7, 8, 9}, {10, 20, 30}}));
    EXPECT_EQ(part_corner_input(listed, corners, by_blend), (std::vector<Float3>{{7, 8, 9}, {0.5f, 0.25f, 0.125f}}));
    // The blended list wins even where it is shorter than the captured one.
    EXPECT_EQ(posed_position(corners[1], by_blend), (Float3{4, 5, 6}));

    Transform m = kIdentityTransform;
    m.rotation = {{{0, -1, 0}, {1, 0, 0}, {0, 0, 1}}};
    m.translation = {100, 0, 0.1};
    const std::vector<Float3> world = posed_corners_to_world(corners, by_capture, m);
    EXPECT_EQ(world[0], (Float3{80, 10, static_cast<float>(30.1)}));
    EXPECT_EQ(world[2], (Float3{92, 7, static_cast<float>(9.1)}));
}

TEST(DrawTransform, NormalsToWorld) {
    const Matrix3x3d twice{{{0, 2, 0}, {-2, 0, 0}, {0, 0, 2}}};
    const std::vector<Float3> normals{{1, 0, 0}, {0, 0, 0}, {0, 3, 4}, {1e-14f, 0, 0}};
    const std::vector<Float3> got = normals_to_world(normals, twice);
    EXPECT_EQ(got[0], (Float3{0, -1, 0}));
    EXPECT_EQ(got[1], (Float3{0, 0, 0}));
    EXPECT_EQ(got[2], (Float3{0.6f, 0, 0.8f}));
    EXPECT_EQ(got[3], (Float3{0, 0, 0}));
}

TEST(DrawTransform, GteNormalColours) {
    // Light 0 along x into red (1.0), background (0.25, 0.25, 0.25).
    corvane::Gte gte{};
    gte.light[0] = {4096, 0, 0};
    gte.light_colour[0] = {4096, 0, 0};
    gte.background_colour = {1024, 1024, 1024};
    const std::vector<RenderCorner> corners{
        corner(0, 0, 0, 0, {100, 100, 100}, 0),                                // no normal: kept
        corner(0, 0, 0, 0, {100, 100, 100}, kCornerHasNormal),                 // NCCS: times its colour
        corner(0, 0, 0, 0, {100, 100, 100}, kCornerHasNormal | kCornerUnlit),  // NCS: the light alone
        corner(0, 0, 0, 0, {100, 100, 100}, kCornerHasNormal),                 // facing away
    };
    const std::vector<ShortVector> normals{{4096, 0, 0}, {2048, 0, 0}, {2048, 0, 0}, {-4096, 0, 0}};
    const std::vector<Rgb8> got = gte_normal_colours(corners, normals, gte);
    EXPECT_EQ(got[0], (Rgb8{100, 100, 100}));
    EXPECT_EQ(got[1], (Rgb8{75, 25, 25}));    // (0.25 + 0.5) x 100, 0.25 x 100
    EXPECT_EQ(got[2], (Rgb8{192, 64, 64}));   // (0.25 + 0.5) x 4096 / 16, 0.25 x 4096 / 16
    EXPECT_EQ(got[3], (Rgb8{25, 25, 25}));
}

TEST(DrawTransform, ArenaLightColours) {
    ArenaLight light;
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
        const std::vector<RenderCorner> corners{corner(c.x, 0, 0, 5)};  // vertex 5 is past the posed list
        const std::vector<Rgb8> got = arena_light_colours(corners, {}, light, base);
        EXPECT_EQ(got[0], c.want) << c.what;
    }
    // The posed vertex is used when its index is inside the list.
    const std::vector<ShortVector> posed{{320, 0, 0}};
    light.offset = {300, 0, 0};  // 620^2 >> 10 = 375: k = 275
    const std::vector<Rgb8> got = arena_light_colours(std::vector<RenderCorner>{corner(0, 0, 0, 0)}, posed, light, base);
    EXPECT_EQ(got[0], (Rgb8{64, 80, 10}));
    // Radius + 300 with arena red 200 and base red 64: max(-100, 64).
    light.offset = {0, 0, 0};
    light.radius = 12;  // 566^2 >> 10 = 312 = radius + 300
    const std::vector<Rgb8> far = arena_light_colours(std::vector<RenderCorner>{corner(566, 0, 0, 9)}, {}, light, base);
    EXPECT_EQ(far[0][0], 64);
}

TEST(DrawTransform, PrimitiveCornersColoursAndBlends) {
    const std::vector<RenderCorner> corners{corner(1, 2, 3, 0, {200, 10, 0}, kCornerHasNormal),
                                            corner(4, 5, 6, 0, {200, 10, 0}, 0),
                                            corner(7, 8, 9, 0, {100, 100, 100}, kCornerHasNormal | kCornerUnlit),
                                            corner(-1, -2, -3, 0), corner(10, 11, 12, 0), corner(0, 0, 0, 0)};
    const std::vector<std::size_t> quad{0, 1, 2, 4};
    EXPECT_EQ(primitive_corner_input(corners, quad), (std::vector<Float3>{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}));
    // Negative values and both ends of the range keep their sign; a span
    // shorter than the map is filled as far as it goes.
    const std::vector<RenderCorner> ends{corner(-32768, 32767, -1, 65535), corner(-3, 0, 32767, 7)};
    const std::vector<std::size_t> both{1, 0};
    EXPECT_EQ(primitive_corner_input(ends, both), (std::vector<Float3>{{-3, 0, 32767}, {-32768, 32767, -1}}));
    std::array<Float3, 2> room{Float3{9, 9, 9}, Float3{9, 9, 9}};
    primitive_corner_input(ends, both, std::span<Float3>(room).first(1));
    EXPECT_EQ(room, (std::array<Float3, 2>{Float3{-3, 0, 32767}, Float3{9, 9, 9}}));

    Transform m = kIdentityTransform;
    m.translation = {0.5, 0, -1};
    const std::vector<Float3> world = corners_to_world(corners, m);
    EXPECT_EQ(world[3], (Float3{-0.5f, -2, -4}));

    // 200 x 1.5 is held to 255.
    const std::vector<Rgb8> tinted = tinted_colours(corners, {1.5f, 0.5f, 2.0f});
    EXPECT_EQ(tinted[0], (Rgb8{255, 5, 0}));
    EXPECT_EQ(tinted[1], (Rgb8{200, 10, 0}));
    EXPECT_EQ(tinted[2], (Rgb8{150, 50, 200}));

    const std::vector<ShortVector> previous{{0, 10, -10}, {100, 0, 0}};
    const std::vector<ShortVector> current{{10, 0, 10}, {-100, 0, 0}, {5, 5, 5}};
    const std::vector<Float3> blended = blend_vertices(previous, current, 0.25f);
    EXPECT_EQ(blended, (std::vector<Float3>{{2.5f, 7.5f, -5.0f}, {50.0f, 0, 0}}));
}

TEST(DrawTransform, SplitGteWords) {
    const std::vector<std::array<std::uint32_t, 3>> triples{{1, 2, 3}, {4, 5, 6}};
    const auto [first, second] = split_gte_words(triples);
    EXPECT_EQ(first, (std::vector<std::uint32_t>{1, 4}));
    EXPECT_EQ(second, (std::vector<std::uint32_t>{2, 5}));
}

}  // namespace
}  // namespace tw::remaster::draw
