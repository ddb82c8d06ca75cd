/*
 * Checks placement by its visible results: a test builds a chunk and a small prefab, places it,
 * then reads back the reply, polygons, page texels, palette words or walk heights. Two helpers set
 * up texturing, one giving the prefab a single tile and the other marking part of the chunk's page
 * as used. Placed polygons are read from the last group, since placement adds its groups after
 * those already there. Tests that depend on the cache or its video memory pass their own; the
 * others take a fresh one, so nothing carries over between calls. The floor tests call
 * group_floor_levels directly on built meshes.
 */
#include "tw-core/kit/place.hpp"

#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/kit/plain_prefab_test.hpp"
#include "tw-core/kit/texels.hpp"
#include "tw-core/testing/chunk_meshes.hpp"
#include "tw-core/testing/kit_chunks.hpp"

namespace tw::core::kit {
namespace {

using place_test::plain_prefab;

// A 1 × 1-cell prefab with one textured quad showing one w × h tile.
Prefab tiled_prefab(std::uint16_t w, std::uint16_t h, char digit = '3') {
  // The pool and heights of the plain prefab stay as they are; its one quad moves from untextured
  // list 2 to textured list 3, with the primitive code changed to match.
  Prefab p = plain_prefab(1, 1);
  p.prims[0].prim.list = 3;
  p.prims[0].prim.code = 0x2C;
  // Corner texels are inclusive, so an 8 × 8 tile runs from 0 to 7. The refusal cases pass a side
  // of 257, where 256 narrows to 0 in the corner byte; the tile's own w and h still carry 257, and
  // the refusal message names that size.
  p.prims[0].prim.uv = {{{0, 0}, {static_cast<std::uint8_t>(w - 1), 0}, {0, static_cast<std::uint8_t>(h - 1)},
                         {static_cast<std::uint8_t>(w - 1), static_cast<std::uint8_t>(h - 1)}}};
  p.prims[0].tile = 0;
  std::vector<std::uint16_t> palette(16);
  // Sixteen different words, so that one entry read back from the CLUT block shows both which
  // palette was written and where: entry 5 must be 0x1116.
  for (std::uint16_t k = 0; k < 16; ++k) palette[k] = static_cast<std::uint16_t>(0x1111 + k);
  p.tiles = {{w, h, std::string(std::size_t{w} * h, digit), palette, std::nullopt}};
  return p;
}

// A textured polygon already in the chunk that covers page texels
// u0..u1 by rows v0..v1 (rows of the page's upper 256-row band).
void occupy(edit::ChunkModel& m, std::uint8_t u0, std::uint8_t v0, std::uint8_t u1, std::uint8_t v1,
            std::uint16_t clut = 0) {
  // Placement counts the box around the corners as used, not just the triangle's surface: a
  // triangle from 0, 0 to 255, 255 leaves no free 32 × 32 area, although half of that square lies
  // outside it.
  edit::ChunkPolygon p;
  p.kind = 1;
  p.code = 0x24;
  p.corners = 3;
  // One page step is 64 video memory words, so a page at x 832 gets number 13. The row bit 0x10
  // stays clear, which puts the polygon in the upper band.
  p.tpage = static_cast<std::uint16_t>(m.page.image_rect.x / 64);
  p.clut = clut;
  // The column goes in the low byte and the row in the high byte. The fourth entry is filler,
  // because a triangle has three corners.
  p.uv = {static_cast<std::uint16_t>(u0 | v0 << 8), static_cast<std::uint16_t>(u1 | v0 << 8),
          static_cast<std::uint16_t>(u1 | v1 << 8), 0};
  m.vertices.push_back({0, 0, 0});
  m.groups.emplace_back().polygons.push_back(p);
}

// One refused placement. `setup` starts from a blank chunk and the plain 1 × 1 prefab and alters
// either; `spot` is written in field order: ground, lift, col, row, rot.
struct Failure {
  std::string what;
  std::function<void(edit::ChunkModel&, Prefab&)> setup;
  PlacementSpot spot;
  std::string code;
  std::string message;  // empty: the code alone is checked
};

// Each case breaks one rule and keeps the rest valid, so the expected code can come from that rule
// alone. A new case should do the same, because with two faults the result would depend on the
// order of the checks.
TEST(PlacePrefab, RefusalsLeaveChunkAndCacheAsTheyWere) {
  const std::vector<Failure> cases = {
      {"20 × 12 area at the far corner", [](auto&, Prefab& p) { p = plain_prefab(20, 12); }, {0, 0, 127, 127, 0},
       "PREFAB_OUT_OF_CHUNK", "A 20 × 12-cell footprint at cell 127, 127 runs past the chunk's edge."},
      {"one cell past the edge", [](auto&, Prefab& p) { p = plain_prefab(20, 12); }, {0, 0, 109, 116, 0},
       "PREFAB_OUT_OF_CHUNK", "A 20 × 12-cell footprint at cell 109, 116 runs past the chunk's edge."},
      {"turned once the sides swap", [](auto&, Prefab& p) { p = plain_prefab(20, 12); }, {0, 0, 108, 116, 1},
       "PREFAB_OUT_OF_CHUNK", "A 12 × 20-cell footprint at cell 108, 116 runs past the chunk's edge."},
      {"no palettes, even without tiles", [](edit::ChunkModel& m, auto&) { m.page.clut.reset(); }, {0, 0, 10, 10, 0},
       "PREFAB_NO_CLUT", "This chunk's texture page has no palettes."},
      {"65537 vertices",
       [](edit::ChunkModel& m, Prefab& p) {
         // The prefab brings 4 vertices of its own: 65533 + 4 = 65537, one more than 16-bit corner
         // indices can name.
         m.vertices.assign(65533, {0, 0, 0});
         (void)p;
       },
       {0, 0, 10, 10, 0}, "CHUNK_VERTICES", "The chunk would hold 65537 vertices; the limit is 65536."},
      {"tile taller than 256 rows", [](auto&, Prefab& p) { p = tiled_prefab(4, 257); }, {0, 0, 10, 10, 0},
       "PREFAB_TEXTURE_FULL", "A 4 × 257 texture tile is larger than this chunk's page."},
      {"tile wider than the page", [](auto&, Prefab& p) { p = tiled_prefab(257, 4); }, {0, 0, 10, 10, 0},
       "PREFAB_TEXTURE_FULL", "A 257 × 4 texture tile is larger than this chunk's page."},
      {"page full",
       [](edit::ChunkModel& m, Prefab& p) {
         // The tile would fit an empty page, so this reaches the search for free space and not the
         // check on tile size.
         occupy(m, 0, 0, 255, 255);
         p = tiled_prefab(32, 32);
       },
       {0, 0, 10, 10, 0}, "PREFAB_TEXTURE_FULL", "No free 32 × 32 area left on this chunk's texture page."},
      {"every palette slot taken",
       [](edit::ChunkModel& m, Prefab& p) {
         // Sixteen slots are filled, each from a different seed value, before a tile brings a
         // palette of its own that has to find a place.
         for (std::uint32_t s = 0; s < 16; ++s) testing::fill_palette_slot(m, s, s);
         p = tiled_prefab(8, 8);
       },
       {0, 0, 10, 10, 0}, "PREFAB_CLUT_FULL", "No free palette slot left in this chunk."},
      {"a CLUT block without slots",
       [](edit::ChunkModel& m, Prefab& p) {
         // A slot is 16 colours wide, so a block 8 wide has none, although the chunk does have a
         // CLUT block and passes the earlier palette check.
         m.page.clut->rect.w = 8;
         p = tiled_prefab(8, 8);
       },
       {0, 0, 10, 10, 0}, "PREFAB_CLUT_FULL", "No free palette slot left in this chunk."},
      {"corner past the pool", [](auto&, Prefab& p) { p.prims[0].prim.idx[3] = 4; }, {0, 0, 10, 10, 0},
       "PREFAB_BAD", "Polygon 0 of the prefab names vertex 4; its pool holds 4."},
      {"a triangle's unused corner may hold anything",
       [](auto&, Prefab& p) {
         // Corner index 9 lies past the pool of 4, but with n = 3 it is not read. The refusal must
         // therefore name the heights; a message about vertex 9 would mean the check looked beyond
         // the first n corners.
         p.prims[0].prim.list = 0;
         p.prims[0].prim.n = 3;
         p.prims[0].prim.idx[3] = 9;
         p.heights.push_back(CellHeight::rel(0));  // the shape fault that remains
       },
       {0, 0, 10, 10, 0}, "PREFAB_BAD", "The prefab has 2 cell heights for an area of 1 cells."},
      {"tile past the list", [](auto&, Prefab& p) { p.prims[0].tile = 0; }, {0, 0, 10, 10, 0}, "PREFAB_BAD",
       "Polygon 0 of the prefab names tile 0; it has 0."},
      {"pixels short",
       [](auto&, Prefab& p) {
         p = tiled_prefab(4, 4);
         p.tiles[0].pixels.pop_back();
       },
       {0, 0, 10, 10, 0}, "PREFAB_BAD", "Tile 0 of the prefab is 4 × 4 texels but has 15 pixels."},
      {"pixels long",
       [](auto&, Prefab& p) {
         p = tiled_prefab(4, 4);
         p.tiles[0].pixels += "0";
       },
       {0, 0, 10, 10, 0}, "PREFAB_BAD", "Tile 0 of the prefab is 4 × 4 texels but has 17 pixels."},
      {"palette of 15",
       [](auto&, Prefab& p) {
         p = tiled_prefab(4, 4);
         p.tiles[0].palette.pop_back();
       },
       {0, 0, 10, 10, 0}, "PREFAB_BAD", "Tile 0 of the prefab has 15 palette colours, not 16."},
      {"empty palette",
       [](auto&, Prefab& p) {
         p = tiled_prefab(4, 4);
         p.tiles[0].palette.clear();
       },
       {0, 0, 10, 10, 0}, "PREFAB_BAD", "Tile 0 of the prefab has 0 palette colours, not 16."},
      {"tile of no texels",
       [](auto&, Prefab& p) {
         p = tiled_prefab(4, 4);
         p.tiles[0].w = 0;
         // With the pixels emptied as well, their number agrees with 0 × 4, so the zero width is
         // the only thing left to refuse.
         p.tiles[0].pixels.clear();
       },
       {0, 0, 10, 10, 0}, "PREFAB_BAD", "Tile 0 of the prefab is 0 × 4 texels."},
      {"seven corners", [](auto&, Prefab& p) { p.prims[0].prim.n = 7; }, {0, 0, 10, 10, 0}, "PREFAB_BAD",
       "Polygon 0 of the prefab has 7 corners in list 2."},
      {"list 9", [](auto&, Prefab& p) { p.prims[0].prim.list = 9; }, {0, 0, 10, 10, 0}, "PREFAB_BAD",
       "Polygon 0 of the prefab has 4 corners in list 9."},
      {"heights short", [](auto&, Prefab& p) { p.heights.clear(); }, {0, 0, 10, 10, 0}, "PREFAB_BAD",
       "The prefab has 0 cell heights for an area of 1 cells."},
      {"area backwards", [](auto&, Prefab& p) { p.area = {5, 0, 4, 0}; }, {0, 0, 10, 10, 0}, "PREFAB_BAD",
       "The prefab's area runs from cell 5, 0 back to cell 4, 0."},
  };
  for (const Failure& c : cases) {
    SCOPED_TRACE(c.what);
    edit::ChunkModel model = edit::new_blank_chunk(7);
    Prefab prefab = plain_prefab(1, 1);
    c.setup(model, prefab);
    // Taken after `setup`, so the comparison below shows what placement changed and not what the
    // case prepared.
    const edit::ChunkModel before = edit::clone_chunk_model(model);
    TextureCache cache;
    // An unrelated entry to start with: a failed placement that cleared or replaced the cache
    // would show up, which an empty cache could not reveal.
    cache.positions[{1, 1, "5"}] = {3, 4};
    const auto cache_before = cache.positions;
    const auto r = place_prefab_in_chunk(model, prefab, c.spot, cache);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code, c.code);
    EXPECT_EQ(r.error().message, c.message);
    EXPECT_TRUE(model == before);
    EXPECT_EQ(cache.positions, cache_before);
  }
}

// The last cell is corner + side − 1, so 20 columns from 108 end at 127, the last in the chunk. An
// odd turn swaps the sides: 12 columns from 116 and 20 rows from 108 both end at 127 too.
TEST(PlacePrefab, FootprintsThatFit) {
  struct Case {
    std::uint8_t col, row, rot;
    CellRect footprint;
  };
  const std::vector<Case> cases = {
      {108, 116, 0, {108, 116, 127, 127}},
      {116, 108, 1, {116, 108, 127, 127}},
      {0, 0, 2, {0, 0, 19, 11}},
      {0, 0, 7, {0, 0, 11, 19}},  // turns modulo 4
  };
  const Prefab prefab = plain_prefab(20, 12);
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << int{c.col} << "," << int{c.row} << " rot " << int{c.rot});
    edit::ChunkModel model = edit::new_blank_chunk(7);
    const auto r = place_prefab_fresh_cache(model, prefab, {0, 0, c.col, c.row, c.rot});
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(r->footprint, c.footprint);
    EXPECT_EQ(r->polygons, 1u);
    EXPECT_EQ(r->vertices, 4u);
    // All 240 cells hold Rel 0, which writes nothing, so the count covers heights written and not
    // cells covered.
    EXPECT_EQ(r->cells, 0u);
  }
}

