// Seeds for the pose block target: poses with follow-on records, an empty
// pose and an empty block.

#include "fuzz_seeds.hpp"
#include "tw-core/testing/models.hpp"

TW_FUZZ_SEEDS(pose_block) {
  using namespace tw::core::testing;
  return {
      {"follow-on", pose_block({{{5, {{1, 0, 0}, {0, 2, 0}}}, {9, {{7, 7, 7}}}}, {{2, {{0, 0, -3}}}}}, 0x1234)},
      {"empty-pose", pose_block({{{7, {}}}})},
      {"empty", pose_block({})},
  };
}
