#include "emulator-core/gpu/raster/triangle_setup.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <iterator>
#include <random>
#include <vector>

#include "emulator-core/gpu/span/lanes.hpp"
#include "emulator-core/gpu/span/triangle_walk.hpp"

namespace corvane {
namespace {

std::array<TriangleVertex, 3> tri(TriangleVertex a, TriangleVertex b, TriangleVertex c) { return {a, b, c}; }

// Pixels the set-up covers, row by row, with an unlimited clip.
std::vector<std::pair<int, int>> covered(const TriangleSetup& s) {
    std::vector<std::pair<int, int>> out;
    SpanClip clip{-4096, 4095, -4096, 4095, -1};
    walk_triangle(s, clip, [&](int y, int x0, int x1) {
        for (int x = x0; x < x1; ++x) out.emplace_back(x, y);
    });
    return out;
}

TEST(TriangleSetup, WorkedExample) {
    auto v = tri({0, 0, 0}, {16, 0, 128}, {0, 16, 0});
    const auto s = prepare_triangle(v, true);
    ASSERT_TRUE(s);
    const AttributePlane& red = s->planes[kPlaneRed];
    EXPECT_EQ(red.step_x, 8u << 24);
    EXPECT_EQ(red.step_y, 0u);
    EXPECT_EQ(red.base, 0x800000u);
    EXPECT_EQ(red.at(5, 3) >> 24, 40u);

    EXPECT_EQ(s->upper.first_row, s->upper.end_row);  // flat top: empty upper half
    std::vector<int> per_row(17, 0);
    for (const auto& [x, y] : covered(*s)) {
        ASSERT_GE(y, 0);
        ASSERT_LT(y, 16);
        ++per_row[static_cast<std::size_t>(y)];
    }
    for (int y = 0; y < 16; ++y) EXPECT_EQ(per_row[static_cast<std::size_t>(y)], 16 - y) << y;
    EXPECT_EQ(covered(*s).size(), 136u);
}

TEST(TriangleSetup, EdgeFormulas) {
    EXPECT_EQ(edge_step(10, 3), ((std::int64_t{10} << 32) + 2) / 3);
    EXPECT_EQ(edge_step(-10, 3), (-(std::int64_t{10} << 32) - 2) / 3);
    EXPECT_EQ(edge_step(0, 7), 0);
    EXPECT_EQ(edge_start(5) >> 32, 5);
    EXPECT_EQ(edge_start(-3) >> 32, -3);
    EXPECT_EQ(edge_start(0), (std::int64_t{1} << 32) - 2048);
}

TEST(TriangleSetup, NothingWithoutHeightOrAreaWhenRejected) {
    auto flat = tri({0, 5}, {10, 5}, {30, 5});
    EXPECT_FALSE(prepare_triangle(flat, false));
    auto line = tri({0, 0, 10, 20, 30}, {4, 4, 40}, {8, 8, 90});
    EXPECT_FALSE(prepare_triangle(line, true));
    auto again = tri({0, 0, 10, 20, 30}, {4, 4, 40}, {8, 8, 90});
    const auto s = prepare_triangle(again, false);
    ASSERT_TRUE(s);
    for (const AttributePlane& p : s->planes) {
        EXPECT_EQ(p.step_x, 0u);
        EXPECT_EQ(p.step_y, 0u);
        EXPECT_EQ(p.base, 0u);
    }
}

TEST(TriangleSetup, FlatTopPutsSmallerXOnTheLeftInEitherOrder) {
    for (const bool swapped : {false, true}) {
        auto v = swapped ? tri({16, 0}, {0, 0}, {8, 10}) : tri({0, 0}, {16, 0}, {8, 10});
        const auto s = prepare_triangle(v, true);
        ASSERT_TRUE(s);
        EXPECT_EQ(s->lower.left_x >> 32, 0) << swapped;
        EXPECT_EQ(s->lower.right_x >> 32, 16) << swapped;
        EXPECT_GT(s->lower.left_step, 0);
        EXPECT_LT(s->lower.right_step, 0);
    }
}

TEST(TriangleSetup, FlatBottomHasEmptyLowerHalf) {
    auto v = tri({8, 0}, {0, 10}, {16, 10});
    const auto s = prepare_triangle(v, true);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->lower.first_row, s->lower.end_row);
    EXPECT_TRUE(s->lower.left_step == 0 || s->lower.right_step == 0);
}

TEST(TriangleSetup, UniformColourIsExact) {
    auto v = tri({3, 1, 77, 200, 9, 13, 250}, {40, 9, 77, 200, 9, 13, 250}, {11, 30, 77, 200, 9, 13, 250});
    const auto s = prepare_triangle(v, true);
    ASSERT_TRUE(s);
    const std::uint32_t want[5] = {77, 200, 9, 13, 250};
    for (std::size_t p = 0; p < 5; ++p) {
        EXPECT_EQ(s->planes[p].step_x, 0u);
        EXPECT_EQ(s->planes[p].step_y, 0u);
        EXPECT_EQ(s->planes[p].base, (want[p] << 24) + 0x800000u);
    }
}

// The planes are exact at the anchor vertex and (with gradients that do
// not divide evenly) only there.
TEST(TriangleSetup, PlanesAnchoredAtTheChosenVertex) {
    struct Case {
        std::array<TriangleVertex, 3> v;
        std::size_t anchor;
    };
    const Case cases[] = {
        {tri({5, 0, 10}, {5, 9, 200}, {2, 4, 31}), 2},
        {tri({3, 0, 10}, {3, 9, 200}, {8, 4, 31}), 1},  // x1 = x0 counts as left of x0
        {tri({3, 0, 10}, {8, 9, 200}, {3, 3, 32}), 0},  // x2 = x0 does not
        {tri({1, 0, 10}, {7, 5, 200}, {9, 9, 38}), 0},
        {tri({9, 0, 10}, {2, 5, 200}, {7, 9, 31}), 1},
    };
    for (const Case& c : cases) {
        auto v = c.v;
        const auto s = prepare_triangle(v, false);
        ASSERT_TRUE(s);
        for (std::size_t i = 0; i < 3; ++i) {
            const TriangleVertex& q = c.v[i];
            const bool exact = s->planes[kPlaneRed].at(q.x, q.y) == (static_cast<std::uint32_t>(q.r) << 24) + 0x800000u;
            if (i == c.anchor) {
                EXPECT_TRUE(exact) << "anchor " << i;
            } else if (c.v[i].x != c.v[c.anchor].x || c.v[i].y != c.v[c.anchor].y) {
                EXPECT_FALSE(exact) << "vertex " << i << " of anchor " << c.anchor;
            }
        }
    }
}

// The set-up divides by reciprocals; this reference divides plainly, by the
// formulas as written, and every field of every build (baseline and AVX2)
// and form (general and bounded) must agree over random triangles of every size, including coordinates far
// outside VRAM.
TriangleSetup reference_setup(std::array<TriangleVertex, 3> v) {
    TriangleVertex anchor;
    if (v[1].x <= v[0].x) {
        anchor = v[2].x <= v[1].x ? v[2] : v[1];
    } else {
        anchor = v[2].x < v[0].x ? v[2] : v[0];
    }
    if (v[2].y < v[1].y) std::swap(v[1], v[2]);
    if (v[1].y < v[0].y) std::swap(v[0], v[1]);
    if (v[2].y < v[1].y) std::swap(v[1], v[2]);
    const std::int64_t x0 = v[0].x, y0 = v[0].y, x1 = v[1].x, y1 = v[1].y, x2 = v[2].x, y2 = v[2].y;
    const std::int64_t d = (x1 - x0) * (y2 - y1) - (x2 - x1) * (y1 - y0);
    TriangleSetup s;
    const auto attr = [](const TriangleVertex& q, int p) {
        const std::int32_t a[5] = {q.r, q.g, q.b, q.u, q.v};
        return std::int64_t{a[p]};
    };
    for (int p = 0; p < 5; ++p) {
        const std::int64_t c0 = attr(v[0], p), c1 = attr(v[1], p), c2 = attr(v[2], p);
        const std::int64_t nx = (c1 - c0) * (y2 - y1) - (c2 - c1) * (y1 - y0);
        const std::int64_t ny = (c2 - c1) * (x1 - x0) - (c1 - c0) * (x2 - x1);
        AttributePlane& q = s.planes[static_cast<std::size_t>(p)];
        q.step_x = static_cast<std::uint32_t>((nx * 4096) / d) * 4096u;
        q.step_y = static_cast<std::uint32_t>((ny * 4096) / d) * 4096u;
        q.base = (static_cast<std::uint32_t>(attr(anchor, p)) << 24) + 0x800000u -
                 q.step_x * static_cast<std::uint32_t>(anchor.x) - q.step_y * static_cast<std::uint32_t>(anchor.y);
    }
    const std::int64_t n = edge_step(x2 - x0, y2 - y0);
    const std::int64_t u = y1 != y0 ? edge_step(x1 - x0, y1 - y0) : 0;
    const std::int64_t l = y2 != y1 ? edge_step(x2 - x1, y2 - y1) : 0;
    const bool long_left = y1 == y0 ? x1 > x0 : u > n;
    s.upper = TriangleHalf{edge_start(v[0].x),
                           y1 == y0 ? (x1 <= x0 ? 0 : n) : (long_left ? n : u),
                           edge_start(v[0].x),
                           y1 == y0 ? (x1 <= x0 ? n : 0) : (long_left ? u : n),
                           v[0].y,
                           v[1].y};
    const std::int64_t p = edge_start(v[0].x) + (y1 - y0) * n;
    s.lower = long_left ? TriangleHalf{p, n, edge_start(v[1].x), l, v[1].y, v[2].y}
                        : TriangleHalf{edge_start(v[1].x), l, p, n, v[1].y, v[2].y};
    return s;
}

void matches_setup(const TriangleSetup& got_setup, const TriangleSetup& want, int trial, LaneBackend build) {
    const TriangleSetup* got = &got_setup;
    SCOPED_TRACE(::testing::Message() << "build " << static_cast<int>(build));
    for (std::size_t p = 0; p < 5; ++p) {
        EXPECT_EQ(got->planes[p].step_x, want.planes[p].step_x) << trial << " plane " << p;
        EXPECT_EQ(got->planes[p].step_y, want.planes[p].step_y) << trial << " plane " << p;
        EXPECT_EQ(got->planes[p].base, want.planes[p].base) << trial << " plane " << p;
    }
    for (const auto half : {&TriangleSetup::upper, &TriangleSetup::lower}) {
        const TriangleHalf& g = (*got).*half;
        const TriangleHalf& w = want.*half;
        EXPECT_EQ(g.left_x, w.left_x) << trial;
        EXPECT_EQ(g.left_step, w.left_step) << trial;
        EXPECT_EQ(g.right_x, w.right_x) << trial;
        EXPECT_EQ(g.right_step, w.right_step) << trial;
        EXPECT_EQ(g.first_row, w.first_row) << trial;
        EXPECT_EQ(g.end_row, w.end_row) << trial;
    }
}

// The set-up's builds: the baseline and, where the processor has it, AVX2.
std::vector<LaneBackend> setup_builds() {
    std::vector<LaneBackend> out{LaneBackend::Sse2};
    if (triangle_setup_build_available(LaneBackend::Avx2)) out.push_back(LaneBackend::Avx2);
    return out;
}

// Whether v is within the bounded form's limits: a box narrower than 1024
// columns and shorter than 512 rows, every attribute within 0-255.
bool bounded(const std::array<TriangleVertex, 3>& v) {
    std::int64_t min_x = v[0].x, max_x = v[0].x, min_y = v[0].y, max_y = v[0].y;
    for (const TriangleVertex& q : v) {
        min_x = std::min<std::int64_t>(min_x, q.x);
        max_x = std::max<std::int64_t>(max_x, q.x);
        min_y = std::min<std::int64_t>(min_y, q.y);
        max_y = std::max<std::int64_t>(max_y, q.y);
        for (const std::int32_t a : {q.r, q.g, q.b, q.u, q.v})
            if (a < 0 || a > 255) return false;
    }
    return max_x - min_x < 1024 && max_y - min_y < 512;
}

// Sets v up with every build, in the bounded form too where v is within its
// limits, and plainly; false when the set-up yields nothing (every form must
// agree on that too).
bool matches_reference(const std::array<TriangleVertex, 3>& v, int trial) {
    bool drawn = false;
    bool first = true;
    for (const bool bounded_form : {false, true}) {
        if (bounded_form && !bounded(v)) continue;
        for (const LaneBackend build : setup_builds()) {
            SCOPED_TRACE(bounded_form ? "bounded form" : "general form");
            auto work = v;
            TriangleSetup got_setup;
            const bool made = prepare_triangle_with(build, bounded_form, work, true, got_setup);
            if (first) {
                drawn = made;
                first = false;
            } else {
                EXPECT_EQ(made, drawn) << trial << " build " << static_cast<int>(build);
            }
            if (made) matches_setup(got_setup, reference_setup(v), trial, build);
        }
    }
    return drawn;
}

TEST(TriangleSetup, MatchesPlainDivisionEverywhere) {
    std::mt19937 rng(77);
    int checked = 0;
    for (int trial = 0; trial < 60000; ++trial) {
        const int reach = trial % 3 == 0 ? 2047 : trial % 3 == 1 ? 300 : 12;
        std::uniform_int_distribution<int> coord(-reach, reach), channel(0, 255);
        std::array<TriangleVertex, 3> v{};
        for (auto& q : v)
            q = TriangleVertex{coord(rng),   coord(rng),   channel(rng), channel(rng),
                               channel(rng), channel(rng), channel(rng)};
        if (matches_reference(v, trial)) ++checked;
        ASSERT_FALSE(HasFailure());
    }
    EXPECT_GT(checked, 50000);
}

// Small triangles and in-range attributes take a shorter division, the rest
// the general one; ties in x and y steer the anchor and the sort. Tiny
// coordinate ranges give ties, unit areas and flat halves; attributes far
// outside 0-255 and coordinates far outside VRAM give numerators and areas
// beyond 32 bits.
TEST(TriangleSetup, MatchesPlainDivisionOnTiesAndWideRanges) {
    std::mt19937 rng(78);
    int checked = 0;
    for (int trial = 0; trial < 30000; ++trial) {
        const int kind = trial % 3;
        const int reach = kind == 0 ? 3 : kind == 1 ? 40 : 1 << 20;
        const int channel_reach = kind == 1 ? 1 << 20 : 255;
        std::uniform_int_distribution<int> coord(-reach, reach), channel(kind == 1 ? -channel_reach : 0, channel_reach);
        std::array<TriangleVertex, 3> v{};
        for (auto& q : v)
            q = TriangleVertex{coord(rng),   coord(rng),   channel(rng), channel(rng),
                               channel(rng), channel(rng), channel(rng)};
        if (matches_reference(v, trial)) ++checked;
        ASSERT_FALSE(HasFailure());
    }
    EXPECT_GT(checked, 20000);
}

// Triangles at the bounded form's limits, whose gradients the AVX2 build
// takes as double-precision products with a reciprocal of the area (from
// its table below 1024, computed above): corners of the largest box (1023 x 511),
// slivers and areas of 2-4 with the largest attribute differences (the
// largest quotients), and attributes at 0, 1, 254 and 255.
TEST(TriangleSetup, MatchesPlainDivisionAtTheBoundedLimits) {
    std::mt19937 rng(79);
    const int xs[] = {0, 1, 2, 511, 512, 1021, 1022, 1023};
    const int ys[] = {0, 1, 2, 255, 256, 509, 510, 511};
    const int attributes[] = {0, 1, 254, 255};
    const auto pick = [&](const auto& from) {
        return from[std::uniform_int_distribution<std::size_t>(0, std::size(from) - 1)(rng)];
    };
    int checked = 0;
    for (int trial = 0; trial < 40000; ++trial) {
        std::array<TriangleVertex, 3> v{};
        for (auto& q : v)
            q = TriangleVertex{pick(xs), pick(ys), pick(attributes), pick(attributes), pick(attributes),
                               pick(attributes), pick(attributes)};
        if (trial % 2 == 1) {
            // A small triangle near a random corner: areas of a few pixels.
            std::uniform_int_distribution<int> step(-2, 2);
            const int cx = std::clamp(v[0].x, 2, 1021), cy = std::clamp(v[0].y, 2, 509);
            for (auto& q : v) {
                q.x = cx + step(rng);
                q.y = cy + step(rng);
            }
        }
        ASSERT_TRUE(bounded(v));
        if (matches_reference(v, trial)) ++checked;
        ASSERT_FALSE(HasFailure());
    }
    EXPECT_GT(checked, 20000);
}

// An edge step divides by a table reciprocal while the edge is narrower
// than 2^31 columns and shorter than 1024 rows, and the general way beyond
// either (where the shifted width wraps as in the formula): both sides of
// each limit, leaning either way.
TEST(TriangleSetup, EdgeStepsOnBothSidesOfTheTableDivisionsLimits) {
    constexpr std::int64_t kWide = std::int64_t{1} << 31;
    const std::int64_t widths[] = {1, 7, kWide - 1, kWide, kWide + 3, (std::int64_t{1} << 32) - 1};
    const std::int32_t heights[] = {1, 2, 3, 1023, 1024, 1025, 4097};
    int trial = 0;
    for (const std::int64_t width : widths) {
        for (const int lean : {1, -1}) {
            for (const std::int32_t height : heights) {
                // v0 above v1 (the middle vertex) and v2 on v0's column: the
                // upper edge is v0-v1, `width` across.
                const std::int64_t xa = lean > 0 ? std::int64_t{INT32_MIN} : std::int64_t{INT32_MAX};
                const auto xb = static_cast<std::int32_t>(xa + lean * width);
                std::array<TriangleVertex, 3> v{};
                v[0] = TriangleVertex{static_cast<std::int32_t>(xa), 0, 0, 0, 0, 0, 0};
                v[1] = TriangleVertex{xb, height, 0, 0, 0, 0, 0};
                v[2] = TriangleVertex{static_cast<std::int32_t>(xa), height, 0, 0, 0, 0, 0};
                EXPECT_TRUE(matches_reference(v, trial++)) << width << " x " << height;
                ASSERT_FALSE(HasFailure()) << width * lean << " across " << height;
            }
        }
    }
}

// Two triangles that share an edge never draw its pixels twice: the split
// quadrilaterals of the polygon path tile without seams or overlaps.
TEST(TriangleSetup, SharedEdgesAreDrawnOnce) {
    std::mt19937 rng(1234);
    std::uniform_int_distribution<int> coord(-60, 60);
    int tested = 0;
    while (tested < 2000) {
        TriangleVertex v1{coord(rng), coord(rng)}, v2{coord(rng), coord(rng)};
        TriangleVertex v0{coord(rng), coord(rng)}, v3{coord(rng), coord(rng)};
        const auto side = [&](const TriangleVertex& p) {
            return static_cast<long>(v2.x - v1.x) * (p.y - v1.y) - static_cast<long>(v2.y - v1.y) * (p.x - v1.x);
        };
        if (side(v0) * side(v3) >= 0) continue;
        auto a = tri(v1, v3, v2);
        auto b = tri(v0, v1, v2);
        const auto sa = prepare_triangle(a, true);
        const auto sb = prepare_triangle(b, true);
        if (!sa || !sb) continue;
        std::vector<std::pair<int, int>> all = covered(*sa);
        const auto more = covered(*sb);
        all.insert(all.end(), more.begin(), more.end());
        std::sort(all.begin(), all.end());
        ASSERT_EQ(std::adjacent_find(all.begin(), all.end()), all.end()) << "overlap at quad " << tested;
        ++tested;
    }
}

// With a skip parity the walk gives the rows of the plain walk whose parity
// differs, spans unchanged, whatever the parity of the clip's top and of the
// halves' first rows.
TEST(TriangleSetup, SkipParityWalkDrawsTheOtherRowsOfThePlainWalk) {
    std::mt19937 rng(4321);
    const auto uniform = [&](int lo, int hi) { return std::uniform_int_distribution<int>(lo, hi)(rng); };
    using Span = std::array<int, 3>;
    const auto walk = [](const TriangleSetup& s, const SpanClip& clip) {
        std::vector<Span> rows;
        walk_triangle(s, clip, [&](int y, int x0, int x1) { rows.push_back({y, x0, x1}); });
        return rows;
    };
    int tested = 0;
    for (int i = 0; i < 3000; ++i) {
        const int reach = uniform(0, 3) == 0 ? 200 : 12;
        std::array<TriangleVertex, 3> v{};
        for (auto& p : v) p = TriangleVertex{uniform(-reach, reach), uniform(-reach, reach)};
        const auto s = prepare_triangle(v, true);
        if (!s) continue;
        const int top = uniform(-reach - 2, reach + 2);
        SpanClip clip{top, uniform(top, reach + 4), uniform(-reach - 2, 0), uniform(0, reach + 2), -1};
        const std::vector<Span> plain = walk(*s, clip);
        for (const int parity : {0, 1}) {
            std::vector<Span> expected;
            std::copy_if(plain.begin(), plain.end(), std::back_inserter(expected),
                         [&](const Span& r) { return (r[0] & 1) != parity; });
            clip.skip_parity = parity;
            ASSERT_EQ(walk(*s, clip), expected) << "triangle " << i << ", parity " << parity;
        }
        tested += plain.empty() ? 0 : 1;
    }
    EXPECT_GT(tested, 1000);
}

}  // namespace
}  // namespace corvane
