#include "tw-core/kit/seal.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <map>
#include <vector>

namespace tw::core::kit {
namespace {

using P = std::array<std::int16_t, 3>;

// A mesh built face by face; each face is its outline in perimeter order
// (a quad's stored corners are its outline's 0, 1, 3, 2).
struct MeshBuilder {
  Prefab prefab;

  std::uint16_t vertex(const P& p) {
    const auto at = std::find(prefab.pool.begin(), prefab.pool.end(), p);
    if (at != prefab.pool.end()) return static_cast<std::uint16_t>(at - prefab.pool.begin());
    prefab.pool.push_back(p);
    return static_cast<std::uint16_t>(prefab.pool.size() - 1);
  }

  PrefabPrim& face(const std::vector<P>& outline, std::uint16_t clut = 0x7800) {
    PrefabPrim prim;
    PrimData& d = prim.prim;
    d.n = static_cast<std::uint8_t>(outline.size());
    d.list = d.n == 4 ? 7 : 5;
    d.code = static_cast<std::uint8_t>(0x20 + d.list * 4 + 1);
    d.clut = clut;
    d.tpage = 0x0008;
    d.rgb = {{{10, 20, 30}, {20, 30, 40}, {30, 40, 50}, {41, 50, 60}}};
    d.uv = {{{0, 0}, {31, 0}, {0, 31}, {31, 31}}};
    const std::array<std::size_t, 4> slot = {0, 1, 3, 2};
    for (std::size_t k = 0; k < outline.size(); ++k) {
      d.idx[outline.size() == 4 ? slot[k] : k] = vertex(outline[k]);
    }
    prim.tile = 0;
    prefab.prims.push_back(prim);
    return prefab.prims.back();
  }
};

// The outline of a box face facing `sign` along `axis`, wound as the game's
// solid pieces are: the normal (P1 − P0) × (P2 − P0) points into the box.
std::vector<P> box_face(const P& lo, const P& hi, int axis, int sign) {
  static constexpr int u_of[3] = {1, 2, 0};
  static constexpr int v_of[3] = {2, 0, 1};
  const int u = u_of[axis], v = v_of[axis];
  auto at = [&](bool uh, bool vh) {
    P p{};
    p[static_cast<std::size_t>(axis)] = sign > 0 ? hi[static_cast<std::size_t>(axis)] : lo[static_cast<std::size_t>(axis)];
    p[static_cast<std::size_t>(u)] = uh ? hi[static_cast<std::size_t>(u)] : lo[static_cast<std::size_t>(u)];
    p[static_cast<std::size_t>(v)] = vh ? hi[static_cast<std::size_t>(v)] : lo[static_cast<std::size_t>(v)];
    return p;
  };
  std::vector<P> out = {at(false, false), at(true, false), at(true, true), at(false, true)};
  if (sign > 0) std::reverse(out.begin(), out.end());
  return out;
}

struct Face {
  int axis;
  int sign;
};
constexpr Face kAllFaces[] = {{0, -1}, {0, 1}, {1, -1}, {1, 1}, {2, -1}, {2, 1}};

MeshBuilder box(const P& lo, const P& hi, std::vector<Face> missing = {}) {
  MeshBuilder m;
  for (const Face f : kAllFaces) {
    const bool skip = std::any_of(missing.begin(), missing.end(),
                                  [&](const Face g) { return g.axis == f.axis && g.sign == f.sign; });
    if (!skip) m.face(box_face(lo, hi, f.axis, f.sign), static_cast<std::uint16_t>(0x7800 + f.axis * 2 + (f.sign > 0)));
  }
  return m;
}

// Counted without the pass's code: the directed edges (by position, in
// perimeter order) of the valid polygons whose reverse no polygon has.
std::vector<std::pair<P, P>> open_edges(const Prefab& p) {
  std::map<std::pair<P, P>, int> edges;
  for (const auto& prim : p.prims) {
    const auto& d = prim.prim;
    if (d.n != 3 && d.n != 4) continue;
    std::vector<P> ring;
    const std::array<std::size_t, 4> order = {0, 1, 3, 2};
    bool ok = true;
    for (std::size_t k = 0; k < d.n; ++k) {
      const std::size_t i = d.n == 4 ? d.idx[order[k]] : d.idx[k];
      if (i >= p.pool.size()) ok = false;
      else ring.push_back(p.pool[i]);
    }
    if (!ok) continue;
    for (std::size_t k = 0; k < ring.size(); ++k) {
      if (ring[k] != ring[(k + 1) % ring.size()]) ++edges[{ring[k], ring[(k + 1) % ring.size()]}];
    }
  }
  std::vector<std::pair<P, P>> out;
  for (const auto& [e, count] : edges) {
    if (!edges.contains({e.second, e.first})) out.push_back(e);
  }
  return out;
}

// The corners of a polygon in perimeter order.
std::vector<P> outline_of(const Prefab& p, const PrefabPrim& prim) {
  std::vector<P> out;
  const std::array<std::size_t, 4> order = {0, 1, 3, 2};
  for (std::size_t k = 0; k < prim.prim.n; ++k) out.push_back(p.pool[prim.prim.idx[prim.prim.n == 4 ? order[k] : k]]);
  return out;
}

TEST(Seal, OuterLCornerTakesTheFartherCorner) {
  const float nan = std::nanf("");
  struct Case {
    SealPoint b;
    std::array<float, 3> reference;
    std::vector<SealPoint> corner;
  };
  for (const Case& c : {Case{{4, 0, 4}, {1, 0, 1}, {{0, 0, 4}}},  // a tie (10 and 10): the first
                        Case{{4, 0, 4}, {0, 0, 3}, {{4, 0, 0}}},  // 25 against 1
                        Case{{4, 0, 4}, {4, 0, 0}, {{0, 0, 4}}},
                        Case{{4, 0, 4}, {nan, 0, 0}, {{4, 0, 0}}},  // no order: the second
                        Case{{4, 7, 0}, {1, 0, 1}, {}},            // a shared z
                        Case{{0, 7, 4}, {1, 0, 1}, {}}}) {         // a shared x
    EXPECT_EQ(outer_l_corner(0, 2, c.reference, {0, 0, 0}, c.b), c.corner) << c.b[0] << " " << c.b[1] << " " << c.b[2];
  }
}

TEST(Seal, ClosedBoxIsLeftAlone) {
  MeshBuilder m = box({0, -64, 0}, {64, 0, 64});
  ASSERT_TRUE(open_edges(m.prefab).empty());
  Prefab p = m.prefab;
  EXPECT_EQ(seal_prefab(p, false), 0u);
  EXPECT_EQ(p, m.prefab);
}

TEST(Seal, PolygonsThatDontFitTheirListsAreRefused) {
  PrefabPrim past_pool;
  past_pool.prim.n = 3;
  past_pool.prim.idx = {0, 1, 999, 0};
  PrefabPrim seven;
  seven.prim.n = 7;
  PrefabPrim quad_in_a_triangle_list;
  quad_in_a_triangle_list.prim.n = 4;
  for (const auto& [bad, message] : std::vector<std::pair<PrefabPrim, std::string>>{
           {past_pool, "Polygon 5 of the prefab names vertex 999; its pool holds 8."},
           {seven, "Polygon 5 of the prefab has 7 corners in list 0."},
           {quad_in_a_triangle_list, "Polygon 5 of the prefab has 4 corners in list 0."}}) {
    SCOPED_TRACE(message);
    MeshBuilder m = box({0, -64, 0}, {64, 0, 64}, {{0, -1}});  // an opening the pass would cap
    m.prefab.prims.push_back(bad);
    Prefab p = m.prefab;
    const auto r = seal_prefab(p, false);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code, "PREFAB_BAD");
    EXPECT_EQ(r.error().message, message);
    EXPECT_EQ(p, m.prefab);
  }
}

TEST(Seal, ShelfGetsItsBackCappedAndItsBottomLeftOpen) {
  // No back (x = 0 plane) and no bottom (the largest y).
  MeshBuilder m = box({0, -64, 0}, {64, 0, 64}, {{0, -1}, {1, 1}});
  ASSERT_EQ(open_edges(m.prefab).size(), 6u);
  Prefab p = m.prefab;
  const std::size_t pool_before = p.pool.size();
  EXPECT_EQ(seal_prefab(p, false), 1u);
  ASSERT_EQ(p.prims.size(), 5u);  // four faces and one cap, no back faces
  EXPECT_EQ(p.pool.size(), pool_before);  // the cap's corners are welded to the pool's
  const PrefabPrim& cap = p.prims[4];
  EXPECT_EQ(cap.prim.n, 4);
  EXPECT_EQ(cap.prim.list, 7);  // the template's list with the quad bit
  EXPECT_EQ(cap.prim.code, 0x20 + 7 * 4 + 1);
  EXPECT_EQ(cap.prim.tpage, 0x0008);
  EXPECT_EQ(cap.tile, std::optional<std::uint16_t>(0));
  for (const auto& rgb : cap.prim.rgb) EXPECT_EQ(rgb, (std::array<std::uint8_t, 3>{25, 35, 45}));
  // Textured after a polygon along the opening: the top (y −64) or a side.
  EXPECT_TRUE(cap.prim.clut == 0x7802 || cap.prim.clut == 0x7804 || cap.prim.clut == 0x7805) << cap.prim.clut;
  // v follows y and u follows z across the template's 0..31.
  for (std::size_t k = 0; k < 4; ++k) {
    const P& q = p.pool[cap.prim.idx[k]];
    EXPECT_EQ(q[0], 0);
    EXPECT_EQ(cap.prim.uv[k][1], q[1] == -64 ? 0 : 31);
    EXPECT_EQ(cap.prim.uv[k][0], q[2] == 0 ? 0 : 31);
  }
  // The three edges of the back opening are closed; the bottom's four stay open.
  const auto open = open_edges(p);
  EXPECT_EQ(open.size(), 4u);
  for (const auto& [a, b] : open) {
    EXPECT_EQ(a[1], 0);
    EXPECT_EQ(b[1], 0);
  }
}

TEST(Seal, OpenTopCrateGetsBackFacesAndAFloor) {
  // No top (the smallest y).
  MeshBuilder m = box({0, -64, 0}, {64, 0, 64}, {{1, -1}});
  Prefab p = m.prefab;
  const std::size_t pool_before = p.pool.size();
  EXPECT_EQ(seal_prefab(p, true), 1u);
  ASSERT_EQ(p.prims.size(), 5u + 1u + 4u);
  const auto floor = outline_of(p, p.prims[5]);
  ASSERT_EQ(floor.size(), 4u);
  for (const P& q : floor) {
    EXPECT_EQ(q[1], -2);  // 2 units above the lowest point (y 0)
    EXPECT_TRUE(q[0] == 0 || q[0] == 64);
    EXPECT_TRUE(q[2] == 0 || q[2] == 64);
  }
  EXPECT_EQ(p.pool.size(), pool_before + 4);
  // Each side around the opening is backed once: its copy reversed.
  for (std::size_t k = 0; k < 4; ++k) {
    const PrefabPrim& back = p.prims[6 + k];
    const auto it = std::find_if(p.prims.begin(), p.prims.begin() + 5, [&](const PrefabPrim& f) {
      return f.prim.idx == std::array<std::uint16_t, 4>{back.prim.idx[1], back.prim.idx[0], back.prim.idx[3],
                                                         back.prim.idx[2]};
    });
    ASSERT_NE(it, p.prims.begin() + 5) << k;
    EXPECT_NE(it->prim.clut, 0x7803) << "the bottom has no opening";
    EXPECT_EQ(back.prim.uv[0], it->prim.uv[1]);
    EXPECT_EQ(back.prim.rgb[2], it->prim.rgb[3]);
  }
  // Without the flag the same crate gets a lid instead.
  Prefab lid = m.prefab;
  EXPECT_EQ(seal_prefab(lid, false), 1u);
  EXPECT_EQ(lid.prims.size(), 6u);
  EXPECT_TRUE(open_edges(lid).empty());
}

TEST(Seal, SmallOpeningGetsBackFacesInsteadOfACap) {
  // A 3 × 3 opening encloses 9 square units.
  MeshBuilder m = box({0, -3, 0}, {3, 0, 3}, {{0, -1}});
  Prefab p = m.prefab;
  EXPECT_EQ(seal_prefab(p, false), 0u);
  ASSERT_EQ(p.prims.size(), 5u + 4u);  // the four faces around the opening are backed
  for (std::size_t k = 5; k < 9; ++k) EXPECT_NE(p.prims[k].prim.clut, 0x7801) << "the face opposite has no opening";
  // Two-sided now: each edge of the opening has its reverse in a back face.
  EXPECT_TRUE(open_edges(p).empty());
  // The same opening at 5 × 5 is capped.
  Prefab big = box({0, -5, 0}, {5, 0, 5}, {{0, -1}}).prefab;
  EXPECT_EQ(seal_prefab(big, false), 1u);
  EXPECT_TRUE(open_edges(big).empty());
}

TEST(Seal, FoldedQuadGetsOneBackFace) {
  MeshBuilder m;
  // Its halves (0, 1, 2) and (1, 3, 2) face opposite ways.
  PrefabPrim& folded = m.face({{0, 0, 0}, {64, 0, 0}, {-64, 0, -64}, {0, 0, 64}});
  const auto folded_idx = folded.prim.idx;
  // A second polygon with an edge the same way round puts the quad in the
  // back-face set a second time.
  m.face({{0, 0, 0}, {64, 0, 0}, {32, -40, 0}});
  Prefab p = m.prefab;
  seal_prefab(p, false);
  const std::array<std::uint16_t, 4> reversed = {folded_idx[1], folded_idx[0], folded_idx[3], folded_idx[2]};
  const auto copies = std::count_if(p.prims.begin(), p.prims.end(), [&](const PrefabPrim& f) {
    return f.prim.n == 4 && f.prim.idx == reversed;
  });
  EXPECT_EQ(copies, 1);
  // Back faces come last, in ascending order of the polygons they copy.
  EXPECT_EQ(p.prims[p.prims.size() - 2].prim.idx, reversed);
}

TEST(Seal, FivePointOutlineIsCutIntoTriangles) {
  // A prism along x whose x = 0 end is open and whose far end is a fan.
  const std::vector<std::array<std::int16_t, 2>> pentagon = {{0, 0}, {64, 0}, {80, -40}, {32, -70}, {-16, -40}};
  MeshBuilder m;
  const std::int16_t far = 96;
  const auto at = [&](std::int16_t x, std::size_t k) { return P{x, pentagon[k][1], pentagon[k][0]}; };
  for (std::size_t k = 0; k < 5; ++k) {
    const std::size_t n = (k + 1) % 5;
    m.face({at(0, k), at(far, k), at(far, n), at(0, n)});
  }
  for (std::size_t k = 1; k + 1 < 5; ++k) m.face({at(far, 0), at(far, k + 1), at(far, k)});
  const auto open_before = open_edges(m.prefab);
  ASSERT_EQ(open_before.size(), 5u);
  for (const auto& e : open_before) ASSERT_EQ(e.first[0], 0);
  Prefab p = m.prefab;
  const std::size_t before = p.prims.size();
  EXPECT_EQ(seal_prefab(p, false), 3u);
  ASSERT_EQ(p.prims.size(), before + 3);
  for (std::size_t k = before; k < p.prims.size(); ++k) {
    EXPECT_EQ(p.prims[k].prim.n, 3);
    EXPECT_EQ(p.prims[k].prim.list, 5);  // quad bit cleared
    EXPECT_EQ(p.prims[k].prim.idx[3], 0);
    EXPECT_EQ(p.prims[k].prim.uv[3], (std::array<std::uint8_t, 2>{0, 0}));
    // On the x plane v follows y over −70..0 and u follows z over −16..80,
    // onto the template's 0..31, halves rounded up (z 32 gives 15.5 → 16).
    for (std::size_t c = 0; c < 3; ++c) {
      const P& q = p.pool[p.prims[k].prim.idx[c]];
      const auto near = [](double t) { return static_cast<int>(std::floor(t * 31.0 + 0.5)); };
      EXPECT_EQ(p.prims[k].prim.uv[c][1], near((q[1] + 70) / 70.0)) << q[1];
      EXPECT_EQ(p.prims[k].prim.uv[c][0], near((q[2] + 16) / 96.0)) << q[2];
    }
  }
  EXPECT_TRUE(open_edges(p).empty());
}

TEST(Seal, EveryBoxWithMissingFacesIsLeftOpenOnlyUnderneath) {
  // All 64 ways of leaving faces out of a box, with and without an open
  // top: afterwards every edge of the
  // box's own faces is closed (by a cap or a back face) unless it lies in the
  // bottom plane (the largest y: openings facing down stay open), and every
  // polygon added has its corners in the pool. A cap's own edge may border
  // an opening that was backed instead of capped.
  for (unsigned run = 0; run < 128; ++run) {
    const unsigned mask = run % 64;
    const bool open_top = run >= 64;
    std::vector<Face> missing;
    for (unsigned f = 0; f < 6; ++f) {
      if (mask & (1u << f)) missing.push_back(kAllFaces[f]);
    }
    Prefab p = box({-32, -48, 0}, {32, 0, 40}, missing).prefab;
    const auto own = open_edges(p);
    const std::size_t before = p.prims.size();
    const std::size_t caps = seal_prefab(p, open_top).value();
    EXPECT_LE(before + caps, p.prims.size()) << mask;
    for (const auto& edge : open_edges(p)) {
      if (std::find(own.begin(), own.end(), edge) == own.end()) continue;
      EXPECT_TRUE(edge.first[1] == 0 && edge.second[1] == 0)
          << "mask " << mask << (open_top ? " open top" : "") << ": open edge at y " << edge.first[1] << ".." << edge.second[1];
    }
    for (const auto& prim : p.prims) {
      for (std::size_t k = 0; k < prim.prim.n; ++k) EXPECT_LT(prim.prim.idx[k], p.pool.size()) << mask;
    }
  }
}

TEST(Seal, FloorHeightWrapsInSixteenBits) {
  // A crate one unit tall at the top of the range: its floor, 2 units above
  // the lowest point (y −32767), wraps to 32767 instead of overflowing.
  Prefab p = box({-32768, -32768, -32768}, {-32700, -32767, -32700}, {{1, -1}}).prefab;
  EXPECT_EQ(seal_prefab(p, true), 1u);
  for (const P& q : outline_of(p, p.prims[5])) EXPECT_EQ(q[1], 32767);
  for (const auto& prim : p.prims) {
    for (std::size_t k = 0; k < prim.prim.n; ++k) EXPECT_LT(prim.prim.idx[k], p.pool.size());
  }
}

TEST(Seal, CapLeftOutWhenItsCornersCannotBeIndexed) {
  // Polygons address the pool with 16-bit indices: with 65534 vertices the
  // crate's floor (4 new corners) can't be added, the back faces still are.
  Prefab p = box({0, -64, 0}, {64, 0, 64}, {{1, -1}}).prefab;
  p.pool.resize(65534, P{1000, 1000, 1000});
  EXPECT_EQ(seal_prefab(p, true), 0u);
  EXPECT_EQ(p.pool.size(), 65534u);
  EXPECT_EQ(p.prims.size(), 5u + 4u);
  // With room for exactly four more the floor is laid, its last corner at 65535.
  Prefab room = box({0, -64, 0}, {64, 0, 64}, {{1, -1}}).prefab;
  room.pool.resize(65532, P{1000, 1000, 1000});
  EXPECT_EQ(seal_prefab(room, true), 1u);
  EXPECT_EQ(room.pool.size(), 65536u);
  const auto& floor = room.prims[5].prim.idx;
  EXPECT_EQ(*std::max_element(floor.begin(), floor.end()), 65535);
}

}  // namespace
}  // namespace tw::core::kit
