#include "tw-core/world/walk_reach.hpp"

#include <gtest/gtest.h>

namespace tw::core::world {
namespace {

TEST(WalkReach, OneSentencePerProbe) {
  const std::pair<WalkProbe, std::string> cases[] = {
      {probe::Outside{}, "(2048, 0) is outside the chunk (−2048…2047)."},
      {probe::Floor{-33}, "The Knight can stand at (2048, 0), height -33."},
      {probe::NoFloor{0, 3, 4}, "Cell 3, 4 at (2048, 0) is blocked: there is no floor there."},
      {probe::WallTop{-300, 61, 62, false, 0},
       "Cell 61, 62 at (2048, 0) is a step beside a wall with no other floor within 8 cells."},
      {probe::WallTop{-300, 61, 62, true, 200},
       "Cell 61, 62 at (2048, 0) is a step beside a wall, 200 units in height from the nearest other floor within 8 "
       "cells."},
      {probe::WallTop{-300, 61, 62, true, -40},
       "Cell 61, 62 at (2048, 0) is a step beside a wall, 40 units in height from the nearest other floor within 8 "
       "cells."},
  };
  for (const auto& [p, want] : cases) EXPECT_EQ(explain_box_reach(p, 2048, 0), want);
}

}  // namespace
}  // namespace tw::core::world
