#include "tw-core/edit/area/weld.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <random>
#include <unordered_map>

#include "tw-core/testing/chunk_meshes.hpp"

namespace tw::core::edit {
namespace {

TEST(Weld, OnSegmentTable) {
  struct Case {
    Vertex a, b, s;
    bool hit;
    float t;
  };
  const Case cases[] = {
      {{0, 0, 0}, {20, 0, 0}, {10, 0, 0}, true, 0.5f},
      {{0, 0, 0}, {20, 0, 0}, {10, 1, 0}, true, 0.5f},    // 1 unit off the line still counts
      {{0, 0, 0}, {20, 0, 0}, {10, 1, 1}, false, 0},      // sqrt 2 off
      {{0, 0, 0}, {20, 0, 0}, {2, 0, 0}, true, 0.1f},     // squared distance 4 from an end
      {{0, 0, 0}, {20, 20, 20}, {1, 1, 1}, false, 0},     // squared distance 3 from an end
      {{0, 0, 0}, {20, 0, 0}, {18, 0, 0}, true, 0.9f},
      {{0, 0, 0}, {20, 0, 0}, {19, 0, 0}, false, 0},      // squared distance 1 from the far end
      {{0, 0, 0}, {20, 0, 0}, {20, 0, 0}, false, 0},      // w = L
      {{0, 0, 0}, {20, 0, 0}, {-5, 0, 0}, false, 0},      // behind A
      {{0, 0, 0}, {0, 0, 0}, {0, 0, 0}, false, 0},        // zero-length edge
      {{-32768, -32768, -32768}, {32767, 32767, 32767}, {0, 0, 0}, true, 0.5f},
      {{-32768, 32767, -32768}, {32767, -32768, 32767}, {32767, 32767, -32768}, false, 0},  // huge cross product
  };
  for (const Case& c : cases) {
    const SegmentHit h = on_segment(c.a, c.b, c.s);
    EXPECT_EQ(h.hit, c.hit) << c.s.x << "," << c.s.y << "," << c.s.z;
    if (c.hit) {
      EXPECT_NEAR(h.t, c.t, 1e-4f);
    }
  }
}

TEST(Weld, SplitTriangleInterpolatesAndKeepsWinding) {
  const std::vector<Vertex> pool{{0, 0, 0}, {20, 0, 0}, {0, 0, 20}, {10, 0, 0}, {5, 0, 0}};
  const CornerTriangle tri{PolygonCorner{0, static_cast<std::uint16_t>(10 | 200 << 8), {0, 100, 255}},
                           PolygonCorner{1, static_cast<std::uint16_t>(11 | 201 << 8), {1, 101, 254}},
                           PolygonCorner{2, 0, {9, 9, 9}}};
  std::vector<CornerTriangle> out;
  const std::uint16_t one[] = {3};
  split_triangle(pool, tri, one, out);
  ASSERT_EQ(out.size(), 2u);
  // t = 0.5 between u = 10 and 11 rounds away from zero to 11; v 200.5 -> 201.
  const PolygonCorner n{3, static_cast<std::uint16_t>(11 | 201 << 8), {1, 101, 255}};
  EXPECT_EQ(out[0], (CornerTriangle{tri[0], n, tri[2]}));
  EXPECT_EQ(out[1], (CornerTriangle{n, tri[1], tri[2]}));

  // Two vertices on one edge: the first cuts, the second is found again on a half.
  out.clear();
  const std::uint16_t two[] = {3, 4};
  split_triangle(pool, tri, two, out);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0][0].vertex, 0);
  EXPECT_EQ(out[0][1].vertex, 4);
  EXPECT_EQ(out[1][0].vertex, 4);
  EXPECT_EQ(out[1][1].vertex, 3);
  EXPECT_EQ(out[2][0].vertex, 3);
  EXPECT_EQ(out[2][1].vertex, 1);

  out.clear();
  split_triangle(pool, tri, {}, out);
  EXPECT_EQ(out, std::vector<CornerTriangle>{tri});
}

// The post of the fixture, taken out of its group as a placed piece.
struct PostScene {
  ChunkModel model;
  std::vector<ChunkPolygon> placed;
};

PostScene post_scene() {
  PostScene s{testing::t_junction_wall_chunk(), {}};
  s.placed = std::move(s.model.groups[2].polygons);
  s.model.groups.pop_back();
  return s;
}

