/*
 * Checks route legs against a storey's plan and turns a list of stops into walk words. Both halves
 * run a leg the same way, diagonal first and then straight: step_path spells it out cell by cell
 * for route_leg_clear, while resident_walk_program derives it from the coordinate differences.
 * Writing a program doesn't check its legs, so a caller that needs a clear route has to test each
 * leg itself.
 */
#include "tw-core/house/inside/routes.hpp"

#include <algorithm>
#include <cstdlib>

#include "tw-core/house/inside/storeys.hpp"

namespace tw::core::house {

namespace {

// C++ division rounds toward zero, which would put cell -1 in half-module 0; with b = 2 the
// quotient 0 and remainder -1 give -1 here.
std::int32_t floor_div(std::int32_t a, std::int32_t b) {
  const std::int32_t q = a / b;
  return (a % b != 0 && (a < 0) != (b < 0)) ? q - 1 : q;
}

std::int32_t sign(std::int32_t v) { return (v > 0) - (v < 0); }

struct WalkMove {
  std::uint8_t direction = 0;
  std::uint32_t units = 0;
};

}  // namespace

HalfModule cell_half_module(InsideCell cell, std::int32_t k) {
  if (k <= 0) k = 1;
  return {static_cast<std::int16_t>(floor_div(cell.col, k)), static_cast<std::int16_t>(floor_div(cell.row, k))};
}

std::set<InsideCell> furniture_cells(std::span<const Furniture> furniture, std::int8_t storey) {
  std::set<InsideCell> out;
  for (const Furniture& piece : furniture) {
    if (piece.storey != storey) continue;
    const auto size = furniture_footprint(piece.item);
    if (!size) continue;
    const PieceExtent e = piece_extent(*size, piece.rot);
    for (int j = 0; j < e.z; ++j)
      for (int i = 0; i < e.x; ++i) out.insert({piece.at[0] + i, piece.at[1] + j});
  }
  return out;
}

std::vector<InsideCell> step_path(InsideCell from, InsideCell to) {
  std::vector<InsideCell> out{from};
  InsideCell at = from;
  while (at != to) {
    at.col += sign(to.col - at.col);
    at.row += sign(to.row - at.row);
    out.push_back(at);
  }
  return out;
}

bool route_leg_clear(const StoreyCells& cells, const WallEdges& walls, const std::set<InsideCell>& furniture,
                     std::int32_t k, InsideCell from, InsideCell to) {
  const std::vector<InsideCell> path = step_path(from, to);
  for (const InsideCell& c : path) {
    if (c.col < 0 || c.row < 0) return false;
    if (!cells.contains(cell_half_module(c, k)) || furniture.contains(c)) return false;
  }
  // Looks up one ordered pair, so walls has to hold each edge in both directions.
  const auto walled = [&](HalfModule a, HalfModule b) { return walls.contains({a, b}); };
  for (std::size_t i = 1; i < path.size(); ++i) {
    const HalfModule h1 = cell_half_module(path[i - 1], k);
    const HalfModule h2 = cell_half_module(path[i], k);
    if (h1 == h2) continue;
    if (h1.x == h2.x || h1.z == h2.z) {
      if (walled(h1, h2)) return false;
      continue;
    }
    // Both axes changed, so the step crosses a half-module corner. It passes if one of the two
    // half-modules beside that corner exists and neither edge through it is walled.
    const HalfModule first{h2.x, h1.z};
    const HalfModule second{h1.x, h2.z};
    const bool through_first = cells.contains(first) && !walled(h1, first) && !walled(first, h2);
    const bool through_second = cells.contains(second) && !walled(h1, second) && !walled(second, h2);
    if (!through_first && !through_second) return false;
  }
  return true;
}

std::optional<std::vector<std::uint16_t>> resident_walk_program(InsideCell start, std::span<const Cell> stops) {
  std::vector<std::uint16_t> words;
  if (stops.empty()) return words;
  std::vector<WalkMove> out;
  InsideCell at = start;
  for (const Cell& stop : stops) {
    const InsideCell to = inside_cell(stop);
    const std::int32_t dx = to.col - at.col, dz = to.row - at.row;
    const std::int32_t d = std::min(std::abs(dx), std::abs(dz));
    // From [0, 0] to [3, 1], d is 1: 16 units in direction 1, then rx = 2 gives 16 units in
    // direction 2.
    if (d > 0) {
      const std::uint8_t dir = dx > 0 ? (dz > 0 ? 1 : 3) : (dz > 0 ? 7 : 5);
      out.push_back({dir, static_cast<std::uint32_t>(16 * d)});
    }
    const std::int32_t rx = dx - sign(dx) * d, rz = dz - sign(dz) * d;
    if (rx != 0) out.push_back({static_cast<std::uint8_t>(rx > 0 ? 2 : 6), static_cast<std::uint32_t>(8 * std::abs(rx))});
    if (rz != 0) out.push_back({static_cast<std::uint8_t>(rz > 0 ? 0 : 4), static_cast<std::uint32_t>(8 * std::abs(rz))});
    at = to;
  }
  const auto write = [&words](const WalkMove& m) {
    words.push_back(static_cast<std::uint16_t>(0x1000 + m.direction));
    for (std::uint32_t left = m.units; left > 0;) {
      const std::uint32_t n = std::min<std::uint32_t>(left, 255);
      words.push_back(static_cast<std::uint16_t>(0x2000 + n));
      left -= n;
    }
  };
  const auto pause = [&words] { words.insert(words.end(), {0x8000, 0x205A, 0x8004}); };
  words.push_back(0x8004);
  for (const WalkMove& m : out) write(m);
  pause();
  // Directions are eighths of a turn, so flipping bit 2 reverses one: 1 becomes 5, 2 becomes 6.
  // Taking the moves last to first retraces the same cells.
  for (auto it = out.rbegin(); it != out.rend(); ++it) write({static_cast<std::uint8_t>(it->direction ^ 4), it->units});
  pause();
  words.push_back(0x4000);
  // The fixed words come to 8 and the moves are written twice, so the way out may take 26 words: 8
  // + 2 * 26 = 60.
  if (words.size() > kWalkProgramWords) return std::nullopt;
  return words;
}

}  // namespace tw::core::house
