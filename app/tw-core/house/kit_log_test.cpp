// The kit's log pieces and quick log house, on the synthetic page.
#include <gtest/gtest.h>

#include <optional>
#include <string>

#include "tw-core/house/kit_log.hpp"
#include "tw-core/house/synthetic_page_test.hpp"

namespace tw::core::house {
namespace {

using page_test::synthetic_page;

// Counts the cells a piece makes impassable, so the tests can compare solid footprints without
// listing each cell.
std::size_t blocked_cells(const kit::Prefab& p) {
  std::size_t n = 0;
  for (const auto& h : p.heights) n += h.is_blocked() ? 1 : 0;
  return n;
}

// Each case breaks at least one rule of the spec. Cases that break two at once pin the order of
// the checks, since only the first refusal is returned.
TEST(KitLogHouse, SpecRefusalsComeInOrder) {
  const PageSource page = synthetic_page();
  struct Case {
    std::uint8_t length;
    std::optional<std::uint8_t> door, chimney;
    const char* code;
    const char* message;
  };
  const Case cases[] = {
      {0, std::nullopt, std::nullopt, "HOUSE_SIZE", "A house is 1 to 8 modules long."},
      {9, std::nullopt, std::nullopt, "HOUSE_SIZE", "A house is 1 to 8 modules long."},
      // A length out of range is told before a door past the end.
      {0, 5, 5, "HOUSE_SIZE", "A house is 1 to 8 modules long."},
      {9, 9, std::nullopt, "HOUSE_SIZE", "A house is 1 to 8 modules long."},
      {3, 3, std::nullopt, "HOUSE_MODULE", "Doors and chimneys go in modules 0 to 2."},
      {3, std::nullopt, 7, "HOUSE_MODULE", "Doors and chimneys go in modules 0 to 2."},
  };
  for (const Case& c : cases) {
    // The braces widen the length to int. Streamed as a std::uint8_t it would print as a
    // character, not as a number.
    SCOPED_TRACE(::testing::Message() << int{c.length});
    const kit::HouseSpec spec{kit::Roof::Red, c.length, c.door, true, c.chimney};
    auto house = build_kit_log_house(spec, page);
    ASSERT_FALSE(house);
    EXPECT_EQ(house.error().code, c.code);
    EXPECT_EQ(house.error().message, c.message);
  }
}

// The expected counts follow from the spec. The three-module house has 3 × 8 for its walls and
// slopes, 12 for the end walls and 4 for the gables, 40 in all. A door swaps a wall of 3 for one
// of 9, so it adds 6: the one-module house has 8 + 6 = 14 before its ends and chimney.
TEST(KitLogHouse, BuildsNamedAndWalledHouses) {
  const PageSource page = synthetic_page();
  struct Case {
    kit::HouseSpec spec;
    const char* name;
    std::size_t polygons;
  };
  // Per module two walls of 3 quads (a door 9) and two slopes; the ends four
  // walls and four gables; a chimney five.
  const Case cases[] = {
      {{kit::Roof::Red, 3, std::nullopt, true, std::nullopt}, "Log house 3×2 (red)", 3 * 8 + 12 + 4},
      {{kit::Roof::Orange, 1, 0, true, 0}, "Log house 1×2 (orange)", 14 + 12 + 4 + 5},
      {{kit::Roof::Blue, 8, 7, false, 2}, "Log house 8×2 (blue)", 8 * 8 + 6 + 12 + 4 + 5},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto house = build_kit_log_house(c.spec, page);
    ASSERT_TRUE(house) << house.error().message;
    EXPECT_EQ(house->name, c.name);
    EXPECT_EQ(house->category, "Buildings");
    EXPECT_EQ(house->source_chunk, 78u);
    EXPECT_EQ(house->prims.size(), c.polygons);
    // The area's bounds are inclusive, hence the + 1. A module is 4 cells wide, and the house is
    // two modules deep, so 8 cells whatever its length.
    const int w = house->area.c1 - house->area.c0 + 1, h = house->area.r1 - house->area.r0 + 1;
    EXPECT_EQ(w, 4 * c.spec.length);
    EXPECT_EQ(h, 8);
    // The whole footprint is solid, including the cells under the roof and behind a door.
    EXPECT_EQ(blocked_cells(*house), house->heights.size());
    EXPECT_EQ(house->heights.size(), static_cast<std::size_t>(w * h));
  }
}

TEST(KitLogHouse, PartsAreNamedSizedAndSolid) {
  const PageSource page = synthetic_page();
  struct Case {
    std::uint8_t part;
    kit::Roof colour;
    const char* name;
    std::size_t polygons, cells, solid;
  };
  // The last three numbers are polygons, cells and blocked cells. A wall blocks the front row, 4
  // of 16. A house corner has two walls sharing one cell, so 4 + 4 − 1 = 7, and its 8 polygons are
  // two walls of 3, a slope and a gable. Roof pieces and the chimney block nothing.
  const Case cases[] = {
      {0, kit::Roof::Orange, "Log wall (orange)", 3, 16, 4},
      {1, kit::Roof::Blue, "Log wall · window (blue)", 3, 16, 4},
      {2, kit::Roof::Red, "Log wall · door (red)", 9, 16, 4},
      {3, kit::Roof::Orange, "Log wall · corner left (orange)", 3, 16, 4},
      {4, kit::Roof::Orange, "Log wall · corner right (orange)", 3, 16, 4},
      {5, kit::Roof::Blue, "Roof slope (blue)", 1, 16, 0},
      {6, kit::Roof::Red, "Gable · rising north (red)", 1, 16, 0},
      {7, kit::Roof::Red, "Gable · rising south (red)", 1, 16, 0},
      {8, kit::Roof::Orange, "Chimney (orange)", 5, 4, 0},
      {9, kit::Roof::Orange, "House corner · west (orange)", 8, 16, 7},
      {10, kit::Roof::Blue, "House corner · east (blue)", 8, 16, 7},
      {11, kit::Roof::Red, "House side · window (red)", 4, 16, 4},
      {12, kit::Roof::Red, "House side · door (red)", 10, 16, 4},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto part = build_house_part(c.part, c.colour, page);
    ASSERT_TRUE(part) << part.error().message;
    EXPECT_EQ(part->name, c.name);
    EXPECT_EQ(part->category, "House parts");
    EXPECT_EQ(part->source_chunk, 78u);
    EXPECT_EQ(part->prims.size(), c.polygons);
    EXPECT_EQ(part->heights.size(), c.cells);
    EXPECT_EQ(blocked_cells(*part), c.solid);
    for (const auto& p : part->prims) {
      // Only the first n entries of idx are in use, so a triangle's spare one isn't looked at.
      for (std::uint8_t i = 0; i < p.prim.n; ++i) ASSERT_LT(p.prim.idx[i], part->pool.size());
      if (p.tile) {
        ASSERT_LT(*p.tile, part->tiles.size());
      }
    }
  }
  // 13 is the first number past the last part.
  auto missing = build_house_part(13, kit::Roof::Red, page);
  ASSERT_FALSE(missing);
  EXPECT_EQ(missing.error().code, "HOUSE_PART");
}

TEST(KitLogHouse, MergeTurnedTurnsAboutTheModuleAndSharesTiles) {
  const PageSource page = synthetic_page();
  HouseMesh target(page);
  ASSERT_TRUE(kit_log_wall(target, LogWallKind::Plain, 0, kit::Roof::Orange, 88));
  HouseMesh source(page);
  ASSERT_TRUE(kit_log_wall(source, LogWallKind::Plain, 0, kit::Roof::Orange, 88));
  // Both meshes hold the same wall, so a merge that copied tiles blindly would raise this count.
  const std::size_t tiles = target.tiles.size();
  merge_turned(target, source, 1);
  EXPECT_EQ(target.tiles.size(), tiles);  // the same cuts are shared
  EXPECT_EQ(target.polygons.size(), 6u);
  // The front (z 0) turned once lies along x 128; heights are kept (y stored
  // downwards).
  for (std::size_t k = 3; k < 6; ++k) {
    for (std::uint16_t idx : target.polygons[k].prim.idx) EXPECT_EQ(target.vertices[idx][0], 128);
  }
  // A half turn takes the front from z 0 to z 128. The target already holds 6 polygons, so the
  // newly merged ones start at 6.
  merge_turned(target, source, 2);
  for (std::uint16_t idx : target.polygons[6].prim.idx) EXPECT_EQ(target.vertices[idx][2], 128);
  // The first corner is at height 64, stored as -64. A turn about the upright axis must leave it
  // so.
  EXPECT_EQ(target.vertices[target.polygons[6].prim.idx[0]][1], -64);
}

TEST(KitLogHouse, PageWithoutThePaletteFails) {
  PageSource page = synthetic_page();
  // Only the palettes go. The texels stay, so the cuts still pass their rectangle checks and fail
  // when the colours are looked up.
  page.clut.reset();
  auto part = build_house_part(0, kit::Roof::Orange, page);
  ASSERT_FALSE(part);
  EXPECT_EQ(part.error().code, "HOUSE_TEXTURE");
  // The spec itself is valid, so the refusal has to come from the texture cut and reach the caller
  // unchanged.
  auto house = build_kit_log_house({kit::Roof::Orange, 2, std::nullopt, true, std::nullopt}, page);
  ASSERT_FALSE(house);
  EXPECT_EQ(house.error().code, "HOUSE_TEXTURE");
}

}  // namespace
}  // namespace tw::core::house
