// Any bytes as a glTF document or GLB container (no folder: no outside file
// is read): the reader fails with a coded sentence, or every face has three
// corners naming existing positions and every shape key is as long as the
// positions.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>

#include "tw-core/edit/meshin/mesh_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto mesh = tw::core::edit::meshin::read_gltf_mesh(std::span<const std::uint8_t>(data, size), std::nullopt);
  if (!mesh) {
    if (mesh.error().code.empty() || mesh.error().message.empty()) std::abort();
    return 0;
  }
  if (mesh->faces.empty() || mesh->keep_vertex_order) std::abort();
  for (const auto& key : mesh->shape_keys) {
    if (key.size() != mesh->positions.size()) std::abort();
  }
  for (const auto& f : mesh->faces) {
    if (f.corners.size() != 3) std::abort();
    for (const auto& c : f.corners) {
      if (c.position >= mesh->positions.size()) std::abort();
    }
  }
  return 0;
}
