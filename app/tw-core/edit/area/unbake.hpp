#pragma once
// Rebuilding a chunk after piece moves: each named piece is moved by whole
// walk cells, turned by quarter turns, set onto the ground (or held), copied
// or deleted; vacated ground is filled, seams are welded, walk heights are
// brought up to date and the vertex pool is compacted.

#include <cstdint>
#include <optional>
#include <vector>

#include "tw-core/edit/area/pieces_types.hpp"
#include "tw-core/json/fields.hpp"

namespace tw::core::edit {

struct UnbakeReport {
  std::vector<std::int16_t> lifts;  // one per move: 0 for a delete or a hold
  std::uint64_t refilled_cells = 0;
  std::uint64_t patch_polygons = 0;
  std::uint64_t covered_ground_removed = 0;
  std::uint64_t moved_polygons = 0;
  std::uint64_t copied_polygons = 0;
  std::uint64_t deleted_polygons = 0;
  std::uint64_t settle_count = 0;
  std::uint64_t rederived_cells = 0;
  std::uint64_t carried_cells = 0;
  friend bool operator==(const UnbakeReport&, const UnbakeReport&) = default;
};

// The re-bake counts as an edit's reply gives them: the same counts as
// `UnbakeReport`, under the names the pages read.
struct RebakeReport {
  std::uint64_t filled_cells = 0;
  std::uint64_t fill_polygons = 0;
  std::uint64_t cut_polygons = 0;
  std::uint64_t moved_polygons = 0;
  std::uint64_t copied_polygons = 0;
  std::uint64_t deleted_polygons = 0;
  std::uint64_t welded_polygons = 0;
  std::uint64_t cleared_cells = 0;
  std::uint64_t written_cells = 0;
  std::vector<std::int16_t> lifts;

  static constexpr auto json_record() {
    using namespace tw::core::json;
    return record<RebakeReport>(
        "RebakeReport", field("filledCells", &RebakeReport::filled_cells),
        field("fillPolygons", &RebakeReport::fill_polygons), field("cutPolygons", &RebakeReport::cut_polygons),
        field("movedPolygons", &RebakeReport::moved_polygons),
        field("copiedPolygons", &RebakeReport::copied_polygons),
        field("deletedPolygons", &RebakeReport::deleted_polygons),
        field("weldedPolygons", &RebakeReport::welded_polygons),
        field("clearedCells", &RebakeReport::cleared_cells), field("writtenCells", &RebakeReport::written_cells),
        field("lifts", &RebakeReport::lifts));
  }
  friend bool operator==(const RebakeReport&, const RebakeReport&) = default;
};

// The one mapping from the rebuild's counts to the reply's: refilled cells,
// patch polygons, covered ground removed, moved, copied and deleted
// polygons, welded (split) polygons, re-derived cells and carried cells, in
// that order, then the lifts.
RebakeReport rebake_report(const UnbakeReport& report);

struct UnbakeResult {
  ChunkModel model;
  UnbakeReport report;
};

// The cell-snapped frame of a piece and a move: the snapped corner, the
// snapped size, the offset and the quarter turns.
struct PieceTransform {
  std::int32_t x0 = 0;
  std::int32_t z0 = 0;
  std::int32_t w = 0;
  std::int32_t h = 0;
  std::int32_t ox = 0;
  std::int32_t oz = 0;
  std::uint8_t q = 0;

  std::array<std::int32_t, 2> apply(std::int32_t x, std::int32_t z) const;
};

PieceTransform piece_transform(const ChunkPiece& piece, const ResolvedMove& move);
// The walk cell at the moved square's minimum corner; none outside the chunk.
std::optional<std::uint32_t> move_cell(const PieceTransform& t, std::uint32_t cell);

// Never changes `model`; errors: UNBAKE_PIECE, UNBAKE_COPY, UNBAKE_FIXED,
// UNBAKE_OUTSIDE (before anything is built), CHUNK_VERTICES, section errors.
EditResult<UnbakeResult> unbake_chunk(const ChunkModel& model, const std::vector<ChunkPiece>& pieces,
                                      const std::vector<ResolvedMove>& moves);

}  // namespace tw::core::edit
