#pragma once
// Ground rebuilt where a piece leaves: the terrain tiles of a chunk, the
// colour and height lattices of its 128-unit grid, floor patches cut where a
// leaving piece's floor lay, and refill quads over walk cells left without a
// walkable surface.

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <unordered_map>
#include <vector>

#include "tw-core/edit/area/pieces_kinds.hpp"

namespace tw::core::edit {

inline constexpr std::size_t kGridPoints = 33;

// A level, textured 128 x 128 quad on the grid, with its corner map: for each
// vertex ((x - min x) / 128, (z - min z) / 128).
struct TerrainTile {
  ChunkPolygon polygon;
  std::array<std::array<std::uint8_t, 2>, 4> corners{};
  std::int32_t min_x = 0;
  std::int32_t min_z = 0;
  std::int16_t y = 0;
  friend bool operator==(const TerrainTile&, const TerrainTile&) = default;
};

std::optional<TerrainTile> tile_corners(const ChunkModel& model, const ChunkPolygon& polygon);

struct CellHash {
  std::size_t operator()(const std::array<std::int32_t, 2>& c) const noexcept {
    return std::hash<std::uint64_t>{}(static_cast<std::uint64_t>(static_cast<std::uint32_t>(c[0])) << 32 |
                                      static_cast<std::uint32_t>(c[1]));
  }
};

// The tile map and the two lattices of a chunk (points row-major, j * 33 + i).
struct TerrainLattices {
  std::unordered_map<std::array<std::int32_t, 2>, TerrainTile, CellHash> tiles;
  std::vector<std::array<float, 3>> colours;  // 1089
  std::vector<float> heights;                 // 1089
};

TerrainLattices build_terrain_lattices(const ChunkModel& model);

std::optional<TerrainTile> find_terrain_tile(const TerrainLattices& lattices, std::int32_t cx, std::int32_t cz);
std::int32_t grid_height_at(const TerrainLattices& lattices, float x, float z);
Rgb grid_colour_at(const TerrainLattices& lattices, float x, float z);
std::array<std::uint8_t, 2> tile_uv_at(const TerrainTile& tile, float a, float b);
// Largest minus smallest corner height of the 128-unit cell (indices limited to 0..31).
float cell_corner_span(const TerrainLattices& lattices, std::int32_t cx, std::int32_t cz);

// Adds a vertex to the working pool (de-duplicated by the caller); fails with
// CHUNK_VERTICES when the pool is full.
using AddVertex = std::function<EditResult<std::uint16_t>(std::int32_t x, std::int32_t y, std::int32_t z)>;

// Floor patches of one leaving piece (its polygons, in order, over `pool`)
// resting at base height `base`, appended to `fill`.
EditResult<void> floor_patches(const TerrainLattices& lattices, const std::vector<Vertex>& pool,
                               const std::vector<ChunkPolygon>& piece, std::int32_t base, const AddVertex& add,
                               std::vector<ChunkPolygon>& fill);

// Refill quads over `cells` (walk-cell indices, row * 128 + column), appended
// to `fill`; answers the number of cells whose 128-unit cell found a tile.
EditResult<std::uint64_t> refill_walk_cells(const TerrainLattices& lattices, const GroundGrid& grid,
                                            const std::vector<std::uint32_t>& cells, const AddVertex& add,
                                            std::vector<ChunkPolygon>& fill);

}  // namespace tw::core::edit
