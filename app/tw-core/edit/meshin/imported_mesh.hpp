#pragma once
// The format-neutral mesh that the OBJ, glTF and GLB readers produce, and the
// naming rule by which a material's name carries the game's polygon
// attributes (texture page and colour table, flat colour, semi-transparency,
// vertex colours, smooth lighting).

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace tw::core::edit::meshin {

using Vec2 = std::array<float, 2>;
using Vec3 = std::array<float, 3>;

struct MeshCorner {
  std::size_t position = 0;     // index into ImportedMesh::positions, always valid
  std::optional<Vec3> normal = {};   // OBJ: as written; glTF: transformed, unit length
  std::optional<Vec2> uv = {};       // v grows upwards from the image's bottom edge
  std::optional<Vec3> colour = {};   // per-vertex colour, nominally 0..1

  friend bool operator==(const MeshCorner&, const MeshCorner&) = default;
};

struct MeshFace {
  // OBJ stores only valid indices; glTF stores the primitive's index as written.
  std::optional<std::size_t> material;
  std::vector<MeshCorner> corners;  // 3 or 4, in file order

  friend bool operator==(const MeshFace&, const MeshFace&) = default;
};

struct MeshMaterial {
  std::string name;  // exactly as written in the file
  std::optional<std::array<std::uint8_t, 3>> colour;
  bool textured = false;
  bool semi_transparent = false;
  bool vertex_colours = false;
  bool smooth = false;

  friend bool operator==(const MeshMaterial&, const MeshMaterial&) = default;
};

struct ImportedMesh {
  std::vector<Vec3> positions;  // file units and axes, Y up
  std::vector<MeshFace> faces;
  std::vector<MeshMaterial> materials;
  std::vector<std::vector<Vec3>> shape_keys;  // each as long as positions
  std::vector<std::string> shape_key_names;
  // True: `positions` is the author's vertex list, used one to one and in order.
  bool keep_vertex_order = false;
};

// Reads the attributes a material's name carries; never fails. Tokens are
// separated by "_" and compared in lower case on the part of the name before
// its first "." (so a tool's ".001" suffix keeps the meaning).
MeshMaterial parse_material_name(std::string_view name);

}  // namespace tw::core::edit::meshin
