/*
 * Checks the polygon helpers on models of a few vertices: corner positions, wall planes, the
 * main-wall vote, the room filter and the triangle builder. Each model has a single draw group, so
 * its keys are {0, index}.
 */
#include "tw-core/edit/area/polygon_ops.hpp"

#include <gtest/gtest.h>

namespace tw::core::edit {
namespace {

ChunkModel model_with(std::vector<Vertex> vertices, std::vector<ChunkPolygon> polygons) {
  ChunkModel m;
  m.vertices = std::move(vertices);
  m.groups.push_back(DrawGroup{std::move(polygons), {}});
  return m;
}

// The kinds 2 and 0 keep the distance of two between quad and triangle that the triangle builder
// relies on.
ChunkPolygon ops_poly(std::array<std::uint16_t, 4> indices, std::uint8_t corners) {
  ChunkPolygon p{};
  p.indices = indices;
  p.corners = corners;
  p.kind = corners == 4 ? 2 : 0;
  return p;
}

TEST(PolygonOps, PositionsAndPlanes) {
  // Polygon 0 has x = 5 throughout and polygon 1 has z = 3 throughout. Polygon 2 varies in both,
  // so it has no plane.
  const auto m = model_with({{5, 0, 1}, {5, -10, 2}, {5, 0, 3}, {6, 0, 3}, {7, -3, 3}},
                            {ops_poly({0, 1, 2, 0}, 3), ops_poly({2, 3, 4, 2}, 4), ops_poly({0, 3, 4, 0}, 3)});
  const auto p = polygon_positions(m, m.groups[0].polygons[1]);
  ASSERT_EQ(p.size, 4u);
  EXPECT_EQ(p[3], (Position{5, 0, 3}));  // repeated positions kept
  // The 7 is an arbitrary label that is handed back unchanged; it need not match the polygon's
  // index.
  EXPECT_EQ(wall_plane_of(7, m, {0, 0}), (WallPlane{7, WallAxis::X, 5}));
  EXPECT_EQ(wall_plane_of(1, m, {0, 1}), (WallPlane{1, WallAxis::Z, 3}));
  EXPECT_FALSE(wall_plane_of(2, m, {0, 2}));
  ChunkPolygon empty{};
  empty.corners = 0;
  EXPECT_TRUE(polygon_positions(m, empty).empty());
}

TEST(PolygonOps, MainWallVotes) {
  WallPanel panel;
  panel.min_y = -200;
  panel.max_y = 0;
  panel.areas[{2, 0x40}] = 10;
  panel.areas[{1, 0x80}] = 10;  // tie: the larger tpage dominates
  // The best score of 100 belongs to a texture this panel does not carry, so the panel is measured
  // against a rival.
  TextureVotes votes{{{2, 0x40}, 40}, {{9, 9}, 100}};
  EXPECT_TRUE(is_main_wall_panel(panel, 200, votes, 100));   // 40 % of the best
  votes[{2, 0x40}] = 39;
  EXPECT_FALSE(is_main_wall_panel(panel, 200, votes, 100));  // 39 %
  votes[{2, 0x40}] = 100;
  EXPECT_TRUE(is_main_wall_panel(panel, 208, votes, 100));   // 8 shorter than the prop
  EXPECT_FALSE(is_main_wall_panel(panel, 209, votes, 100));  // 9 shorter
  EXPECT_FALSE(is_main_wall_panel(panel, 200, {}, 100));
  // The panel does carry the texture with 100 votes, but its areas tie and the larger tpage
  // dominates, so that vote is not looked up.
  EXPECT_FALSE(is_main_wall_panel(panel, 200, {{{1, 0x80}, 100}}, 100));  // dominant key has no vote
  EXPECT_FALSE(is_main_wall_panel(WallPanel{-200, 0, {}}, 200, votes, 100));
}

TEST(PolygonOps, KeepsRoomPolygon) {
  const auto m = model_with({{0, -100, 0}, {10, -100, 0}, {0, -100, 10}, {0, -50, 10}},
                            {ops_poly({0, 1, 2, 0}, 3), ops_poly({0, 1, 3, 0}, 3)});
  DisjointSet forest(3);
  // Index 1 becomes the root of the set {1, 2}, which is why the last check lists 1 as the main
  // wall while asking about 2.
  forest.unite(2, 1);
  EXPECT_FALSE(keeps_room_polygon(0, {0, 0}, m, {}, forest, -100, 0));  // level at the top
  // The same level polygon now lies 20 below the prop's top, so it is neither ceiling nor floor.
  EXPECT_TRUE(keeps_room_polygon(0, {0, 0}, m, {}, forest, -120, 0));
  EXPECT_TRUE(keeps_room_polygon(0, {0, 1}, m, {}, forest, -100, 0));
  // This polygon was kept one line above; membership in a main wall alone drops it.
  EXPECT_FALSE(keeps_room_polygon(2, {0, 1}, m, {1}, forest, -100, 0));  // its set is a main wall
}

TEST(PolygonOps, TriangleFromTemplate) {
  ChunkPolygon quad{};
  quad.kind = 7;
  quad.corners = 4;
  quad.clut = 0x7800;
  quad.tpage = 0x1d;
  quad.code = 0x3e;
  const std::array<PolygonCorner, 3> corners = {PolygonCorner{4, 0x0102, {1, 2, 3}}, PolygonCorner{5, 0x0304, {4, 5, 6}},
                                                PolygonCorner{6, 0x0506, {7, 8, 9}}};
  const auto t = make_triangle_polygon(corners, quad);
  EXPECT_EQ(t.kind, 5);
  EXPECT_EQ(t.corners, 3);
  // The fourth slot repeats the first corner in indices, texture words and colours alike.
  EXPECT_EQ(t.indices, (std::array<std::uint16_t, 4>{4, 5, 6, 4}));
  EXPECT_EQ(t.uv, (std::array<std::uint16_t, 4>{0x0102, 0x0304, 0x0506, 0x0102}));
  EXPECT_EQ(t.colours[3], (Rgb{1, 2, 3}));
  EXPECT_EQ(t.clut, 0x7800);
  EXPECT_EQ(t.tpage, 0x1d);
  EXPECT_EQ(t.code, 0x3e);
  // A triangle template keeps its kind; subtracting two here as well would give 3.
  quad.corners = 3;
  quad.kind = 5;
  EXPECT_EQ(make_triangle_polygon(corners, quad).kind, 5);
}

}  // namespace
}  // namespace tw::core::edit
