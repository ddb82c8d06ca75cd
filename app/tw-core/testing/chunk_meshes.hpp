#pragma once
// Small chunk meshes for the piece, prop and exchange tests: a builder over a
// blank chunk and a few ready scenes (a prop on the 128 grid, stacked and
// floating pieces, a T-junction wall, a furnished room, a shared decal).

#include <array>
#include <cstdint>

#include "tw-core/edit/area/chunk_model.hpp"

namespace tw::core::testing {

struct MeshStyle {
  bool textured = false;
  std::uint16_t clut = 0;
  std::uint16_t tpage = 0;
  edit::Rgb colour{128, 128, 128};
  std::uint8_t code_bits = 0;  // raw texture (1), semi-transparent (2)
};

// Every vertex() is a pool entry of its own; polygons name them by index.
class ChunkMeshBuilder {
 public:
  explicit ChunkMeshBuilder(std::uint32_t id = 7);
  std::uint16_t vertex(std::int16_t x, std::int16_t y, std::int16_t z);
  std::size_t group();
  // Corners in stored order (a quad's outline runs 0-1-3-2).
  void quad(std::size_t g, const std::array<edit::Vertex, 4>& corners, const MeshStyle& style = {});
  void triangle(std::size_t g, const std::array<edit::Vertex, 3>& corners, const MeshStyle& style = {});
  // Four sides and a top (no bottom), each quad with pool entries of its own.
  void box(std::size_t g, edit::Vertex min, edit::Vertex max, const MeshStyle& style = {});
  // A level ground quad over the whole chunk at height y, facing up (smaller y).
  void ground(std::size_t g, std::int16_t y = 0);
  // The texture page word of the blank chunk's own page.
  std::uint16_t own_tpage() const;
  edit::ChunkModel& model() { return model_; }
  edit::ChunkModel take() { return std::move(model_); }

 private:
  edit::ChunkModel model_;
};

// Ground, one sloped quad on the 128 grid textured from the chunk's own page
// (a prop), and the same quad untextured (terrain). Group 1 holds both.
edit::ChunkModel prop_on_grid_chunk();
// Ground; two boxes without a common edge whose centres lie 5 apart (one
// piece after stacking); a tall block and a small box hanging over it whose
// bottom is `gap` units above the ground.
edit::ChunkModel stacked_pieces_chunk(std::int16_t gap);
// A baked wall quad and a fence post whose corner lies on the wall's bottom
// edge, 10 units from its nearest end.
edit::ChunkModel t_junction_wall_chunk();
// A room of `height` units (walls of one texture, floor and ceiling of
// 8 x 8 quads each, interleaved: floor 2k, ceiling 2k + 1) with a table and a bed standing on the floor; no ground.
edit::ChunkModel furnished_room_chunk(std::int16_t height = 200);
// Ground, two boxes on it, and three decals on the ground: one touching both
// boxes, one touching the first only, one touching neither.
edit::ChunkModel shared_decal_chunk();
// The village chunk 78 house designs are built from and stood in: a ground
// quad and a box on the blank page of its slot.
edit::ChunkModel house_village_chunk();

}  // namespace tw::core::testing
