// Shape-key poses from arbitrary glTF and GLB bytes: every pose stays inside
// the model's vertices and every counter inside what was made.

#include <cstddef>
#include <cstdint>

#include "tw-core/edit/meshin/mesh_file.hpp"
#include "tw-core/model/anim/pose_import.hpp"

using namespace tw::core;
using namespace tw::core::model;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  auto mesh = edit::meshin::read_gltf_mesh(std::span(data, size), std::nullopt);
  if (!mesh) return 0;
  static const std::vector<RestVertex> rest{{0, 0, 0}, {1, -1, 0}, {0, 0, 1}, {-1, 0, 0}, {0, 1, 0}};
  auto made = poses_from_shape_keys(rest, *mesh, 1.0f);
  if (!made) return 0;
  if (made->poses.size() != mesh->shape_keys.size() || made->report.still > made->poses.size()) __builtin_trap();
  if (made->unmatched > rest.size()) __builtin_trap();
  for (const Pose& p : made->poses)
    if (p.first + p.deltas.size() > rest.size()) __builtin_trap();
  return 0;
}
