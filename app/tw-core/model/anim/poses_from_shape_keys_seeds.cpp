// Seeds for the shape-key pose target: the morph-target asset as glTF text
// and as a GLB container.

#include "fuzz_seeds.hpp"
#include "tw-core/testing/meshes.hpp"

tw::fuzz_seeds::Seeds tw_fuzz_seeds() {
  const auto morphs = tw::core::testing::gltf_morphs();
  return {tw::fuzz_seeds::text_seed("morphs.gltf", morphs.gltf_data_uri()), {"morphs.glb", morphs.glb()}};
}
