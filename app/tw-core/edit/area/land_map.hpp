#pragma once
// Land painted over the overworld's sea: the kit's per-chunk `LandMap`, the
// sea tiles of a chunk, heights of the terrain lattice, views across chunk
// borders, and `apply_land_map`, which turns painted sea tiles into terrain.

#include <cstdint>
#include <functional>
#include <map>
#include <optional>
#include <utility>
#include <vector>

#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/edit/area/docks.hpp"
#include "tw-core/edit/area/kit_requests.hpp"
#include "tw-core/edit/area/polygon_ops.hpp"
#include "tw-core/edit/area/terrain_tiles.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::edit {

inline constexpr std::uint16_t kSeaClut = 0x780A;
inline constexpr std::uint32_t kOverworldChunks = 324;
inline constexpr std::uint8_t kKindSea = 254;         // sea, or no neighbour
inline constexpr std::uint8_t kKindUnpainted = 255;   // unpainted land
inline constexpr std::uint8_t kDockZoneEven = 0xD5;
inline constexpr std::uint8_t kDockZoneOdd = 0xE3;

struct LandReport {
  std::uint32_t tiles = 0;
  std::uint32_t cliffs = 0;
  std::uint32_t polygons = 0;
  std::uint32_t dockCells = 0;
  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<LandReport>("LandReport", field("tiles", &LandReport::tiles), field("cliffs", &LandReport::cliffs),
                              field("polygons", &LandReport::polygons),
                              field("dockCells", &LandReport::dockCells));
  }
  friend bool operator==(const LandReport&, const LandReport&) = default;
};

// Tile index (col + row * 32) → its sea polygon, the last in model order.
using SeaTiles = std::map<std::uint32_t, PolygonKey>;

// Grid point (gz * 33 + gx) → the highest y of the vertices within 3 units.
struct GridHeights {
  std::vector<std::optional<std::int16_t>> points = std::vector<std::optional<std::int16_t>>(33 * 33);
};

struct LandMapView {
  std::optional<LandMap> map;
  GridHeights heights;
  SeaTiles sea;
};

// Kind byte and packed corners of a tile across the chunk border.
struct NeighbourTile {
  std::uint8_t kind = kKindSea;
  std::uint64_t corners = 0;
};
using LandNeighbourLookup = std::function<NeighbourTile(int col, int row)>;

struct OverworldTile {
  std::uint32_t chunk = 0;
  int col = 0;
  int row = 0;
  friend bool operator==(const OverworldTile&, const OverworldTile&) = default;
};

EditResult<void> check_land_map(const LandMap& map);
SeaTiles find_sea_tiles(const ChunkModel& model);
std::vector<std::uint8_t> sea_tile_grid(const ChunkModel& model);
GridHeights grid_point_heights(const std::vector<Vertex>& vertices);
std::uint64_t grid_tile_corners(const GridHeights& heights, const SeaTiles& sea, int col, int row);
LandMapView land_map_view(const ChunkModel& model, std::optional<LandMap> map);
NeighbourTile land_tile_corners(const LandMapView& view, int col, int row);
std::optional<OverworldTile> overworld_step_chunk(std::uint32_t chunk, int col, int row);

// Validation and LAND_NOT_SEA leave the model as it was; later errors
// (DOCK_SHORE, section budgets) come from a working copy, so the model is
// changed only on success.
EditResult<LandReport> apply_land_map(ChunkModel& model, const LandMap& map, const LandNeighbourLookup& neighbour);

}  // namespace tw::core::edit
