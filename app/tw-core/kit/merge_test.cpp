/*
 * Checks that merging prefabs carries over geometry, names and tile origins. Most cases cut a
 * prefab from a generated chunk, merge one or two copies of it and compare the result with the
 * source. The last case builds two one-triangle prefabs by hand, so that the exact texels are
 * known.
 */
#include "tw-core/kit/merge.hpp"

#include <gtest/gtest.h>

#include "tw-core/kit/capture.hpp"
#include "tw-core/testing/kit_chunks.hpp"

namespace tw::core::kit {
namespace {

// Five textured boxes on two tiles, cut from cells 40..49 of chunk 7.
Prefab boxes() {
  CaptureOptions options;
  // Without the ground, the pool and polygon counts compared below belong to the boxes alone.
  options.skip_ground = true;
  auto p = capture_prefab(testing::kit_source_chunk(5, 2), 7, {40, 40, 49, 49}, "boxes", options, nullptr);
  EXPECT_TRUE(p.has_value());
  // Set by hand so that a test can see the category carried through a merge.
  p->category = "Crates";
  return *p;
}

TEST(PrefabFromPolygons, AnEmptyListIsRefused) {
  const auto r = prefab_from_polygons({}, "none");
  ASSERT_FALSE(r.has_value());
  EXPECT_EQ(r.error().code, "PREFAB_EMPTY");
  EXPECT_EQ(r.error().message, "Nothing to put together.");
}

TEST(PrefabFromPolygons, OneItemAtTheCornerKeepsItsPolygons) {
  const Prefab source = boxes();
  const auto r = prefab_from_polygons({MergeItem{source, 0, 0, 0, 0}}, "again");
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->name, "again");
  EXPECT_EQ(r->source_chunk, 7u);
  EXPECT_EQ(r->category, "Crates");
  // The source was cut from cells 40..49, but the merged area starts again at 0, 0.
  EXPECT_EQ(r->area, (CellRect{0, 0, 9, 9}));
  EXPECT_EQ(r->ground_y, 0);
  EXPECT_EQ(r->pool, source.pool);
  EXPECT_EQ(r->prims.size(), source.prims.size());
  ASSERT_EQ(r->tiles.size(), source.tiles.size());
  // The tiles point back where the source's were cut.
  for (std::size_t t = 0; t < r->tiles.size(); ++t) EXPECT_EQ(r->tiles[t].origin, source.tiles[t].origin) << t;
}

TEST(PrefabFromPolygons, LiftEndsUpInThePool) {
  const Prefab source = boxes();
  const auto r = prefab_from_polygons({MergeItem{source, 64, 0, 0, 0}}, "lifted");
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->pool.size(), source.pool.size());
  // Y grows downwards, so a lift of 64 makes each vertex's y smaller by 64.
  for (std::size_t i = 0; i < r->pool.size(); ++i) EXPECT_EQ(r->pool[i][1], source.pool[i][1] - 64) << i;
}

TEST(PrefabFromPolygons, TwoCopiesShareTheirTilesAndGapsAreBlocked) {
  const Prefab source = boxes();
  // The second copy is 10 cells wide at column 12 and covers columns 12..21, which makes the
  // merged area 22 columns wide.
  const auto r = prefab_from_polygons({MergeItem{source, 0, 0, 0, 0}, MergeItem{source, 0, 12, 0, 1}}, "pair");
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->area, (CellRect{0, 0, 21, 9}));
  EXPECT_EQ(r->prims.size(), 2 * source.prims.size());
  ASSERT_EQ(r->tiles.size(), source.tiles.size());
  for (std::size_t t = 0; t < r->tiles.size(); ++t) EXPECT_EQ(r->tiles[t].origin, source.tiles[t].origin) << t;
  // Columns 10 and 11 lie between the two footprints.
  EXPECT_TRUE(r->heights.at(10).is_blocked());
  // Heights run row by row, 22 to a row, so 22 + 11 is column 11 of row 1.
  EXPECT_TRUE(r->heights.at(22 + 11).is_blocked());
}

TEST(PrefabFromPolygons, ATileSpanningTwoSourceTilesLosesItsOrigin) {
  // a's 4 × 4 tile lands at texel 0, 0 of the scratch page and b's beside
  // it at 4, 0; b's polygon reaches one texel left of its tile (u 255 wraps
  // to 3), so the merged polygons sample one rectangle over both.
  Prefab a;
  a.name = "a";
  a.area = {0, 0, 0, 0};
  a.pool = {{0, 0, 0}, {8, 0, 0}, {0, -8, 0}};
  PrefabPrim p;
  p.prim = {1, 0x24, 3, {0, 1, 2, 0}, {}, {{{0, 0}, {3, 0}, {0, 3}, {0, 0}}}, 0, 0};
  p.tile = 0;
  a.prims = {p};
  // Both tiles use this palette; they differ in pixels and origin only.
  const std::vector<std::uint16_t> palette(16, 0x1234);
  a.tiles = {{4, 4, std::string(16, '1'), palette, TileOrigin{8, 0, 0, 0x7800}}};
  a.heights = {CellHeight::rel(0)};
  Prefab b = a;
  b.prims[0].prim.uv = {{{255, 0}, {3, 0}, {255, 3}, {0, 0}}};
  b.tiles[0].pixels = std::string(16, '2');
  b.tiles[0].origin = TileOrigin{8, 100, 0, 0x7800};

  // The control case: two copies of one tile end up as a single tile, and its origin survives.
  const auto apart = prefab_from_polygons({MergeItem{a, 0, 0, 0, 0}, MergeItem{a, 0, 1, 0, 0}}, "aa");
  ASSERT_TRUE(apart.has_value()) << apart.error().message;
  ASSERT_EQ(apart->tiles.size(), 1u);
  EXPECT_EQ(apart->tiles[0].origin, a.tiles[0].origin);

  const auto r = prefab_from_polygons({MergeItem{a, 0, 0, 0, 0}, MergeItem{b, 0, 1, 0, 0}}, "ab");
  ASSERT_TRUE(r.has_value()) << r.error().message;
  ASSERT_EQ(r->tiles.size(), 1u);
  EXPECT_EQ(r->tiles[0].w, 8);
  // The top row holds four texels of a, then four of b.
  EXPECT_EQ(r->tiles[0].pixels.substr(0, 8), "11112222");
  EXPECT_FALSE(r->tiles[0].origin.has_value());
}

}  // namespace
}  // namespace tw::core::kit
