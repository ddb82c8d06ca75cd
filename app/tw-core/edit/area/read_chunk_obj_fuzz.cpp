// Any bytes as a map.obj: the reader stays inside the text, fails with a
// coded sentence, and every face it answers names entries that exist.
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string_view>

#include "tw-core/edit/area/obj_reader.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const std::string_view text(reinterpret_cast<const char*>(data), size);
  auto scene = tw::core::edit::read_chunk_obj(text);
  if (!scene) {
    if (scene.error().code.empty() || scene.error().message.empty()) std::abort();
    return 0;
  }
  if (scene->faces.empty()) std::abort();
  for (const auto& face : scene->faces) {
    if (face.corners.size() != 3 && face.corners.size() != 4) std::abort();
    if (face.group >= scene->group_names.size()) std::abort();
    for (const auto& c : face.corners) {
      if (c.vertex >= scene->vertices.size()) std::abort();
      if (c.texcoord && *c.texcoord >= scene->texcoords.size()) std::abort();
    }
  }
  return 0;
}
