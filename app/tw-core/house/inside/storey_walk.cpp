/*
 * Turns one storey of a house's inside into walk cells and placed furniture on a chunk, then picks
 * the cell each piece with an action is used from. The grid writer fills the chunk's heights from
 * the covered half-modules, walls and stairs. The furnishing step adds the pieces' draw groups to
 * the same chunk and queues those with an action as candidates. Scoring a candidate needs a walk
 * map with the storey's floor in it, so candidates wait in a list until that map exists.
 */
#include "tw-core/house/inside/storey_walk.hpp"

#include <algorithm>

#include <fmt/format.h>

#include "tw-core/house/spot_scripts.hpp"

namespace tw::core::house {
namespace {

// Cells outside the 128 by 128 grid are dropped. Without the test, column 128 of row 0 would give
// index 128, which is column 0 of row 1.
void set_cell(edit::ChunkModel& chunk, std::int32_t c, std::int32_t r, std::uint16_t value) {
  if (c < 0 || r < 0 || c >= 128 || r >= 128) return;
  chunk.heights[static_cast<std::size_t>(c + 128 * r)] = value;
}

void set_half_module(edit::ChunkModel& chunk, const InsideGrid& grid, HalfModule h, std::uint16_t value) {
  const std::int32_t c0 = grid.col(h.x), r0 = grid.row(h.z);
  for (std::int32_t j = 0; j < grid.k; ++j)
    for (std::int32_t i = 0; i < grid.k; ++i) set_cell(chunk, c0 + i, r0 + j, value);
}

// East gives 1024 and south 2048; an action without a wake side gives 0.
std::uint16_t spot_angle(const Action& action) {
  if (const auto* rest = std::get_if<RestAction>(&action.value)) return static_cast<std::uint16_t>(1024 * static_cast<int>(rest->wake));
  return 0;
}

}  // namespace

// Later passes overwrite earlier ones, so the order matters: floor, the ring of walls round it,
// inner walls, then stairs. The stair opening comes after the ring, so no wall is raised round it.
void write_storey_walk_grid(edit::ChunkModel& chunk, const Inside& inside, const InsideGrid& grid,
                            std::int8_t storey, const StoreyCells& cells) {
  chunk.heights.assign(16384, kWalkNoFloor);
  chunk.zones.assign(16384, 1);
  for (const HalfModule& h : cells) set_half_module(chunk, grid, h, kWalkFloor);
  std::vector<std::uint16_t> floor = chunk.heights;
  const auto is_floor = [&](std::int32_t c, std::int32_t r) {
    return c >= 0 && r >= 0 && c < 128 && r < 128 && floor[static_cast<std::size_t>(c + 128 * r)] == kWalkFloor;
  };
  for (std::int32_t r = 0; r < 128; ++r) {
    for (std::int32_t c = 0; c < 128; ++c) {
      if (!is_floor(c, r)) continue;
      // Diagonal neighbours count too, which closes the ring at the corners.
      for (std::int32_t dr = -1; dr <= 1; ++dr)
        for (std::int32_t dc = -1; dc <= 1; ++dc)
          if (!is_floor(c + dc, r + dr)) set_cell(chunk, c + dc, r + dr, kWalkWall);
    }
  }
  for (const InnerWall& wall : inside.walls) {
    if (wall.storey != storey || wall.door) continue;
    const auto [first, second] = inner_wall_cells(wall);
    // An inner wall counts only where the storey covers both sides of it.
    if (!cells.contains(first) || !cells.contains(second)) continue;
    // The wall is one cell thick and takes the first row or column of the second half-module,
    // which keeps k - 1 of its k lines as floor.
    const std::int32_t c0 = grid.col(second.x), r0 = grid.row(second.z);
    for (std::int32_t i = 0; i < grid.k; ++i) {
      if (wall.along == Axis::X) set_cell(chunk, c0 + i, r0, kWalkWall);
      else set_cell(chunk, c0, r0 + i, kWalkWall);
    }
  }
  for (const Stair& stair : inside.stairs) {
    const HalfModule foot{stair.at[0], stair.at[1]};
    // The storey the stair starts on is blocked at the head, one half-module on from the foot; the
    // storey above is opened over the foot.
    if (stair.storey == storey) set_half_module(chunk, grid, step_toward(foot, stair.rises), kWalkWall);
    else if (stair.storey + 1 == storey) set_half_module(chunk, grid, foot, kWalkNoFloor);
  }
}

// On an error, the pieces placed before it stay in the chunk, the lists and the counts.
EditResult<void> place_storey_furniture(edit::ChunkModel& chunk, kit::TextureCache& cache,
                                        const StoreyFurnishing& s, std::vector<PlacedPiece>& pieces,
                                        StoreyCounts& counts, std::vector<SpotCandidate>& candidates) {
  const Inside& inside = *s.inside;
  for (std::size_t index = 0; index < inside.furniture.size(); ++index) {
    const Furniture& piece = inside.furniture[index];
    if (piece.storey != s.storey) continue;
    const auto found = s.props->find(piece.item);
    if (found == s.props->end()) {
      return edit_error("FURNITURE_MISSING", "The {} isn't loaded from the disc.", piece.item);
    }
    const PieceExtent e = prop_extent(found->second, piece.rot);
    const std::int32_t col = s.grid.cell_col(piece.at[0]), row = s.grid.cell_row(piece.at[1]);
    // A cell is 32 units, so half an extent is 16 per cell: a piece 2 cells wide at column 5 has
    // its centre at 160 + 32 = 192.
    const std::int32_t cx = 32 * col + 16 * e.x, cz = 32 * row + 16 * e.z;
    // Recolouring works on a copy, because pieces in differently lit rooms can share one prop. A
    // piece that no room holds keeps the prop's own colours.
    kit::Prefab copy = found->second;
    if (const InsideRoom* room = room_holding(s.rooms, piece_half_module(s.grid, piece, e))) {
      const RoomLight light = room_light(inside, *room, s.windows, s.lamps, s.grid.k);
      recolour_piece(copy, light, {static_cast<float>(cx), static_cast<float>(cz)});
    }
    // This must come before the casts below, where a column of -1 would turn into 255.
    if (col < 0 || row < 0 || col >= 128 || row >= 128) {
      return edit_error("FURNITURE_OFF", "A piece ({}) stands outside the inside area.", piece.item);
    }
    kit::PlacementSpot spot;
    spot.ground = kInsideGround;
    spot.col = static_cast<std::uint8_t>(col);
    spot.row = static_cast<std::uint8_t>(row);
    spot.rot = piece.rot;
    const auto first = static_cast<std::uint32_t>(chunk.groups.size());
    auto report = kit::place_prefab_in_chunk(chunk, copy, spot, cache);
    if (!report) return std::unexpected(std::move(report.error()));
    // The index counts the pieces of all storeys, so it can be used directly on the inside's
    // furniture.
    pieces.push_back({index, first, static_cast<std::uint32_t>(chunk.groups.size())});
    counts.add(*report);
    // The candidate points into the inside's furniture, so that list must not change or go away
    // before the spot is found.
    if (piece.action) candidates.push_back({&piece, col, row, e, cx, cz, s.area});
  }
  return {};
}

std::optional<SpotScore> score_spot_cell(const world::WalkMap& map, const SpotCandidate& c, std::int32_t col,
                                         std::int32_t row) {
  // Map coordinates have their origin in the middle of the chunk: 16 to the cell's centre less
  // half of 128 × 32 gives -2032.
  const std::int32_t x = 32 * col - 2032, z = 32 * row - 2032;
  const auto free = find_free_spot_near(map, x, z);
  if (!free) return std::nullopt;
  SpotScore score;
  score.col = col;
  score.row = row;
  if (const auto* rest = std::get_if<RestAction>(&c.piece->action->value)) {
    bool on_edge = false;
    // Rows grow northward and columns eastward, so north and east are the footprint's last row and
    // column, south and west its first.
    switch (rest->wake) {
      case Side::North: on_edge = row == c.row + c.extent.z - 1; break;
      case Side::East: on_edge = col == c.col + c.extent.x - 1; break;
      case Side::South: on_edge = row == c.row; break;
      case Side::West: on_edge = col == c.col; break;
    }
    score.off = on_edge ? 0 : 1;
  }
  const std::int64_t px = free->at.x - x, pz = free->at.z - z;
  score.d1 = px * px + pz * pz;
  const std::int64_t qx = 32 * col + 16 - c.cx, qz = 32 * row + 16 - c.cz;
  score.d2 = qx * qx + qz * qz;
  return score;
}

// Column and row close the comparison, so two different cells never tie and the scan order doesn't
// affect the choice.
bool better_spot_cell(const SpotScore& a, const SpotScore& b) { return a < b; }

InsideSpot find_inside_spot(const world::WalkMap& map, const SpotCandidate& c) {
  std::optional<SpotScore> best;
  for (std::int32_t r = c.row; r < c.row + c.extent.z; ++r) {
    for (std::int32_t col = c.col; col < c.col + c.extent.x; ++col) {
      const auto score = score_spot_cell(map, c, col, r);
      if (score && (!best || better_spot_cell(*score, *best))) best = score;
    }
  }
  // With an even extent the centre lies on a cell border and the division picks the higher cell:
  // 192 / 32 = 6 for columns 5 and 6.
  const std::int32_t col = best ? best->col : c.cx / 32;
  const std::int32_t row = best ? best->row : c.cz / 32;
  return InsideSpot{c.piece->item, *c.piece->action, c.area, spot_angle(*c.piece->action),
                    static_cast<std::uint8_t>(col), static_cast<std::uint8_t>(row)};
}

}  // namespace tw::core::house
