/*
 * Checks the water mirror's functions against values worked out by hand or by an independent
 * formula. The matrix is judged by what it does to points, through a plain matrix times vector
 * product, and not entry by entry. The uniform is read back as floats at fixed byte offsets, so a
 * shifted or transposed layout shows. The frame's water level runs through a table of height
 * lists.
 */
#include <gtest/gtest.h>

#include <bit>
#include <cmath>
#include <cstring>
#include <optional>
#include <vector>

#include "native/water/mirror.hpp"

namespace tw::remaster::water {
namespace {

// Component i is row i of the matrix times the point; the division by w is left to the caller.
draw::Double4 apply(const draw::Matrix4x4d& m, const draw::Double4& p) {
    draw::Double4 out{};
    for (std::size_t i = 0; i < 4; ++i) {
        for (std::size_t k = 0; k < 4; ++k) out[i] += m[i][k] * p[k];
    }
    return out;
}

float float_at(const std::array<std::uint8_t, kMirrorUniformBytes>& b, std::size_t at) {
    std::uint32_t bits = 0;
    // The bytes are joined lowest first, so the uniform has to hold its floats in little-endian
    // order.
    for (std::size_t i = 0; i < 4; ++i) bits |= std::uint32_t{b[at + i]} << (8 * i);
    return std::bit_cast<float>(bits);
}

TEST(WaterMirror, ClipMapsTheMirroredPointLikeTheNativeVertices) {
    MirrorCamera cam;
    cam.rotation = {{{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    cam.translation = {10, -20, 500};
    cam.ofx = 160;
    cam.ofy = 112;
    cam.h = 256;
    const double level = 40, width = 320, height = 224, margin = 53;
    const draw::Matrix4x4d clip = mirror_clip(cam, level, width, height, margin);

    // The point (30, 10, 100) mirrored about y = 40 is (30, 70, 100).
    const draw::Double4 c = apply(clip, {30, 10, 100, 1});
    // In camera space the mirrored point is (40, 50, 600), so sx = 160 + 256 x 40 / 600 = 177.07
    // and sy = 133.33. With both margins the picture is 426 wide, which gives x / w of about 0.082
    // and y / w of about -0.195.
    const double cx = 30 + 10, cy = 70 - 20, cz = 100 + 500;
    const double sx = cam.ofx + cam.h * cx / cz, sy = cam.ofy + cam.h * cy / cz;
    EXPECT_NEAR(c[0] / c[3], 2 * (sx + margin + 0.5) / (width + 2 * margin) - 1, 1e-12);
    EXPECT_NEAR(c[1] / c[3], 1 - 2 * (sy + 0.5) / height, 1e-12);
    EXPECT_DOUBLE_EQ(c[3], cz);
    // Near plane 16 at depth 0, far 65536 at 1.
    const draw::Double4 near = apply(clip, {0, 2 * level + 20, 16 - 500, 1});
    EXPECT_NEAR(near[2] / near[3], 0, 1e-12);
    const draw::Double4 far = apply(clip, {0, 2 * level + 20, 65536 - 500, 1});
    EXPECT_NEAR(far[2] / far[3], 1, 1e-12);
    // A picture without size divides by 1, not 0.
    const draw::Matrix4x4d empty = mirror_clip(cam, level, 0, 0, 0);
    for (const auto& row : empty) {
        for (double v : row) EXPECT_TRUE(std::isfinite(v));
    }
}

TEST(WaterMirror, UniformLayout) {
    draw::Matrix4x4d m{};
    for (std::size_t i = 0; i < 4; ++i) {
        // Each entry spells its own row and column, so swapped indices show: byte 4 must hold
        // m[1][0] = 10, where a row-by-row layout would give 1.
        for (std::size_t j = 0; j < 4; ++j) m[i][j] = double(10 * i + j);
    }
    const auto b = pack_mirror_uniform(&m, -96.0f, 640.0f, 448.0f, true);
    static_assert(sizeof(b) == 96);
    EXPECT_EQ(float_at(b, 0), 0.0f);    // column 0: m[0][0], m[1][0], ...
    EXPECT_EQ(float_at(b, 4), 10.0f);
    EXPECT_EQ(float_at(b, 16), 1.0f);   // column 1 starts with m[0][1]
    EXPECT_EQ(float_at(b, 60), 33.0f);
    EXPECT_EQ(float_at(b, 64), -96.0f);  // plane: level, reflection on, 1 / W, 1 / H
    EXPECT_EQ(float_at(b, 68), 1.0f);
    EXPECT_EQ(float_at(b, 72), 1.0f / 640.0f);
    EXPECT_EQ(float_at(b, 76), 1.0f / 448.0f);
    EXPECT_EQ(float_at(b, 80), 1.0f);   // shore switch, then zeros
    EXPECT_EQ(float_at(b, 84), 0.0f);
    const auto none = pack_mirror_uniform(nullptr, -96.0f, 640.0f, 448.0f, false);
    EXPECT_EQ(none, (std::array<std::uint8_t, kMirrorUniformBytes>{}));
    // The shore switch does not depend on the reflection: it stays 1 while the plane's level is
    // written as 0.
    const auto shore_only = pack_mirror_uniform(nullptr, -96.0f, 640.0f, 448.0f, true);
    EXPECT_EQ(float_at(shore_only, 80), 1.0f);
    EXPECT_EQ(float_at(shore_only, 64), 0.0f);
}

TEST(WaterMirror, FrameLevelIsTheMostFrequentWholeHeight) {
    const float nan = std::nanf("");
    struct Case {
        const char* what;
        std::vector<float> heights;
        std::optional<float> level;
    };
    // In the rounding case -40.5, -40.6 and -41.4 all become -41, which beats 12 by three to one.
    // In the last case 1e20 and 3e9 saturate to one whole number and outvote 7.
    const Case cases[] = {
        {"no water", {}, std::nullopt},
        {"rounded half away from zero", {-40.5f, -40.6f, -41.4f, 12.0f}, -41.0f},
        {"equal counts: the highest plane", {30.0f, 30.2f, -10.0f, -9.6f}, -10.0f},
        {"not a number counts as 0", {nan, nan, 0.4f, 5.0f, 5.0f}, 0.0f},
        {"saturating", {1e20f, 3e9f, 7.0f}, 2147483647.0f},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(frame_water_level(c.heights), c.level) << c.what;
    }
}

}  // namespace
}  // namespace tw::remaster::water
