#pragma once
// The texture atlas of a view mesh: one tile per (page, CLUT) it uses,
// sampled from video memory and packed on shelves; textured polygons get
// their tile and atlas pixel coordinates, and `UNOWNED` when they show
// memory no TIM filled.

#include <cstdint>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/model/mesh/view_mesh.hpp"
#include "tw-core/vram/vram.hpp"

namespace tw::core::model {

struct AtlasTile {
  std::uint16_t tpage = 0, clut = 0, x = 0, y = 0, w = 0, h = 0, u0 = 0, v0 = 0;
  friend bool operator==(const AtlasTile&, const AtlasTile&) = default;
};

struct MeshAtlas {
  Bytes rgba;  // width * height * 4, rows from the top
  std::vector<AtlasTile> tiles;  // key order
  std::uint32_t width = 16;
  std::uint32_t height = 1;
};

// The width and tile positions of the shelf packing, tiles given in key order
// (w and h set); sets x and y of each and answers (width, height).
std::pair<std::uint32_t, std::uint32_t> pack_atlas_tiles(std::vector<AtlasTile>& tiles);

MeshAtlas build_mesh_atlas(ViewMesh& mesh, const vram::MarkedVram& image);

}  // namespace tw::core::model