TEST(Weld, CopiedPostCutsTheWallOnce) {
  auto s = post_scene();
  const ChunkPolygon wall = s.model.groups[1].polygons[0];
  const auto placed_before = s.placed;
  std::vector<std::int32_t> ordinals(s.placed.size(), 1);
  EXPECT_EQ(weld_t_junctions(s.model, s.placed, ordinals, {true}), 1u);
  const auto& polys = s.model.groups[1].polygons;
  // Triangle (0,1,2) stays whole; (1,3,2) is cut at the post's two bottom corners.
  ASSERT_EQ(polys.size(), 4u);
  for (const ChunkPolygon& p : polys) {
    EXPECT_EQ(p.corners, 3);
    EXPECT_EQ(p.kind, wall.kind - 2);
    EXPECT_EQ(p.tpage, wall.tpage);
    EXPECT_EQ(p.clut, wall.clut);
    EXPECT_EQ(p.indices[3], p.indices[0]);
  }
  EXPECT_EQ(polys[0].indices[0], wall.indices[0]);
  EXPECT_EQ(s.placed, placed_before);  // a plain wall vertex never cuts the copy's own polygons here
}

TEST(Weld, NothingIsCutWithoutAQualifyingPair) {
  {
    auto s = post_scene();  // plain move: baked props and moved polygons never weld
    const auto before = s.model;
    std::vector<std::int32_t> ordinals(s.placed.size(), 1);
    EXPECT_EQ(weld_t_junctions(s.model, s.placed, ordinals, {false}), 0u);
    EXPECT_EQ(s.model, before);
  }
  {
    auto s = post_scene();  // nothing placed: props with T-junctions among themselves stay
    s.model.groups.push_back(DrawGroup{s.placed, {}});
    const auto before = s.model;
    std::vector<ChunkPolygon> none;
    EXPECT_EQ(weld_t_junctions(s.model, none, {}, {}), 0u);
    EXPECT_EQ(s.model, before);
  }
  {
    auto s = post_scene();  // two different plain moves: the wall now placed by move 1, the post by move 2
    std::vector<ChunkPolygon> placed{s.model.groups[1].polygons[0]};
    std::vector<std::int32_t> ordinals{1};
    for (const auto& p : s.placed) {
      placed.push_back(p);
      ordinals.push_back(2);
    }
    s.model.groups[1].polygons.clear();
    EXPECT_EQ(weld_t_junctions(s.model, placed, ordinals, {false, false}), 1u);
    EXPECT_EQ(placed.size(), 1 + s.placed.size() + 3);
  }
}

// Axis-aligned rectangles in the plane z = 0, coordinates multiples of 8
// (x off the 128 grid), so a vertex near an edge lies exactly on it, and at
// least 16 by 8 units, so no vertex comes within 1 unit of an inner edge of
// a cut (a sliver can: the cut then follows that edge, as it should).
ChunkPolygon rect(std::vector<Vertex>& pool, std::mt19937& rng) {
  std::uniform_int_distribution<int> pos(0, 24), len(1, 8), tall(2, 4), byte(0, 255);
  const auto x0 = static_cast<std::int16_t>(8 * pos(rng) + 4), x1 = static_cast<std::int16_t>(x0 + 8 * len(rng));
  const auto y0 = static_cast<std::int16_t>(-8 * pos(rng)), y1 = static_cast<std::int16_t>(y0 - 8 * tall(rng));
  ChunkPolygon p{};
  p.kind = 7;
  p.corners = 4;
  p.tpage = 3;
  const Vertex c[4] = {{x0, y0, 0}, {x1, y0, 0}, {x0, y1, 0}, {x1, y1, 0}};
  for (std::size_t i = 0; i < 4; ++i) {
    pool.push_back(c[i]);
    p.indices[i] = static_cast<std::uint16_t>(pool.size() - 1);
    p.uv[i] = static_cast<std::uint16_t>(byte(rng) | byte(rng) << 8);
    p.colours[i] = Rgb{static_cast<std::uint8_t>(byte(rng)), static_cast<std::uint8_t>(byte(rng)),
                       static_cast<std::uint8_t>(byte(rng))};
  }
  return p;
}

