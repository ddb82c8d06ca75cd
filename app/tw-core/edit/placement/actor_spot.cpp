/*
 * Turns a cell of the walk grid into the position an actor takes there. The cell is range-checked
 * first, then its centre is probed in the walk map; a probe that finds no floor becomes an error
 * built from the map's own explanation.
 */
#include "tw-core/edit/placement/actor_spot.hpp"

#include "tw-core/world/walk_reach.hpp"

namespace tw::core::edit::placement {

EditResult<void> check_chunk_cell(std::uint32_t col, std::uint32_t row) {
  if (col >= 128 || row >= 128) return edit_error("CHUNK_CELL", "Cell {}, {} is outside the 128 × 128 grid.", col, row);
  return {};
}

EditResult<CellSpot> actor_spot_of_cell(const world::WalkMap& map, std::uint32_t col, std::uint32_t row) {
  if (auto cell = check_chunk_cell(col, row); !cell) return std::unexpected(cell.error());
  // Cells are 32 units wide: column 0 gives -2032 and column 127 gives 127 * 32 - 2032 = 2032. The
  // range check above has to come first, since it keeps the result within int16.
  const auto x = static_cast<std::int16_t>(col * 32 - 2032);
  const auto z = static_cast<std::int16_t>(row * 32 - 2032);
  const world::WalkProbe probe = world::probe_walk_cell(map, x, z);
  if (const auto* floor = std::get_if<world::probe::Floor>(&probe)) return CellSpot{x, floor->height, z};
  const char* code = std::holds_alternative<world::probe::WallTop>(probe) ? "ACTOR_ON_WALL" : "ACTOR_NOT_WALKABLE";
  return edit_error(code, "{} Place the actor on the floor.", world::explain_box_reach(probe, x, z));
}

}  // namespace tw::core::edit::placement
