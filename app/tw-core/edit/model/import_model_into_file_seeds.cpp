// Seeds for the model import target: a kind byte, a mesh byte, then a model
// file of that kind (toy, enemy, knight, baby form, sys/6 halves).

#include "fuzz_seeds.hpp"
#include "tw-core/testing/models.hpp"

TW_FUZZ_SEEDS(import_model_into_file) {
  using namespace tw::core::testing;
  ModelFileSpec spec;
  spec.model = tmd_every_class(false, 5);
  spec.pose_block = pose_block({{{0, {{1, 2, 3}}}}, {{2, {{0, 0, -3}}}}});
  tw::fuzz_seeds::Seeds seeds;
  for (std::uint8_t kind : {0, 1, 2, 3, 5, 6}) {
    tw::core::Bytes b{kind, static_cast<std::uint8_t>(kind & 3)};
    const tw::core::Bytes file = model_file(kind, spec);
    b.insert(b.end(), file.begin(), file.end());
    seeds.push_back({"kind" + std::to_string(kind), b});
  }
  return seeds;
}
