/*
 * Tests the land map from its JSON form to the rebuilt chunk, using sea chunks built in memory and
 * a callback that stands for the neighbouring chunks. A typical case paints a few tiles on a blank
 * map, runs apply_land_map and reads back the polygons, vertices, cell heights and zones. Two
 * grids meet here, 32 tiles and 128 cells a side, so tile t covers cells 4t to 4t + 3. Several
 * refused maps are also compared with a copy of the model, because a failure must leave it
 * unchanged.
 */
#include "tw-core/edit/area/land_map.hpp"

#include <map>
#include <random>

#include <gtest/gtest.h>

#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/edit/area/ground_map.hpp"
#include "tw-core/edit/area/sculpt.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/testing/kit_chunks.hpp"

namespace tw::core::edit {
namespace {

using testing::sea_chunk;

// Material 0 means unpainted, so these default tiles pass the size check and paint nothing.
LandMap blank_map() {
  LandMap map;
  map.tiles.resize(1024);
  return map;
}

// Takes column before row, while storage runs row by row: tile 7, 2 is element 2 * 32 + 7 = 71.
// The reference lasts only while the vector keeps its size.
LandTile& tile(LandMap& m, int col, int row) { return m.tiles[static_cast<std::size_t>(row * 32 + col)]; }

// A default NeighbourTile has kind kKindSea and zero corners, so the chunk is surrounded by open
// sea.
const LandNeighbourLookup kNoNeighbour = [](int, int) { return NeighbourTile{}; };

// Counts every polygon of every group, sea quads as well as land.
std::size_t land_polygon_count(const ChunkModel& m) {
  std::size_t n = 0;
  for (const auto& g : m.groups) n += g.polygons.size();
  return n;
}

// Ramp and drop may be left out of a tile and read as 0, but level may not: the map whose tile has
// only a material is refused.
TEST(LandMap, JsonForms) {
  const auto land = json::from_text<LandMap>(
      R"({"tiles":[{"material":1,"level":-1},{"material":3,"level":2,"ramp":1,"drop":3}],"zone":4,)"
      R"("docks":[{"slot":1,"col":2,"row":3,"side":6}]})");
  ASSERT_TRUE(land);
  EXPECT_EQ(land->tiles, (std::vector<LandTile>{{1, -1, 0, 0}, {3, 2, 1, 3}}));
  EXPECT_EQ(land->zone, 4);
  EXPECT_EQ(land->docks, (std::vector<Dock>{{1, 2, 3, 6}}));
  EXPECT_FALSE(json::from_text<LandMap>(R"({"tiles":[{"material":1}],"zone":0,"docks":[]})"));
  const auto ground = json::from_text<GroundMap>(R"({"tiles":[{"material":0,"level":7}]})");
  ASSERT_TRUE(ground);
  EXPECT_EQ(ground->tiles, (std::vector<GroundTile>{{0, 7, 0}}));
  const auto sculpt = json::from_text<SculptMap>(R"({"points":[1,-2048]})");
  ASSERT_TRUE(sculpt);
  EXPECT_EQ(sculpt->points, (std::vector<std::int16_t>{1, -2048}));
  EXPECT_EQ(json::to_text(LandReport{1, 2, 3, 4}), R"({"tiles":1,"cliffs":2,"polygons":3,"dockCells":4})");
}

TEST(LandMap, CheckMessages) {
  struct Case {
    std::function<void(LandMap&)> edit;
    const char* code;
    const char* message;
  };
  // A null code marks a map that must pass, and a null message leaves the text unchecked. The
  // level cases sit just outside the limits: 8 and -2 on a plain tile, 7 with a ramp because a
  // ramp rises one level more, ramp 5 and drop 4.
  const Case cases[] = {
      {[](LandMap& m) { m.tiles.pop_back(); }, "LAND_SIZE", "A land map has 1024 tiles; this one has 1023."},
      {[](LandMap& m) { tile(m, 1, 0) = {9, 0, 0, 0}; }, "LAND_MATERIAL", "There is no ground material 9."},
      {[](LandMap& m) { tile(m, 1, 0) = {1, 8, 0, 0}; }, "LAND_LEVEL",
       "Levels go from -1 to 7 (a ramp rises one more), less up to three 16-unit drops."},
      {[](LandMap& m) { tile(m, 1, 0) = {1, -2, 0, 0}; }, "LAND_LEVEL", nullptr},
      {[](LandMap& m) { tile(m, 1, 0) = {1, 7, 1, 0}; }, "LAND_LEVEL", nullptr},
      {[](LandMap& m) { tile(m, 1, 0) = {1, 0, 5, 0}; }, "LAND_LEVEL", nullptr},
      {[](LandMap& m) { tile(m, 1, 0) = {1, 0, 0, 4}; }, "LAND_LEVEL", nullptr},
      {[](LandMap& m) { tile(m, 1, 0) = {0, 100, 9, 9}; }, nullptr, nullptr},  // unpainted tiles are not checked
      {[](LandMap& m) { tile(m, 1, 0) = {1, 6, 4, 3}; }, nullptr, nullptr},
  };
  for (const auto& c : cases) {
    LandMap m = blank_map();
    c.edit(m);
    const auto r = check_land_map(m);
    if (!c.code) {
      EXPECT_TRUE(r);
      continue;
    }
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, c.code);
    if (c.message) {
      EXPECT_EQ(r.error().message, c.message);
    }
    // apply_land_map must refuse the same map before it touches the chunk.
    ChunkModel model = sea_chunk();
    const ChunkModel before = model;
    EXPECT_FALSE(apply_land_map(model, m, kNoNeighbour));
    EXPECT_EQ(model, before);
  }
}

TEST(LandMap, SeaTilesAndGridHeights) {
  const ChunkModel m = sea_chunk({{3, 4}});
  const auto sea = find_sea_tiles(m);
  EXPECT_EQ(sea.size(), 1023u);
  EXPECT_FALSE(sea.contains(3 + 4 * 32));
  EXPECT_EQ(sea.at(0), (PolygonKey{0, 0}));
  const auto grid = sea_tile_grid(m);
  EXPECT_EQ(grid[3 + 4 * 32], 0);
  EXPECT_EQ(grid[4 + 4 * 32], 1);
  const auto heights = grid_point_heights(m.vertices);
  EXPECT_EQ(heights.points[4 * 33 + 3], -128);
  // Tile 3, 4 isn't in the sea map and has a vertex at y -128 on each of its four grid points, so
  // their packed heights come back.
  EXPECT_EQ(grid_tile_corners(heights, sea, 3, 4), pack_corners({-128, -128, -128, -128}));
  EXPECT_EQ(grid_tile_corners(heights, sea, 5, 4), 0u);  // a sea tile
  // Vertices 3 units off a line still count; 4 do not.
  const auto near = grid_point_heights({{-2045, -5, 3}, {-2044, -9, 0}, {2051, -7, -2051}});
  // Grid lines are 128 units apart from -2048, so x -2045 is 3 units from column 0 and z 3 is 3
  // units from row 16. The last vertex lies outside the chunk's corner and still counts as column
  // 32, row 0.
  EXPECT_EQ(near.points[16 * 33 + 0], -5);
  EXPECT_EQ(near.points[0 * 33 + 32], -7);
  EXPECT_EQ(near.points[16 * 33 + 1], std::nullopt);

  LandMap lm = blank_map();
  tile(lm, 2, 2) = {4, 1, 0, 0};
  tile(lm, 2, 3) = {9, 1, 0, 0};
  // The view doesn't check the map: material 9 makes tile 2, 3 unpainted land, not an error. Tile
  // 9, 9 is unpainted sea and stays sea, while tile 3, 4 is existing land and reports its own
  // heights.
  const auto view = land_map_view(m, lm);
  EXPECT_EQ(land_tile_corners(view, 2, 2).kind, 4);
  EXPECT_EQ(land_tile_corners(view, 2, 2).corners, pack_corners(tile_corners(1, 0, 0)));
  EXPECT_EQ(land_tile_corners(view, 2, 3).kind, kKindUnpainted);
  EXPECT_EQ(land_tile_corners(view, 9, 9).kind, kKindSea);
  EXPECT_EQ(land_tile_corners(view, 3, 4).kind, kKindUnpainted);
  EXPECT_EQ(land_tile_corners(view, 3, 4).corners, pack_corners({-128, -128, -128, -128}));
}

TEST(LandMap, OverworldSteps) {
  struct Case {
    std::uint32_t chunk;
    int col, row;
    std::optional<OverworldTile> want;
  };
  // A chunk is 32 tiles wide, so column 40 is column 8 of the next one, and -5 is column 27 of the
  // previous one, wrapping from chunk 0 to 34. Crossing a row border also shifts the column by
  // half a chunk here: 20 becomes 4. Chunk 324 is out of range, and steps across a corner or two
  // chunks away give nothing.
  const Case cases[] = {
      {0, 40, 10, OverworldTile{2, 8, 10}},   {0, -5, 10, OverworldTile{34, 27, 10}},
      {0, 20, -3, OverworldTile{1, 4, 29}},   {5, 20, 40, OverworldTile{6, 4, 8}},
      {0, 20, 40, OverworldTile{289, 4, 8}},  {7, 3, 4, OverworldTile{7, 3, 4}},
      {324, 3, 4, std::nullopt},              {0, 64, 10, std::nullopt},
      {0, 50, 40, std::nullopt},              {0, 20, 64, std::nullopt},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(overworld_step_chunk(c.chunk, c.col, c.row), c.want) << c.chunk << " " << c.col << " " << c.row;
  }
}

TEST(LandMap, OneSeaTile) {
  ChunkModel m = sea_chunk();
  LandMap lm = blank_map();
  tile(lm, 10, 10) = {1, 0, 0, 0};
  const auto r = apply_land_map(m, lm, kNoNeighbour);
  ASSERT_TRUE(r) << r.error().message;
  // Two cliff bands on each of the four open sides make 8, and the top surface makes 9 polygons.
  EXPECT_EQ(*r, (LandReport{1, 8, 9, 0}));
  EXPECT_EQ(land_polygon_count(m), 1023u + 9u);
  EXPECT_EQ(find_sea_tiles(m).size(), 1023u);
  // Cell 41 lies inside tile 10 (cells 40 to 43) and reads one less than the surface at y -128.
  // Row 44 is the first past the tile and keeps the sea's -1.
  EXPECT_EQ(static_cast<std::int16_t>(m.heights[41 * 128 + 41]), -129);
  EXPECT_EQ(static_cast<std::int16_t>(m.heights[44 * 128 + 41]), -1);
  ASSERT_TRUE(encode_chunk_sections(m));
}

TEST(LandMap, EdgesDropAndZones) {
  ChunkModel m = sea_chunk();
  LandMap lm = blank_map();
  lm.zone = 7;
  tile(lm, 31, 5) = {3, 0, 0, 0};
  tile(lm, 4, 0) = {5, 0, 0, 0};
  // Three 16-unit drops bring the level 0 surface from -128 to -80. The vertex checked below is
  // this tile's corner, at -2048 + 20 * 128 = 512.
  tile(lm, 20, 20) = {1, 0, 0, 3};
  ASSERT_TRUE(apply_land_map(m, lm, kNoNeighbour));
  std::int16_t max_x = -32768, min_z = 32767;
  for (const auto& v : m.vertices) {
    max_x = std::max(max_x, v.x);
    min_z = std::min(min_z, v.z);
  }
  // Land on the chunk's border reaches 3 units past 2048, the same distance grid_point_heights
  // still accepts as lying on a grid line.
  EXPECT_EQ(max_x, 2051);
  EXPECT_EQ(min_z, -2051);
  bool corner_at_80 = false;
  for (const auto& v : m.vertices) corner_at_80 |= (v.x == 512 && v.z == 512 && v.y == -80);
  EXPECT_TRUE(corner_at_80);
  EXPECT_EQ(static_cast<std::int16_t>(m.heights[81 * 128 + 81]), -81);
  EXPECT_EQ(m.zones[81 * 128 + 81], 7);
  EXPECT_EQ(static_cast<std::int16_t>(m.heights[1 * 128 + 17]), -1);  // water
  EXPECT_EQ(m.zones[1 * 128 + 17], 0);
}

// A dock at 99, 99 could never pass the shore test, yet the call succeeds with an empty report:
// with no painted tile the docks don't matter.
TEST(LandMap, NothingPaintedLeavesTheModel) {
  ChunkModel m = sea_chunk();
  const ChunkModel before = m;
  LandMap lm = blank_map();
  lm.docks = {{0, 99, 99, 0}};
  EXPECT_EQ(apply_land_map(m, lm, kNoNeighbour), LandReport{});
  EXPECT_EQ(m, before);
}

// Tiles are tested in index order: 2 * 32 + 7 = 71 comes before 5 * 32 + 3 = 163, so the message
// names 7, 2 although 3, 5 was painted first.
TEST(LandMap, NotSeaNamesTheFirstTile) {
  ChunkModel m = sea_chunk({{7, 2}, {3, 5}});
  const ChunkModel before = m;
  LandMap lm = blank_map();
  tile(lm, 3, 5) = {1, 0, 0, 0};
  tile(lm, 7, 2) = {1, 0, 0, 0};
  const auto r = apply_land_map(m, lm, kNoNeighbour);
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error().code, "LAND_NOT_SEA");
  EXPECT_EQ(r.error().message, "Tile 7, 2 isn't sea: land is painted over the sea only.");
  EXPECT_EQ(m, before);
}

