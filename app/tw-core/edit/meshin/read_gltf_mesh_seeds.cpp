// Seeds for the glTF target: the builders' assets as text with data URIs and
// as GLB containers (grid, morph targets, a cyclic node tree).

#include "fuzz_seeds.hpp"
#include "tw-core/testing/meshes.hpp"

TW_FUZZ_SEEDS(read_gltf_mesh) {
  namespace t = tw::core::testing;
  tw::fuzz_seeds::Seeds seeds;
  const std::pair<const char*, t::GltfBuilder> assets[] = {
      {"grid", t::gltf_grid(2, 2)}, {"morphs", t::gltf_morphs()}, {"cyclic", t::gltf_cyclic_nodes()}};
  for (const auto& [name, g] : assets) {
    seeds.push_back(tw::fuzz_seeds::text_seed(std::string(name) + ".gltf", g.gltf_data_uri()));
    seeds.push_back({std::string(name) + ".glb", g.glb()});
  }
  return seeds;
}
