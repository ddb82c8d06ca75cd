#pragma once
// A built storey's walk grid, furniture and action spots: floor under every
// half-module the storey covers, walls round the rooms, under doorless inner
// walls and on the stairs' heads, an opening over the stairs from below;
// the storey's pieces placed from their props, recoloured for their rooms;
// and for each piece with an action the walk cell the action is used from.

#include <cstdint>
#include <span>
#include <string>
#include <vector>

#include "tw-core/edit/area/chunk_model.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/house/design.hpp"
#include "tw-core/house/inside/cells.hpp"
#include "tw-core/house/inside/grid.hpp"
#include "tw-core/house/inside/lighting.hpp"
#include "tw-core/kit/place.hpp"
#include "tw-core/world/walk_map.hpp"

namespace tw::core::house {

inline constexpr std::uint16_t kWalkNoFloor = 0xFFFF;
inline constexpr std::uint16_t kWalkFloor = 0xFFDF;  // -33
inline constexpr std::uint16_t kWalkWall = 0xFF1F;   // -225: too high to step on
inline constexpr std::int16_t kInsideGround = -32;

// Replaces the chunk's walk heights and zones (all zone 1) with the storey's.
void write_storey_walk_grid(edit::ChunkModel& chunk, const Inside& inside, const InsideGrid& grid,
                            std::int8_t storey, const StoreyCells& cells);

struct InsideSpot {
  std::string item;
  Action action;
  std::uint32_t area = 0;
  std::uint16_t angle = 0;  // 1024 × the wake side of a rest action, else 0
  std::uint8_t column = 0;  // the walk cell the action is used from
  std::uint8_t row = 0;
  friend bool operator==(const InsideSpot&, const InsideSpot&) = default;
};

// A piece's draw groups in the chunk are [first_group, end_group).
struct PlacedPiece {
  std::size_t index = 0;  // in the inside's furniture
  std::uint32_t first_group = 0;
  std::uint32_t end_group = 0;
  friend bool operator==(const PlacedPiece&, const PlacedPiece&) = default;
};

struct StoreyCounts {
  std::uint32_t polygons = 0;
  std::uint32_t tiles = 0;
  std::uint32_t palettes = 0;
  void add(const kit::PlaceReport& report) {
    polygons += report.polygons;
    tiles += report.tiles;
    palettes += report.cluts_new;
  }
};

// A piece with an action, waiting for its spot.
struct SpotCandidate {
  const Furniture* piece = nullptr;
  std::int32_t col = 0;  // corner walk cell
  std::int32_t row = 0;
  PieceExtent extent;
  std::int32_t cx = 0;  // centre, builder units
  std::int32_t cz = 0;
  std::uint32_t area = 0;
};

// Everything the storey's furnishing reads.
struct StoreyFurnishing {
  const Inside* inside = nullptr;
  InsideGrid grid;
  std::int8_t storey = 0;
  std::uint32_t area = 0;
  std::span<const InsideRoom> rooms;    // the storey's
  std::span<const LightPoint> windows;  // the storey's
  std::span<const InsideLamp> lamps;    // the storey's
  const InsideProps* props = nullptr;
};

// Places the storey's pieces in list order through one texture cache:
// FURNITURE_MISSING, FURNITURE_OFF or the placement's error for the first
// piece that fails.
EditResult<void> place_storey_furniture(edit::ChunkModel& chunk, kit::TextureCache& cache,
                                        const StoreyFurnishing& storey, std::vector<PlacedPiece>& pieces,
                                        StoreyCounts& counts, std::vector<SpotCandidate>& candidates);

// How a footprint cell serves as a spot's cell: smaller is better, in order.
struct SpotScore {
  std::int32_t off = 0;  // 1 when off the preferred edge
  std::int64_t d1 = 0;   // free point to the cell's centre, squared
  std::int64_t d2 = 0;   // cell to the piece's centre, squared
  std::int32_t col = 0;
  std::int32_t row = 0;
  friend auto operator<=>(const SpotScore&, const SpotScore&) = default;
};
std::optional<SpotScore> score_spot_cell(const world::WalkMap& map, const SpotCandidate& candidate, std::int32_t col,
                                         std::int32_t row);
bool better_spot_cell(const SpotScore& a, const SpotScore& b);

// The candidate's spot: its best footprint cell, or its centre cell when no
// cell finds a free point.
InsideSpot find_inside_spot(const world::WalkMap& map, const SpotCandidate& candidate);

}  // namespace tw::core::house
