// Seeds for the walk-map target: where other chunks from the chunk
// builders (fewer and more draw groups, other height layers, a walk layer)
// differ from the target's base chunk, as patches of it.

#include "patch_seeds.hpp"
#include "tw-core/testing/chunks.hpp"

namespace t = tw::core::testing;

tw::fuzz_seeds::Seeds tw_fuzz_seeds() {
  t::ChunkSpec spec = t::many_groups_spec(5);  // the target's base
  spec.heights = t::height_layer(-100, 40, 40, 60, 60, -400);
  const tw::core::Bytes base = t::chunk_file(spec);
  tw::fuzz_seeds::Seeds seeds;
  tw::fuzz_seeds::add_patch_seeds(seeds, "groups2", base, t::chunk_file(t::many_groups_spec(2)));
  t::ChunkSpec high = t::many_groups_spec(9);
  high.heights = t::height_layer(300, 0, 0, 127, 127, -2000);
  tw::fuzz_seeds::add_patch_seeds(seeds, "groups9", base, t::chunk_file(high));
  tw::fuzz_seeds::add_patch_seeds(seeds, "walk", base, t::walk_layer_chunk(t::height_layer(-50, 10, 10, 20, 20, 0)));
  // Short inputs are read as whole chunks too.
  seeds.push_back({"head", tw::core::Bytes(base.begin(), base.begin() + 2048)});
  return seeds;
}
