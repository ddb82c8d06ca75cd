// Seeds for the shape-key pose target: the morph-target asset as glTF text
// and as a GLB container.

#include "fuzz_seeds.hpp"
#include "tw-core/testing/meshes.hpp"

TW_FUZZ_SEEDS(poses_from_shape_keys) {
  const auto morphs = tw::core::testing::gltf_morphs();
  return {tw::fuzz_seeds::text_seed("morphs.gltf", morphs.gltf_data_uri()), {"morphs.glb", morphs.glb()}};
}
