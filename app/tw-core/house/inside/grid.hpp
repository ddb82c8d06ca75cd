#pragma once
// The walk-cell grid a house's inside is built on: k walk cells of 32 units
// along one side of a half-module (the inside's scale over 50, at least 2),
// and the origin half-module, the smallest column and row any storey covers.
// Walk-cell column 0 (and row 0) is a margin: half-module hx starts at walk
// cell (hx - x0)·k + 1, builder unit 32 times that; a chunk coordinate is
// builder units less 2048.

#include <cstdint>
#include <span>

#include "tw-core/house/design.hpp"
#include "tw-core/house/inside/cells.hpp"
#include "tw-core/house/plan.hpp"

namespace tw::core::house {

struct InsideGrid {
  std::int32_t x0 = 0;  // origin column
  std::int32_t z0 = 0;  // origin row
  std::int32_t k = 2;   // step: walk cells a half-module

  // The first walk cell of half-module column hx (row hz).
  std::int32_t col(std::int32_t hx) const { return (hx - x0) * k + 1; }
  std::int32_t row(std::int32_t hz) const { return (hz - z0) * k + 1; }
  // Its first builder unit.
  std::int32_t ux(std::int32_t hx) const { return col(hx) * 32; }
  std::int32_t uz(std::int32_t hz) const { return row(hz) * 32; }
  // The walk cell of a piece or resident at inside cell [c, r].
  std::int32_t cell_col(std::int32_t c) const { return c - k * x0 + 1; }
  std::int32_t cell_row(std::int32_t r) const { return r - k * z0 + 1; }
  friend bool operator==(const InsideGrid&, const InsideGrid&) = default;
};

// scale / 50, at least 2: 100 gives 2, 150 gives 3, 200 gives 4, 149 gives 2.
std::int32_t inside_step(std::uint8_t scale);

// The origin over the cells of every storey given, (0, 0) when none has a
// cell, with the step of `scale`.
InsideGrid inside_grid_of(std::span<const StoreyCells> storeys, std::uint8_t scale);

// The same over the design's storey list (the cellar only with a cellar);
// the step of the default scale for a design without an inside.
InsideGrid inside_cell_origin(const HouseDesign& design, const ModuleMap& map);

}  // namespace tw::core::house