// The corners of a placed quad by turn: the prefab's unit square in the
// area's first cell ends up in the footprint's turned corner cell.
TEST(PlacePrefab, TurnsCarryVerticesAroundTheFootprint) {
  struct Case {
    std::uint8_t rot;
    std::array<edit::Vertex, 4> corners;  // x from col 10 (-1728), z from row 20 (-1408)
  };
  // A 2 × 3-cell area; the quad spans x 0..32 and y 0..-32 at z 0.
  const std::vector<Case> cases = {
      {0, {{{-1728, 0, -1408}, {-1696, 0, -1408}, {-1728, -32, -1408}, {-1696, -32, -1408}}}},
      {1, {{{-1632, 0, -1408}, {-1632, 0, -1376}, {-1632, -32, -1408}, {-1632, -32, -1376}}}},
      {2, {{{-1664, 0, -1312}, {-1696, 0, -1312}, {-1664, -32, -1312}, {-1696, -32, -1312}}}},
      {3, {{{-1728, 0, -1344}, {-1728, 0, -1376}, {-1728, -32, -1344}, {-1728, -32, -1376}}}},
  };
  // The unequal sides matter: the area is 64 units wide and 96 deep, and each turn must measure
  // from the right one. Turn 1 sends x, z to 96 − z, x, so the corner at 0, 0 lands at −1728 + 96
  // = −1632. Turn 3 sends it to z, 64 − x, giving z −1408 + 64 = −1344.
  Prefab prefab = plain_prefab(2, 3);
  for (const Case& c : cases) {
    SCOPED_TRACE(int{c.rot});
    edit::ChunkModel model = edit::new_blank_chunk(7);
    // Vertices already present push the new ones to 4..7, which shows that the prefab's indices
    // are shifted by the old vertex count.
    model.vertices.assign(4, {1, 2, 3});
    ASSERT_TRUE(place_prefab_fresh_cache(model, prefab, {0, 0, 10, 20, c.rot}));
    const edit::ChunkPolygon& q = model.groups.back().polygons.at(0);
    EXPECT_EQ(q.indices, (std::array<std::uint16_t, 4>{4, 5, 6, 7}));
    for (std::size_t k = 0; k < 4; ++k) EXPECT_EQ(model.vertices[q.indices[k]], c.corners[k]) << k;
  }
}

