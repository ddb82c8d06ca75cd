/*
 * Rebuilds a chunk from a list of piece moves, reading from the untouched input and writing to a
 * clone. After validation the leaving polygons are dropped from the clone, vacated ground is
 * patched or refilled, and each remaining move is turned, shifted and lifted into a separate list.
 * That list is welded, the ground under it is removed, and fill and moved polygons become new draw
 * groups. Compaction, fresh walk heights and the heights carried along with pieces come last, in
 * that order. Vertices are only appended until compaction, so input indices stay usable in the
 * clone.
 */
#include "tw-core/edit/area/unbake.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <map>
#include <unordered_map>

#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/edit/area/fill_ground.hpp"
#include "tw-core/edit/area/pieces_footprint.hpp"
#include "tw-core/edit/area/weld.hpp"

namespace tw::core::edit {

namespace {

// 128 by 128 walk cells of 32 units, covering -2048 to 2048 on x and z; a cell's index is row *
// 128 + column.
constexpr std::uint32_t kCellCount = 16384;

// Plain division rounds towards zero, which would put -1 / 32 in cell 0. Rounding down gives -1,
// so move_cell can tell that a square lies outside the chunk.
std::int32_t floor_div_unbake(std::int32_t a, std::int32_t b) {
  std::int32_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

std::int16_t saturate16(std::int64_t v) {
  return static_cast<std::int16_t>(std::clamp<std::int64_t>(v, -32768, 32767));
}

// Twice the x-z area of a polygon's outline (0-1-3-2 for a quad).
std::int64_t twice_area_xz(const std::vector<Vertex>& pool, const ChunkPolygon& p) {
  const std::size_t n = p.corners == 4 ? 4 : 3;
  // The triangle's fourth entry is padding; the modulo by n keeps it from being read.
  const std::array<std::size_t, 4> order = n == 4 ? std::array<std::size_t, 4>{0, 1, 3, 2}
                                                  : std::array<std::size_t, 4>{0, 1, 2, 0};
  std::int64_t sum = 0;
  for (std::size_t k = 0; k < n; ++k) {
    const Vertex& a = pool[p.indices[order[k]]];
    const Vertex& b = pool[p.indices[order[(k + 1) % n]]];
    // The difference of two 16-bit products can reach 2^31, one more than 32 bits can hold, hence
    // the 64-bit sum.
    sum += static_cast<std::int64_t>(a.x) * b.z - static_cast<std::int64_t>(b.x) * a.z;
  }
  // The sign only tells the winding, so it is dropped.
  return sum < 0 ? -sum : sum;
}

CellSet footprint(const std::vector<Vertex>& pool, const ChunkPolygon& p) {
  CellSet out;
  polygon_footprint_cells(pool, p, out);
  return out;
}

// An empty footprint counts as not covered. all_of is true for an empty set, so without the first
// test the erasing below would also take polygons that touch no cell.
bool covered_by(const CellSet& cells, const CellSet& set) {
  return !cells.empty() && std::all_of(cells.begin(), cells.end(), [&](std::uint32_t c) { return set.contains(c); });
}

// Appends clamped vertices to the pool and hands back their indices. It reuses positions it added
// itself but not those already in the pool, so original vertices are not shared with new geometry.
// It keeps a reference to the pool and remembers indices, so it must not be used once the pool is
// compacted.
class VertexAdder {
 public:
  explicit VertexAdder(std::vector<Vertex>& pool) : pool_(pool) {}
  EditResult<std::uint16_t> operator()(std::int32_t x, std::int32_t y, std::int32_t z) {
    const Vertex v{saturate16(x), saturate16(y), saturate16(z)};
    // The casts to unsigned 16 bits stop a negative coordinate from spreading its sign bits over
    // the neighbouring fields of the key.
    const std::uint64_t key = static_cast<std::uint64_t>(static_cast<std::uint16_t>(v.x)) |
                              static_cast<std::uint64_t>(static_cast<std::uint16_t>(v.y)) << 16 |
                              static_cast<std::uint64_t>(static_cast<std::uint16_t>(v.z)) << 32;
    // Looking up before the limit check lets a full pool still serve repeated positions.
    if (const auto it = added_.find(key); it != added_.end()) return it->second;
    if (pool_.size() >= kMaxVertices) {
      return edit_error("CHUNK_VERTICES", "The chunk would hold more than {} vertices.", kMaxVertices);
    }
    pool_.push_back(v);
    const auto index = static_cast<std::uint16_t>(pool_.size() - 1);
    added_.emplace(key, index);
    return index;
  }

 private:
  std::vector<Vertex>& pool_;
  std::unordered_map<std::uint64_t, std::uint16_t> added_;
};

// Stops at the first bad move, in list order, before any geometry is built. The index check comes
// first because the later ones read the piece.
EditResult<void> validate(const std::vector<ChunkPiece>& pieces, const std::vector<ResolvedMove>& moves) {
  for (const ResolvedMove& m : moves) {
    if (m.piece >= pieces.size()) return edit_error("UNBAKE_PIECE", "There is no piece {}.", m.piece);
    if (m.remove && m.copy) return edit_error("UNBAKE_COPY", "A copy of piece {} can't be a delete.", m.piece);
    // A delete needs no room to land, so it skips the remaining checks and is allowed for a fixed
    // piece too.
    if (m.remove) continue;
    const ChunkPiece& piece = pieces[m.piece];
    if (piece.fixed && !m.copy && (m.dc != 0 || m.dr != 0 || m.turns % 4 != 0)) {
      return edit_error("UNBAKE_FIXED", "Piece {} runs into the next chunk; it can't move.", m.piece);
    }
    const PieceTransform t = piece_transform(piece, m);
    // An odd number of quarter turns swaps the width and depth of the landing area.
    const std::int32_t sx = t.q % 2 == 0 ? t.w : t.h, sz = t.q % 2 == 0 ? t.h : t.w;
    const std::int32_t x0 = t.x0 + t.ox, z0 = t.z0 + t.oz;
    // Both ends are inclusive: a 64-wide piece may start at 1984 and end exactly on 2048.
    const auto inside = [](std::int32_t v) { return v >= -2048 && v <= 2048; };
    if (!inside(x0) || !inside(x0 + sx) || !inside(z0) || !inside(z0 + sz)) {
      return edit_error("UNBAKE_OUTSIDE", "Piece {} would leave the chunk; keep it inside.", m.piece);
    }
  }
  return {};
}

// Marks the vertices that polygons use, numbers them in their old order, then rewrites the
// indices. With only 1 and 3 of five vertices in use, they become 0 and 1.
void compact_vertex_pool(ChunkModel& model) {
  std::vector<std::int32_t> renumber(model.vertices.size(), -1);
  for (const DrawGroup& g : model.groups)
    for (const ChunkPolygon& p : g.polygons)
      for (std::size_t k = 0; k < p.corners && k < 4; ++k) renumber[p.indices[k]] = 0;
  std::vector<Vertex> kept;
  for (std::size_t i = 0; i < model.vertices.size(); ++i) {
    if (renumber[i] < 0) continue;
    renumber[i] = static_cast<std::int32_t>(kept.size());
    kept.push_back(model.vertices[i]);
  }
  for (DrawGroup& g : model.groups) {
    for (ChunkPolygon& p : g.polygons) {
      for (std::size_t k = 0; k < 4; ++k) {
        // Corner 0 is renumbered first, so a triangle's spare fourth index copies a valid new
        // index instead of keeping a stale one.
        p.indices[k] = k < p.corners ? static_cast<std::uint16_t>(renumber[p.indices[k]]) : p.indices[0];
      }
    }
  }
  model.vertices = std::move(kept);
}

// A walk height waiting to be written at its destination. `covered` tells whether the source cell
// lay under one of the piece's polygons with area, which decides who wins when two writes meet.
struct CarriedWrite {
  std::uint32_t cell = 0;
  std::uint16_t height = 0;
  bool covered = false;
};

}  // namespace

// Turns the point inside the snapped frame, then adds the offset. The turned frame keeps its
// minimum corner: with w 64, h 32 and q 1, (0, 0) goes to u 32, v 0 and (64, 32) goes to u 0, v
// 64, so the area becomes 32 by 64.
std::array<std::int32_t, 2> PieceTransform::apply(std::int32_t x, std::int32_t z) const {
  const std::int32_t dx = x - x0, dz = z - z0;
  std::int32_t u = dx, v = dz;
  switch (q) {
    case 1: u = h - dz, v = dx; break;
    case 2: u = w - dx, v = h - dz; break;
    case 3: u = dz, v = w - dx; break;
    default: break;
  }
  return {x0 + ox + u, z0 + oz + v};
}

PieceTransform piece_transform(const ChunkPiece& piece, const ResolvedMove& move) {
  PieceTransform t;
  const std::int32_t cx = floor_div_unbake(piece.min[0] + 2048, 32), cz = floor_div_unbake(piece.min[2] + 2048, 32);
  t.x0 = cx * 32 - 2048;
  t.z0 = cz * 32 - 2048;
  // 2079 is 2048 + 31, which rounds the maximum up to a cell line. A piece from 0 to 40 spans
  // cells 64 and 65 and gets w 64.
  t.w = (floor_div_unbake(piece.max[0] + 2079, 32) - cx) * 32;
  t.h = (floor_div_unbake(piece.max[2] + 2079, 32) - cz) * 32;
  t.ox = move.dc * 32;
  t.oz = move.dr * 32;
  t.q = static_cast<std::uint8_t>(move.turns % 4);
  return t;
}

std::optional<std::uint32_t> move_cell(const PieceTransform& t, std::uint32_t cell) {
  const auto x = static_cast<std::int32_t>(cell % 128) * 32 - 2048, z = static_cast<std::int32_t>(cell / 128) * 32 - 2048;
  // A turn can make either corner the smaller one, so both opposite corners are mapped and the
  // minimum taken on each axis.
  const auto a = t.apply(x, z), b = t.apply(x + 32, z + 32);
  const std::int32_t col = floor_div_unbake(std::min(a[0], b[0]) + 2048, 32), row = floor_div_unbake(std::min(a[1], b[1]) + 2048, 32);
  if (col < 0 || col > 127 || row < 0 || row > 127) return std::nullopt;
  return static_cast<std::uint32_t>(row * 128 + col);
}

EditResult<UnbakeResult> unbake_chunk(const ChunkModel& model, const std::vector<ChunkPiece>& pieces,
                                      const std::vector<ResolvedMove>& moves) {
  if (auto ok = validate(pieces, moves); !ok) return std::unexpected(std::move(ok.error()));
  UnbakeReport report;

  const auto leaving = leaving_polygons({}, {}, pieces, moves);
  const CellSet leaving_cover = leaving_piece_cells(model, pieces, moves);
  const CellSet leaving_box = leaving_piece_box_cells(pieces, moves);
  const GroundGrid grid = ground_grid(model);

  ChunkModel work = clone_chunk_model(model);
  // Polygon keys name the group and position in the input. Copying the survivors to a new list
  // keeps those positions valid during the loop, and emptied groups stay in place until the end.
  for (std::size_t g = 0; g < work.groups.size(); ++g) {
    auto& polys = work.groups[g].polygons;
    std::vector<ChunkPolygon> kept;
    kept.reserve(polys.size());
    for (std::size_t i = 0; i < polys.size(); ++i) {
      if (!leaving.contains(PolygonKey{g, i})) kept.push_back(polys[i]);
    }
    polys = std::move(kept);
  }
  const TerrainLattices lattices = build_terrain_lattices(model);
  const std::vector<std::int32_t> bases = piece_rest_height(model, pieces, grid, moves);

  // One adder serves patches, refill and moves, so they share vertices at equal positions.
  VertexAdder adder(work.vertices);
  const AddVertex add = [&adder](std::int32_t x, std::int32_t y, std::int32_t z) { return adder(x, y, z); };

  // Floor patches of leaving moves.
  std::vector<ChunkPolygon> fill;
  for (std::size_t m = 0; m < moves.size(); ++m) {
    // A copy leaves its source where it is, so there is nothing to patch.
    if (moves[m].copy) continue;
    std::vector<ChunkPolygon> polys;
    for (const PolygonKey& key : pieces[moves[m].piece].polygons) polys.push_back(polygon_at(model, key));
    if (auto ok = floor_patches(lattices, model.vertices, polys, bases[m], add, fill); !ok) {
      return std::unexpected(std::move(ok.error()));
    }
  }

  // Walk-cell refill.
  {
    // Samples the clone without the leaving polygons. The patches are still only in `fill`, so a
    // cell they cover does not count as having ground.
    const auto samples = sample_chunk_surfaces(work);
    std::vector<bool> flags(kCellCount, false);
    for (std::size_t c = 0; c < samples.size() && c < kCellCount; ++c) {
      for (const SurfaceSample& s : samples[c]) {
        if (s.flatness >= 0.7f && !std::isnan(s.height)) flags[c] = true;
      }
    }
    const std::vector<std::uint32_t> refill = unflagged_members(leaving_cover, flags);
    const CellSet refill_set(refill.begin(), refill.end());
    // Patches lying wholly on refilled cells would double the refill, so they go, as do those that
    // touch no cell. This has to run before the refill is appended, or the new quads would meet
    // the same test.
    std::erase_if(fill, [&](const ChunkPolygon& p) {
      const CellSet cells = footprint(work.vertices, p);
      return cells.empty() || (!refill_set.empty() && covered_by(cells, refill_set));
    });
    auto n = refill_walk_cells(lattices, grid, refill, add, fill);
    if (!n) return std::unexpected(std::move(n.error()));
    report.refilled_cells = *n;
  }

  // Moves.
  std::vector<ChunkPolygon> moved;
  std::vector<std::int32_t> ordinals;
  CellSet moved_floor;
  std::vector<CarriedWrite> carried;
  for (std::size_t m = 0; m < moves.size(); ++m) {
    const ResolvedMove& move = moves[m];
    const ChunkPiece& piece = pieces[move.piece];
    if (move.remove) {
      report.deleted_polygons += piece.polygons.size();
      // Keeps `lifts` in step with the moves, one entry each.
      report.lifts.push_back(0);
      continue;
    }
    const PieceTransform t = piece_transform(piece, move);
    CellSet moved_cells;
    for (const std::uint32_t c : piece_footprint_cells(model, piece.polygons)) {
      if (const auto d = move_cell(t, c)) moved_cells.insert(*d);
    }
    // The most common ground height around the landing cells; with none found, the piece's own
    // rest height is used and the lift is 0. With a rest height of 0 and ground at -64, the lift
    // is -64.
    const std::int32_t g = mode_ground_height(grid, cell_border(moved_cells)).value_or(bases[m]);
    const std::int32_t lift = move.hold ? 0 : g - bases[m];
    report.lifts.push_back(saturate16(lift));

    CellSet covered;
    for (const PolygonKey& key : piece.polygons) {
      const ChunkPolygon& src = polygon_at(model, key);
      ChunkPolygon out = src;
      bool floor = true;
      for (std::size_t k = 0; k < src.corners && k < 4; ++k) {
        const Vertex& v = model.vertices[src.indices[k]];
        const auto xz = t.apply(v.x, v.z);
        const std::int32_t y = v.y + lift;
        auto index = adder(xz[0], y, xz[1]);
        if (!index) return std::unexpected(std::move(index.error()));
        out.indices[k] = *index;
        // The piece has a floor here if each corner ends less than 5 units from the landing
        // ground, measured after clamping.
        floor = floor && std::abs(work.vertices[*index].y - g) < 5;
      }
      if (floor) polygon_footprint_cells(work.vertices, out, moved_floor);
      // Upright faces have no area seen from above and must not mark cells as covered. Source
      // positions are used because the loop below asks about source cells.
      if (twice_area_xz(model.vertices, src) >= 1) polygon_footprint_cells(model.vertices, src, covered);
      moved.push_back(out);
      // Runs parallel to `moved` and holds the move's number counted from 1.
      ordinals.push_back(static_cast<std::int32_t>(m + 1));
      ++(move.copy ? report.copied_polygons : report.moved_polygons);
    }
    for (const std::uint32_t c : piece_box_cells(piece)) {
      const auto d = move_cell(t, c);
      if (!d) continue;
      std::uint16_t h = model.heights[c];
      // 0 and 0xFFFF are passed on as they are. Others are shifted as signed values: 0xFFD8 is
      // -40, and a lift of -64 makes it -104, stored as 0xFF98.
      if (h != 0 && h != 0xFFFF) {
        h = static_cast<std::uint16_t>(saturate16(static_cast<std::int16_t>(h) + static_cast<std::int64_t>(lift)));
      }
      carried.push_back(CarriedWrite{*d, h, covered.contains(c)});
    }
  }

  std::vector<bool> copies;
  for (const ResolvedMove& m : moves) copies.push_back(m.copy);
  report.settle_count = weld_t_junctions(work, moved, ordinals, copies);

  if (!moved_floor.empty()) {
    for (DrawGroup& group : work.groups) {
      const auto before = group.polygons.size();
      std::erase_if(group.polygons, [&](const ChunkPolygon& p) {
        // The terrain test spares other pieces standing there, and ground that is only partly
        // covered stays whole. The fill list below needs no such test, since it holds nothing but
        // ground.
        return is_terrain_polygon(work, p) && covered_by(footprint(work.vertices, p), moved_floor);
      });
      report.covered_ground_removed += before - group.polygons.size();
    }
    const auto before = fill.size();
    std::erase_if(fill, [&](const ChunkPolygon& p) { return covered_by(footprint(work.vertices, p), moved_floor); });
    report.covered_ground_removed += before - fill.size();
  }

  // New draw groups by 512-unit region: the fill list, then the moved list.
  std::map<std::array<std::int32_t, 2>, std::vector<ChunkPolygon>> regions;
  const auto place = [&](const ChunkPolygon& p) {
    std::int32_t sx = 0, sz = 0;
    const std::int32_t n = p.corners == 4 ? 4 : 3;
    for (std::int32_t k = 0; k < n; ++k) {
      sx += work.vertices[p.indices[static_cast<std::size_t>(k)]].x;
      sz += work.vertices[p.indices[static_cast<std::size_t>(k)]].z;
    }
    // The mean corner picks the region: a mean x of 32 gives (32 + 2048) / 512 = 4. The ordered
    // map makes the sequence of new groups repeatable.
    regions[{floor_div_unbake(sx / n + 2048, 512), floor_div_unbake(sz / n + 2048, 512)}].push_back(p);
  };
  for (const ChunkPolygon& p : fill) place(p);
  for (const ChunkPolygon& p : moved) place(p);
  for (auto& [key, polys] : regions) {
    work.groups.push_back(DrawGroup{std::move(polys), {}});
    // The bounds are refreshed by group index, so the group has to be in the model first.
    refresh_group_bounds(work, work.groups.size() - 1);
  }
  std::erase_if(work.groups, [](const DrawGroup& g) { return g.polygons.empty(); });
  report.patch_polygons = fill.size();
  // From here on `fill` and `moved` hold outdated indices; only the groups inside `work` are
  // renumbered.
  compact_vertex_pool(work);

  // Re-derived walk heights.
  const auto old_bake = bake_walk_heights(model);
  const auto new_bake = bake_walk_heights(work);
  for (std::uint32_t c = 0; c < kCellCount; ++c) {
    const bool left = leaving_cover.contains(c) && leaving_box.contains(c);
    if (left || old_bake[c] != new_bake[c]) {
      work.heights[c] = static_cast<std::uint16_t>(new_bake[c]);
      ++report.rederived_cells;
    }
  }

  // Carried heights: covered writes win over uncovered ones, later over earlier.
  std::stable_partition(carried.begin(), carried.end(), [](const CarriedWrite& w) { return !w.covered; });
  CellSet destinations;
  for (const CarriedWrite& w : carried) {
    work.heights[w.cell] = w.height;
    destinations.insert(w.cell);
  }
  // Counts distinct cells, so two pieces landing on one cell add 1.
  report.carried_cells = destinations.size();

  // Checked last, on the finished chunk; on failure the clone is dropped and the caller gets just
  // the error.
  if (auto sizes = measure_chunk(work); !sizes) return std::unexpected(std::move(sizes.error()));
  return UnbakeResult{std::move(work), std::move(report)};
}

RebakeReport rebake_report(const UnbakeReport& report) {
  // Designated initialisers must follow the declaration order of RebakeReport.
  return RebakeReport{.filled_cells = report.refilled_cells,
                      .fill_polygons = report.patch_polygons,
                      .cut_polygons = report.covered_ground_removed,
                      .moved_polygons = report.moved_polygons,
                      .copied_polygons = report.copied_polygons,
                      .deleted_polygons = report.deleted_polygons,
                      .welded_polygons = report.settle_count,
                      .cleared_cells = report.rederived_cells,
                      .written_cells = report.carried_cells,
                      .lifts = report.lifts};
}

}  // namespace tw::core::edit
