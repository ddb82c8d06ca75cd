#include "tw-core/edit/meshin/mesh_file.hpp"

#include "tw-core/disc/utf8.hpp"
#include "tw-core/platform/file.hpp"

namespace tw::core::edit::meshin {
namespace {

// The whole file, refused past the cap before any of it is held.
std::expected<std::vector<std::uint8_t>, std::error_code> read_capped(const std::filesystem::path& path) {
  auto file = platform::RandomAccessFile::open(path);
  if (!file) return std::unexpected(file.error());
  auto size = file->size();
  if (!size) return std::unexpected(size.error());
  if (*size > kMeshFileCap) return std::unexpected(std::make_error_code(std::errc::file_too_large));
  std::vector<std::uint8_t> bytes(static_cast<std::size_t>(*size));
  if (auto r = file->read_at(0, bytes); !r) {
    if (r.error().end_of_file) return std::unexpected(std::make_error_code(std::errc::io_error));
    return std::unexpected(r.error().error);
  }
  return bytes;
}

}  // namespace

EditResult<ImportedMesh> read_mesh_file(const std::filesystem::path& path) {
  auto bytes = read_capped(path);
  if (!bytes) return edit_error("IO", "{}: {}", path.string(), bytes.error().message());
  std::optional<std::filesystem::path> folder;
  if (path.has_parent_path()) folder = path.parent_path();
  else folder = std::filesystem::path(".");
  std::string ext = path.extension().string();
  if (!ext.empty()) ext.erase(0, 1);
  if (!disc::is_valid_utf8(ext)) ext.clear();
  for (char& c : ext) {
    if (c >= 'A' && c <= 'Z') c = static_cast<char>(c - 'A' + 'a');
  }
  if (ext == "obj") {
    std::string text = disc::utf8_lossy(*bytes);
    return read_obj_mesh(text, folder);
  }
  if (ext == "gltf" || ext == "glb") return read_gltf_mesh(*bytes, folder);
  return edit_error("MESH_FORMAT", "Open an .obj, .gltf or .glb file.");
}

}  // namespace tw::core::edit::meshin
