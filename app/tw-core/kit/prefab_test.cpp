/*
 * Checks the JSON form of a prefab against a fixed text and reads it back to an equal value,
 * through text and through the json value type. One sample prefab serves the first two tests, and
 * the third tries the sixteen-bit arithmetic of cell_height_of from a table of edge cases. The
 * sample and the fixed text belong together: a change to one needs the same change in the other.
 */
#include "tw-core/kit/prefab.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tw-core/json/record.hpp"
#include "tw-core/kit/json_tools_test.hpp"

namespace tw::core::kit {
namespace {

// Mixes the cases whose written forms differ: a quad with a tile and a triangle without one, a
// tile with an origin and one without, a relative and a blocked height, and a name outside ASCII.
Prefab sample_prefab() {
  Prefab p;
  p.name = "Hut ☃";
  p.source_chunk = 78;
  p.area = {10, 20, 11, 20};
  p.ground_y = -40;
  p.pool = {{0, 0, 0}, {64, -32, 0}, {0, 0, 32}, {64, -32, 32}};
  PrefabPrim quad;
  quad.prim = {5, 0x2D, 4, {0, 1, 2, 3}, {{{1, 2, 3}, {4, 5, 6}, {7, 8, 9}, {10, 11, 12}}},
               {{{0, 0}, {15, 0}, {0, 15}, {15, 15}}}, 0x7800, 0x0008};
  quad.tile = 0;
  PrefabPrim tri;
  // A triangle still carries four index and colour slots; the fourth is zero and is written out
  // too.
  tri.prim = {0, 0x20, 3, {0, 1, 2, 0}, {{{255, 0, 0}, {0, 255, 0}, {0, 0, 255}, {0, 0, 0}}}, {}, 0, 0};
  p.prims = {quad, tri};
  p.tiles = {{2, 2, "0f1a", {0x7FFF, 0x0000, 0x8000}, TileOrigin{0x0008, 4, 8, 0x7800}}, {1, 1, "3", {1}, {}}};
  p.heights = {CellHeight::rel(0), CellHeight::blocked()};
  p.category = "Buildings";
  p.stock = "hut";
  p.stock_rev = 3;
  p.design = "d1";
  return p;
}

// Keys follow a fixed order that isn't alphabetical. A primitive without a tile writes null, while
// a tile without an origin leaves the key out.
const std::string kSampleText =
    R"({"name":"Hut ☃","source_chunk":78,"area":{"c0":10,"r0":20,"c1":11,"r1":20},"ground_y":-40,)"
    R"("pool":[[0,0,0],[64,-32,0],[0,0,32],[64,-32,32]],)"
    R"("prims":[{"prim":{"list":5,"code":45,"n":4,"idx":[0,1,2,3],"rgb":[[1,2,3],[4,5,6],[7,8,9],[10,11,12]],)"
    R"("uv":[[0,0],[15,0],[0,15],[15,15]],"clut":30720,"tpage":8},"tile":0},)"
    R"({"prim":{"list":0,"code":32,"n":3,"idx":[0,1,2,0],"rgb":[[255,0,0],[0,255,0],[0,0,255],[0,0,0]],)"
    R"("uv":[[0,0],[0,0],[0,0],[0,0]],"clut":0,"tpage":0},"tile":null}],)"
    R"("tiles":[{"w":2,"h":2,"pixels":"0f1a","palette":[32767,0,32768],"origin":{"page":8,"x":4,"y":8,"clut":30720}},)"
    R"({"w":1,"h":1,"pixels":"3","palette":[1]}],)"
    R"("heights":[{"Rel":0},"Blocked"],"category":"Buildings","stock":"hut","stock_rev":3,"design":"d1"})";

TEST(Prefab, WrittenFormAndRoundTrips) {
  const Prefab p = sample_prefab();
  const std::string text = write_prefab_json(p);
  EXPECT_EQ(text, kSampleText);
  EXPECT_EQ(parse_prefab_json(text).value(), p);
  EXPECT_EQ(json::from_value<Prefab>(json::to_value(p)).value(), p);
  // Every nested record stands on its own in the same form.
  EXPECT_EQ(json::from_text<Tile>(json::to_text(p.tiles[0])).value(), p.tiles[0]);
  EXPECT_EQ(json::from_text<PrefabPrim>(json::to_text(p.prims[1])).value(), p.prims[1]);
  EXPECT_EQ(json::from_text<CellRect>(json::to_text(p.area)).value(), p.area);
  // The value form sorts keys at every depth.
  const std::string sorted = json::to_text(json::to_value(p));
  EXPECT_TRUE(sorted.starts_with(R"({"area":{"c0":10,"c1":11,"r0":20,"r1":20},"category":"Buildings","design")")) << sorted;
  EXPECT_NE(sorted.find(R"({"h":2,"origin":{"clut":30720,"page":8,"x":4,"y":8},"palette")"), std::string::npos);
  tools::check_against_tools(text, sorted);
}

TEST(Prefab, WhiteSpaceAndPlaces) {
  // White space around the document is allowed; a fault names its line.
  const Prefab p = sample_prefab();
  EXPECT_EQ(parse_prefab_json(" \n\t" + write_prefab_json(p) + " \r\n").value(), p);
  // The fraction stands where a whole number is wanted, on the third line counted from 1.
  const auto e = parse_prefab_json("{\n  \"name\": \"a\",\n  \"source_chunk\": 1.5\n}");
  ASSERT_FALSE(e.has_value());
  EXPECT_EQ(e.error().line, 3u);
  EXPECT_GT(e.error().column, 0u);
}

// The wanted height is h - ground_y + 1, cut to sixteen bits and read as signed: 100 + 40 + 1 =
// 141. 0xFFFF is taken out first; by the sum it would come to 40.
TEST(Prefab, CellHeightWrapsInSixteenBits) {
  struct Case {
    std::uint16_t h;
    std::int16_t ground_y;
    CellHeight want;
  };
  const Case cases[] = {
      {0xFFFF, -40, CellHeight::blocked()},
      {100, -40, CellHeight::rel(141)},
      {static_cast<std::uint16_t>(-41), -40, CellHeight::rel(0)},  // the ground itself, less one
      {0x7FFF, -1, CellHeight::rel(-32767)},                        // 0x8001 wraps
      {0, 32767, CellHeight::rel(-32766)},
      {0xFFFE, -32768, CellHeight::rel(32767)},  // 0x17FFF wraps
  };
  for (const auto& c : cases) EXPECT_EQ(cell_height_of(c.h, c.ground_y), c.want) << c.h << " " << c.ground_y;
}

}  // namespace
}  // namespace tw::core::kit
