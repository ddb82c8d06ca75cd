/*
 * Checks the ground rebuilding functions on hand-made lattices, so that expected tiles, positions
 * and texture coordinates can be worked out by hand. The helpers at the top make tiles and
 * lattices, and a test passes these with a vertex pool to floor_patches or refill_walk_cells. Both
 * append polygons that hold vertex indices, so a test reads positions back through the same pool
 * that supplied the adder. The tpage of a tile serves as its mark: it tells which tile a polygon
 * took its texture from.
 */
#include "tw-core/edit/area/fill_ground.hpp"

#include <gtest/gtest.h>

#include <map>

#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/testing/chunk_meshes.hpp"

namespace tw::core::edit {
namespace {

// The square starts at cell * 128 - 2048, so cell 0 begins at -2048 and cell 17 at 128. A uv holds
// u in its low byte and v in its high byte, and its order has to agree with corners: entry 1 is u
// 127, v 0 and belongs to corner (1, 0).
TerrainTile make_tile(std::int32_t cx, std::int32_t cz, std::uint16_t tpage, std::int16_t y = 0) {
  TerrainTile t;
  t.polygon.kind = 7;
  t.polygon.corners = 4;
  t.polygon.tpage = tpage;
  t.polygon.clut = 0x7800;
  t.polygon.uv = {0, 127, 127 << 8, 127 | 127 << 8};
  t.corners = {{{0, 0}, {1, 0}, {0, 1}, {1, 1}}};
  t.min_x = cx * 128 - 2048;
  t.min_z = cz * 128 - 2048;
  t.y = y;
  return t;
}

// Leaves tiles empty, so a test that uses these lattices as they are has no tile to find.
TerrainLattices flat_lattices(float height) {
  TerrainLattices l;
  l.colours.assign(kGridPoints * kGridPoints, {100, 110, 120});
  l.heights.assign(kGridPoints * kGridPoints, height);
  return l;
}

// Tiles over the 128-unit cells 0..3 x 0..3, tpage 10 + cx.
TerrainLattices tiled_lattices(float height) {
  auto l = flat_lattices(height);
  for (std::int32_t cz = 0; cz < 4; ++cz)
    for (std::int32_t cx = 0; cx < 4; ++cx)
      l.tiles[{cx, cz}] = make_tile(cx, cz, static_cast<std::uint16_t>(10 + cx), static_cast<std::int16_t>(height));
  return l;
}

// Gives one index to each distinct position. A new entry takes the size of vertices before the
// push as its index, so the map and the vector have to grow together.
struct Pool {
  std::vector<Vertex> vertices;
  std::map<std::array<std::int32_t, 3>, std::uint16_t> seen;
  AddVertex add() {
    // Captures this, so the pool has to outlive the function and stay where it is while the
    // function is in use.
    return [this](std::int32_t x, std::int32_t y, std::int32_t z) -> EditResult<std::uint16_t> {
      const auto [it, fresh] = seen.try_emplace({x, y, z}, static_cast<std::uint16_t>(vertices.size()));
      if (fresh) {
        vertices.push_back(Vertex{static_cast<std::int16_t>(x), static_cast<std::int16_t>(y),
                                  static_cast<std::int16_t>(z)});
      }
      return it->second;
    };
  }
  const Vertex& at(const ChunkPolygon& p, std::size_t k) const { return vertices[p.indices[k]]; }
};

TEST(FillGround, FindTerrainTileRingsAndTies) {
  // The tile lies seven cells from (10, 10) and eight from (9, 10), one on each side of the search
  // limit.
  auto l = flat_lattices(0);
  l.tiles[{17, 10}] = make_tile(17, 10, 1);
  ASSERT_TRUE(find_terrain_tile(l, 10, 10).has_value());  // exactly on ring 7
  EXPECT_FALSE(find_terrain_tile(l, 9, 10).has_value());  // distance 8

  // Two appearances, each twice in the nearest ring: the larger page wins in either layout.
  for (const bool swap : {false, true}) {
    auto m = flat_lattices(0);
    const std::uint16_t first = swap ? 9 : 3, second = swap ? 3 : 9;
    // These four tiles lie one cell from (5, 5), taking the larger of the two offsets, so each
    // page appears twice and the count alone cannot decide.
    m.tiles[{4, 4}] = make_tile(4, 4, first);
    m.tiles[{5, 4}] = make_tile(5, 4, first);
    m.tiles[{4, 6}] = make_tile(4, 6, second);
    m.tiles[{6, 6}] = make_tile(6, 6, second);
    m.tiles[{5, 8}] = make_tile(5, 8, 1);  // farther ring, ignored
    const auto t = find_terrain_tile(m, 5, 5);
    ASSERT_TRUE(t.has_value());
    EXPECT_EQ(t->polygon.tpage, 9);
  }
}

TEST(FillGround, LatticesFromChunks) {
  const auto blank = build_terrain_lattices(new_blank_chunk(3));
  EXPECT_TRUE(blank.tiles.empty());
  EXPECT_EQ(grid_height_at(blank, 100, -700), -128);
  EXPECT_EQ(grid_colour_at(blank, 0, 0), (Rgb{128, 128, 128}));

  testing::ChunkMeshBuilder b;
  b.ground(b.group(), -40);
  const auto ground = build_terrain_lattices(b.model());
  EXPECT_EQ(grid_height_at(ground, 0, 0), -40);
  EXPECT_EQ(grid_height_at(ground, 2047, -2048), -40);
  // Cell (40, -3) is outside the grid and is read as (31, 0).
  EXPECT_FLOAT_EQ(cell_corner_span(ground, 40, -3), 0);

  const auto t = make_tile(0, 0, 1);
  EXPECT_EQ(tile_uv_at(t, 0.5f, 0.5f), (std::array<std::uint8_t, 2>{64, 64}));  // 63.5 rounds up
  EXPECT_EQ(tile_uv_at(t, 1, 0), (std::array<std::uint8_t, 2>{127, 0}));
}

TEST(FillGround, RefillRectanglesAndHeights) {
  const auto l = tiled_lattices(-40);
  GroundGrid grid{GroundCells(16384)};
  // Group (1, 1): local (0,0), (1,0) and (0,1).
  const std::vector<std::uint32_t> cells{4 * 128 + 4, 4 * 128 + 5, 5 * 128 + 4};
  Pool pool;
  std::vector<ChunkPolygon> fill;
  const auto n = refill_walk_cells(l, grid, cells, pool.add(), fill);
  ASSERT_TRUE(n.has_value());
  // Counts walk cells, not quads: three cells are covered by two quads.
  EXPECT_EQ(*n, 3u);
  ASSERT_EQ(fill.size(), 2u);
  const auto extent = [&](const ChunkPolygon& p) {
    // Starts with the limits reversed, so that the first vertex replaces all four.
    std::array<std::int32_t, 4> e{32767, -32768, 32767, -32768};
    for (std::size_t k = 0; k < 4; ++k) {
      const Vertex& v = pool.at(p, k);
      EXPECT_EQ(v.y, -40);
      e = {std::min<std::int32_t>(e[0], v.x), std::max<std::int32_t>(e[1], v.x), std::min<std::int32_t>(e[2], v.z),
           std::max<std::int32_t>(e[3], v.z)};
    }
    return e;
  };
  // A walk cell is 32 units wide, so column 4 starts at 4 * 32 - 2048 = -1920. The two cells of
  // row 4 join into one 64 by 32 rectangle, and the cell below them gets its own.
  EXPECT_EQ(extent(fill[0]), (std::array<std::int32_t, 4>{-1920, -1856, -1920, -1888}));
  EXPECT_EQ(extent(fill[1]), (std::array<std::int32_t, 4>{-1920, -1888, -1888, -1856}));
  EXPECT_EQ(fill[0].kind, 7);
  EXPECT_EQ(fill[0].tpage, 11);
  EXPECT_EQ(fill[0].uv[0], 0);  // corner (0,0) of the tile's square
  EXPECT_EQ(fill[0].uv[1], 64); // half way along u: 0.5 * 127 = 63.5 -> 64
  EXPECT_EQ(fill[0].colours[0], (Rgb{100, 110, 120}));

  // Steep ground: one height for all, the most common rounded ground height.
  auto steep = tiled_lattices(0);
  // Point (2, 1) is a corner of 128-unit cell (1, 1), whose corner span becomes 100. Of the ground
  // heights below, 10.4 and 9.6 both round to 10 and outnumber the single 20.
  steep.heights[1 * kGridPoints + 2] = 100;
  grid.cells[4 * 128 + 4] = 10.4f;
  grid.cells[4 * 128 + 5] = 20.0f;
  grid.cells[5 * 128 + 4] = 9.6f;
  // Clears the polygons but not the pool, so indices handed out earlier keep their meaning.
  fill.clear();
  ASSERT_TRUE(refill_walk_cells(steep, grid, cells, pool.add(), fill).has_value());
  for (const auto& p : fill)
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(pool.at(p, k).y, 10);

  // No tile anywhere near: nothing made or counted.
  fill.clear();
  const auto none = refill_walk_cells(flat_lattices(0), grid, cells, pool.add(), fill);
  EXPECT_EQ(*none, 0u);
  EXPECT_TRUE(fill.empty());
}

// Adds a new vertex for each corner, even at a repeated position. The indices refer to the pool
// passed in, so the same pool has to be given to floor_patches.
ChunkPolygon piece_polygon(std::vector<Vertex>& pool, const std::vector<Vertex>& corners) {
  ChunkPolygon p{};
  p.corners = static_cast<std::uint8_t>(corners.size());
  p.kind = corners.size() == 4 ? 2 : 0;
  for (std::size_t k = 0; k < corners.size(); ++k) {
    pool.push_back(corners[k]);
    p.indices[k] = static_cast<std::uint16_t>(pool.size() - 1);
  }
  return p;
}

TEST(FillGround, FloorPatches) {
  const auto l = tiled_lattices(0);
  {  // Crossing a 128-unit boundary: one patch per cell, each with its cell's tile.
    std::vector<Vertex> src;
    // Corners run row by row, not round the outline. The cell boundary is at -2048 + 128 = -1920,
    // which leaves 28 units of width in the first cell and 72 in the second.
    const auto q = piece_polygon(src, {{-1948, 0, -2038}, {-1848, 0, -2038}, {-1948, 0, -1998}, {-1848, 0, -1998}});
    Pool pool;
    std::vector<ChunkPolygon> fill;
    ASSERT_TRUE(floor_patches(l, src, {q}, 0, pool.add(), fill).has_value());
    ASSERT_EQ(fill.size(), 2u);
    EXPECT_EQ(fill[0].tpage, 10);
    EXPECT_EQ(fill[1].tpage, 11);
    EXPECT_EQ(fill[0].kind, 7);
    EXPECT_EQ(fill[0].corners, 4);
  }
  {  // A sliver below area 1 in the second cell is dropped.
    std::vector<Vertex> src;
    // Past x = -1920 the triangle is 10 units long and 10 / 128 high, an area of about 0.39. On
    // that line the slanted edge is at z = -2047.92, which rounds to -2048 and meets the corner
    // there, so the kept part is a triangle.
    const auto t = piece_polygon(src, {{-2038, 0, -2048}, {-1910, 0, -2048}, {-2038, 0, -2047}});
    Pool pool;
    std::vector<ChunkPolygon> fill;
    ASSERT_TRUE(floor_patches(l, src, {t}, 0, pool.add(), fill).has_value());
    ASSERT_EQ(fill.size(), 1u);
    EXPECT_EQ(fill[0].tpage, 10);
    EXPECT_EQ(fill[0].kind, 5);
    EXPECT_EQ(fill[0].indices[3], fill[0].indices[0]);
  }
  {  // A band cutting two corners off cell (0, 0): six points, four triangles sharing the first.
    std::vector<Vertex> src;
    const std::int16_t o = -2048;
    // Relative to o, the band holds the points where x + z is from 20 to 236. In the cell that
    // leaves (20, 0), (128, 0), (128, 108), (108, 128), (0, 128) and (0, 20).
    const auto q = piece_polygon(src, {{static_cast<std::int16_t>(o - 280), 0, static_cast<std::int16_t>(o + 300)},
                                       {static_cast<std::int16_t>(o + 300), 0, static_cast<std::int16_t>(o - 280)},
                                       {static_cast<std::int16_t>(o - 64), 0, static_cast<std::int16_t>(o + 300)},
                                       {static_cast<std::int16_t>(o + 300), 0, static_cast<std::int16_t>(o - 64)}});
    Pool pool;
    std::vector<ChunkPolygon> fill;
    ASSERT_TRUE(floor_patches(l, src, {q}, 0, pool.add(), fill).has_value());
    std::vector<ChunkPolygon> in_cell;
    for (const auto& p : fill) {
      // Neighbouring cells get patches too, so a patch counts here only if all its corners lie
      // within cell (0, 0).
      bool inside = true;
      for (std::size_t k = 0; k < p.corners; ++k)
        inside = inside && pool.at(p, k).x >= -2048 && pool.at(p, k).x <= -1920 && pool.at(p, k).z >= -2048 &&
                 pool.at(p, k).z <= -1920;
      if (inside) in_cell.push_back(p);
    }
    ASSERT_EQ(in_cell.size(), 4u);
    for (const auto& p : in_cell) {
      EXPECT_EQ(p.corners, 3);
      EXPECT_EQ(p.indices[0], in_cell[0].indices[0]);
    }
  }
  {  // Steep ground: a vertex 5 above the base is not ground; 4 above is.
    auto steep = tiled_lattices(0);
    // Raises one corner of cell (0, 0) to make it steep. Up is negative y, so -5 is 5 above base
    // 0.
    steep.heights[0] = 100;
    for (const std::int16_t y : {-5, -4}) {
      std::vector<Vertex> src;
      const auto t = piece_polygon(src, {{-2038, 0, -2038}, {-1958, y, -2038}, {-2038, 0, -1958}});
      Pool pool;
      std::vector<ChunkPolygon> fill;
      ASSERT_TRUE(floor_patches(steep, src, {t}, 0, pool.add(), fill).has_value());
      EXPECT_EQ(fill.size(), y == -5 ? 0u : 1u);
      for (const auto& p : fill)
        for (std::size_t k = 0; k < 3; ++k) EXPECT_EQ(pool.at(p, k).y, 0);  // steep cell: the base height
    }
  }
}

TEST(FillGround, AddVertexFailureEndsTheFill) {
  const auto l = tiled_lattices(0);
  const AddVertex full = [](std::int32_t, std::int32_t, std::int32_t) -> EditResult<std::uint16_t> {
    return edit_error("CHUNK_VERTICES", "The chunk would hold more than {} vertices.", 65536);
  };
  std::vector<ChunkPolygon> fill;
  GroundGrid grid{GroundCells(16384)};
  // Walk cell 0 lies in 128-unit cell (0, 0), which has a tile; without a tile the call would
  // succeed and never ask for a vertex.
  const auto r = refill_walk_cells(l, grid, {0}, full, fill);
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().code, "CHUNK_VERTICES");
}

}  // namespace
}  // namespace tw::core::edit
