// Model import on arbitrary model files with a fixed mesh of a few faces and
// two shape keys: an import that succeeds reads back as a model of the mesh's
// vertices and keeps its budgets.

#include <cstddef>
#include <cstdint>

#include "tw-core/edit/model/model_import.hpp"

using namespace tw::core;
namespace em = tw::core::edit::model;
namespace mi = tw::core::edit::meshin;

namespace {
mi::ImportedMesh fuzz_mesh() {
  mi::ImportedMesh m;
  m.keep_vertex_order = true;
  m.positions = {{0, 0, 0}, {10, 0, 0}, {10, 10, 0}, {0, 10, 5}, {5, 5, 5}};
  m.faces = {{std::nullopt, {{0}, {1}, {2}}}, {std::nullopt, {{0}, {2}, {3}, {4}}}};
  m.shape_keys = {{{0, 1, 0}, {0, 0, 0}, {0, 0, 0}, {0, 0, 0}, {2, 2, 2}}, {{0, 0, 0}}};
  return m;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  static const mi::ImportedMesh with_keys = fuzz_mesh();
  static const mi::ImportedMesh without_keys = [] {
    mi::ImportedMesh m = fuzz_mesh();
    m.shape_keys.clear();
    return m;
  }();
  const auto kind = static_cast<model::ModelFileKind>(data[0] % 7);
  const ByteSpan file(data + 2, size - 2);
  const mi::ImportedMesh& mesh = (data[1] & 1) ? with_keys : without_keys;
  em::ImportOptions options;
  options.lighting = (data[1] & 2) ? em::Lighting::Prelit : em::Lighting::Auto;
  auto r = em::import_model_into_file(kind, file, mesh, options, static_cast<std::uint32_t>(file.size() + 4096));
  if (!r) return 0;
  auto back = model::read_model_file(kind, r->file);
  if (!back || back->model.objects.size() != 1 || back->model.objects[0].vertices.size() != mesh.positions.size())
    __builtin_trap();
  for (const model::Budget& b : r->result.budgets)
    if (b.used > b.cap) __builtin_trap();
  if (r->result.fileBytes != r->file.size()) __builtin_trap();
  return 0;
}
