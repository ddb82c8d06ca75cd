#pragma once
// Seeds for the chunk targets that write their input over the shared base
// chunk (testing::patched_fuzz_chunk): where other chunks from the chunk
// builders (fewer and more draw groups, other height layers, a walk layer)
// differ from that base, as patches of it, and a short input read whole.

#include "patch_seeds.hpp"
#include "tw-core/testing/chunks.hpp"

namespace tw::fuzz_seeds {

inline Seeds chunk_patch_seeds() {
  namespace t = tw::core::testing;
  const tw::core::Bytes base = t::fuzz_base_chunk();
  Seeds seeds;
  add_patch_seeds(seeds, "groups2", base, t::chunk_file(t::many_groups_spec(2)));
  t::ChunkSpec high = t::many_groups_spec(9);
  high.heights = t::height_layer(300, 0, 0, 127, 127, -2000);
  add_patch_seeds(seeds, "groups9", base, t::chunk_file(high));
  add_patch_seeds(seeds, "walk", base, t::walk_layer_chunk(t::height_layer(-50, 10, 10, 20, 20, 0)));
  seeds.push_back({"head", tw::core::Bytes(base.begin(), base.begin() + 2048)});
  return seeds;
}

}  // namespace tw::fuzz_seeds
