#pragma once
// Where an added actor stands when it is put on a cell of a chunk's walk
// grid: the cell's centre, on the floor there.

#include <cstdint>

#include "tw-core/error/edit_error.hpp"
#include "tw-core/world/walk_map.hpp"

namespace tw::core::edit::placement {

struct CellSpot {
  std::int16_t x = 0;
  std::int16_t h = 0;
  std::int16_t z = 0;
  friend bool operator==(const CellSpot&, const CellSpot&) = default;
};

// CHUNK_CELL for a cell past the 128 x 128 grid.
EditResult<void> check_chunk_cell(std::uint32_t col, std::uint32_t row);

// CHUNK_CELL for a cell past the 128 x 128 grid; ACTOR_ON_WALL for a step
// beside a wall and ACTOR_NOT_WALKABLE for any other cell without floor, each
// the walk map's explanation followed by " Place the actor on the floor.".
EditResult<CellSpot> actor_spot_of_cell(const world::WalkMap& map, std::uint32_t col, std::uint32_t row);

}  // namespace tw::core::edit::placement