// The written height is v − 1 + ground, with y growing downwards. Lift is subtracted only at or
// above the ground: Rel −63 gives −64, then −128 with lift 64, while Rel 97 gives 96 and stays
// there. In the last case −32768 − 1 − 32768 runs below 16 bits and must stop at −32768 (0x8000),
// not wrap round.
TEST(PlacePrefab, WalkHeights) {
  struct Case {
    std::string what;
    CellHeight h;
    std::int16_t ground, lift;
    std::uint16_t expect;
    std::uint32_t cells;
  };
  const std::vector<Case> cases = {
      {"Rel 0 leaves the cell", CellHeight::rel(0), 0, 0, 777, 0},
      {"blocked", CellHeight::blocked(), -50, 9, 0xFFFF, 1},
      {"a floor 96 below a ground at 0", CellHeight::rel(97), 0, 0, 96, 1},
      {"lift raises floors at or above the ground", CellHeight::rel(-63), 0, 64, static_cast<std::uint16_t>(-128), 1},
      {"lift leaves floors below the ground", CellHeight::rel(97), 0, 64, 96, 1},
      {"ground moves every floor", CellHeight::rel(1), -300, 0, static_cast<std::uint16_t>(-300), 1},
      {"saturates", CellHeight::rel(-32768), -32768, 0, 0x8000, 1},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    edit::ChunkModel model = edit::new_blank_chunk(7);
    // A recognisable old height at col 6, row 5, so that a cell left alone differs from one
    // written with 0.
    model.heights[5 * 128 + 6] = 777;
    Prefab prefab = plain_prefab(1, 1);
    prefab.heights = {c.h};
    const auto r = place_prefab_fresh_cache(model, prefab, {c.ground, c.lift, 6, 5, 0});
    ASSERT_TRUE(r.has_value()) << r.error().message;
    EXPECT_EQ(model.heights[5 * 128 + 6], c.expect);
    EXPECT_EQ(r->cells, c.cells);
    // The reply gives the ground as asked for, without the lift.
    EXPECT_EQ(r->ground_y, c.ground);
  }
}

