#pragma once
// Where a resident walks: the cells it passes between two stops, whether a
// leg of its route is free of walls, furniture and gaps on the plan, and the
// walk program (16-bit words) that drives it out along its stops and back.

#include <cstdint>
#include <optional>
#include <set>
#include <span>
#include <vector>

#include "tw-core/house/design.hpp"
#include "tw-core/house/inside/cells.hpp"

namespace tw::core::house {

// An inside cell [col, row]; ordered by col, then row.
struct InsideCell {
  std::int32_t col = 0;
  std::int32_t row = 0;
  friend auto operator<=>(const InsideCell&, const InsideCell&) = default;
};
inline InsideCell inside_cell(const Cell& c) { return {c[0], c[1]}; }

// The half-module of a cell at scale factor k (floor division).
HalfModule cell_half_module(InsideCell cell, std::int32_t k);

// The cells every piece of `storey` the stock knows covers: [col + i, row + j]
// for i below its x-extent and j below its z-extent (columns and rows, swapped
// for an odd rot).
std::set<InsideCell> furniture_cells(std::span<const Furniture> furniture, std::int8_t storey);

// Diagonally until one coordinate matches, then straight; both ends included.
std::vector<InsideCell> step_path(InsideCell from, InsideCell to);

bool route_leg_clear(const StoreyCells& cells, const WallEdges& walls, const std::set<InsideCell>& furniture,
                     std::int32_t k, InsideCell from, InsideCell to);

// At most this many words, the last one included.
inline constexpr std::size_t kWalkProgramWords = 60;

// 0x8004, the moves out, 0x8000 0x205A 0x8004, the moves back, the same three,
// 0x4000; a move is 0x1000 + direction then 0x2000 + n words of up to 255
// units (8 a straight cell, 16 a diagonal one). Empty without stops; none
// past the word limit.
std::optional<std::vector<std::uint16_t>> resident_walk_program(InsideCell start, std::span<const Cell> stops);

}  // namespace tw::core::house
