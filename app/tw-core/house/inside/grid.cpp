/*
 * Finds the smallest half-module column and row a house's storeys cover and pairs them with the
 * walk-cell step of its scale.
 */
#include "tw-core/house/inside/grid.hpp"

#include <algorithm>
#include <optional>
#include <vector>

#include "tw-core/house/inside/storeys.hpp"

namespace tw::core::house {

std::int32_t inside_step(std::uint8_t scale) { return std::max<std::int32_t>(2, scale / 50); }

InsideGrid inside_grid_of(std::span<const StoreyCells> storeys, std::uint8_t scale) {
  std::optional<std::int32_t> x0, z0;
  for (const StoreyCells& cells : storeys) {
    for (const HalfModule& h : cells) {
      // Column and row are minimised apart: cells (3, 7) and (5, 2) give the origin (3, 2), which
      // need not be a cell itself.
      x0 = std::min<std::int32_t>(x0.value_or(h.x), h.x);
      z0 = std::min<std::int32_t>(z0.value_or(h.z), h.z);
    }
  }
  return InsideGrid{x0.value_or(0), z0.value_or(0), inside_step(scale)};
}

InsideGrid inside_cell_origin(const HouseDesign& design, const ModuleMap& map) {
  std::vector<StoreyCells> storeys;
  for (const std::int8_t storey : inside_storey_list(design)) storeys.push_back(storey_cells(design, map, storey));
  return inside_grid_of(storeys, design.inside ? design.inside->scale : Inside{}.scale);
}

}  // namespace tw::core::house
