#pragma once
// Polygon kinds of a chunk's baked mesh (terrain, decal, prop) and the ground
// grid baked from the terrain polygons alone.

#include <cstdint>
#include <optional>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/edit/area/polygon_ops.hpp"

namespace tw::core::edit {

enum class PolygonKind : std::uint8_t { Terrain = 0, Decal = 1, Prop = 2 };

// "Terrain", "Decal", "Prop".
std::string_view polygon_kind_name(PolygonKind kind);

// One entry per polygon of the model; iteration order means nothing.
using PolygonKindMap = std::unordered_map<PolygonKey, PolygonKind, PolygonKeyHash>;

// One optional ground height (y, world units) per walk cell, row-major.
using GroundCells = std::vector<std::optional<float>>;
struct GroundGrid {
  GroundCells cells;  // 16384
  std::optional<float> at(std::int32_t column, std::int32_t row) const;
};

// Level tiles of the 128 grid, and sloped tiles of the grid that do not take
// their texture from the chunk's own page.
bool is_terrain_polygon(const ChunkModel& model, const ChunkPolygon& polygon);
// True when a texture page word lies on the chunk's own page.
bool tpage_on_own_page(const TexturePage& page, std::uint16_t tpage);
PolygonKindMap classify_chunk_polygons(const ChunkModel& model);
GroundGrid ground_grid(const ChunkModel& model);
// Spreads heights one cell per pass into empty cells (at most 128 passes).
GroundCells fill_ground_holes(const GroundCells& cells);

}  // namespace tw::core::edit
