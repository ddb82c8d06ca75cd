/*
 * Loads a mesh file into memory and passes its bytes, with the file's folder, to the reader that
 * its extension selects.
 */
#include "tw-core/edit/meshin/mesh_file.hpp"

#include "tw-core/disc/utf8.hpp"
#include "tw-core/platform/capped_read.hpp"

namespace tw::core::edit::meshin {
EditResult<ImportedMesh> read_mesh_file(const std::filesystem::path& path) {
  auto bytes = platform::read_file_capped(path, kMeshFileCap);
  // Reading comes before the extension check, so a missing .fbx reports IO and not MESH_FORMAT.
  if (!bytes) return edit_error("IO", "{}: {}", path.string(), bytes.error().message());
  std::optional<std::filesystem::path> folder;
  // A bare file name has no parent path, so its companion files are looked up in the current
  // directory.
  if (path.has_parent_path()) folder = path.parent_path();
  else folder = std::filesystem::path(".");
  std::string ext = path.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  // An extension that is not valid UTF-8 is treated as none and ends in MESH_FORMAT.
  if (!disc::is_valid_utf8(ext)) ext.clear();
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (ext == "obj") {
    // Valid text is read where it lies; only damaged text is copied.
    const std::string_view raw(reinterpret_cast<const char*>(bytes->data()), bytes->size());
    if (disc::is_valid_utf8(raw)) return read_obj_mesh(raw, folder);
    std::string text = disc::utf8_lossy(*bytes);
    return read_obj_mesh(text, folder);
  }
  if (ext == "gltf" || ext == "glb") return read_gltf_mesh(*bytes, folder);
  return edit_error("MESH_FORMAT", "Open an .obj, .gltf or .glb file.");
}

}  // namespace tw::core::edit::meshin
