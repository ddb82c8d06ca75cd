/*
 * Tests the flattening of meshes, the running offsets and the packed vertex bytes. The helpers
 * give each polygon corner, vertex and normal values computed from its index, so a wrong pick
 * shows up as a wrong number. The mesh tests then cover a lit quad and a mesh with missing
 * vertices, missing normals, an empty group and a vertex below its base.
 */
#include "assets/render_mesh.hpp"

#include <gtest/gtest.h>

namespace tw::remaster::assets {
namespace {

using core::model::ViewGroup;
using core::model::ViewMesh;
using core::model::ViewPolygon;

// Corner k gets u 100 + k, v 200 + k, normal k and colour 10k, 10k + 1, 10k + 2. The fourth colour
// byte, 99, must not reach the render corner. All four corners are filled even when n is 3.
ViewPolygon polygon(std::uint8_t n, std::array<std::uint16_t, 4> vertex, std::uint8_t flags = 0) {
  ViewPolygon p;
  p.n = n;
  p.flags = flags;
  p.vertex = vertex;
  p.normal = {0, 1, 2, 3};
  for (std::uint8_t k = 0; k < 4; ++k) {
    p.u[k] = static_cast<std::uint16_t>(100 + k);
    p.v[k] = static_cast<std::uint16_t>(200 + k);
    p.colour[k] = {static_cast<std::uint8_t>(10 * k), static_cast<std::uint8_t>(10 * k + 1),
                   static_cast<std::uint8_t>(10 * k + 2), 99};
  }
  return p;
}

// Vertex i lies at (i, -i, 2i) for i below 16, and normal i has x = 1000 + i for i below 4.
ViewMesh mesh_of(std::vector<ViewPolygon> polygons, std::vector<ViewGroup> groups) {
  ViewMesh m;
  for (std::int16_t i = 0; i < 16; ++i) m.vertices.push_back({i, static_cast<std::int16_t>(-i), static_cast<std::int16_t>(2 * i)});
  for (std::int16_t i = 0; i < 4; ++i) m.normals.push_back({static_cast<std::int16_t>(1000 + i), 0, 0});
  m.polygons = std::move(polygons);
  m.groups = std::move(groups);
  return m;
}

TEST(RenderMesh, QuadCornersRangesAndNormals) {
  const ViewMesh m = mesh_of({polygon(4, {4, 5, 6, 7}, core::model::kPolyLit | core::model::kPolyQuad)}, {{0, 1, {}}});
  const RenderMesh r = build_render_mesh(m, {});
  ASSERT_EQ(r.corners.size(), 6u);
  ASSERT_EQ(r.corner_normals.size(), 6u);
  EXPECT_EQ(r.group_ranges, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 6}}));
  const std::array<std::uint8_t, 6> order{0, 1, 2, 1, 3, 2};
  for (std::size_t c = 0; c < 6; ++c) {
    const std::uint8_t k = order[c];
    SCOPED_TRACE(c);
    EXPECT_EQ(r.corners[c].u, 100 + k);
    EXPECT_EQ(r.corners[c].v, 200 + k);
    EXPECT_EQ(r.corners[c].position, m.vertices[4 + k]);
    // No bases were passed, so the indices stay 4 to 7.
    EXPECT_EQ(r.corners[c].relative_vertex, 4 + k);
    EXPECT_EQ(r.corners[c].colour, (std::array<std::uint8_t, 3>{static_cast<std::uint8_t>(10 * k),
                                                              static_cast<std::uint8_t>(10 * k + 1),
                                                              static_cast<std::uint8_t>(10 * k + 2)}));
    EXPECT_EQ(r.corners[c].flags, core::model::kPolyLit | core::model::kPolyQuad);
    EXPECT_EQ(r.corner_normals[c], m.normals[k]);
  }
}

TEST(RenderMesh, BasesMissingVerticesUnlitAndEmptyGroups) {
  // Index 16 is the first one past the 16 vertices of the helper's mesh.
  ViewPolygon past = polygon(3, {16, 1, 2}, core::model::kPolyLit);
  past.normal = {0, 9, 1, 0};  // the second normal index is past the list
  // The middle group is empty and starts where the last one does; its range must come out as {6,
  // 0}.
  const ViewMesh m = mesh_of({polygon(3, {3, 1, 2}), past, polygon(3, {12, 9, 13})}, {{0, 2, {}}, {2, 0, {}}, {2, 1, {}}});
  const std::uint32_t bases[3] = {0, 10, 10};
  const RenderMesh r = build_render_mesh(m, bases);
  ASSERT_EQ(r.corners.size(), 9u);
  EXPECT_EQ(r.group_ranges, (std::vector<std::pair<std::uint32_t, std::uint32_t>>{{0, 6}, {6, 0}, {6, 3}}));
  EXPECT_EQ(r.corners[0].relative_vertex, 3);
  EXPECT_EQ(r.corner_normals[0], (std::array<std::int16_t, 3>{}));  // unlit: no normals
  EXPECT_EQ(r.corners[3].position, (std::array<std::int16_t, 3>{}));  // vertex 16 of 16: still emitted
  EXPECT_EQ(r.corner_normals[3], m.normals[0]);
  // Normal index 9 is past the four normals, so a lit corner gets zeros as well.
  EXPECT_EQ(r.corner_normals[4], (std::array<std::int16_t, 3>{}));
  // Vertex 12 less the third group's base of 10.
  EXPECT_EQ(r.corners[6].relative_vertex, 2);
  EXPECT_EQ(r.corners[7].relative_vertex, 0);  // below the base
  const RenderMesh plain = build_render_mesh(m, {});
  EXPECT_EQ(plain.corners[6].relative_vertex, 12);
}

TEST(RenderMesh, OffsetsAndGpuVertices) {
  const std::uint32_t counts[3] = {5, 0, 7};
  // A count of 0 repeats the offset: 100, then 100 + 5 = 105, then 105 + 0.
  EXPECT_EQ(running_offsets(counts, 100), (std::vector<std::uint32_t>{100, 105, 105}));
  EXPECT_TRUE(running_offsets({}, 3).empty());

  // The values differ in their two bytes so that swapped bytes or fields would show. In the packed
  // form the position comes before u and v, though the struct starts with them.
  const RenderCorner c{0x1234, 0x5678, {-1, 2, -3}, 0x0A0B, {7, 8, 9}, 0x85};
  const std::vector<std::uint8_t> bytes = pack_gpu_vertices(std::span(&c, 1));
  EXPECT_EQ(bytes, (std::vector<std::uint8_t>{0xFF, 0xFF, 2, 0, 0xFD, 0xFF, 0x0B, 0x0A, 0x34, 0x12, 0x78, 0x56, 7, 8,
                                              9, 0x85}));
  EXPECT_TRUE(pack_gpu_vertices({}).empty());
}

}  // namespace
}  // namespace tw::remaster::assets