TEST(PlacePrefab, HeightsFollowTheTurn) {
  // 2 × 1 area: Rel 11 in its first cell, Rel 22 in its second.
  Prefab prefab = plain_prefab(2, 1);
  // At ground 0 these are written as 10 and 21. Two different values show which cell went where;
  // the table lists the target of the first cell, then of the second. At turn 3 the first cell
  // ends in the lower row, 11.
  prefab.heights = {CellHeight::rel(11), CellHeight::rel(22)};
  const std::vector<std::pair<std::uint8_t, std::array<std::uint32_t, 2>>> cases = {
      {0, {10 * 128 + 10, 10 * 128 + 11}},
      {1, {10 * 128 + 10, 11 * 128 + 10}},
      {2, {10 * 128 + 11, 10 * 128 + 10}},
      {3, {11 * 128 + 10, 10 * 128 + 10}},
  };
  for (const auto& [rot, cells] : cases) {
    SCOPED_TRACE(int{rot});
    edit::ChunkModel model = edit::new_blank_chunk(7);
    ASSERT_TRUE(place_prefab_fresh_cache(model, prefab, {0, 0, 10, 10, rot}));
    EXPECT_EQ(model.heights[cells[0]], 10);
    EXPECT_EQ(model.heights[cells[1]], 21);
  }
}

