#pragma once
// Walk cells under polygons and pieces, their borders, and the ground level
// read off a ground grid.

#include <cstdint>
#include <optional>
#include <unordered_set>
#include <vector>

#include "tw-core/edit/area/pieces_kinds.hpp"
#include "tw-core/edit/area/pieces_types.hpp"

namespace tw::core::edit {

void polygon_footprint_cells(const std::vector<Vertex>& vertices, const ChunkPolygon& polygon, CellSet& out);
CellSet piece_footprint_cells(const ChunkModel& model, const std::vector<PolygonKey>& polygons);
CellSet piece_box_cells(const ChunkPiece& piece);
CellSet cell_border(const CellSet& cells);
// The whole-number height met most often (ties to the smaller); none when no
// cell of the set has a height.
std::optional<std::int32_t> mode_ground_height(const GroundGrid& grid, const CellSet& cells);
std::optional<std::int32_t> mode_ground_height(const GroundGrid& grid, CellSet&& cells);
std::vector<std::int32_t> piece_rest_height(const ChunkModel& model, const std::vector<ChunkPiece>& pieces,
                                            const GroundGrid& grid, const std::vector<ResolvedMove>& moves);
CellSet leaving_piece_cells(const ChunkModel& model, const std::vector<ChunkPiece>& pieces,
                            const std::vector<ResolvedMove>& moves);
CellSet leaving_piece_box_cells(const std::vector<ChunkPiece>& pieces, const std::vector<ResolvedMove>& moves);
std::unordered_set<PolygonKey, PolygonKeyHash> leaving_polygons(const std::vector<PolygonKey>& first,
                                                                const std::vector<PolygonKey>& second,
                                                                const std::vector<ChunkPiece>& pieces,
                                                                const std::vector<ResolvedMove>& moves);
// Members of `set`, ascending, whose flag is false (a missing flag is false).
std::vector<std::uint32_t> unflagged_members(const CellSet& set, const std::vector<bool>& flags);

}  // namespace tw::core::edit