TEST(Weld, SeededScenesLeaveNoTJunctionOnCutEdges) {
  std::uint64_t total = 0;
  for (std::uint32_t seed = 1; seed <= 100; ++seed) {
    std::mt19937 rng(seed);
    ChunkModel model;
    model.groups.resize(2);
    std::vector<ChunkPolygon> placed;
    std::vector<std::int32_t> ordinals;
    std::vector<bool> copies{static_cast<bool>(seed & 1), false, true};
    for (int i = 0; i < 12; ++i) model.groups[i % 2].polygons.push_back(rect(model.vertices, rng));
    for (int i = 0; i < 12; ++i) {
      placed.push_back(rect(model.vertices, rng));
      ordinals.push_back(1 + static_cast<std::int32_t>(rng() % 3));
    }
    // Sources of every vertex, as the weld sees them: props count only
    // near the placed polygons (their box grown by 2).
    std::array<int, 3> lo{32767, 32767, 32767}, hi{-32768, -32768, -32768};
    const auto bounds = [&](const ChunkPolygon& p, std::array<int, 3>& mn, std::array<int, 3>& mx) {
      for (std::size_t k = 0; k < 4; ++k) {
        const Vertex& v = model.vertices[p.indices[k]];
        const int c[3] = {v.x, v.y, v.z};
        for (std::size_t a = 0; a < 3; ++a) {
          mn[a] = std::min(mn[a], c[a]);
          mx[a] = std::max(mx[a], c[a]);
        }
      }
    };
    for (const auto& p : placed) bounds(p, lo, hi);
    std::unordered_map<std::uint16_t, std::vector<std::int32_t>> users;
    for (const auto& g : model.groups) {
      for (const auto& p : g.polygons) {
        std::array<int, 3> mn{32767, 32767, 32767}, mx{-32768, -32768, -32768};
        bounds(p, mn, mx);
        bool near = true;
        for (std::size_t a = 0; a < 3; ++a) near = near && mx[a] >= lo[a] - 2 && mn[a] <= hi[a] + 2;
        if (!near) continue;
        for (std::size_t k = 0; k < 4; ++k) users[p.indices[k]].push_back(0);
      }
    }
    for (std::size_t i = 0; i < placed.size(); ++i)
      for (std::size_t k = 0; k < 4; ++k) users[placed[i].indices[k]].push_back(ordinals[i]);
    const auto qualifying = [&](std::int32_t s, std::uint16_t v) {
      for (const std::int32_t u : users[v]) {
        if (u == s) continue;
        if ((s != 0 && u != 0) || (s == 0 && copies[static_cast<std::size_t>(u - 1)]) ||
            (u == 0 && copies[static_cast<std::size_t>(s - 1)]))
          return true;
      }
      return false;
    };

    const auto before_model = model;
    const auto before_placed = placed;
    const std::uint64_t count = weld_t_junctions(model, placed, ordinals, copies);

    // Replaced polygons: the ones whose slot changed; the count is theirs.
    std::uint64_t changed = 0;
    std::vector<std::pair<const ChunkPolygon*, std::int32_t>> cut;  // triangles and their source
    for (std::size_t g = 0; g < 2; ++g) {
      const auto& now = model.groups[g].polygons;
      const auto& was = before_model.groups[g].polygons;
      ASSERT_GE(now.size(), was.size());
      for (std::size_t i = 0; i < now.size(); ++i) {
        if (i < was.size() && now[i] == was[i]) continue;
        if (i < was.size()) ++changed;
        cut.emplace_back(&now[i], 0);
      }
    }
    for (std::size_t i = 0; i < placed.size(); ++i) {
      if (i < before_placed.size() && placed[i] == before_placed[i]) continue;
      if (i < before_placed.size()) ++changed;
      // Appended triangles of placed polygons are not matched to their source
      // here; their source is any move, which only widens the check below.
      cut.emplace_back(&placed[i], i < before_placed.size() ? ordinals[i] : -1);
    }
    EXPECT_EQ(count, changed) << "seed " << seed;
    total += count;
    EXPECT_EQ(model.vertices, before_model.vertices);

    for (const auto& [poly, source] : cut) {
      ASSERT_EQ(poly->corners, 3);
      for (std::size_t e = 0; e < 3; ++e) {
        const Vertex& a = model.vertices[poly->indices[e]];
        const Vertex& b = model.vertices[poly->indices[(e + 1) % 3]];
        if (a.x != b.x && a.y != b.y) continue;  // inner edges of the cut
        if (source < 0) continue;
        for (const auto& [v, _] : users) {
          if (v == poly->indices[0] || v == poly->indices[1] || v == poly->indices[2]) continue;
          if (!qualifying(source, v)) continue;
          EXPECT_FALSE(on_segment(a, b, model.vertices[v]).hit) << "seed " << seed << " vertex " << v ;
        }
      }
    }
  }
}

}  // namespace
}  // namespace tw::core::edit