// Follows one tile through all it touches: texels, corner coordinates, page word, CLUT word and
// palette entries. The digit is a capital A to cover upper-case hexadecimal, which must be stored
// as 10.
TEST(PlacePrefab, TileTexelsPaletteAndWords) {
  edit::ChunkModel model = edit::new_blank_chunk(7);
  occupy(model, 0, 0, 9, 3);  // the first free 8 × 8 spot is at 10, 0
  Prefab prefab = tiled_prefab(8, 8, 'A');
  prefab.prims[0].prim.tpage = 0x0040;  // semi-transparency bits are kept
  const auto r = place_prefab_fresh_cache(model, prefab, {0, 0, 3, 3, 0});
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->cluts_new, 1u);
  EXPECT_EQ(r->cluts_reused, 0u);
  const edit::ChunkPolygon& q = model.groups.back().polygons.at(0);
  EXPECT_EQ(q.uv[0], 10);
  // The tile starts at column 10 and is 8 wide, so its last texel is column 17, row 7.
  EXPECT_EQ(q.uv[3], (17 | 7 << 8));
  EXPECT_EQ(q.tpage, 0x0040 | 13);  // page x 832
  // The palette goes to the first slot of the block at x 128, row 480. A CLUT word counts x in
  // steps of 16 and holds the row from bit 6 up.
  EXPECT_EQ(q.clut, (128 / 16) | (480 << 6));
  EXPECT_EQ(page_texel(model.page, 10, 0), 10);
  EXPECT_EQ(page_texel(model.page, 17, 7), 10);
  // The texel just right of the tile must still be blank, so the copy did not run over its width.
  EXPECT_EQ(page_texel(model.page, 18, 0), 0);
  EXPECT_EQ(model.page.clut->entries[5], 0x1116);
}

