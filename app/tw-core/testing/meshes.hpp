#pragma once
// Mesh files as outside modelling tools write them: glTF documents, GLB
// containers (JSON and BIN chunks), data URIs, morph targets, node trees
// (cyclic ones too), and OBJ texts with MTL libraries.

#include <cstddef>
#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "tw-core/json/value.hpp"

namespace tw::core::testing {

// One glTF asset with one binary buffer; every accessor gets its own buffer view.
class GltfBuilder {
 public:
  // Float data as one accessor of `type` ("SCALAR", "VEC2", "VEC3", "VEC4").
  std::size_t floats(std::span<const float> values, std::string_view type);
  // Whole numbers stored as `component_type` (5120 to 5125), little-endian.
  std::size_t integers(std::span<const std::int64_t> values, std::uint32_t component_type,
                       std::string_view type = "SCALAR", bool normalized = false);
  // A mesh of the given primitives (see primitive()); `target_names` go to extras.
  std::size_t mesh(json::Array primitives, std::vector<std::string> target_names = {});
  std::size_t node(json::Object node);
  std::size_t material(json::Object material);
  // scenes[0] with these roots, and "scene": 0.
  void scene(std::vector<std::size_t> roots);

  // Buffer 0 as a base64 data URI / without a uri / naming an outside file.
  std::string gltf_data_uri() const;
  std::string gltf_without_uri() const;
  std::string gltf_external(std::string_view uri) const;
  // The GLB container: the document (buffer 0 without uri) and the BIN chunk.
  std::vector<std::uint8_t> glb() const;
  const std::vector<std::uint8_t>& bin() const { return bin_; }

  // The document's top-level members, for a test that shapes one by hand.
  json::Object doc;

 private:
  std::size_t push(const char* array, json::Value value);
  std::string text_with_buffer(json::Value buffer) const;
  std::vector<std::uint8_t> bin_;
};

// A primitive of triangles: POSITION, optional indices, material and more
// attributes as (name, accessor) pairs.
json::Object primitive(std::size_t position, std::optional<std::size_t> indices = std::nullopt,
                       std::optional<std::size_t> material = std::nullopt,
                       std::vector<std::pair<std::string, std::size_t>> attributes = {});

std::string base64(std::span<const std::uint8_t> bytes);

// A GLB container of the given chunks (type, data), each padded to 4 bytes.
std::vector<std::uint8_t> glb_container(std::span<const std::pair<std::uint32_t, std::vector<std::uint8_t>>> chunks);
inline constexpr std::uint32_t kGlbJson = 0x4E4F534A;
inline constexpr std::uint32_t kGlbBin = 0x004E4942;

// A flat grid of columns × rows quads in the XZ plane, each split into two
// triangles, with normals and texture coordinates.
std::string obj_grid(std::size_t columns, std::size_t rows, std::string_view material = "t010_c7fc0");
GltfBuilder gltf_grid(std::size_t columns, std::size_t rows);

// Two primitives of one mesh: the first with two morph targets, the second
// with one; target names "open" and "smile".
GltfBuilder gltf_morphs();
// Node 0 lists itself as a child: the node tree never ends.
GltfBuilder gltf_cyclic_nodes();

// An MTL library: one newmtl per name, with map_Kd for the textured ones.
std::string mtl_text(std::span<const std::pair<std::string, bool>> materials);

}  // namespace tw::core::testing
