/*
 * Turns painted land tiles into chunk geometry, walk heights and zones, and answers what a tile of
 * a chunk or of its overworld neighbours looks like. Sea quads are recognised by their look and
 * position, and only tiles that have one can be painted. `apply_land_map` checks the map, takes
 * those quads out, rebuilds the rest with the new tiles and cliffs in a working copy, then marks
 * docks, and replaces the caller's model only when every step has succeeded. Rows grow toward
 * north and y is negative upward, so a smaller y is higher.
 */
#include "tw-core/edit/area/land_map.hpp"

#include <algorithm>
#include <cmath>
#include <set>

#include "tw-core/edit/area/chunk_ops.hpp"

namespace tw::core::edit {

namespace {

// Column and row steps to the north, east, south and west. The index doubles as the side number of
// cliffs and docks, so the order must not change.
constexpr std::array<std::array<int, 2>, 4> kLandStep{{{0, 1}, {1, 0}, {0, -1}, {-1, 0}}};

bool on_land_grid(int col, int row) { return col >= 0 && col < 32 && row >= 0 && row < 32; }

// The grid line of a coordinate, when it lies within 3 units of one.
std::optional<int> grid_line(int v) {
  const int g = static_cast<int>(std::round((v + 2048.0) / 128.0));
  if (g < 0 || g > 32) return std::nullopt;
  if (v < g * 128 - 2051 || v > g * 128 - 2045) return std::nullopt;
  return g;
}

// Returns the tile index (row * 32 + col) of a sea quad, or none unless the material matches and
// all four vertices lie at y 0 on grid lines. An index beyond the pool also gives none.
std::optional<std::uint32_t> sea_polygon_tile(const ChunkPolygon& p, const std::vector<Vertex>& pool) {
  if (p.kind != 3 || p.clut != kSeaClut || (p.tpage & 31) != 8) return std::nullopt;
  int xmin = 99, xmax = -1, zmin = 99, zmax = -1;
  for (std::size_t i = 0; i < 4; ++i) {
    if (p.indices[i] >= pool.size()) return std::nullopt;
    const Vertex& v = pool[p.indices[i]];
    if (v.y != 0) return std::nullopt;
    const auto gx = grid_line(v.x), gz = grid_line(v.z);
    if (!gx || !gz) return std::nullopt;
    xmin = std::min(xmin, *gx), xmax = std::max(xmax, *gx);
    zmin = std::min(zmin, *gz), zmax = std::max(zmax, *gz);
  }
  // The box must be exactly one tile wide and deep, which also keeps the lower lines at 31 or less
  // and the index below 1024.
  if (xmax != xmin + 1 || zmax != zmin + 1) return std::nullopt;
  return static_cast<std::uint32_t>(xmin + zmin * 32);
}

const LandTile* painted(const LandMap& map, int col, int row) {
  if (!on_land_grid(col, row)) return nullptr;
  const std::size_t i = static_cast<std::size_t>(row * 32 + col);
  // The size test matters for callers such as `land_tile_corners`, which take a map that hasn't
  // been through `check_land_map`.
  if (i >= map.tiles.size() || map.tiles[i].material == 0) return nullptr;
  return &map.tiles[i];
}

TileCorners corners_of(const LandTile& t) { return tile_corners(t.level, t.ramp, t.drop); }

}  // namespace

EditResult<void> check_land_map(const LandMap& map) {
  if (map.tiles.size() != 1024) {
    return edit_error("LAND_SIZE", "A land map has {} tiles; this one has {}.", 1024, map.tiles.size());
  }
  for (const auto& t : map.tiles) {
    // Unpainted tiles are skipped before the other tests, so whatever level, ramp or drop they
    // carry is accepted.
    if (t.material == 0) continue;
    if (t.material > 7) return edit_error("LAND_MATERIAL", "There is no ground material {}.", t.material);
    if (t.level < -1 || t.level > 7 || (t.ramp != 0 && t.level > 6) || t.ramp > 4 || t.drop > 3) {
      return edit_error("LAND_LEVEL",
                        "Levels go from {} to {} (a ramp rises one more), less up to three 16-unit drops.", -1, 7);
    }
  }
  return {};
}

SeaTiles find_sea_tiles(const ChunkModel& model) {
  SeaTiles out;
  for (std::size_t g = 0; g < model.groups.size(); ++g) {
    const auto& polys = model.groups[g].polygons;
    for (std::size_t i = 0; i < polys.size(); ++i) {
      // When two sea quads cover the same tile, the later one's key replaces the earlier.
      if (auto t = sea_polygon_tile(polys[i], model.vertices)) out[*t] = PolygonKey{g, i};
    }
  }
  return out;
}

std::vector<std::uint8_t> sea_tile_grid(const ChunkModel& model) {
  std::vector<std::uint8_t> grid(1024, 0);
  for (const auto& [tile, key] : find_sea_tiles(model)) grid[tile] = 1;
  return grid;
}

GridHeights grid_point_heights(const std::vector<Vertex>& vertices) {
  GridHeights out;
  for (const auto& v : vertices) {
    const auto gx = grid_line(v.x), gz = grid_line(v.z);
    if (!gx || !gz) continue;
    auto& slot = out.points[static_cast<std::size_t>(*gz * 33 + *gx)];
    // Keeps the highest vertex where several share a grid point. The whole pool is read, whatever
    // polygon uses the vertex; points without one stay empty.
    if (!slot || v.y < *slot) slot = v.y;
  }
  return out;
}

// Tiles off the grid and sea tiles give 0, and a grid point without a vertex counts as height 0.
std::uint64_t grid_tile_corners(const GridHeights& heights, const SeaTiles& sea, int col, int row) {
  if (!on_land_grid(col, row)) return 0;
  if (sea.contains(static_cast<std::uint32_t>(col + row * 32))) return 0;
  auto at = [&](int gx, int gz) -> std::int16_t {
    const auto& p = heights.points[static_cast<std::size_t>(gz * 33 + gx)];
    return p ? *p : 0;
  };
  // Corner order is north-west, north-east, south-east, south-west. Tile 3, 5 reads points 5 * 33
  // + 3 = 168 and 169 on its south edge, 201 and 202 on its north.
  return pack_corners(TileCorners{at(col, row + 1), at(col + 1, row + 1), at(col + 1, row), at(col, row)});
}

// Heights and sea are worked out here once, so the view must be built again after the model
// changes.
LandMapView land_map_view(const ChunkModel& model, std::optional<LandMap> map) {
  LandMapView view;
  view.map = std::move(map);
  view.heights = grid_point_heights(model.vertices);
  view.sea = find_sea_tiles(model);
  return view;
}

// Paint comes first, then sea, then the heights found in the model. A painted material above 7 is
// reported as unpainted but keeps its painted corners.
NeighbourTile land_tile_corners(const LandMapView& view, int col, int row) {
  if (view.map) {
    if (const LandTile* t = painted(*view.map, col, row)) {
      return {t->material > 7 ? kKindUnpainted : t->material, pack_corners(corners_of(*t))};
    }
  }
  if (on_land_grid(col, row) && view.sea.contains(static_cast<std::uint32_t>(col + row * 32))) return {kKindSea, 0};
  return {kKindUnpainted, grid_tile_corners(view.heights, view.sea, col, row)};
}

// Finds the chunk and tile that a position up to one chunk outside chunk `n` falls on. Rows of
// chunks are staggered by half a chunk, so each north or south side meets two chunks, split at
// column 16. From chunk 0, tile 20, -5 is tile 4, 27 of chunk 1.
std::optional<OverworldTile> overworld_step_chunk(std::uint32_t n, int col, int row) {
  if (n >= kOverworldChunks) return std::nullopt;
  // Each run of 36 numbers covers two staggered rows, even numbers in the first and odd in the
  // second; a step of 2 in `k` therefore stays in the same row.
  const int d = static_cast<int>(2 * (n / 36) + (n % 2));
  const int k = static_cast<int>(n % 36);
  auto in = [](int v, int lo, int hi) { return v >= lo && v <= hi; };
  int nc = 0, nr = 0, dk = 0, dd = 0;
  if (in(col, 0, 31) && in(row, 0, 31)) {
    nc = col, nr = row;
  } else if (in(col, 32, 63) && in(row, 0, 31)) {
    nc = col - 32, nr = row, dk = 2;
  } else if (in(col, -32, -1) && in(row, 0, 31)) {
    nc = col + 32, nr = row, dk = -2;
  } else if (in(col, 16, 47) && in(row, -32, -1)) {
    nc = col - 16, nr = row + 32, dk = 1, dd = 1;
  } else if (in(col, -16, 15) && in(row, -32, -1)) {
    nc = col + 16, nr = row + 32, dk = -1, dd = 1;
  } else if (in(col, 16, 47) && in(row, 32, 63)) {
    nc = col - 16, nr = row - 32, dk = 1, dd = -1;
  } else if (in(col, -16, 15) && in(row, 32, 63)) {
    nc = col + 16, nr = row - 32, dk = -1, dd = -1;
  } else {
    return std::nullopt;
  }
  // Adding the modulus again keeps negative steps in range. Going west from chunk 0 gives k = -2,
  // which becomes 34. Diagonal steps change both values by one, so their parities still agree.
  const int k2 = ((k + dk) % 36 + 36) % 36;
  const int d2 = ((d + dd) % 18 + 18) % 18;
  return OverworldTile{static_cast<std::uint32_t>(36 * (d2 / 2) + k2), nc, nr};
}

EditResult<LandReport> apply_land_map(ChunkModel& model, const LandMap& map, const LandNeighbourLookup& neighbour) {
  if (auto ok = check_land_map(map); !ok) return std::unexpected(ok.error());
  LandReport report;
  // With nothing painted the model stays untouched, and the map's zone and docks have no effect.
  if (std::none_of(map.tiles.begin(), map.tiles.end(), [](const LandTile& t) { return t.material != 0; })) {
    return report;
  }
  const SeaTiles sea = find_sea_tiles(model);
  std::set<PolygonKey> removed;
  for (std::uint32_t i = 0; i < 1024; ++i) {
    if (map.tiles[i].material == 0) continue;
    const auto it = sea.find(i);
    if (it == sea.end()) {
      return edit_error("LAND_NOT_SEA", "Tile {}, {} isn't sea: land is painted over the sea only.", i & 31, i >> 5);
    }
    removed.insert(it->second);
  }
  // Taken from the unchanged model, so cliffs and docks are judged against the ground as it was
  // before painting.
  const GridHeights heights = grid_point_heights(model.vertices);

  auto outside = [&](int col, int row) {
    NeighbourTile n = neighbour ? neighbour(col, row) : NeighbourTile{};
    if (n.kind == kKindSea) n.corners = 0;
    return n;
  };
  // Sea and unpainted neighbours count as no material, so the choice of texture sees them the same
  // way as a tile without paint.
  const TileKindLookup kind = [&](int col, int row) -> std::optional<std::uint8_t> {
    if (on_land_grid(col, row)) {
      const auto m = map.tiles[static_cast<std::size_t>(row * 32 + col)].material;
      return m == 0 ? std::nullopt : std::optional<std::uint8_t>(m);
    }
    const auto k = outside(col, row).kind;
    if (k == kKindSea || k == kKindUnpainted) return std::nullopt;
    return k;
  };
  auto neighbour_corners = [&](int col, int row) -> TileCorners {
    if (on_land_grid(col, row)) {
      if (const LandTile* t = painted(map, col, row)) return corners_of(*t);
      return unpack_corners(grid_tile_corners(heights, sea, col, row));
    }
    return unpack_corners(outside(col, row).corners);
  };

  // Rebuild into a working copy.
  ChunkModel work = model;
  // Kept polygons and new tiles intern their vertices into this one pool, which leaves behind
  // vertices that only the removed sea used.
  TerrainBuilder b;
  std::vector<DrawGroup> groups;
  std::vector<std::size_t> noted;
  for (std::size_t g = 0; g < model.groups.size(); ++g) {
    DrawGroup kept;
    kept.centre = model.groups[g].centre;
    bool lost = false;
    const auto& polys = model.groups[g].polygons;
    for (std::size_t i = 0; i < polys.size(); ++i) {
      if (removed.contains(PolygonKey{g, i})) {
        lost = true;
        continue;
      }
      kept.polygons.push_back(reintern_polygon(b, model.vertices, polys[i]));
    }
    if (kept.polygons.empty()) continue;
    // Stores the position in the new list, not `g`: if group 0 ends up empty and is dropped, old
    // group 1 is noted as 0.
    if (lost) noted.push_back(groups.size());
    groups.push_back(std::move(kept));
  }
  for (int row = 0; row < 32; ++row) {
    for (int col = 0; col < 32; ++col) {
      const LandTile* t = painted(map, col, row);
      if (!t) continue;
      const TileCorners c = corners_of(*t);
      TileEdges e;
      e.west = static_cast<std::int16_t>(col * 128 - 2048);
      // The east border and the south border reach 3 units further out, to 2051 and -2051, which
      // `grid_line` still accepts. The west and north borders stay at -2048 and 2048.
      e.east = static_cast<std::int16_t>(col == 31 ? 2051 : col * 128 - 1920);
      e.south = static_cast<std::int16_t>(row == 0 ? -2051 : row * 128 - 2048);
      e.north = static_cast<std::int16_t>(row * 128 - 1920);
      build_tile_quad(b, e, c, choose_tile_texture(kind, col, row));
      ++report.tiles;
      const bool grassy = t->material <= 2;
      for (int side = 0; side < 4; ++side) {
        const TileCorners nb = neighbour_corners(col + kLandStep[side][0], row + kLandStep[side][1]);
        report.cliffs += add_side_cliff(b, e, c, nb, grassy, side);
      }
    }
  }
  work.groups = std::move(groups);
  // The new pool must be in place before groups are appended or refreshed, since the polygons'
  // indices now refer to it.
  work.vertices = std::move(b.vertices);
  report.polygons = static_cast<std::uint32_t>(b.polygons.size());
  const auto appended = append_new_groups(work, b.polygons);
  for (auto g : noted) refresh_group_bounds(work, g);
  (void)appended;  // refreshed by append_new_groups

  // Each tile covers 4 × 4 cells of the 128 × 128 grid. Cell 5290 is column 42, row 41, so it
  // belongs to tile 10, 10.
  for (std::uint32_t cell = 0; cell < 16384; ++cell) {
    const std::uint32_t cc = cell & 127, cr = cell >> 7;
    const LandTile* t = painted(map, static_cast<int>(cc >> 2), static_cast<int>(cr >> 2));
    if (!t) continue;
    if (cell < work.heights.size()) {
      work.heights[cell] = static_cast<std::uint16_t>(tile_cell_walk_height(t->material, corners_of(*t), cc, cr));
    }
    // Painted water keeps the zone already stored, and a map zone of 0 changes no cell.
    if (t->material != 5 && map.zone != 0 && cell < work.zones.size()) work.zones[cell] = map.zone;
  }

  // Paint is asked first because `sea` still lists the tiles that were just painted over.
  // Unpainted ground with all corners at 0 counts as water too.
  auto open_water = [&](int col, int row) {
    if (on_land_grid(col, row)) {
      if (const LandTile* t = painted(map, col, row)) return t->material == 5;
      return grid_tile_corners(heights, sea, col, row) == 0;
    }
    return outside(col, row).corners == 0;
  };
  // Docks come after the zones above, as their cells must override the map's zone.
  for (const Dock& dock : map.docks) {
    auto shore = [&] {
      return edit_error("DOCK_SHORE",
                        "A dock goes on new land at the shore, with open water three tiles out (tile {}, {}).",
                        dock.col, dock.row);
    };
    if (dock.col > 31 || dock.row > 31) return shore();
    const LandTile* t = painted(map, dock.col, dock.row);
    if (!t || t->material == 5) return shore();
    const auto& d = kLandStep[dock.side & 3];
    for (int i = 1; i <= 3; ++i) {
      if (!open_water(dock.col + i * d[0], dock.row + i * d[1])) return shore();
    }
    const std::array<int, 2> along{d[1], d[0]};  // perpendicular to the water
    // Marks the dock's tile, its neighbours along the shore and the three tiles behind them,
    // skipping unpainted and water tiles. A dock at 10, 5 facing east needs water at columns 11 to
    // 13 and marks columns 9 and 10 in rows 4 to 6, at most 96 cells.
    for (int back = 0; back <= 1; ++back) {
      for (int a = -1; a <= 1; ++a) {
        const int col = dock.col + a * along[0] - back * d[0];
        const int row = dock.row + a * along[1] - back * d[1];
        const LandTile* f = painted(map, col, row);
        if (!f || f->material == 5) continue;
        for (int j = 0; j < 4; ++j) {
          for (int i = 0; i < 4; ++i) {
            const std::size_t cell = static_cast<std::size_t>((row * 4 + j) * 128 + col * 4 + i);
            if (cell < work.zones.size()) work.zones[cell] = (dock.slot % 2 == 0) ? kDockZoneEven : kDockZoneOdd;
          }
        }
        // Cells shared by two docks are counted for both, and keep the zone of the later one.
        report.dockCells += 16;
      }
    }
  }
  // The last step that can fail; until the move below, the caller's model is unchanged.
  if (auto sizes = measure_chunk(work); !sizes) return std::unexpected(sizes.error());
  model = std::move(work);
  return report;
}

}  // namespace tw::core::edit