TEST(PlacePrefab, ATileIsNeverLaidAcrossRow256) {
  edit::ChunkModel model = edit::new_blank_chunk(7);
  edit::normalise_texture_page(model);  // 512 rows from VRAM row 0
  // Leaves 16 free rows, 240..255, in the upper band. A 32-row tile would fit there only by
  // crossing into row 256.
  occupy(model, 0, 0, 255, 239);
  const auto r = place_prefab_fresh_cache(model, tiled_prefab(16, 32), {0, 0, 3, 3, 0});
  ASSERT_TRUE(r.has_value()) << r.error().message;
  const edit::ChunkPolygon& q = model.groups.back().polygons.at(0);
  // Bit 0x10 selects the lower band, and the row in the corner word counts from that band's top,
  // so page row 256 is written as 0.
  EXPECT_EQ(q.tpage & 0x10, 0x10);
  EXPECT_EQ(q.uv[0], 0);
  EXPECT_EQ(page_texel(model.page, 0, 256), 3);
  // Still blank, so no copy was begun in the gap that was too short.
  EXPECT_EQ(page_texel(model.page, 0, 240), 0);
}

TEST(PlacePrefab, ATileAsTallAsThePageFitsOnlyAtTheTop) {
  edit::ChunkModel model = edit::new_blank_chunk(7);
  EXPECT_TRUE(place_prefab_fresh_cache(model, tiled_prefab(4, 256), {0, 0, 3, 3, 0}));
  // One used row is enough: a 256-row tile can start only at the top of a band, and this page has
  // a single band.
  occupy(model, 0, 0, 255, 0);
  const auto r = place_prefab_fresh_cache(model, tiled_prefab(4, 256, '5'), {0, 0, 3, 3, 0});
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().message, "No free 4 × 256 area left on this chunk's texture page.");
}

// The tile is found through its size and pixels in the cache, and the palette through its colours
// in the chunk's own slots. The second spot is also turned, which must not affect either match.
TEST(PlacePrefab, ASecondPlacementWithTheCacheCopiesNothing) {
  edit::ChunkModel model = edit::new_blank_chunk(7);
  TextureCache cache;
  const Prefab prefab = tiled_prefab(16, 16);
  const auto first = place_prefab_in_chunk(model, prefab, {0, 0, 3, 3, 0}, cache);
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(first->cluts_new, 1u);
  // A full copy of the page bytes, so any texel written by the second placement is noticed, even
  // outside the tile.
  const Bytes page = model.page.image;
  const auto second = place_prefab_in_chunk(model, prefab, {0, 0, 30, 3, 1}, cache);
  ASSERT_TRUE(second.has_value());
  EXPECT_EQ(second->cluts_new, 0u);
  EXPECT_EQ(second->cluts_reused, 1u);
  EXPECT_EQ(model.page.image, page);
  EXPECT_EQ(cache.positions.size(), 1u);
}

TEST(PlacePrefab, TilesShownWhereTheyLie) {
  // A tile cut from a borrowed page at VRAM x 512 is shown from there when
  // that page still holds it; a changed texel makes placement copy it.
  const Prefab base = tiled_prefab(4, 4, '7');
  auto vram_image = std::make_shared<vram::Vram>();
  // Four 4-bit texels share one word, so texels 4..7 of the page at x 512 are the single word 513,
  // on rows 20..23.
  for (std::uint32_t r = 0; r < 4; ++r) vram_image->set(512 + 1, 20 + r, 0x7777);
  for (std::uint32_t k = 0; k < 16; ++k) vram_image->set(16 * 3 + k, 490, base.tiles[0].palette[k]);
  Prefab prefab = base;
  // Page 8 starts at x 8 × 64 = 512; the CLUT word names x 3 × 16 = 48, row 490, where the palette
  // was just stored. Both must agree with the video memory above, or placement would copy the
  // tile.
  prefab.tiles[0].origin = TileOrigin{8, 4, 20, static_cast<std::uint16_t>(3 | 490 << 6)};

  edit::ChunkModel model = edit::new_blank_chunk(7);
  TextureCache cache{{}, vram_image};
  const auto r = place_prefab_in_chunk(model, prefab, {0, 0, 3, 3, 0}, cache);
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->cluts_reused, 1u);
  EXPECT_EQ(r->cluts_new, 0u);
  const edit::ChunkPolygon& q = model.groups.back().polygons.at(0);
  EXPECT_EQ(q.tpage, 8);
  EXPECT_EQ(q.clut, 3 | 490 << 6);
  EXPECT_EQ(q.uv[3], (7 | 23 << 8));
  // A tile shown in place has no position in the chunk's own page, so nothing is recorded for
  // later placements.
  EXPECT_TRUE(cache.positions.empty());

  auto changed = std::make_shared<vram::Vram>(*vram_image);
  // One digit of the last row differs. The palette in video memory still matches, yet the copied
  // tile gets a new slot in the chunk's own block.
  changed->set(512 + 1, 23, 0x7776);
  edit::ChunkModel again = edit::new_blank_chunk(7);
  TextureCache other{{}, changed};
  const auto copied = place_prefab_in_chunk(again, prefab, {0, 0, 3, 3, 0}, other);
  ASSERT_TRUE(copied.has_value());
  EXPECT_EQ(copied->cluts_new, 1u);
  EXPECT_EQ(other.positions.size(), 1u);
}