TEST(LandMap, Docks) {
  auto painted_block = [](int c0, int c1, int r0, int r1) {
    LandMap lm = blank_map();
    for (int r = r0; r <= r1; ++r)
      for (int c = c0; c <= c1; ++c) tile(lm, c, r) = {1, 0, 0, 0};
    return lm;
  };
  {  // Facing north from the block's top row: six footprint tiles.
    ChunkModel m = sea_chunk();
    LandMap lm = painted_block(5, 9, 5, 9);
    // The fields are slot, column, row and side. Side 0 looks toward higher rows and side 3 toward
    // lower columns, so both docks stand on the block's rim facing water.
    lm.docks = {{0, 7, 9, 0}, {2, 5, 7, 3}};
    const auto r = apply_land_map(m, lm, kNoNeighbour);
    ASSERT_TRUE(r) << r.error().message;
    // Six tiles of 4 by 4 cells make 96 cells for each dock. Slots 0 and 2 are even and write
    // 0xD5, while slot 1 writes 0xE3 in the east edge case below.
    EXPECT_EQ(r->dockCells, 6u * 16u + 6u * 16u);
    EXPECT_EQ(m.zones[(9 * 4) * 128 + 7 * 4], 0xD5);
    EXPECT_EQ(m.zones[(8 * 4 + 3) * 128 + 6 * 4 + 3], 0xD5);
    EXPECT_EQ(m.zones[(7 * 4) * 128 + 7 * 4], 0);
    EXPECT_EQ(m.zones[(6 * 4) * 128 + 6 * 4], 0xD5);  // the west dock's footprint
  }
  {  // The third tile out is painted grass.
    ChunkModel m = sea_chunk();
    LandMap lm = painted_block(5, 9, 5, 9);
    tile(lm, 7, 12) = {1, 0, 0, 0};
    lm.docks = {{1, 7, 9, 0}};
    const ChunkModel before = m;
    const auto r = apply_land_map(m, lm, kNoNeighbour);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, "DOCK_SHORE");
    EXPECT_EQ(r.error().message,
              "A dock goes on new land at the shore, with open water three tiles out (tile 7, 9).");
    EXPECT_EQ(m, before);  // the rebuild stayed in a working copy
  }
  {  // Out of range, unpainted and water shore tiles.
    for (const Dock d : {Dock{0, 32, 5, 0}, Dock{0, 20, 20, 0}, Dock{0, 6, 6, 0}}) {
      ChunkModel m = sea_chunk();
      LandMap lm = painted_block(5, 9, 5, 9);
      tile(lm, 6, 6) = {5, 0, 0, 0};
      lm.docks = {d};
      const auto r = apply_land_map(m, lm, kNoNeighbour);
      ASSERT_FALSE(r);
      EXPECT_EQ(r.error().code, "DOCK_SHORE");
    }
  }
  {  // At the east edge facing east, with the water in the next chunk.
    ChunkModel m = sea_chunk();
    LandMap lm = painted_block(29, 31, 10, 12);
    lm.docks = {{1, 31, 11, 1}};
    // Records the tiles the lookup is asked for. From column 31 the third tile out is column 34,
    // which shows that the water test crosses the border.
    std::map<std::pair<int, int>, NeighbourTile> calls;
    const LandNeighbourLookup look = [&](int c, int r) {
      calls[{c, r}] = {};
      return NeighbourTile{};
    };
    const auto r = apply_land_map(m, lm, look);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_EQ(r->dockCells, 6u * 16u);
    EXPECT_TRUE(calls.contains({34, 11}));
    EXPECT_EQ(m.zones[(11 * 4) * 128 + 31 * 4], 0xE3);
  }
  {  // At the west edge facing east: footprint tiles outside the chunk are skipped.
    ChunkModel m = sea_chunk();
    LandMap lm = painted_block(0, 0, 10, 12);
    lm.docks = {{0, 0, 11, 1}};
    const auto r = apply_land_map(m, lm, kNoNeighbour);
    ASSERT_TRUE(r) << r.error().message;
    // Three of the six footprint tiles lie in column 0; the other three would be in column -1.
    EXPECT_EQ(r->dockCells, 3u * 16u);
  }
  {  // A neighbour's painted land across the border is not open water.
    ChunkModel m = sea_chunk();
    LandMap lm = painted_block(31, 31, 10, 12);
    lm.docks = {{0, 31, 11, 1}};
    const LandNeighbourLookup land = [](int, int) {
      return NeighbourTile{1, pack_corners(tile_corners(0, 0, 0))};
    };
    const auto r = apply_land_map(m, lm, land);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, "DOCK_SHORE");
  }
}

