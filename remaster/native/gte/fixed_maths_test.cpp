#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "native/gte/fixed_maths.hpp"
#include "native/gte/project.hpp"
#include "psx-gte-core/divide.hpp"

namespace tw::remaster::gte {
namespace {

GteSnapshot snapshot(std::int32_t trz, std::uint16_t h, std::int32_t trx = 0) {
    GteSnapshot s;
    s.gte_rotation = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
    s.gte_translation = {trx, 0, trz};
    s.ofx = 160 << 16;
    s.ofy = 120 << 16;
    s.h = h;
    return s;
}

constexpr std::uint32_t kDivideBit = 1u << 17;
constexpr std::uint32_t kSzBit = 1u << 18;
constexpr std::uint32_t kIr1Bit = 1u << 24;
constexpr std::uint32_t kSxBit = 1u << 14;

TEST(GteMaths, RtpsFlagsAndDivision) {
    struct Case {
        const char* what;
        GteSnapshot s;
        ShortVector v;
        std::int32_t sx, sy;
        std::uint16_t sz;
        std::uint32_t flag;
    };
    const Case cases[] = {
        // SZ 0 with H 0: H < 2 SZ is false, so q = 0x1FFFF: IR1 = 1 lands at
        // 160 + 0x1FFFF >> 16 = 161, the divide bit and bit 31 set.
        {"SZ 0 and H 0", snapshot(0, 0), {1, 0, 0}, 161, 120, 0, kDivideBit | (1u << 31)},
        // MAC3 negative: SZ 0, bits 18 and 17, q = 0x1FFFF; IR1 = -1.
        {"behind the camera", snapshot(-100, 256), {-1, 0, 0}, 158, 120, 0,
         kSzBit | kDivideBit | (1u << 31)},
        // IR1 = 40000 is held to 32767 before the division: 256 x 32767 / 1000
        // puts x far right, so SX is held to 1023 with its bit.
        {"IR1 held", snapshot(1000, 256, 40000), {0, 0, 0}, 1023, 120, 1000, kIr1Bit | kSxBit | (1u << 31)},
        {"plain", snapshot(1000, 256), {100, -50, 0}, 185, 107, 1000, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const ScreenVertex v = gte_rtps(c.s, c.v[0], c.v[1], c.v[2]);
        EXPECT_EQ(v.sx, c.sx);
        EXPECT_EQ(v.sy, c.sy);
        EXPECT_EQ(v.sz, c.sz);
        EXPECT_EQ(v.flag, c.flag);
    }
    const corvane::GteDivide d = corvane::gte_divide(0, 0);
    EXPECT_TRUE(d.overflow);
    EXPECT_EQ(d.quotient, 0x1FFFFu);
    // The divider's table: its first and last entries.
    EXPECT_EQ(corvane::kGteUnrTable[0], 255);
    EXPECT_EQ(corvane::kGteUnrTable[1], 253);
    EXPECT_EQ(corvane::kGteUnrTable[256], 0);
}

TEST(GteMaths, FloatCornersRoundHalfAwayAndHold) {
    const GteSnapshot s = snapshot(1000, 256);
    const std::vector<Float3> points{{0.5f, -0.5f, 0}, {1e9f, -1e9f, 0}, {2.49f, 0, 0}};
    const std::vector<ScreenVertex> got = project_vertices(s, points);
    ASSERT_EQ(got.size(), 3u);
    EXPECT_EQ(got[0], gte_rtps(s, 1, -1, 0));
    EXPECT_EQ(got[1], gte_rtps(s, 32767, -32768, 0));
    EXPECT_EQ(got[2], gte_rtps(s, 2, 0, 0));
}

TEST(GteMaths, PreciseProjection) {
    GteSnapshot s = snapshot(1000, 256);
    s.ofx = (160 << 16) + 0x8000;  // half a pixel
    const PreciseScreenPoint p = project_point_precise(s, {100, -50, 0});
    EXPECT_DOUBLE_EQ(p.x, 256.0 * 100 / 1000 + 160.5);
    EXPECT_DOUBLE_EQ(p.y, 256.0 * -50 / 1000 + 120);
    EXPECT_DOUBLE_EQ(p.depth, 1000);
    // Behind the eye the divisor is held at 1 but the depth stays the view z.
    const PreciseScreenPoint behind = project_point_precise(snapshot(-10, 256), {1, 0, 0});
    EXPECT_DOUBLE_EQ(behind.x, 256.0 + 160);
    EXPECT_DOUBLE_EQ(behind.depth, -10);
    // A transform in doubles wins over the fixed-point registers.
    s.has_double = true;
    s.transform = draw::kIdentityTransform;
    s.transform.translation = {0, 0, 500};
    EXPECT_DOUBLE_EQ(project_point_precise(s, {100, 0, 0}).x, 256.0 * 100 / 500 + 160.5);
}

TEST(GteMaths, RotationsFromAngles) {
    struct Case {
        std::int32_t angle;
        std::int16_t c, s;
    };
    const Case cases[] = {
        {0, 4096, 0}, {1024, 0, 4096}, {2048, -4096, 0}, {3072, 0, -4096}, {512, 2896, 2896}, {-512, 2896, -2896},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.angle);
        const scene::FixedTransform r = rotation_y(k.angle);
        const std::array<std::int16_t, 9> want{k.c, 0, static_cast<std::int16_t>(-k.s), 0, 4096, 0, k.s, 0, k.c};
        EXPECT_EQ(r.rotation, want);
        EXPECT_EQ(r.translation, (std::array<std::int32_t, 3>{0, 0, 0}));
    }
}

TEST(GteMaths, ComposedRotations) {
    // Two quarter turns make a half turn, exactly.
    const scene::FixedTransform half = compose_rotation(rotation_y(1024), rotation_y(1024));
    EXPECT_EQ(half.rotation, rotation_y(2048).rotation);

    scene::FixedTransform a = rotation_y(1024);
    a.translation = {10, 20, 30};
    scene::FixedTransform b;
    b.rotation = {2048, 0, 0, 0, 4096, 0, 0, 0, 4096};  // x halved
    b.translation = {100, 0, 0};
    const scene::FixedTransform ab = compose_rotation(a, b);
    // a's rows times b's columns: (0, 0, -4096) . (2048, 0, 0) column 0 = 0.
    const std::array<std::int16_t, 9> want{0, 0, -4096, 0, 4096, 0, 2048, 0, 0};
    EXPECT_EQ(ab.rotation, want);
    // b's translation (100, 0, 0) turned by a is (0, 0, 100), plus a's.
    EXPECT_EQ(ab.translation, (std::array<std::int32_t, 3>{10, 20, 130}));
    // Products are shifted after summing: 3 x (4095 x 1) >> 12 = 2, not 0.
    scene::FixedTransform ones;
    ones.rotation = {4095, 4095, 4095, 0, 0, 0, 0, 0, 0};
    scene::FixedTransform column;
    column.rotation = {1, 0, 0, 1, 0, 0, 1, 0, 0};
    EXPECT_EQ(compose_rotation(ones, column).rotation[0], 2);
}

TEST(GteMaths, PrimitiveFacingFromCornerOrder) {
    const GteSnapshot s = snapshot(1000, 256);
    const ProjectionWindow w{0.0f, 320.0f, 100000, s.ofx, s.ofy, s.h};
    const std::vector<Float3> facing{{0, 0, 0}, {100, 0, 0}, {0, 100, 0}};
    const std::vector<Float3> swapped{{0, 0, 0}, {0, 100, 0}, {100, 0, 0}};
    EXPECT_EQ(project_primitive(facing, ProjectorMode::World, false, s, w).status, kProjectionAccepted);
    EXPECT_EQ(project_primitive(swapped, ProjectorMode::World, false, s, w).status, kProjectionFacingAway);
}

}  // namespace
}  // namespace tw::remaster::gte
