/*
 * Pins down leg paths, clearance and walk programs on small hand-made plans. The path and program
 * tests mostly compare whole results, since the order of cells and words matters as much as their
 * values; the clearance tests vary walls, gaps and furniture around a leg and expect a yes or no.
 * The plans list each wall in both directions, because route_leg_clear looks up ordered pairs.
 */
#include "tw-core/house/inside/routes.hpp"

#include <gtest/gtest.h>

namespace tw::core::house {
namespace {

using Words = std::vector<std::uint16_t>;

TEST(ResidentRoutes, StepPathsGoDiagonallyFirst) {
  EXPECT_EQ(step_path({0, 0}, {3, 1}), (std::vector<InsideCell>{{0, 0}, {1, 1}, {2, 1}, {3, 1}}));
  EXPECT_EQ(step_path({4, 4}, {4, 1}), (std::vector<InsideCell>{{4, 4}, {4, 3}, {4, 2}, {4, 1}}));
  EXPECT_EQ(step_path({2, 2}, {2, 2}), (std::vector<InsideCell>{{2, 2}}));
  for (const std::int32_t k : {2, 3, 4}) {
    EXPECT_EQ(cell_half_module({5, 11}, k), (HalfModule{static_cast<std::int16_t>(5 / k),
                                                        static_cast<std::int16_t>(11 / k)}));
  }
}

TEST(ResidentRoutes, WalkProgramsGoOutAndBack) {
  const Cell one_stop[] = {{3, 1}};
  const auto leg = resident_walk_program({0, 0}, one_stop);
  ASSERT_TRUE(leg.has_value());
  EXPECT_EQ(*leg, (Words{0x8004, 0x1000 + 1, 0x2000 + 16, 0x1000 + 2, 0x2000 + 16, 0x8000, 0x205A, 0x8004,
                         0x1000 + 6, 0x2000 + 16, 0x1000 + 5, 0x2000 + 16, 0x8000, 0x205A, 0x8004, 0x4000}));
  // Straight ahead and back; 40 cells are 320 units, 255 + 65.
  const Cell far[] = {{0, 40}};
  EXPECT_EQ(resident_walk_program({0, 0}, far),
            (Words{0x8004, 0x1000 + 0, 0x2000 + 255, 0x2000 + 65, 0x8000, 0x205A, 0x8004, 0x1000 + 4, 0x2000 + 255,
                   0x2000 + 65, 0x8000, 0x205A, 0x8004, 0x4000}));
  // No stops gives an empty program, while a stop on the start cell still gives the 8 fixed words,
  // with both pauses and no moves.
  EXPECT_EQ(resident_walk_program({3, 3}, {}), Words{});
  const Cell same[] = {{3, 3}};
  EXPECT_EQ(resident_walk_program({3, 3}, same), (Words{0x8004, 0x8000, 0x205A, 0x8004, 0x8000, 0x205A, 0x8004, 0x4000}));

  struct Case {
    std::vector<Cell> stops;
    std::optional<std::size_t> words;
  };
  // A hop of [2, 1] costs 4 words out and one of [41, 1] costs 5, since its 40 straight cells need
  // two unit words. Four short and two long hops make 26, and 8 + 2 * 26 = 60 just fits; three of
  // each make 27, which is too many.
  const Case cases[] = {
      {{{2, 1}, {4, 2}, {6, 3}, {8, 4}, {49, 5}, {90, 6}}, 60},
      {{{2, 1}, {4, 2}, {6, 3}, {47, 4}, {88, 5}, {129, 6}}, std::nullopt},  // 62 words
  };
  for (const Case& c : cases) {
    const auto program = resident_walk_program({0, 0}, c.stops);
    ASSERT_EQ(program.has_value(), c.words.has_value());
    if (program) EXPECT_EQ(program->size(), *c.words);
  }
}

TEST(ResidentRoutes, LegsStopAtWallsFurnitureAndGaps) {
  // Half-modules 0..3 by 0..1 at k = 2 (cells 0..7 by 0..3), less [3, 1].
  StoreyCells cells;
  for (std::int16_t x = 0; x < 4; ++x)
    for (std::int16_t z = 0; z < 2; ++z) cells.insert({x, z});
  cells.erase({3, 1});
  // A doorless wall between [0, 0] and [1, 0], and one between [1, 0] and [1, 1].
  const WallEdges walls = {{{0, 0}, {1, 0}}, {{1, 0}, {0, 0}}, {{1, 0}, {1, 1}}, {{1, 1}, {1, 0}}};
  // Cell [6, 0] lies in half-module [3, 0]: the leg from [4, 0] to [7, 0] runs over it, while [4,
  // 0] to [5, 1] stays inside [2, 0].
  const std::set<InsideCell> furniture = {{6, 0}};
  struct Case {
    InsideCell from, to;
    bool clear;
  };
  const Case cases[] = {
      {{0, 0}, {1, 3}, true},    // within half-modules [0, *]
      {{1, 0}, {2, 0}, false},   // straight across the wall
      {{2, 2}, {3, 2}, true},    // within one half-module
      {{4, 0}, {7, 0}, false},   // through the furniture
      {{4, 0}, {5, 1}, true},
      {{5, 2}, {6, 1}, true},    // first corner [3, 1] is a gap, the second [2, 0] open
      {{6, 2}, {7, 2}, false},   // the gap at [3, 1]
      {{4, 2}, {6, 2}, false},   // ends in the gap
      {{-1, 0}, {0, 0}, false},  // a negative cell
      {{3, 2}, {2, 1}, false},   // [1, 1] to [1, 0], across the second wall
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << c.from.col << "," << c.from.row << " -> " << c.to.col << "," << c.to.row);
    EXPECT_EQ(route_leg_clear(cells, walls, furniture, 2, c.from, c.to), c.clear);
  }
}

TEST(ResidentRoutes, DiagonalStepsTakeEitherCorner) {
  // Half-modules [0, 0], [1, 0], [0, 1], [1, 1] at k = 1.
  const StoreyCells all = {{0, 0}, {1, 0}, {0, 1}, {1, 1}};
  const WallEdges none;
  const WallEdges east_walled = {{{0, 0}, {1, 0}}, {{1, 0}, {0, 0}}};
  const WallEdges both_walled = {{{0, 0}, {1, 0}}, {{1, 0}, {0, 0}}, {{0, 0}, {0, 1}}, {{0, 1}, {0, 0}}};
  // Without [1, 0], the corner tried first, the step from [0, 0] to [1, 1] can pass through [0, 1]
  // alone, so walling the edge to it closes the leg.
  const StoreyCells no_first = {{0, 0}, {0, 1}, {1, 1}};
  EXPECT_TRUE(route_leg_clear(all, none, {}, 1, {0, 0}, {1, 1}));
  EXPECT_TRUE(route_leg_clear(all, east_walled, {}, 1, {0, 0}, {1, 1}));
  EXPECT_FALSE(route_leg_clear(all, both_walled, {}, 1, {0, 0}, {1, 1}));
  EXPECT_TRUE(route_leg_clear(no_first, none, {}, 1, {0, 0}, {1, 1}));
  EXPECT_FALSE(route_leg_clear(no_first, {{{0, 0}, {0, 1}}, {{0, 1}, {0, 0}}}, {}, 1, {0, 0}, {1, 1}));
  // A one-cell leg only needs its cell.
  EXPECT_TRUE(route_leg_clear(all, both_walled, {}, 1, {0, 0}, {0, 0}));
  // The start cell is checked too, so furniture on it blocks even a leg that goes nowhere.
  EXPECT_FALSE(route_leg_clear(all, none, {{0, 0}}, 1, {0, 0}, {0, 0}));
}

TEST(ResidentRoutes, FurnitureCellsFollowTheFootprintAndTurn) {
  std::vector<Furniture> pieces(3);
  pieces[0] = Furniture{0, "chest", {1, 1}, 0, std::nullopt, false};   // 2 x 2
  pieces[1] = Furniture{0, "shelf", {10, 0}, 1, std::nullopt, false};  // 4 x 2 turned: 2 along x, 4 along z
  pieces[2] = Furniture{1, "chest", {0, 0}, 0, std::nullopt, false};
  const auto cells = furniture_cells(pieces, 0);
  // The chest on storey 1 is skipped; the other covers [1, 1] to [2, 2], and the turned shelf
  // covers columns 10 and 11 by rows 0 to 3.
  EXPECT_EQ(cells.size(), 4u + 8u);
  EXPECT_TRUE(cells.contains({2, 2}));
  EXPECT_TRUE(cells.contains({11, 3}));
  EXPECT_FALSE(cells.contains({12, 0}));
  EXPECT_FALSE(cells.contains({0, 0}));
  // A sofa has no footprint in the stock, so it adds no cells and the count stays at 12.
  pieces.push_back(Furniture{0, "sofa", {20, 20}, 0, std::nullopt, false});
  EXPECT_EQ(furniture_cells(pieces, 0).size(), 12u);
}

}  // namespace
}  // namespace tw::core::house
