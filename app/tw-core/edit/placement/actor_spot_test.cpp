/*
 * Checks how grid cells become actor positions on one small walk map holding plain floor, a raised
 * step and a block without ground. Two cells on the floor must give exact centres and heights, and
 * four others must be refused with the exact code and message.
 */
#include "tw-core/edit/placement/actor_spot.hpp"

#include <gtest/gtest.h>

#include "tw-core/testing/chunks.hpp"

namespace tw::core::edit::placement {
namespace {

namespace tt = tw::core::testing;

TEST(ActorSpot, CellCentreOnTheFloor) {
  // Floor at -100, a raised step (cells 60-63) at -300, and a blocked block (cells 90-91).
  auto heights = tt::height_layer(-100, 60, 60, 63, 63, -300);
  // Height 0 is what the probe reports as no ground, so these four cells can't take an actor.
  for (std::uint32_t r = 90; r <= 91; ++r) {
    for (std::uint32_t c = 90; c <= 91; ++c) heights[r * 128 + c] = 0;
  }
  const world::WalkMap map = world::build_walk_map(400, tt::walk_layer_chunk(heights), {});
  // The last cell gives 127 * 32 - 2032 = 2032 on both axes; below, row 5 gives 160 - 2032 =
  // -1872.
  EXPECT_EQ(actor_spot_of_cell(map, 127, 127), (CellSpot{2032, -100, 2032}));
  EXPECT_EQ(actor_spot_of_cell(map, 0, 5), (CellSpot{-2032, -100, -1872}));
  struct Case {
    std::uint32_t col, row;
    const char* code;
    const char* message;
  };
  // The first two cases sit one past the last valid index on each axis. Cell 61 has its centre at
  // 61 * 32 - 2032 = -80, and its -300 against the floor's -100 makes the 200 units in the
  // message.
  const Case cases[] = {
      {128, 0, "CHUNK_CELL", "Cell 128, 0 is outside the 128 × 128 grid."},
      {0, 128, "CHUNK_CELL", "Cell 0, 128 is outside the 128 × 128 grid."},
      {90, 91, "ACTOR_NOT_WALKABLE",
       "(848, 880), cell 90, 91, has no ground (height 0). Place the actor on the floor."},
      {61, 61, "ACTOR_ON_WALL",
       "(-80, -80), cell 61, 61, is the top of a wall (height -300, 200 units above the floor beside it). The Knight "
       "climbs at most 32, so he can't get onto it. Place the actor on the floor."},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.message);
    auto r = actor_spot_of_cell(map, c.col, c.row);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code, c.code);
    EXPECT_EQ(r.error().message, c.message);
  }
}

}  // namespace
}  // namespace tw::core::edit::placement
