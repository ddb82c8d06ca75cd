#include "tw-core/edit/life/doorway_steps.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tw::core::edit::life {
namespace {

std::vector<OpeningStep> collect(StoreySteps steps) {
  std::vector<OpeningStep> out;
  for (OpeningStep s : steps) out.push_back(s);
  return out;
}

TEST(DoorwaySteps, StepEncoding) {
  EXPECT_EQ(encode_step({1, 2}, {3, 4}), 0x0004'0003'0002'0001ull);
  EXPECT_EQ(encode_step({-1, 0}, {0, -1}), 0xFFFF'0000'0000'FFFFull);
}

TEST(DoorwaySteps, OpeningsBetweenCellsOfTheStorey) {
  const CellSet cells = {{0, 0}, {1, 0}, {1, 1}, {2, 1}};
  const std::vector<Opening> openings = {
      {1, 0, 0, 1, 0},  // (0,0) <-> (1,0)
      {0, 1, 0, 1, 1},  // kind 1: (1,0) <-> (1,1)
      {1, 0, 1, 2, 1},  // another storey
      {0, 0, 0, 2, 1},  // neighbour (2,0) is not a cell: an outer door
      {1, 0, 0, 0, 0},  // x = 0, axis 1: neighbour (-1,0) is not a cell
      {1, 0, 0, 2, 1},  // (1,1) <-> (2,1)
      {1, 0, 0, 3, 1},  // own cell (3,1) is not a cell
  };
  const auto doorway = collect(storey_doorway_steps(openings, 0, cells));
  const std::vector<OpeningStep> expect_doorway = {
      {encode_step({0, 0}, {1, 0}), 0},
      {encode_step({1, 0}, {0, 0}), 0},
      {encode_step({1, 1}, {2, 1}), 0},
      {encode_step({2, 1}, {1, 1}), 0},
  };
  EXPECT_EQ(doorway, expect_doorway);
  const auto all = collect(storey_opening_steps(openings, 0, cells));
  const std::vector<OpeningStep> expect_all = {
      expect_doorway[0], expect_doorway[1], {encode_step({1, 0}, {1, 1}), 1}, {encode_step({1, 1}, {1, 0}), 1},
      expect_doorway[2], expect_doorway[3],
  };
  EXPECT_EQ(all, expect_all);
  EXPECT_TRUE(collect(storey_doorway_steps(openings, 2, cells)).empty());
  EXPECT_TRUE(collect(storey_doorway_steps({}, 0, cells)).empty());
}

TEST(DoorwaySteps, TheSequenceIsLazy) {
  const CellSet cells = {{0, 0}, {1, 0}};
  std::vector<Opening> openings = {{1, 0, 0, 1, 0}, {1, 0, 0, 1, 0}};
  auto steps = storey_doorway_steps(openings, 0, cells);
  auto it = steps.begin();
  ++it;
  // The second opening is looked at only after the first one's two steps.
  openings[1].storey = 5;
  ++it;
  EXPECT_TRUE(it == steps.end());
}

}  // namespace
}  // namespace tw::core::edit::life
