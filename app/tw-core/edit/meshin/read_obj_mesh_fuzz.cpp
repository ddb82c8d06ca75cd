// Any text as an OBJ (no folder: no library is read): the reader fails with a
// coded sentence, or every face has 3 or 4 corners naming existing positions
// and materials.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tw-core/edit/meshin/mesh_file.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto mesh = tw::core::edit::meshin::read_obj_mesh(text, std::nullopt);
  if (!mesh) {
    if (mesh.error().code.empty() || mesh.error().message.empty()) std::abort();
    return 0;
  }
  if (mesh->faces.empty() || !mesh->keep_vertex_order || !mesh->shape_keys.empty()) std::abort();
  for (const auto& f : mesh->faces) {
    if (f.corners.size() != 3 && f.corners.size() != 4) std::abort();
    if (f.material && *f.material >= mesh->materials.size()) std::abort();
    for (const auto& c : f.corners) {
      if (c.position >= mesh->positions.size()) std::abort();
    }
  }
  return 0;
}
