// Seeds for the sequence-table target: a Toy model file with a sequence
// section (kind byte 0 first).

#include "fuzz_seeds.hpp"
#include "tw-core/testing/models.hpp"

TW_FUZZ_SEEDS(read_sequence_table) {
  namespace t = tw::core::testing;
  t::ModelFileSpec spec;
  spec.model = t::tmd_every_class(false, 4);
  spec.pose_block = t::pose_block({t::PoseSpec{{0, {{1, 2, 3}}}}});
  spec.sequences.assign(168 + 8, 0);
  for (int i = 0; i < 6; ++i) spec.sequences[144 + 2 * i] = 2;
  spec.sequences[168 + 2] = 1;
  const auto file = t::model_file(0, spec);
  tw::fuzz_seeds::Seed seed{"toy", {0}};
  seed.bytes.insert(seed.bytes.end(), file.begin(), file.end());
  return {seed};
}
