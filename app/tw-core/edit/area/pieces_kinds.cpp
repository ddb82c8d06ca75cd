/*
 * Sorts a chunk's polygons into terrain, decals and props, and builds the height grid that this
 * needs. The tile test comes first and rests on corner positions and texture page alone. The
 * polygons that pass it are sampled into one height per cell, and holes are filled from their
 * neighbours. Each remaining polygon is then compared with the height under its centre: flat and
 * close to the ground makes a decal, anything else a prop. Nothing is kept between calls, so a
 * changed model needs a new grid.
 */
#include "tw-core/edit/area/pieces_kinds.hpp"

#include <algorithm>
#include <cmath>

#include "tw-core/edit/area/chunk_ops.hpp"

namespace tw::core::edit {
namespace {

// Cells per side, so a cell's index is row * 128 + column.
constexpr std::int32_t kKindsSide = 128;

}  // namespace

std::string_view polygon_kind_name(PolygonKind kind) {
  switch (kind) {
    case PolygonKind::Terrain: return "Terrain";
    case PolygonKind::Decal: return "Decal";
    case PolygonKind::Prop: return "Prop";
  }
  return "Prop";
}

std::optional<float> GroundGrid::at(std::int32_t column, std::int32_t row) const {
  // The column needs its own test: row 0, column 128 would otherwise give index 128, which is row
  // 1, column 0. An empty result means either outside the grid or a cell without height.
  if (column < 0 || column >= kKindsSide || row < 0 || row >= kKindsSide) return std::nullopt;
  const auto i = static_cast<std::size_t>(row * kKindsSide + column);
  return i < cells.size() ? cells[i] : std::nullopt;
}

bool tpage_on_own_page(const TexturePage& page, std::uint16_t tpage) {
  // The low four bits count steps of 64 in x, and bit 4 selects y 0 or 256. For example, 0x1A
  // gives x 640 and y 256.
  const std::int32_t x_base = (tpage & 0x0F) * 64;
  const std::int32_t y_base = (tpage & 0x10) * 16;
  const std::int32_t y = page.image_rect.y;
  return x_base == page.image_rect.x && y_base >= y && y_base < y + page.image_rect.h;
}

bool is_terrain_polygon(const ChunkModel& model, const ChunkPolygon& polygon) {
  const auto p = polygon_positions(model, polygon);
  for (const Position& v : p) {
    // The mask is zero just for multiples of 128, negative ones included, so one corner off the
    // tile grid rules the polygon out.
    if ((v[0] & 0x7F) != 0 || (v[2] & 0x7F) != 0) return false;
  }
  // A level tile is terrain whatever its texture. A polygon without corners also ends here, which
  // classify_chunk_polygons relies on when it divides by the corner count.
  if (p.empty() || std::all_of(p.begin(), p.end(), [&](const Position& v) { return v[1] == p[0][1]; })) return true;
  return !(world::kind_textured(polygon.kind) && tpage_on_own_page(model.page, polygon.tpage));
}

GroundCells fill_ground_holes(const GroundCells& cells) {
  GroundCells grid = cells;
  const auto n = static_cast<std::int64_t>(grid.size());
  for (int pass = 0; pass < 128; ++pass) {
    // Reading from the snapshot keeps the spread to one cell per pass. Reading from grid would let
    // a height run along a whole row in one pass and make the result depend on scan order.
    const GroundCells snapshot = grid;
    bool filled = false;
    for (std::int64_t i = 0; i < n; ++i) {
      if (snapshot[i]) continue;
      const std::int64_t row = i / kKindsSide;
      const std::int64_t column = i % kKindsSide;
      std::optional<float> best;
      const auto look = [&](std::int64_t c, std::int64_t r) {
        if (c < 0 || c >= kKindsSide || r < 0) return;
        const std::int64_t j = r * kKindsSide + c;
        if (j >= n || !snapshot[j]) return;
        const float h = *snapshot[j];
        if (!best) {
          best = h;
        } else if (!std::isnan(h) && (std::isnan(*best) || h < *best)) {
          best = h;
        }
      };
      look(column - 1, row);
      look(column + 1, row);
      look(column, row - 1);
      look(column, row + 1);
      if (best) {
        grid[i] = best;
        filled = true;
      }
    }
    // A pass that fills nothing ends the work, be the grid full or without any height at all.
    if (!filled) break;
  }
  return grid;
}

GroundGrid ground_grid(const ChunkModel& model) {
  // Only what the sampler reads: the pool and the terrain polygons.
  ChunkModel terrain;
  terrain.vertices = model.vertices;
  terrain.page = TexturePage{model.page.flags, std::nullopt, model.page.image_rect, {}};
  terrain.groups.reserve(model.groups.size());
  for (const auto& group : model.groups) {
    DrawGroup kept;
    kept.centre = group.centre;
    for (const auto& polygon : group.polygons) {
      if (is_terrain_polygon(model, polygon)) kept.polygons.push_back(polygon);
    }
    terrain.groups.push_back(std::move(kept));
  }
  const auto samples = sample_chunk_surfaces(terrain);
  GroundCells cells(world::kCells);
  for (std::size_t i = 0; i < cells.size() && i < samples.size(); ++i) {
    for (const auto& s : samples[i]) {
      // Keeps the smallest y among the flat enough samples: 0 and -200 give -200. A NaN flatness
      // fails the comparison too. Cells left empty get their height from the filling below.
      if (s.flatness >= 0.7f && !std::isnan(s.height) && (!cells[i] || s.height < *cells[i])) cells[i] = s.height;
    }
  }
  return GroundGrid{fill_ground_holes(cells)};
}

PolygonKindMap classify_chunk_polygons(const ChunkModel& model) {
  const GroundGrid grid = ground_grid(model);
  PolygonKindMap kinds;
  for (std::size_t g = 0; g < model.groups.size(); ++g) {
    const auto& polygons = model.groups[g].polygons;
    for (std::size_t i = 0; i < polygons.size(); ++i) {
      const PolygonKey key{g, i};
      const ChunkPolygon& polygon = polygons[i];
      if (is_terrain_polygon(model, polygon)) {
        kinds.emplace(key, PolygonKind::Terrain);
        continue;
      }
      const auto p = polygon_positions(model, polygon);
      const auto n = static_cast<std::int32_t>(p.size);
      std::int32_t sx = 0, sz = 0;
      std::int16_t min_y = 32767, max_y = -32768;
      for (const Position& v : p) {
        sx += v[0];
        sz += v[2];
        min_y = std::min(min_y, v[1]);
        max_y = std::max(max_y, v[1]);
      }
      // n is at least 1 here: a polygon without corners is terrain.
      const std::int32_t column = (sx / n + 2048) >> 5;
      const std::int32_t row = (sz / n + 2048) >> 5;
      const auto ground = grid.at(column, row);
      PolygonKind kind = PolygonKind::Prop;
      // Both extremes must lie within 4 of the ground. With ground at 0, a span of -3 to 1 is a
      // decal, while -5 to -1 is a prop. Without a ground height the polygon stays a prop.
      if (ground && max_y - min_y <= 4 && std::fabs(min_y - *ground) <= 4.0f &&
          std::fabs(max_y - *ground) <= 4.0f) {
        kind = PolygonKind::Decal;
      }
      kinds.emplace(key, kind);
    }
  }
  return kinds;
}

}  // namespace tw::core::edit
