/*
 * Checks the rebuilt smoke puffs from their phase-driven look and motion to the fixed-point
 * transform they are projected with. Most tests start from a plain emitter straight ahead of the
 * camera and change just the inputs under test, so expected values can be worked out by hand. A
 * last randomised test compares the precise corners with the exact screen words. Building a puff
 * advances its emitter's phase, so tests that need a known phase make a new emitter for each puff.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numeric>
#include <random>

#include "native/smoke/puffs.hpp"

namespace tw::remaster::smoke {
namespace {

constexpr gte::ShortMatrix kIdentity{4096, 0, 0, 0, 4096, 0, 0, 0, 4096};

// A sine table whose entry k holds k, so that reads show their index.
std::vector<std::int16_t> index_table() {
    // The last entry, 1024, is reached only at the turning point of the wave.
    std::vector<std::int16_t> t(kSmokeSineEntries);
    std::iota(t.begin(), t.end(), std::int16_t{0});
    return t;
}

// Base, rise and sway stay 0, so the puff moves only by its phase. The emitter holds a view of
// `sine`, so the table must outlive it; a temporary vector would leave it dangling.
SmokeEmitter plain_emitter(std::span<const std::int16_t> sine, std::int32_t phase = 0) {
    SmokeEmitter e;
    e.phase = phase;
    e.sine = sine;
    e.record.gte_rotation = kIdentity;
    e.record.gte_translation = {0, 0, 1000};
    e.record.ofx = 160 << 16;
    e.record.ofy = 120 << 16;
    e.record.h = 256;
    e.puff_rotation = kIdentity;
    e.corners = {{{-8, -8, 0}, {8, -8, 0}, {-8, 8, 0}, {8, 8, 0}}};
    return e;
}

TEST(SmokePuffs, PhaseGivesPaletteAndTextureCell) {
    const std::vector<std::int16_t> sine = index_table();
    struct Case {
        std::int32_t phase;
        std::int32_t age;
        std::uint16_t clut;
        std::uint32_t u0, v0;
    };
    // Chosen around the steps of the palette: 15 / 8 = 1 lowers it by one row, 100 / 10 = 10
    // raises it by ten, 159 reaches 15 by itself and 300 is held there.
    const Case cases[] = {{0, 0, 0x7E84, 128, 64},   {15, 0, 0x7E84 - 0x40, 128, 64}, {40, 1, 0x7DC4, 160, 64},
                          {70, 2, 0x7DC4, 128, 96},  {100, 3, 0x7E84, 160, 96},       {300, 3, 0x7FC4, 160, 96},
                          {159, 3, 0x7C04 + 0x40 * 15, 160, 96}};
    for (const Case& c : cases) {
        EXPECT_EQ(smoke_age(c.phase), c.age) << c.phase;
        EXPECT_EQ(smoke_clut(c.phase), c.clut) << c.phase;
        SmokeEmitter e = plain_emitter(sine, c.phase);
        const SmokePuff puff = build_smoke_puff(e, 0);
        EXPECT_EQ(e.phase, c.phase + 16);
        ASSERT_EQ(puff.words.size(), 9u);
        EXPECT_EQ(puff.words[0], 0x2F808080u);
        EXPECT_EQ(puff.words[2], std::uint32_t{c.clut} << 16 | c.v0 << 8 | c.u0) << c.phase;
        // The upper half is the texture page, not the palette, which is only in word 2.
        EXPECT_EQ(puff.words[4], 0x3Fu << 16 | c.v0 << 8 | (c.u0 + 31)) << c.phase;
        EXPECT_EQ(puff.words[6], (c.v0 + 31) << 8 | c.u0) << c.phase;
        EXPECT_EQ(puff.words[8], (c.v0 + 31) << 8 | (c.u0 + 31)) << c.phase;
        // The vertex words must be the exact GTE results, not the precise corners rounded.
        for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(puff.words[1 + 2 * i], puff.capture.corner[i].sxy);
    }
}

TEST(SmokePuffs, SwayReadsTheMirroredQuarterWave) {
    const std::vector<std::int16_t> sine = index_table();
    // Bit 7 mirrors the index (1024 - 40 = 984) and bit 8 negates the value. 0x185 has both bits
    // set.
    const std::pair<std::int32_t, std::int32_t> cases[] = {
        {0, 0}, {5, 40}, {0x80 + 5, 984}, {0x80, 1024}, {0x105, -40}, {0x185, -984}};
    for (const auto& [phase, want] : cases) EXPECT_EQ(smoke_sway(sine, phase), want) << phase;

    // The sway moves the puff along x and z by s x amplitude >> 12.
    SmokeEmitter e = plain_emitter(sine, 5);  // s = 40
    // 40 x 12288 >> 12 = 120 along x, and 40 x -4096 >> 12 = -40 along z. The phase lifts the puff
    // along y too, so y is left out of the checks.
    e.sway_x = 4096 * 3;
    e.sway_z = -4096;
    const SmokePuff puff = build_smoke_puff(e, 7);
    EXPECT_EQ(puff.capture.camera[0][0], -8 + 120.0);
    EXPECT_EQ(puff.capture.camera[0][2], 1000 - 40.0);
}

TEST(SmokePuffs, RiseAndParticleIndex) {
    const std::vector<std::int16_t> sine = index_table();
    // The rise is divided by 8 - particle, so the last particle gets all of it and the first an
    // eighth.
    for (const auto& [particle, lift] : {std::pair{std::size_t{0}, 800 / 8}, std::pair{std::size_t{7}, 800},
                                         std::pair{std::size_t{3}, 800 / 5}}) {
        SmokeEmitter e = plain_emitter(sine, 10);
        e.rise = 800;
        e.base = {1, 2, 3};
        const SmokePuff puff = build_smoke_puff(e, particle);
        // Identity transforms: the corner's camera point is the puff's position.
        EXPECT_EQ(puff.capture.camera[0], (gte::Double3{1 - 8, 2.0 - (lift + 10) - 8, 3 + 1000})) << particle;
        const std::uint32_t a = kSmokeAddressBase + 40 * static_cast<std::uint32_t>(particle);
        EXPECT_EQ(puff.capture.out_addr, (std::array<std::uint32_t, 4>{a + 8, a + 16, a + 24, a + 32}));
        EXPECT_EQ(puff.capture.routine, kRebuiltSmokeRoutine);
        EXPECT_EQ(puff.capture.return_address, 0u);
        EXPECT_EQ(puff.capture.h, 256);
        EXPECT_EQ(puff.capture.ofx, 160 << 16);
    }
}

TEST(SmokePuffs, BucketFromTheNearestCorner) {
    const std::vector<std::int16_t> sine = index_table();
    // The corners are flat and the sway is 0, so `depth` is the depth of all four. 8 / 4 = 2 is
    // raised to 3, and 4003 / 4 is cut to 1000.
    for (const auto& [depth, bucket] : {std::pair{8, 3u}, std::pair{4000, 1000u}, std::pair{4003, 1000u}}) {
        SmokeEmitter e = plain_emitter(sine);
        e.record.gte_translation = {0, 0, depth};
        EXPECT_EQ(build_smoke_puff(e, 7).bucket, bucket) << depth;
    }
    // Successive puffs are 16 phase steps apart.
    SmokeEmitter e = plain_emitter(sine, 3);
    // The result is [[nodiscard]], and only the change to the emitter matters here.
    for (std::size_t i = 0; i < 8; ++i) (void)build_smoke_puff(e, i);
    EXPECT_EQ(e.phase, 3 + 8 * 16);
}

TEST(SmokePuffs, ComposedTransformInFixedPoint) {
    gte::ProjectionTransform emitter;
    emitter.gte_rotation = {0, 0, 4096, 0, 4096, 0, -4096, 0, 0};  // a quarter turn about y
    emitter.gte_translation = {100, 200, 300};
    emitter.ofx = 7;
    emitter.ofy = 9;
    emitter.h = 333;
    const gte::ShortMatrix half{2048, 0, 0, 0, 2048, 0, 0, 0, 2048};
    const gte::ProjectionTransform t = compose_smoke_transform(emitter, half, {10, 20, 31});
    EXPECT_EQ(t.gte_rotation, (gte::ShortMatrix{0, 0, 2048, 0, 2048, 0, -2048, 0, 0}));
    // The turn takes (10, 20, 31) to (31, 20, -10), and the translation is added to that. The
    // puff's half scale must not affect its position.
    EXPECT_EQ(t.gte_translation, (std::array<std::int32_t, 3>{131, 220, 290}));
    EXPECT_EQ(t.ofx, 7);
    EXPECT_EQ(t.ofy, 9);
    EXPECT_EQ(t.h, 333);
    // The double form is not carried over, since the emitter's would describe the emitter and not
    // the puff.
    EXPECT_FALSE(t.has_double);
    // Products round down as the GTE's shift does: 4096 x 4095 >> 12 and -1 >> 12.
    const gte::ShortMatrix odd{4095, 0, 0, 0, -1, 0, 0, 0, 1};
    // Multiplying by 1.0 must give back 4095 and -1 unchanged.
    const gte::ProjectionTransform u = compose_smoke_transform({.gte_rotation = kIdentity}, odd, {-1, 0, 0});
    EXPECT_EQ(u.gte_rotation, odd);
    const gte::ProjectionTransform v = compose_smoke_transform({.gte_rotation = {2, 0, 0, 0, 4096, 0, 0, 0, 4096}}, odd, {-1, 0, 0});
    EXPECT_EQ(v.gte_rotation[0], 1);   // 2 x 4095 >> 12
    // Rounding towards zero would give 0 here, which is why the arithmetic shift matters for
    // negative values.
    EXPECT_EQ(v.gte_translation[0], -1);  // 2 x -1 >> 12
}

TEST(SmokePuffs, SubPixelCornersFollowThePuffsOwnTransform) {
    // The emitter record's double form points elsewhere; the puff's corners
    // still land within a pixel of the centre of the pixel its exact screen
    // word names (SX and SY are the floor of the GTE's fixed-point result),
    // for every corner on the screen.
    std::mt19937 rng(2058);
    const std::vector<std::int16_t> sine = [] {
        std::vector<std::int16_t> t(kSmokeSineEntries);
        // A true quarter wave in 4.12: entry 1024 is sin(pi / 2) x 4096 = 4096.
        for (std::size_t k = 0; k < t.size(); ++k) t[k] = static_cast<std::int16_t>(std::lround(4096 * std::sin(k * M_PI / 2048)));
        return t;
    }();
    auto pick = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    int compared = 0;
    for (int n = 0; n < 3000; ++n) {
        SmokeEmitter e = plain_emitter(sine, pick(0, 15));
        const double a = pick(0, 6283) / 1000.0, b = pick(0, 6283) / 1000.0;
        // A turn about y by `a` followed by one about x by `b`, so the emitter can face any way.
        const double r[9] = {std::cos(a), 0, std::sin(a), std::sin(a) * std::sin(b), std::cos(b),
                             -std::cos(a) * std::sin(b), -std::sin(a) * std::cos(b), std::sin(b),
                             std::cos(a) * std::cos(b)};
        for (int k = 0; k < 9; ++k) e.record.gte_rotation[k] = static_cast<std::int16_t>(std::lround(r[k] * 4096));
        // The least depth of 1500 keeps the puffs well in front of the camera.
        e.record.gte_translation = {pick(-2000, 2000), pick(-1500, 1500), pick(1500, 6000)};
        e.record.has_double = true;
        e.record.transform = draw::kIdentityTransform;
        // A decoy: corners projected with this transform would land far from their screen words
        // and fail the comparison.
        e.record.transform.translation = {5000, 5000, 5};
        e.puff_rotation = {static_cast<std::int16_t>(pick(2000, 4096)), 0, 0, 0,
                           static_cast<std::int16_t>(pick(2000, 4096)), 0, 0, 0, 4096};
        e.base = {static_cast<std::int16_t>(pick(-500, 500)), static_cast<std::int16_t>(pick(-500, 500)),
                  static_cast<std::int16_t>(pick(-500, 500))};
        e.rise = pick(0, 400);
        e.sway_x = pick(0, 64);
        e.sway_z = pick(0, 64);
        // One emitter serves all eight puffs, so the phase runs through its range, up to 15 + 7 x
        // 16 = 127 for the last.
        for (std::size_t i = 0; i < 8; ++i) {
            const SmokePuff puff = build_smoke_puff(e, i);
            // An unclean projection may have clamped screen words, which the precise corners do
            // not have to follow.
            if (!projected_cleanly(puff.capture)) continue;
            for (const BillboardCorner& c : puff.capture.corner) {
                // x is the low half and y the high half, both signed, so the casts keep corners
                // left of or above the screen negative.
                const auto sx = static_cast<std::int16_t>(c.sxy);
                const auto sy = static_cast<std::int16_t>(c.sxy >> 16);
                if (sx < 0 || sx >= 320 || sy < 0 || sy >= 240) continue;  // off the screen
                // The word names a whole pixel, so the comparison is with its centre.
                ASSERT_LE(std::fabs(c.sx - (sx + 0.5f)), 1.0f) << n << " " << i;
                ASSERT_LE(std::fabs(c.sy - (sy + 0.5f)), 1.0f) << n << " " << i;
                ++compared;
            }
        }
    }
    // Guards against a test that passes because nearly everything was skipped; at most 3000 x 8 x
    // 4 = 96000 corners can be compared.
    EXPECT_GT(compared, 20000);
}

}  // namespace
}  // namespace tw::remaster::smoke
