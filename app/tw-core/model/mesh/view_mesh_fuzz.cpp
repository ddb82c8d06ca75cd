// The view decoder on arbitrary bytes: it never fails past the header, keeps
// every index in range, builds no more than 65,536 vertices or normals, and
// its counting pass keeps the polygons it keeps.

#include <cstddef>
#include <cstdint>
#include <memory>

#include "tw-core/model/mesh/atlas.hpp"
#include "tw-core/model/mesh/blob.hpp"
#include "tw-core/model/mesh/view_mesh.hpp"

using namespace tw::core;
using namespace tw::core::model;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static auto image = std::make_unique<vram::MarkedVram>();
  auto mesh = decode_tmd_mesh(ByteSpan(data, size));
  const auto counts = count_tmd_polygons(ByteSpan(data, size));
  if (mesh.has_value() != counts.has_value()) __builtin_trap();
  if (!mesh) return 0;
  // The counting pass keeps exactly the polygons the decoder keeps.
  std::vector<ClassCounts> from_mesh(mesh->groups.size());
  for (const ViewPolygon& p : mesh->polygons) ++from_mesh.at(p.group)[p.slot];
  if (from_mesh != *counts) __builtin_trap();
  if (mesh->vertices.size() > 65536 || mesh->normals.size() > 65536) __builtin_trap();
  std::uint32_t total = 0;
  for (const ViewGroup& g : mesh->groups) {
    if (g.first != total) __builtin_trap();
    total += g.count;
  }
  if (total != mesh->polygons.size()) __builtin_trap();
  for (const ViewPolygon& p : mesh->polygons)
    for (std::size_t k = 0; k < p.n; ++k)
      if (p.vertex[k] >= mesh->vertices.size()) __builtin_trap();
  MeshAtlas atlas = build_mesh_atlas(*mesh, *image);
  (void)write_mesh_blob(*mesh, atlas);
  return 0;
}