TEST(LandMap, NeighbourCornersMakeCliffsAndEdges) {
  ChunkModel m = sea_chunk();
  LandMap lm = blank_map();
  tile(lm, 31, 10) = {3, 0, 0, 0};
  // East of the chunk: grass at level 1 (higher: no wall, and a soft edge).
  const LandNeighbourLookup look = [](int c, int) {
    if (c == 32) return NeighbourTile{1, pack_corners(tile_corners(1, 0, 0))};
    return NeighbourTile{};
  };
  const auto r = apply_land_map(m, lm, look);
  ASSERT_TRUE(r);
  EXPECT_EQ(r->cliffs, 6u);  // two bands on the north, south and west sides
  // The dirt takes its soft edge toward the grass east of it: cell 0x206,
  // turn 2, so its NW corner shows the cell's far corner.
  const auto& quad = m.groups.back().polygons.front();
  EXPECT_EQ(quad.kind, 3);
  EXPECT_EQ(quad.clut, kClutLand);
  // A packed uv holds u in the low byte and v in the high byte, here 223 and 95.
  EXPECT_EQ(quad.uv[0], static_cast<std::uint16_t>(223 | (95 << 8)));
}

TEST(LandMap, EveryResultEncodes) {
  // The fixed seed repeats the same 20 maps on every run, so a failure can be reproduced.
  std::mt19937 rng(26);
  for (int run = 0; run < 20; ++run) {
    ChunkModel m = sea_chunk();
    LandMap lm = blank_map();
    for (auto& t : lm.tiles) {
      if (rng() % 3 != 0) continue;
      t.material = static_cast<std::uint8_t>(1 + rng() % 7);
      // The cast comes before the subtraction because an unsigned 0 - 1 would wrap. Levels run
      // from -1 to 6, and 6 is the highest that may carry a ramp, so the painted tiles pass
      // check_land_map.
      t.level = static_cast<std::int8_t>(static_cast<int>(rng() % 8) - 1);
      t.ramp = t.level <= 6 ? static_cast<std::uint8_t>(rng() % 5) : 0;
      t.drop = static_cast<std::uint8_t>(rng() % 4);
    }
    lm.zone = static_cast<std::uint8_t>(rng() % 4);
    const auto r = apply_land_map(m, lm, kNoNeighbour);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_TRUE(encode_chunk_sections(m)) << run;
  }
}

}  // namespace
}  // namespace tw::core::edit