// List 3 is textured, but the polygon names no tile, so its page and CLUT words pass through
// unchanged and the reply counts it as sharing a texture the chunk does not own.
TEST(PlacePrefab, UntiledTexturedPolygonsKeepTheirWords) {
  Prefab prefab = plain_prefab(1, 1);
  prefab.prims[0].prim.list = 3;
  prefab.prims[0].prim.tpage = 0x0008;
  prefab.prims[0].prim.clut = 0x7800;
  edit::ChunkModel model = edit::new_blank_chunk(7);
  const auto r = place_prefab_fresh_cache(model, prefab, {0, 0, 3, 3, 0});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->shared_texture, 1u);
  EXPECT_EQ(model.groups.back().polygons.at(0).tpage, 0x0008);
  EXPECT_EQ(model.groups.back().polygons.at(0).clut, 0x7800);
}

TEST(PlacePrefab, PolygonsGroupByTheirBlockOf512Units) {
  // Two quads 512 units apart in x land in two new groups, in prefab order.
  Prefab prefab = plain_prefab(20, 1);
  prefab.pool.push_back({600, 0, 0});
  prefab.pool.push_back({632, 0, 0});
  prefab.pool.push_back({600, -32, 0});
  prefab.pool.push_back({632, -32, 0});
  PrefabPrim far = prefab.prims[0];
  far.prim.idx = {4, 5, 6, 7};
  // The third polygon lies in the first one's block again and must join that group rather than
  // open another, hence two polygons and one. The far quad starts at 600, inside the area's 640
  // units.
  prefab.prims = {prefab.prims[0], far, prefab.prims[0]};
  edit::ChunkModel model = edit::new_blank_chunk(7);
  const auto r = place_prefab_fresh_cache(model, prefab, {0, 0, 0, 0, 0});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->groups, 2u);
  ASSERT_EQ(model.groups.size(), 2u);
  EXPECT_EQ(model.groups[0].polygons.size(), 2u);
  EXPECT_EQ(model.groups[1].polygons.size(), 1u);
}

