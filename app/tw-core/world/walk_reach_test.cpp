/*
 * Checks the full wording of each explanation against hand-built walk map results, without loading
 * a map.
 */
#include "tw-core/world/walk_reach.hpp"

#include <gtest/gtest.h>

namespace tw::core::world {
namespace {

TEST(WalkReach, OneSentencePerProbe) {
  // All cases share one point, with x one past the last valid 2047, because the sentence follows
  // the probe type and not the coordinates. The two WallTop cases differ in `found`, which decides
  // whether the rise of 200 and the climb limit are mentioned.
  const std::pair<WalkProbe, std::string> cases[] = {
      {probe::Outside{}, "(2048, -3) is outside the chunk (\u22122048\u20262047)."},
      {probe::Floor{-33}, "The Knight can stand at (2048, -3), height -33."},
      {probe::NoFloor{0, 3, 4}, "(2048, -3), cell 3, 4, has no ground (height 0)."},
      {probe::WallTop{-300, 61, 62, false, 0},
       "(2048, -3), cell 61, 62, is the top of a wall (height -300). The Knight can't get onto it."},
      {probe::WallTop{-300, 61, 62, true, 200},
       "(2048, -3), cell 61, 62, is the top of a wall (height -300, 200 units above the floor beside it). The Knight "
       "climbs at most 32, so he can't get onto it."},
  };
  for (const auto& [p, want] : cases) EXPECT_EQ(explain_box_reach(p, 2048, -3), want);
}

TEST(WalkReach, BoxesOutOfReach) {
  // The last two cases differ only in `toward`, which adds the "Move it to" sentence. The 149 is
  // the x gap from -2049 to -1900, but it is passed in and printed, not computed.
  const std::pair<RegionsNear, std::string> cases[] = {
      {probe::Outside{}, "(-2049, 7) is outside the chunk (\u22122048\u20262047)."},
      {NoFloorNear{}, "The Knight can't reach a box at (-2049, 7): there is no floor he can stand on near it."},
      {NoFloorNear{WalkPoint{-1900, 40}, std::nullopt, 149},
       "The Knight can't reach a box at (-2049, 7): walls keep him 149 units from it, and it fires within 32. The "
       "nearest he can stand is (-1900, 40)."},
      {NoFloorNear{WalkPoint{-1900, 40}, WalkPoint{-1932, 8}, 149},
       "The Knight can't reach a box at (-2049, 7): walls keep him 149 units from it, and it fires within 32. The "
       "nearest he can stand is (-1900, 40). Move it to (-1932, 8), or nearer the floor."},
  };
  for (const auto& [near, want] : cases) EXPECT_EQ(explain_box_reach(near, -2049, 7), want);
}

}  // namespace
}  // namespace tw::core::world
