// Seeds for the pose replacement target: a kind byte, then a toy and an enemy
// file with a model of 8 vertices and two poses.

#include "fuzz_seeds.hpp"
#include "tw-core/testing/models.hpp"

TW_FUZZ_SEEDS(replace_pose_block) {
  using namespace tw::core::testing;
  ModelFileSpec spec;
  spec.model = tmd_every_class(false, 8);
  spec.pose_block = pose_block({{{0, {{1, 2, 3}}}}, {{4, {{0, 0, -3}, {5, 5, 5}}}}});
  tw::fuzz_seeds::Seeds seeds;
  for (std::uint8_t kind : {0, 1}) {
    tw::core::Bytes b{kind};
    const tw::core::Bytes file = model_file(kind, spec);
    b.insert(b.end(), file.begin(), file.end());
    seeds.push_back({kind == 0 ? "toy" : "enemy", b});
  }
  return seeds;
}
