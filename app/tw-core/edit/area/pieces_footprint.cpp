/*
 * Maps polygons, boxes and moves of a chunk onto a 128 by 128 grid of cells, each 32 units wide,
 * with the origin at the low corner of column 64, row 64. A cell is stored in a CellSet as row *
 * 128 + column, where x gives the column and z the row. Such sets choose the ground cells that
 * decide a moved piece's rest height, or gather what the moves that aren't copies leave behind. No
 * state is kept between calls, and move.piece must be a valid index into `pieces`.
 */
#include "tw-core/edit/area/pieces_footprint.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>

namespace tw::core::edit {
namespace {

constexpr std::int32_t kSide = 128;

// Plain division rounds towards zero, so one is taken off when there is a remainder and the signs
// differ: -1 / 32 gives -1, not 0.
std::int32_t floor_div_footprint(std::int32_t a, std::int32_t b) { return a / b - ((a % b != 0) && ((a < 0) != (b < 0))); }
std::int32_t ceil_div(std::int32_t a, std::int32_t b) { return -floor_div_footprint(-a, b); }

// Cells off the grid are dropped silently. Without the column check, column 128 would turn into
// column 0 of the next row.
void add_cell(CellSet& out, std::int32_t column, std::int32_t row) {
  if (column >= 0 && column < kSide && row >= 0 && row < kSide) out.insert(static_cast<std::uint32_t>(row * kSide + column));
}

void triangle_cells(const Vertex& a, const Vertex& b, const Vertex& c, CellSet& out) {
  const double x1 = a.x, z1 = a.z, x2 = b.x, z2 = b.z, x3 = c.x, z3 = c.z;
  const double area2 = (z3 - z1) * (x2 - x1) - (x3 - x1) * (z2 - z1);
  // The coordinates are whole numbers, so below 1 means exactly zero: seen from above the triangle
  // is a line or a point, as with an upright wall. Only the cells of its three corners are marked.
  if (std::fabs(area2) < 1.0) {
    for (const Vertex* v : {&a, &b, &c}) add_cell(out, (v->x >> 5) + 64, (v->z >> 5) + 64);
    return;
  }
  const std::int32_t min_x = std::min({a.x, b.x, c.x}), max_x = std::max({a.x, b.x, c.x});
  const std::int32_t min_z = std::min({a.z, b.z, c.z}), max_z = std::max({a.z, b.z, c.z});
  const std::int32_t c0 = std::max(0, (min_x >> 5) + 64), c1 = std::min(127, (max_x >> 5) + 64);
  const std::int32_t r0 = std::max(0, (min_z >> 5) + 64), r1 = std::min(127, (max_z >> 5) + 64);
  const auto edge = [](double ax, double az, double bx, double bz, double px, double pz) {
    return (bx - ax) * (pz - az) - (bz - az) * (px - ax);
  };
  for (std::int32_t row = r0; row <= r1; ++row) {
    // Tests the centre of the cell: row 64 gives 2048 - 2048 + 16 = 16, the middle of 0 to 32. A
    // triangle with some area that covers no centre adds no cell.
    const double pz = row * 32 - 2048 + 16;
    for (std::int32_t column = c0; column <= c1; ++column) {
      const double px = column * 32 - 2048 + 16;
      const double e0 = edge(x3, z3, x1, z1, px, pz);
      const double e1 = edge(x1, z1, x2, z2, px, pz);
      const double e2 = edge(x2, z2, x3, z3, px, pz);
      // Either sign is accepted, so the winding doesn't matter. A centre right on an edge counts
      // as inside, and the set absorbs it when two triangles share that edge.
      if ((e0 >= 0 && e1 >= 0 && e2 >= 0) || (e0 <= 0 && e1 <= 0 && e2 <= 0)) add_cell(out, column, row);
    }
  }
}

// Halves round away from zero (2.5 to 3, -2.5 to -3), NaN becomes 0 and values outside int32 stop
// at its limits, because casting them directly would be undefined.
std::int32_t nearest_whole(float h) {
  if (std::isnan(h)) return 0;
  const double r = std::round(static_cast<double>(h));
  if (r >= static_cast<double>(std::numeric_limits<std::int32_t>::max())) return std::numeric_limits<std::int32_t>::max();
  if (r <= static_cast<double>(std::numeric_limits<std::int32_t>::min())) return std::numeric_limits<std::int32_t>::min();
  return static_cast<std::int32_t>(r);
}

}  // namespace

// The box only widens, so whatever min and max hold beforehand remains part of the result.
void grow_piece_box(ChunkPiece& piece, const ChunkModel& model, PolygonKey key) {
  for (const Position& v : polygon_positions(model, polygon_at(model, key))) {
    for (std::size_t a = 0; a < 3; ++a) {
      piece.min[a] = std::min(piece.min[a], v[a]);
      piece.max[a] = std::max(piece.max[a], v[a]);
    }
  }
}

void polygon_footprint_cells(const std::vector<Vertex>& vertices, const ChunkPolygon& polygon, CellSet& out) {
  const auto& i = polygon.indices;
  triangle_cells(vertices[i[0]], vertices[i[1]], vertices[i[2]], out);
  // The corners of a quad run in strip order, not around the rim: 0, 1, 2 and 1, 3, 2 share the
  // diagonal from 1 to 2.
  if (polygon.corners == 4) triangle_cells(vertices[i[1]], vertices[i[3]], vertices[i[2]], out);
}

CellSet piece_footprint_cells(const ChunkModel& model, const std::vector<PolygonKey>& polygons) {
  CellSet out;
  for (const PolygonKey& key : polygons) polygon_footprint_cells(model.vertices, polygon_at(model, key), out);
  return out;
}

CellSet piece_box_cells(const ChunkPiece& piece) {
  const auto span = [](std::int32_t lo, std::int32_t hi) {
    const std::int32_t first = floor_div_footprint(lo + 2048, 32);
    // The upper edge is exclusive: lo 0 and hi 32 cover cell 64 alone, while hi 33 adds cell 65.
    // For a flat box at 32 the ceiling gives 64, below `first`, and max keeps it at cell 65.
    const std::int32_t last = std::max(first, ceil_div(hi + 2048, 32) - 1);
    return std::pair{first, last};
  };
  const auto [c0, c1] = span(piece.min[0], piece.max[0]);
  const auto [r0, r1] = span(piece.min[2], piece.max[2]);
  CellSet out;
  for (std::int32_t row = std::max(r0, 0); row <= std::min(r1, kSide - 1); ++row) {
    for (std::int32_t column = std::max(c0, 0); column <= std::min(c1, kSide - 1); ++column) add_cell(out, column, row);
  }
  return out;
}

// Collects the neighbours in all eight directions that aren't in `cells` themselves. Cell 0 alone
// gives 1, 128 and 129, as the rest lie off the grid.
CellSet cell_border(const CellSet& cells) {
  CellSet out;
  for (std::uint32_t cell : cells) {
    const auto row = static_cast<std::int32_t>(cell / kSide);
    const auto column = static_cast<std::int32_t>(cell % kSide);
    for (std::int32_t dr = -1; dr <= 1; ++dr) {
      for (std::int32_t dc = -1; dc <= 1; ++dc) {
        if (dr == 0 && dc == 0) continue;
        const std::int32_t r = row + dr, c = column + dc;
        if (r < 0 || r >= kSide || c < 0 || c >= kSide) continue;
        const auto n = static_cast<std::uint32_t>(r * kSide + c);
        if (!cells.contains(n)) out.insert(n);
      }
    }
  }
  return out;
}

std::optional<std::int32_t> mode_ground_height(const GroundGrid& grid, const CellSet& cells) {
  std::map<std::int32_t, std::uint32_t> counts;
  for (std::uint32_t cell : cells) {
    // Heights are rounded before counting, so 9.6 and 10.4 both vote for 10. Cells without ground
    // don't vote, and if none votes the result is nullopt.
    if (cell < grid.cells.size() && grid.cells[cell]) ++counts[nearest_whole(*grid.cells[cell])];
  }
  std::optional<std::int32_t> best;
  std::uint32_t best_count = 0;
  for (const auto& [height, count] : counts) {  // ascending: the first of equal counts is the smaller
    if (count > best_count) {
      best = height;
      best_count = count;
    }
  }
  return best;
}

std::optional<std::int32_t> mode_ground_height(const GroundGrid& grid, CellSet&& cells) {
  const CellSet taken = std::move(cells);
  // `taken` has a name and so selects the const reference overload; passing an rvalue on would
  // call this same function again.
  return mode_ground_height(grid, taken);
}

// Gives one height per move, in the order of `moves`, copies included. The ground around the piece
// decides first, then the ground beneath it, and with neither the piece's own max y is used.
std::vector<std::int32_t> piece_rest_height(const ChunkModel& model, const std::vector<ChunkPiece>& pieces,
                                            const GroundGrid& grid, const std::vector<ResolvedMove>& moves) {
  std::vector<std::int32_t> out;
  out.reserve(moves.size());
  for (const ResolvedMove& move : moves) {
    const ChunkPiece& piece = pieces[move.piece];
    const CellSet footprint = piece_footprint_cells(model, piece.polygons);
    auto level = mode_ground_height(grid, cell_border(footprint));
    if (!level) level = mode_ground_height(grid, footprint);
    out.push_back(level ? *level : piece.max[1]);
  }
  return out;
}

CellSet leaving_piece_cells(const ChunkModel& model, const std::vector<ChunkPiece>& pieces,
                            const std::vector<ResolvedMove>& moves) {
  CellSet out;
  for (const ResolvedMove& move : moves) {
    // A copy leaves its original in place, so nothing is vacated.
    if (move.copy) continue;
    for (const PolygonKey& key : pieces[move.piece].polygons) {
      polygon_footprint_cells(model.vertices, polygon_at(model, key), out);
    }
  }
  return out;
}

CellSet leaving_piece_box_cells(const std::vector<ChunkPiece>& pieces, const std::vector<ResolvedMove>& moves) {
  CellSet out;
  for (const ResolvedMove& move : moves) {
    if (move.copy) continue;
    out.merge(piece_box_cells(pieces[move.piece]));
  }
  return out;
}

std::unordered_set<PolygonKey, PolygonKeyHash> leaving_polygons(const std::vector<PolygonKey>& first,
                                                                const std::vector<PolygonKey>& second,
                                                                const std::vector<ChunkPiece>& pieces,
                                                                const std::vector<ResolvedMove>& moves) {
  // The result is a union, so a polygon that is named in both lists or also belongs to a moved
  // piece appears once.
  std::unordered_set<PolygonKey, PolygonKeyHash> out(first.begin(), first.end());
  for (const ResolvedMove& move : moves) {
    if (!move.copy) out.insert(pieces[move.piece].polygons.begin(), pieces[move.piece].polygons.end());
  }
  out.insert(second.begin(), second.end());
  return out;
}

std::vector<std::uint32_t> unflagged_members(const CellSet& set, const std::vector<bool>& flags) {
  std::vector<std::uint32_t> out;
  for (std::uint32_t i : set) {
    // A member beyond the end of `flags` counts as unflagged, and the size test must come first to
    // keep the lookup in range.
    if (i >= flags.size() || !flags[i]) out.push_back(i);
  }
  return out;
}

}  // namespace tw::core::edit
