/*
 * Holds the replay to the GTE emulation it stands in for, and to values worked out by hand. Two
 * tests feed random registers to both sides and ask for equal bits: one projects single points,
 * the other draws runs of primitives with their colours and fog. The remaining tests load a
 * handful of registers or matrices whose results can be followed on paper. Values are compared
 * with exact equality throughout, so a change of rounding or of operation order in the replay
 * shows up here as a failure.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>

#include "native/gte/replay.hpp"

namespace tw::remaster::gte {
namespace {

// 4096 is 1.0 in 4.12. Translation and screen offsets stay zero and has_double stays false, so
// camera_point takes the fixed-point form until a test sets the flag. With the default H a point
// at depth 256 is drawn at scale 1.
ProjectionTransform identity_projection(std::uint16_t h = 256) {
    ProjectionTransform p;
    p.gte_rotation = {4096, 0, 0, 0, 4096, 0, 0, 0, 4096};
    p.h = h;
    return p;
}

// The landed GTE's own RTPS on the same registers.
struct GteRtps {
    ExactProjection result;
    // The words as a register read packs them, kept beside the signed values so that the packing
    // done by project_point is compared as well.
    std::uint32_t sxy_word = 0;
    std::uint32_t sz_word = 0;
};
// Starts from a zeroed GTE, which leaves DQA and DQB at zero as gte_project_exact assumes;
// anything else there could raise depth-cue flags that the projection does not model.
GteRtps landed_rtps(const ProjectionTransform& p, const ShortVector& v) {
    corvane::Gte g{};
    for (std::size_t i = 0; i < 3; ++i) {
        // The flat rotation is row by row, so row i, column j is element i * 3 + j.
        for (std::size_t j = 0; j < 3; ++j) g.rotation[i][j] = p.gte_rotation[i * 3 + j];
        g.translation[i] = p.gte_translation[i];
    }
    g.ofx = p.ofx;
    g.ofy = p.ofy;
    g.h = p.h;
    g.v[0] = {v[0], v[1], v[2]};
    GteRtps out;
    out.result.flag = corvane::gte_execute(g, kRtps);
    // RTPS pushes its result onto the screen and depth queues, so the newest entries are the last
    // ones, sxy[2] and sz[3].
    out.result.sx = g.sxy[2].x;
    out.result.sy = g.sxy[2].y;
    out.result.sz = g.sz[3];
    // Data register 14 is SXY2 and 19 is SZ3, the same two queue ends read as words.
    out.sxy_word = corvane::gte_read_data(g, 14);
    out.sz_word = corvane::gte_read_data(g, 19);
    return out;
}

TEST(GteReplay, ExactProjectionMatchesTheLandedGteOnRandomInput) {
    // The fixed seed lets a failing case number be run again with the same standard library.
    std::mt19937 rng(20261219);
    // Both bounds are inclusive. They are 64-bit so that one helper covers the full signed 32-bit
    // range and 0..65535 alike.
    auto pick = [&](std::int64_t lo, std::int64_t hi) { return std::uniform_int_distribution<std::int64_t>(lo, hi)(rng); };
    // A third of the cases in the ranges the game uses, a third anywhere and
    // a third with translations at the ends of their range, so that every
    // saturation and overflow flag is reached.
    std::uint32_t flags_seen = 0;
    for (int n = 0; n < 300000; ++n) {
        // n % 3 picks the kind: 0 the game's ranges, 1 anywhere, 2 anywhere with the translations
        // replaced further down.
        const bool wide = n % 3 != 0;
        ProjectionTransform p;
        for (auto& r : p.gte_rotation) r = static_cast<std::int16_t>(wide ? pick(-32768, 32767) : pick(-4096, 4096));
        for (auto& t : p.gte_translation) {
            t = static_cast<std::int32_t>(wide ? pick(INT32_MIN, INT32_MAX) : pick(-20000, 20000));
        }
        // Depth gets its own range in the game's third, mostly in front of the eye with a few
        // cases behind it.
        p.gte_translation[2] = wide ? p.gte_translation[2] : static_cast<std::int32_t>(pick(-500, 30000));
        // The shift binds tighter than the conditional, so it applies to the whole-pixel choice
        // alone: 320 becomes 320.0 in 16.16, while the wide choice is used as drawn.
        p.ofx = static_cast<std::int32_t>(wide ? pick(INT32_MIN, INT32_MAX) : pick(0, 320) << 16);
        p.ofy = static_cast<std::int32_t>(wide ? pick(INT32_MIN, INT32_MAX) : pick(0, 240) << 16);
        p.h = static_cast<std::uint16_t>(wide ? pick(0, 65535) : pick(100, 600));
        if (n % 3 == 2) {
            for (auto& t : p.gte_translation) {
                // A product of two 16-bit values reaches 2^30, which is 2^18 units of translation
                // once that is scaled by 4096. Starting within 2^20 of an end therefore puts some
                // sums past 44 bits and leaves others inside, so both outcomes are compared.
                t = static_cast<std::int32_t>(pick(0, 1) ? INT32_MAX - pick(0, 1 << 20) : INT32_MIN + pick(0, 1 << 20));
            }
        }
        // Braces fix the order of the three draws, left to right; in function arguments the
        // compiler could choose it.
        const ShortVector v{static_cast<std::int16_t>(pick(-32768, 32767)), static_cast<std::int16_t>(pick(-32768, 32767)),
                            static_cast<std::int16_t>(pick(-32768, 32767))};
        const GteRtps want = landed_rtps(p, v);
        const ExactProjection got = gte_project_exact(p, v);
        // The comparison covers FLAG as well as SX, SY and SZ. Stopping at the first mismatch
        // keeps one mistake from printing thousands of lines.
        ASSERT_EQ(got, want.result) << "case " << n;
        // Cleared for every case because project_point ORs into it; a leftover bit would hide a
        // missing one.
        std::uint32_t flags = 0;
        const ProjectedPoint point = project_point(p, v, flags);
        ASSERT_EQ(point.sxy, want.sxy_word) << "case " << n;
        ASSERT_EQ(point.sz, want.sz_word) << "case " << n;
        ASSERT_EQ(flags, want.result.flag) << "case " << n;
        // Bit 12, the IR0 limit, is absent from the expected union: with DQA and DQB zero, the
        // depth cue is 0 and needs no limiting.
        flags_seen |= got.flag;
    }
    // Every flag RTPS can raise without depth cueing came up at least once.
    EXPECT_EQ(flags_seen, 0xFFC7E000u);
}

TEST(GteReplay, FixedRotationFromDoubles) {
    struct Case {
        double value;
        std::int16_t want;
    };
    // 8.0 x 4096 is 32768, one past the range, so it is held to 32767, while -8.0 just fits. 0.5 /
    // 4096 scales to exactly 0.5 and rounds away from zero to 1; 0.49 / 4096 rounds to 0. 1e300
    // needs the limit applied before the conversion to an integer, which is undefined for a value
    // that does not fit.
    const Case cases[] = {{8.0, 32767},     {-8.0, -32768},          {std::nan(""), 0}, {1.0, 4096},
                          {0.5, 2048},      {0.5 / 4096.0, 1},       {-0.5 / 4096.0, -1},
                          {0.49 / 4096.0, 0}, {-1.0, -4096},         {1e300, 32767}};
    for (const Case& c : cases) {
        draw::Transform t;
        // Row 1, column 2 lands at 1 * 3 + 2 = 5 in the flat form, so the case also checks the
        // element order.
        t.rotation[1][2] = c.value;
        const ShortMatrix m = fixed_transform_from_doubles(t);
        EXPECT_EQ(m[5], c.want) << c.value;
        EXPECT_EQ(m[0], 0);
    }
}

TEST(GteReplay, FogFromIr0) {
    // 2048 x 2^-12 is exactly 0.5, and the other results are exact floats too, so plain equality
    // is enough.
    const std::pair<std::int16_t, float> cases[] = {{-5, 0.0f}, {0, 0.0f}, {2048, 0.5f}, {4096, 1.0f}, {5000, 1.0f}};
    for (const auto& [ir0, want] : cases) EXPECT_EQ(fog_from_ir0(ir0), want) << ir0;
}

TEST(GteReplay, PrimitiveColoursReplayTheCapturedRegisters) {
    // Background light 1.0 (no light matrix): NCDS gives the corner colour
    // itself, then moves it towards the far colour (black) by the fog.
    std::array<std::uint32_t, 32> control{};
    control[0] = 0x1000;  // RT11 = 1.0
    control[2] = 0x1000;  // RT22
    control[4] = 0x1000;  // RT33
    // Registers 13 to 15 are the background colour, 1.0 per channel. With the light matrix zero it
    // is the whole of the light, so the colour passes through unchanged before fog.
    control[13] = control[14] = control[15] = 0x1000;
    control[26] = 256;  // H
    struct Case {
        const char* what;
        // With DQA zero the depth cue is DQB >> 12 whatever the depth. 0x800000 gives 2048, fog
        // 0.5, and red 200 fades to 100; 0x7000000 gives 0x7000, which is held to 4096.
        std::int32_t dqb;
        float fog;
        draw::Rgb8 first;
    };
    const Case cases[] = {{"no fog", 0, 0.0f, {200, 100, 50}},
                          {"half fog", 0x800000, 0.5f, {100, 50, 25}},
                          {"full fog", 0x1000000, 1.0f, {0, 0, 0}},
                          {"past full fog", 0x7000000, 1.0f, {0, 0, 0}}};
    for (const Case& c : cases) {
        control[28] = static_cast<std::uint32_t>(c.dqb);
        ReplayGte replay = replay_gte_from_capture(control, 0, 0);
        const std::array<VertexWords, 4> corners{vertex_words({0, 0, 256}), vertex_words({10, 0, 256}),
                                                 vertex_words({0, 10, 256}), vertex_words({10, 10, 256})};
        // Red sits in the low byte. The second colour has its top byte set, which the 24-bit
        // colour leaves out.
        const std::array<std::uint32_t, 2> colours{200 | 100 << 8 | 50 << 16, 0xFF404040u};
        const PrimitiveColours got = replay_primitive_colours(replay, corners, colours);
        EXPECT_EQ(got.fog, c.fog) << c.what;
        // The fog alone, on a GTE that ran the colours' NCDS before: the same fog.
        EXPECT_EQ(replay_primitive_fog(replay, std::span(corners).first(3)), c.fog) << c.what;
        // Three corners take the depth cue from the RTPT's last vertex, four from the RTPS; both
        // paths have to agree here because the cue does not depend on depth.
        EXPECT_EQ(replay_primitive_fog(replay, corners), c.fog) << c.what;
        (void)replay_primitive_colours(replay, corners, colours);
        // The count follows the colours given, two, and not the four corners.
        EXPECT_EQ(got.count, 2u);
        EXPECT_EQ(got.colours[0], c.first) << c.what;
        // The fourth corner's depth cue is left in IR0, where an NCDS reads it.
        EXPECT_EQ(fog_from_ir0(static_cast<std::int16_t>(corvane::gte_read_data(replay.gte, 8))), c.fog) << c.what;
    }
}

// The fog and colours are what the GTE itself gives running the RTPT on the
// first three corners, an RTPS on a fourth and an NCDS per colour, over
// random registers (overflowing sums, divide overflows and IR0 past both
// ends among them) and primitives drawn one after another on one GTE.
TEST(GteReplay, PrimitiveColoursMatchTheGteRunningEveryCommand) {
    std::mt19937 rng(7071);
    const auto word = [&] { return static_cast<std::uint32_t>(rng()); };
    // Gives -reach..reach, both ends included, as a two's complement word. Masked to 16 bits, -1
    // becomes 0xFFFF with a zero upper half.
    const auto small = [&](int reach) {
        return static_cast<std::uint32_t>(static_cast<int>(rng() % (2 * reach + 1)) - reach);
    };
    for (int registers = 0; registers < 600; ++registers) {
        // A third anywhere, a third in the game's ranges, a third with TRZ at
        // an end of its range, where the depth's sum overflows and wraps.
        const int kind = registers % 3;
        std::array<std::uint32_t, 32> control{};
        // In the game's ranges each word gets a single small value in its low half, so the second
        // value of a packed pair, such as RT12, is zero.
        for (auto& w : control) w = kind == 1 ? small(0x1000) & 0xFFFF : word();
        if (kind == 1) {
            control[7] = small(20000);            // TRZ
            control[26] = 100 + rng() % 500;      // H
            control[27] = small(0x100) & 0xFFFF;  // DQA
            // Shifted down by 12 this alone spans about -8192..8192, so IR0 is limited at both 0
            // and 4096.
            control[28] = small(0x2000000);       // DQB
        } else if (kind == 2) {
            control[7] = rng() % 2 == 0 ? 0x7FFFFFFFu - rng() % 0x100000 : 0x80000000u + rng() % 0x100000;
        }
        const std::uint32_t sky_xy = word();
        const auto sky_z = static_cast<std::uint16_t>(word());
        ReplayGte replay = replay_gte_from_capture(control, sky_xy, sky_z);
        // The reference starts as a copy of the loaded GTE. Both then carry their registers
        // through all 20 primitives, so state left by one primitive can affect the next on either
        // side.
        corvane::Gte gte = replay.gte;
        for (int primitive = 0; primitive < 20; ++primitive) {
            const std::size_t count = 3 + rng() % 2;
            std::array<VertexWords, 4> corners{};
            std::array<std::uint32_t, 4> colours{};
            for (std::size_t k = 0; k < count; ++k) {
                corners[k] = {word(), kind == 1 ? small(3000) & 0xFFFF : word()};
                colours[k] = word();
            }
            // Every command on the GTE, as the game ran them.
            for (std::size_t k = 0; k < 3; ++k) {
                // Vertices 0 to 2 occupy data registers 0 to 5 in pairs, XY in the even register
                // and Z in the odd one.
                corvane::gte_write_data(gte, static_cast<std::uint32_t>(2 * k), corners[k].xy);
                corvane::gte_write_data(gte, static_cast<std::uint32_t>(2 * k + 1), corners[k].z);
            }
            corvane::gte_execute(gte, kRtpt);
            if (count == 4) {
                // RTPS transforms vertex 0, so the fourth corner is written over the first, which
                // the RTPT has already used.
                corvane::gte_write_data(gte, 0, corners[3].xy);
                corvane::gte_write_data(gte, 1, corners[3].z);
                corvane::gte_execute(gte, kRtps);
            }
            // IR0 now belongs to the last corner transformed, and the NCDS commands below fade by
            // it.
            const float want_fog = fog_from_ir0(static_cast<std::int16_t>(corvane::gte_read_data(gte, 8)));
            // NCDS lights vertex 0 as a normal, so the light vector may go in only after the last
            // position has been projected.
            corvane::gte_write_data(gte, 0, sky_xy);
            corvane::gte_write_data(gte, 1, sky_z);
            std::array<std::uint32_t, 4> want{};
            for (std::size_t k = 0; k < count; ++k) {
                corvane::gte_write_data(gte, 6, colours[k] & 0xFFFFFFu);
                corvane::gte_execute(gte, kNcds);
                // Register 22 is the newest entry of the colour queue, the one the NCDS just
                // pushed.
                want[k] = corvane::gte_read_data(gte, 22);
            }

            const std::span<const VertexWords> listed(corners.data(), count);
            // The fog-only path skips work for the earlier corners, so it runs on a copy; replay
            // itself must go through the same commands as the reference.
            ReplayGte fog_only = replay;
            ASSERT_EQ(replay_primitive_fog(fog_only, listed), want_fog) << registers << " " << primitive;
            const PrimitiveColours got =
                replay_primitive_colours(replay, listed, std::span<const std::uint32_t>(colours.data(), count));
            ASSERT_EQ(got.fog, want_fog) << registers << " " << primitive;
            for (std::size_t k = 0; k < count; ++k) {
                ASSERT_EQ(draw::pack_rgb(got.colours[k]), want[k] & 0xFFFFFFu)
                    << registers << " " << primitive << " " << k;
            }
        }
    }
}

TEST(GteReplay, PrimitiveColoursLightWithTheCaptureVector) {
    // Light matrix row 0 picks the vector's x; light colour 1.0 into red.
    std::array<std::uint32_t, 32> control{};
    control[8] = 0x1000;   // L11
    control[16] = 0x1000;  // LR1
    // 0x0800 is 0.5 in 4.12. The light is 0.5 x 1.0 in red, so 200 becomes 100, and green and blue
    // get none.
    const ReplayGte base = replay_gte_from_capture(control, 0x0800, 0);  // lit by x = 0.5
    ReplayGte replay = base;
    const std::array<std::uint32_t, 1> colour{200 | 200 << 8 | 200 << 16};
    // With no corners nothing is projected, so an undimmed 100 also shows that no depth cue was
    // applied.
    const PrimitiveColours got = replay_primitive_colours(replay, {}, colour);
    EXPECT_EQ(got.colours[0], (draw::Rgb8{100, 0, 0}));
    EXPECT_EQ(replay.sky_vertex_xy, 0x0800u);
}

TEST(GteReplay, LightingRegistersLoadInOrder) {
    scene::GteLighting l;
    l.background = {1, -2, 3};
    // Distinct values make a swapped pair visible. The negative last element shares its register
    // with no other value, so it shows whether the sign survives.
    l.light = {1, 2, 3, 4, 5, 6, 7, 8, -9};
    l.light_colour = {10, 20, 30, 40, 50, 60, 70, 80, -90};
    const corvane::Gte g = replay_gte_from_lighting(l);
    EXPECT_EQ(g.light[2][2], -9);
    EXPECT_EQ(g.light_colour[2][1], 80);
    EXPECT_EQ(g.background_colour, (corvane::GteVector32{1, -2, 3}));
    EXPECT_EQ(g.rotation, corvane::GteMatrix{});
    EXPECT_EQ(g.h, 0);
}

TEST(GteReplay, CameraPointsAndSubPixelProjection) {
    ProjectionTransform p = identity_projection(100);
    p.gte_translation = {10, 0, 0};
    p.ofx = 160 << 16;
    // OFY is 16.16, so 0x8000 adds half a pixel, which the sub-pixel position has to keep.
    p.ofy = (120 << 16) + 0x8000;  // 120.5
    // Fixed form: no truncation of the 4.12 products.
    p.gte_rotation[0] = 4096 + 1;
    // 4097 x 4096 x 2^-12 is exactly 4097. For x = 1 the term is 4097 / 4096, whose fraction the
    // GTE's shift by 12 would drop.
    EXPECT_EQ(camera_point_fixed(p, {4096, 0, 0})[0], 10.0 + 4097.0);
    EXPECT_EQ(camera_point(p, {1, 0, 0})[0], 10.0 + 4097.0 / 4096.0);
    // The double form wins when present.
    p.has_double = true;
    p.transform = draw::kIdentityTransform;
    // The double form gives 10 + 1 = 11; the fixed form would still add 4097 / 4096, so the result
    // tells which one was used.
    p.transform.translation = {10, 0, 0.25};
    EXPECT_EQ(camera_point(p, {1, 0, 0})[0], 11.0);
    // Depth 0.25 divides by 1.
    std::uint32_t flags = 0;
    const ProjectedPoint at = project_point(p, {0, 0, 0}, flags);
    // 100 x 10 / 1 + 160 is 1160. The float position goes past 1023, the limit that applies to SX
    // in the packed word.
    EXPECT_EQ(at.x, 100.0f * 10.0f + 160.0f);
    EXPECT_EQ(at.y, 120.5f);
    // Depth 50: H x / z + OFX.
    p.transform.translation = {10, 4, 50};
    const ProjectedPoint far = project_point(p, {0, 0, 0}, flags);
    // 1000 / 50 + 160 is 180 across, and 400 / 50 + 120.5 is 128.5 down.
    EXPECT_EQ(far.x, static_cast<float>(100.0 * 10.0 / 50.0 + 160.0));
    EXPECT_EQ(far.y, static_cast<float>(100.0 * 4.0 / 50.0 + 120.5));

    const std::array<ShortVector, 4> quad{{{0, 0, 0}, {1, 0, 0}, {0, 1, 0}, {0, 0, 1}}};
    const auto cameras = camera_quad(p, quad);
    EXPECT_EQ(cameras[3], (Double3{10, 4, 51}));
    std::uint32_t quad_flags = 0;
    const auto points = project_quad(p, quad, quad_flags);
    EXPECT_EQ(points[1].x, static_cast<float>(100.0 * 11.0 / 50.0 + 160.0));
}

TEST(GteReplay, FlagsAccumulateOverPoints) {
    ProjectionTransform p = identity_projection();
    std::uint32_t flags = 0;
    (void)project_point(p, {0, 0, 1000}, flags);
    // A point at depth 1000 with H 256 reaches no limit, so the shared word stays zero before the
    // second point adds to it.
    EXPECT_EQ(flags, 0u);
    (void)project_point(p, {0, 0, -5}, flags);  // behind the eye: SZ held, divide overflows
    EXPECT_NE(flags & corvane::kGteFlagSzOtz, 0u);
    EXPECT_NE(flags & corvane::kGteFlagDivide, 0u);
    EXPECT_NE(flags & corvane::kGteFlagError, 0u);
}

TEST(GteReplay, LightingRatio) {
    scene::GteLighting arena;
    arena.background = {100, 0, 50};
    // The arena's sums are 100 + 100 = 200 in red, 0 in green and 50 + 25 + 25 = 100 in blue.
    arena.light_colour = {100, 0, 0, 0, 0, 0, 25, 25, 0};
    struct Case {
        const char* what;
        std::array<std::int32_t, 3> background;
        draw::Float3 want;
    };
    // Part sums are its BK alone here: red against 200, green against 0, blue against 100.
    const Case cases[] = {{"same", {200, 7, 100}, {1.0f, 1.0f, 1.0f}},
                          {"twice", {400, 0, 200}, {2.0f, 1.0f, 2.0f}},
                          {"ten times", {2000, 0, 1000}, {4.0f, 1.0f, 4.0f}},
                          {"darker than nothing", {-50, 0, 25}, {0.0f, 1.0f, 0.25f}}};
    for (const Case& c : cases) {
        scene::GteLighting part;
        part.background = c.background;
        // Red 2000 over 200 is 10, held to 4, and -50 over 200 is held to 0. Green stays 1 for any
        // part, since the arena has none to divide by.
        EXPECT_EQ(lighting_ratio(arena, part), c.want) << c.what;
    }
}

TEST(GteReplay, ShoreStretchesInWorldSpace) {
    std::vector<water::ShoreRecord> records(3);
    // The second record leads with 1 and gives a stretch; the third has the same coordinates
    // behind a 0 and counts as none, like the default first record.
    records[1] = {1, {1, 2, 3, 4}, 5.0f};
    records[2] = {0, {1, 2, 3, 4}, 5.0f};
    draw::Transform m = draw::kIdentityTransform;
    m.rotation = {{{0, 0, 1}, {0, 1, 0}, {-1, 0, 0}}};  // a quarter turn about y
    // The turn and shift give x' = z + 100 and z' = 200 - x, so (1, 2) goes to (102, 199) and (3,
    // 4) to (104, 197). The height of 7 plays no part.
    m.translation = {100, 7, 200};
    const auto got = shore_stretches_world({1, 2, 0}, records, m);
    EXPECT_EQ(got[0], (WorldStretch{102, 199, 104, 197}));
    EXPECT_EQ(got[1], (WorldStretch{1e6f, 1e6f, 1e6f, 1e6f}));
    EXPECT_EQ(got[2], (WorldStretch{1e6f, 1e6f, 1e6f, 1e6f}));
}

TEST(GteReplay, VectorStepsOfTheBlend) {
    const Matrix3x3d a{{{1, 2, 2}, {0, 3, 4}, {0, 0, 0}}};
    const Matrix3x3d b{{{3, 2, 0}, {0, 1, 0}, {2, 0, 0}}};
    EXPECT_EQ(rotate_vector(a, {1, 1, 1}), (Double3{5, 7, 0}));
    EXPECT_EQ(row_lengths(a), (Double3{3, 5, 0}));
    EXPECT_EQ(column_lengths(b), (Double3{std::sqrt(13.0), std::sqrt(5.0), 0}));
    EXPECT_EQ(blend_rows(a, b, 0.25, 0), (Double3{1.5, 2, 1.5}));
    const Matrix3x3d zero{};
    // Row 1 of the blended matrix is (0, 3, 4). Three quarters of b's row adds 0.75 to the middle,
    // and a quarter of a's row adds 0.75 and 1, for (0, 4.5, 5).
    EXPECT_EQ(blend_residual_row(a, b, a, zero, zero, 0.25, 1), (Double3{0, 3 + 0.75 + 0.75, 4 + 1}));
    // The blend is left unnormalised: (0.75, 0.25, 0, 0) is shorter than 1, so a caller that needs
    // a unit quaternion has to scale it.
    EXPECT_EQ(blend_quaternions_linear({1, 0, 0, 0}, {0, 1, 0, 0}, 0.25), (Quaternion{0.75, 0.25, 0, 0}));
    // The weights come from the caller and need not sum to 1; the last element is 2 x 0.5 + 2 x
    // 0.25 = 1.5.
    EXPECT_EQ(blend_quaternions_spherical({1, 0, 0, 2}, {0, 1, 0, 2}, 0.5, 0.25), (Quaternion{0.5, 0.25, 0, 1.5}));
    const draw::Matrix4x4d m{{{1.0 / 3.0, 0, 0, 0}, {0, 1, 0, 0}, {0, 0, 1, 0}, {0, 0, 0, 1}}};
    EXPECT_EQ(matrix_to_single(m)[0][0], 1.0f / 3.0f);
}

}  // namespace
}  // namespace tw::remaster::gte