// The ring holds 5 × 5 − 3 × 3 = 16 cells. Levels are y values, so the higher of −40 and −70 is
// −70.
TEST(GroupFloorLevels, TheRingAroundTheRectangle) {
  using testing::ChunkMeshBuilder;
  struct Case {
    std::string what;
    std::function<void(ChunkMeshBuilder&)> build;
    std::optional<std::int16_t> expect;
  };
  // The default z range spans the whole chunk, so a case that gives only x makes a strip through
  // all rows.
  const auto flat = [](ChunkMeshBuilder& b, std::int16_t x0, std::int16_t x1, std::int16_t y,
                        std::int16_t z0 = -2048, std::int16_t z1 = 2047) {
    b.quad(b.group(), {edit::Vertex{x0, y, z0}, edit::Vertex{x1, y, z0}, edit::Vertex{x0, y, z1},
                       edit::Vertex{x1, y, z1}});
  };
  // Rectangle cols 10..12, rows 10..12; its ring is cols and rows 9..13.
  const std::vector<Case> cases = {
      {"no surface", [](ChunkMeshBuilder&) {}, std::nullopt},
      {"one level everywhere", [&](ChunkMeshBuilder& b) { flat(b, -2048, 2047, -40); }, -40},
      {"the level inside the rectangle does not count",
       [&](ChunkMeshBuilder& b) { flat(b, 10 * 32 - 2048, 13 * 32 - 2048, -90, 10 * 32 - 2048, 13 * 32 - 2048); }, std::nullopt},
      {"the higher of two surfaces over a cell",
       [&](ChunkMeshBuilder& b) {
         flat(b, -2048, 2047, -40);
         flat(b, -2048, 2047, -70);
       },
       -70},
      {"the level met most often",
       [&](ChunkMeshBuilder& b) {
         // This strip covers 7 ring cells: 5 in col 9 and 2 in col 10. The other covers 9, so −20
         // wins although −10 is the lower number of units from 0.
         flat(b, -2048, 11 * 32 - 2048, -10);  // ring cols 9..10
         flat(b, 11 * 32 - 2048, 2047, -20);   // ring cols 11..13: more cells
       },
       -20},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChunkMeshBuilder b(7);
    c.build(b);
    EXPECT_EQ(group_floor_levels(b.model(), 10, 10, 12, 12), c.expect);
  }
}

// Each level covers 4 of the 8 ring cells, so frequency cannot decide. The lower level is built
// first, which means that keeping whichever came first would give 5.
TEST(GroupFloorLevels, ATieGoesToTheHigherLevel) {
  // Ring of a 1 × 1 rectangle at col 10, row 10: cols 9..11 by rows 9..11
  // without the middle, 8 cells. Rows 9 and 10's left and right halves.
  testing::ChunkMeshBuilder b(7);
  // Used for z as well, since rows and columns have the same 32-unit step and the same start at
  // −2048.
  const auto x = [](int col) { return static_cast<std::int16_t>(col * 32 - 2048); };
  // Row 9 (3 cells) and the cell at col 9, row 10: level 5.
  b.quad(b.group(), {edit::Vertex{x(9), 5, x(9)}, edit::Vertex{x(12), 5, x(9)}, edit::Vertex{x(9), 5, x(10)},
                     edit::Vertex{x(12), 5, x(10)}});
  b.quad(b.group(), {edit::Vertex{x(9), 5, x(10)}, edit::Vertex{x(10), 5, x(10)}, edit::Vertex{x(9), 5, x(11)},
                     edit::Vertex{x(10), 5, x(11)}});
  // Row 11 (3 cells) and the cell at col 11, row 10: level -5.
  b.quad(b.group(), {edit::Vertex{x(9), -5, x(11)}, edit::Vertex{x(12), -5, x(11)}, edit::Vertex{x(9), -5, x(12)},
                     edit::Vertex{x(12), -5, x(12)}});
  b.quad(b.group(), {edit::Vertex{x(11), -5, x(10)}, edit::Vertex{x(12), -5, x(10)}, edit::Vertex{x(11), -5, x(11)},
                     edit::Vertex{x(12), -5, x(11)}});
  EXPECT_EQ(group_floor_levels(b.model(), 10, 10, 10, 10), std::optional<std::int16_t>(-5));
}

TEST(PlacePrefab, WithoutAGroundTheRingDecides) {
  testing::ChunkMeshBuilder b(7);
  b.ground(b.group(), -120);
  edit::ChunkModel model = b.take();
  const auto r = place_prefab_fresh_cache(model, plain_prefab(2, 2), {std::nullopt, 0, 50, 50, 0});
  ASSERT_TRUE(r.has_value());
  EXPECT_EQ(r->ground_y, -120);
  // The last vertex is the quad's upper corner, 32 above its ground: −120 − 32 = −152. The
  // measured level thus moves the mesh and is not just reported.
  EXPECT_EQ(model.vertices.back().y, -152);
  edit::ChunkModel bare = edit::new_blank_chunk(7);
  // Without a floor on the ring there is nothing to measure, and the ground falls back to 0.
  EXPECT_EQ(place_prefab_fresh_cache(bare, plain_prefab(2, 2), {std::nullopt, 0, 50, 50, 0})->ground_y, 0);
}

}  // namespace
}  // namespace tw::core::kit
