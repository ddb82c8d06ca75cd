/*
 * Checks the wide view's clamping, margins, depth limits, point test, chunk search and capture
 * input against values worked by hand. The transforms come from at(), which does not rotate, so
 * view coordinates can be read off the arguments. The chunk tests fill a WideViewWorld directly
 * and then alter it to reach the early exits; the last test gets there from a CaptureRecord
 * instead.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "native/wide/wide_view.hpp"

namespace tw::remaster::wide {
namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();

// 4096 stands for 1.0, so the matrix is the identity and a point p lands at p + (x, y, z) in view
// space.
scene::FixedTransform at(std::int32_t x, std::int32_t y, std::int32_t z) {
    return {{x, y, z}, {4096, 0, 0, 0, 4096, 0, 0, 0, 4096}};
}

TEST(WideView, ShapeMarginsAndLimits) {
    struct Shape {
        double aspect, distance, want_aspect, want_distance;
    };
    // Infinity goes to the lower bound like NaN, while the finite 5 goes to the upper one, 32/9.
    for (const Shape& c : {Shape{5, 0.5, 32.0 / 9, 1}, Shape{kNaN, 2, 4.0 / 3, 2}, Shape{kInf, -kInf, 4.0 / 3, 1},
                           Shape{16.0 / 9, 4.5, 16.0 / 9, 4}, Shape{1, kNaN, 4.0 / 3, 1}}) {
        SCOPED_TRACE(c.aspect);
        EXPECT_EQ(clamp_view_shape(c.aspect, c.distance), (ViewShape{c.want_aspect, c.want_distance}));
    }
    struct Margin {
        double aspect;
        bool wide;
        std::uint32_t want;
    };
    // At 32/9 and width 320 the margin is (2.6667 - 1) x 160 = 266.7, so 267. Aspect 100 is
    // clamped to 32/9 first and gets 426.7 at width 512, so 427.
    for (const Margin& c : {Margin{16.0 / 9, false, 53}, Margin{16.0 / 9, true, 85}, Margin{4.0 / 3, true, 0},
                            Margin{1.0, false, 0}, Margin{kNaN, true, 0}, Margin{32.0 / 9, false, 267},
                            Margin{100, true, 427}}) {
        SCOPED_TRACE(c.aspect);
        EXPECT_EQ(margin_width(c.aspect, c.wide), c.want);
    }
    EXPECT_EQ(object_far_limit(1), 4096);
    EXPECT_EQ(chunk_far_limit(1), 5120);
    EXPECT_EQ(object_far_limit(4), 16384);
    // Infinity counts as distance 1 and not 4, hence 4096 + 1024.
    EXPECT_EQ(chunk_far_limit(kInf), 5120);
    EXPECT_EQ(object_far_limit(2.5), 10240);
}

TEST(WideView, ViewSpaceTest) {
    struct Case {
        const char* what;
        scene::FixedTransform t;
        std::uint16_t h;
        std::uint32_t half_width;
        std::int64_t far;
        scene::FixedPoint3 p;
        bool visible;
    };
    // Cases at a limit are paired with one a single unit past it. In the 16-bit case the width
    // alone would let the point through, as 100000 x 100 / 256 + 2048 = 41110 is more than 40000.
    const Case cases[] = {
        {"straight ahead", at(0, 0, 1000), 256, 0, 4096, {0, 0, 0}, true},
        {"beyond the far limit", at(0, 0, 4097), 256, 0, 4096, {0, 0, 0}, false},
        {"at the far limit", at(0, 0, 4096), 256, 0, 4096, {0, 0, 0}, true},
        {"just behind the eye", at(0, 0, -512), 256, 0, 4096, {0, 0, 0}, true},
        {"too far behind", at(0, 0, -513), 256, 0, 4096, {0, 0, 0}, false},
        {"x leaves 16 bits", at(0, 0, 100), 256, 100000, 4096, {40000, 0, 0}, false},
        // half = 100 x 2560 / 256 = 1000, plus 2048.
        {"inside the widened edge", at(0, 0, 2560), 256, 100, 4096, {3048, 0, 0}, true},
        {"outside it", at(0, 0, 2560), 256, 100, 4096, {3049, 0, 0}, false},
        {"H 0 counts as 1", at(0, 0, 10), 0, 100, 4096, {3048, 0, 0}, true},
        // From 4097 on, |y| <= z x 112 / H + 2048 = 5000 x 112 / 256 + 2048 = 4235.
        {"near points have no vertical test", at(0, 0, 4096), 256, 0, 8192, {0, 30000, 0}, true},
        {"above the view", at(0, 0, 5000), 256, 0, 8192, {0, -4236, 0}, false},
        {"at its edge", at(0, 0, 5000), 256, 0, 8192, {0, -4235, 0}, true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(view_point_visible(c.t, c.h, c.half_width, c.far, c.p), c.visible);
    }
}

// The two objects differ only in id, so the first refusal must come from the list; the last comes
// from depth 5000 lying past the limit of 4096.
TEST(WideView, ObjectsAreAddedOnce) {
    const std::vector<std::uint32_t> listed{7, 9};
    const ChunkObject seen{9, 0, 0, 0};
    const ChunkObject other{8, 0, 0, 0};
    EXPECT_FALSE(wide_view_point_visible(listed, at(0, 0, 100), 256, 53, 4096, seen));
    EXPECT_TRUE(wide_view_point_visible(listed, at(0, 0, 100), 256, 53, 4096, other));
    EXPECT_FALSE(wide_view_point_visible(listed, at(0, 0, 5000), 256, 53, object_far_limit(1), other));
}

TEST(WideView, GridOfChunks) {
    for (const auto& [id, row, column] : {std::tuple{0, 0u, 0u}, std::tuple{1, 1u, 1u}, std::tuple{37, 3u, 1u},
                                          std::tuple{72, 4u, 0u}, std::tuple{323, 17u, 35u}}) {
        EXPECT_EQ(chunk_row(static_cast<std::uint16_t>(id)), row) << id;
        EXPECT_EQ(chunk_column(static_cast<std::uint16_t>(id)), column) << id;
    }
    // Holds for any result, with current as the camera's chunk id. It also passes on an empty
    // list, so a caller that expects chunks must assert that first.
    auto check = [](const std::vector<ExtraChunk>& got, std::uint16_t current) {
        for (const ExtraChunk& c : got) {
            SCOPED_TRACE(c.id);
            EXPECT_NE(c.id, 2);  // loaded
            EXPECT_LT(c.id, kWorldChunkCount);
            EXPECT_EQ(chunk_row(c.id) % 2, chunk_column(c.id) % 2);
            EXPECT_EQ(c.offset[0], (std::int32_t(chunk_column(c.id)) - std::int32_t(chunk_column(current))) * 2048);
            EXPECT_EQ(c.offset[2], (std::int32_t(chunk_row(current)) - std::int32_t(chunk_row(c.id))) * 4096);
            EXPECT_EQ(c.offset[1], 0);
        }
    };
    WideViewWorld w;
    w.display_mode = 0;
    w.h = 256;
    // In row 0, column 0 nothing lies ahead; no row or column below 0 is offered.
    w.loaded = {{0, {0, 0, 0}, at(0, 0, 0)}, {2, {4096, 0, 0}, at(0, 0, 0)}};
    check(extra_chunk_ids(w, 32.0 / 9, 4), 0);
    // From row 4 the rows before it lie ahead.
    w.loaded[0].id = 72;
    const std::vector<ExtraChunk> got = extra_chunk_ids(w, 32.0 / 9, 4);
    ASSERT_FALSE(got.empty());
    check(got, 72);
    // The search runs from row 4 - 5 = -1, so row 0 is the first inside the grid, and its z is 4 x
    // 4096 = 16384.
    EXPECT_EQ(got[0], (ExtraChunk{0, {0, 0, 16384}}));  // row 0, the first visited
    EXPECT_TRUE(extra_chunk_ids(w, 4.0 / 3, 1).empty());  // not widened
    WideViewWorld none = w;
    none.display_mode = 2;
    EXPECT_TRUE(extra_chunk_ids(none, 32.0 / 9, 4).empty());
    none = w;
    none.no_world = true;
    EXPECT_TRUE(extra_chunk_ids(none, 32.0 / 9, 4).empty());
    none = w;
    none.loaded[0].offset = {1, 0, 0};  // no chunk at the camera: the default one
    // Ids end at 323, so 324 lies outside the grid and nothing is searched.
    none.default_chunk = 324;
    EXPECT_TRUE(extra_chunk_ids(none, 32.0 / 9, 4).empty());
}

TEST(WideView, APostShowsItsChunkByItsFoot) {
    // Every post that is not beyond the far limit lies 7000 or more ahead,
    // where the vertical test holds with H 65535: |y| at most about 2078.
    // Tops at y -1400 - 768 fail, feet at -1400 + 64 pass.
    WideViewWorld w;
    w.display_mode = 0;
    w.h = 65535;
    w.loaded = {{0, {0, 0, 0}, at(0, -1400, 30000)}};
    const std::vector<ExtraChunk> by_foot = extra_chunk_ids(w, 16.0 / 9, 4);
    ASSERT_FALSE(by_foot.empty());
    // Row 3 is the first near enough: 30000 - 12288 - 512 = 17200 is within the limit of 17408,
    // while row 2 comes no nearer than 30000 - 8192 - 2048 = 19760. Column 1 is the first of odd
    // parity, which gives id 36 + 1 = 37.
    EXPECT_EQ(by_foot[0], (ExtraChunk{37, {2048, 0, -12288}}));
    // The feet now lie at -3000 + 64 = -2936.
    w.loaded[0].transform = at(0, -3000, 30000);  // feet fail as well
    EXPECT_TRUE(extra_chunk_ids(w, 16.0 / 9, 4).empty());
}

}  // namespace
}  // namespace tw::remaster::wide

namespace tw::remaster::wide {
namespace {

TEST(WideView, TheWorldOfACaptureRecord) {
    scene::CaptureRecord r;
    r.display_mode = 0;
    r.projection_distance = 256;
    r.camera = at(0, 0, 0);
    // Differs from the id of the chunk at offset 0, so the extras below show which of the two was
    // used.
    r.area_word = 5;
    for (const LoadedChunk& c : {LoadedChunk{72, {0, 0, 0}, at(0, 0, 0)}, LoadedChunk{74, {4096, 0, 0}, at(4096, 0, 0)}}) {
        scene::ChunkDraw draw;
        draw.transform = c.transform;
        draw.origin = c.offset;
        draw.chunk_id = c.id;
        r.chunks.push_back(draw);
    }
    const WideViewWorld w = wide_view_world(r);
    EXPECT_EQ(w.display_mode, 0);
    EXPECT_FALSE(w.no_world);
    EXPECT_EQ(w.h, 256);
    EXPECT_EQ(w.default_chunk, 5);
    EXPECT_EQ(w.loaded, (std::vector<LoadedChunk>{{72, {0, 0, 0}, at(0, 0, 0)}, {74, {4096, 0, 0}, at(4096, 0, 0)}}));
    const std::vector<ExtraChunk> extras = extra_chunk_ids(w, 32.0 / 9, 4);
    ASSERT_FALSE(extras.empty());
    // A z of 16384 means the search began at chunk 72 in row 4; from chunk 5 in row 1, row 0 would
    // lie at 4096.
    EXPECT_EQ(extras[0], (ExtraChunk{0, {0, 0, 16384}}));

    r.tick_start_byte = 2;  // a battle: no world to widen
    // The chunk draws stay in the record, so the byte alone empties the result.
    EXPECT_TRUE(wide_view_world(r).no_world);
    EXPECT_TRUE(extra_chunk_ids(wide_view_world(r), 32.0 / 9, 4).empty());
}

}  // namespace
}  // namespace tw::remaster::wide
