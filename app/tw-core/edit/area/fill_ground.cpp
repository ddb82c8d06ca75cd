/*
 * Makes new floor polygons that match the terrain already in a chunk. build_terrain_lattices reads
 * the model once and keeps the flat square tiles by cell, plus a colour and a height for each
 * point of a grid with 128 units between points, from -2048 to 2048 on x and z. The lookups in the
 * middle answer from those lattices, and floor_patches and refill_walk_cells combine them to
 * append polygons to fill, getting each vertex index from add. The lattices must be built first,
 * since heights and colours are indexed without a size check. They are not updated by the filling,
 * so new polygons never influence later lookups.
 */
#include "tw-core/edit/area/fill_ground.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <tuple>

namespace tw::core::edit {

namespace {

constexpr std::size_t kN = kGridPoints;
constexpr std::size_t kPointCount = kN * kN;

// Row by row: i steps along x and j along z, so the world position is (128 * i - 2048, 128 * j -
// 2048).
std::size_t point(std::size_t i, std::size_t j) { return j * kN + i; }

// Rounds down where plain division rounds towards zero. For -1 / 128 the quotient is 0 with
// remainder -1, the signs differ, and the result becomes -1; otherwise coordinates just below the
// grid's edge would land in cell 0.
std::int32_t floor_div(std::int32_t a, std::int32_t b) {
  std::int32_t q = a / b;
  if ((a % b != 0) && ((a < 0) != (b < 0))) --q;
  return q;
}

// The clamp has to come before the cast, because blending outside the grid can give values no byte
// holds and converting those is undefined.
std::uint8_t byte_of(float v) { return static_cast<std::uint8_t>(std::clamp(std::round(v), 0.0f, 255.0f)); }

// Spreads present values into absent neighbours, pass by pass over a
// snapshot, at most 33 passes.
template <class T, class Mean>
void spread(std::vector<T>& values, std::vector<bool>& present, Mean&& mean) {
  // Values travel one step per pass, so the limit can leave points absent: from a single value in
  // one corner, 33 passes reach points 33 steps away, but the opposite corner is 64 away. Callers
  // must give a default to whatever is still not present.
  for (std::size_t pass = 0; pass < kN; ++pass) {
    // Reading from the copies keeps a value added in this pass from feeding its neighbours in the
    // same pass, which would make the result depend on scan order.
    const std::vector<T> snap = values;
    const std::vector<bool> was = present;
    bool added = false;
    for (std::size_t j = 0; j < kN; ++j) {
      for (std::size_t i = 0; i < kN; ++i) {
        if (was[point(i, j)]) continue;
        std::vector<T> around;
        if (i > 0 && was[point(i - 1, j)]) around.push_back(snap[point(i - 1, j)]);
        if (i + 1 < kN && was[point(i + 1, j)]) around.push_back(snap[point(i + 1, j)]);
        if (j > 0 && was[point(i, j - 1)]) around.push_back(snap[point(i, j - 1)]);
        if (j + 1 < kN && was[point(i, j + 1)]) around.push_back(snap[point(i, j + 1)]);
        if (around.empty()) continue;
        values[point(i, j)] = mean(around);
        present[point(i, j)] = true;
        added = true;
      }
    }
    if (!added) break;
  }
}

// The low corner of a cell, with the position inside it as fractions s along x and t along z.
struct Bilinear {
  std::size_t i = 0, j = 0;
  float s = 0, t = 0;
};

Bilinear bilinear(float x, float z) {
  const float fx = (x + 2048.0f) / 128.0f, fz = (z + 2048.0f) / 128.0f;
  Bilinear b;
  // Stopping at 31 keeps the i + 1 and j + 1 that blend reads inside the grid. At x = 2048, fx is
  // 32, so i is 31 and s is 1, which picks point 32 exactly. The fractions are not clamped: at x =
  // 2176, s is 2 and the blend extrapolates from the edge cell.
  const auto limit = [](float f) { return static_cast<std::size_t>(std::clamp(std::floor(f), 0.0f, 31.0f)); };
  b.i = limit(fx);
  b.j = limit(fz);
  b.s = fx - static_cast<float>(b.i);
  b.t = fz - static_cast<float>(b.j);
  return b;
}

template <class F>
float blend(const Bilinear& b, F&& at) {
  return (1 - b.s) * (1 - b.t) * at(point(b.i, b.j)) + b.s * (1 - b.t) * at(point(b.i + 1, b.j)) +
         (1 - b.s) * b.t * at(point(b.i, b.j + 1)) + b.s * b.t * at(point(b.i + 1, b.j + 1));
}

using Appearance = std::tuple<std::uint16_t, std::uint16_t, std::array<std::uint8_t, 8>, std::uint8_t>;

// The key by which find_terrain_tile counts tiles that look alike. Each packed uv is split into
// low and high byte, and the order of the tuple's members also decides ties there.
Appearance appearance_of(const TerrainTile& tile) {
  std::array<std::uint8_t, 8> uv{};
  for (std::size_t k = 0; k < 4; ++k) {
    uv[2 * k] = static_cast<std::uint8_t>(tile.polygon.uv[k] & 0xFF);
    uv[2 * k + 1] = static_cast<std::uint8_t>(tile.polygon.uv[k] >> 8);
  }
  return {tile.polygon.tpage, tile.polygon.clut, uv, tile.polygon.kind};
}

using Point = std::array<float, 2>;

// Keeps the side of axis `axis` on which (value - bound) * sign >= -0.001.
std::vector<Point> clip(const std::vector<Point>& in, std::size_t axis, float bound, float sign) {
  std::vector<Point> out;
  const auto inside = [&](const Point& p) { return (p[axis] - bound) * sign >= -0.001f; };
  for (std::size_t k = 0; k < in.size(); ++k) {
    const Point& p = in[k];
    const Point& q = in[(k + 1) % in.size()];
    const bool pi = inside(p), qi = inside(q);
    if (pi) out.push_back(p);
    if (pi != qi) {
      // The divisor can't be zero, since two points on different sides must differ along this
      // axis. From (100, 0) to (200, 50) with bound 128 on axis 0, f is 0.28 and the new point is
      // (128, 14).
      const float f = (bound - p[axis]) / (q[axis] - p[axis]);
      Point c;
      c[axis] = bound;
      c[1 - axis] = p[1 - axis] + (q[1 - axis] - p[1 - axis]) * f;
      out.push_back(c);
    }
  }
  return out;
}

// Half the sum of cross products around the outline. The sign tells the direction of travel, which
// floor_patches compares; the size tells slivers apart.
float signed_area(const std::vector<Point>& pts) {
  float sum = 0;
  for (std::size_t k = 0; k < pts.size(); ++k) {
    const Point& p = pts[k];
    const Point& q = pts[(k + 1) % pts.size()];
    sum += p[0] * q[1] - q[0] * p[1];
  }
  return sum / 2;
}

std::int32_t round_half_away(float v) { return static_cast<std::int32_t>(std::round(v)); }

}  // namespace

// Accepts only a level quad that covers exactly one grid cell, and records which corner of the
// cell each of its vertices sits on.
std::optional<TerrainTile> tile_corners(const ChunkModel& model, const ChunkPolygon& polygon) {
  if (polygon.corners != 4 || (polygon.kind & 1) == 0) return std::nullopt;
  const auto p = polygon_positions(model, polygon);
  std::int32_t min_x = 32767, max_x = -32768, min_z = 32767, max_z = -32768;
  for (const Position& v : p) {
    // The mask tests for a multiple of 128, negative coordinates included.
    if ((v[0] & 0x7F) != 0 || (v[2] & 0x7F) != 0 || v[1] != p[0][1]) return std::nullopt;
    min_x = std::min<std::int32_t>(min_x, v[0]);
    max_x = std::max<std::int32_t>(max_x, v[0]);
    min_z = std::min<std::int32_t>(min_z, v[2]);
    max_z = std::max<std::int32_t>(max_z, v[2]);
  }
  if (max_x - min_x != 128 || max_z - min_z != 128) return std::nullopt;
  TerrainTile tile{polygon, {}, min_x, min_z, p[0][1]};
  unsigned seen = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    const auto a = static_cast<std::uint8_t>((p[k][0] - min_x) / 128);
    const auto b = static_cast<std::uint8_t>((p[k][2] - min_z) / 128);
    tile.corners[k] = {a, b};
    // One bit per cell corner. The extent test alone would pass a quad that uses (0, 0) and (1, 1)
    // twice each; that sets only bits 0 and 3, so it is turned away here.
    seen |= 1u << (a + 2 * b);
  }
  if (seen != 0xF) return std::nullopt;
  return tile;
}

TerrainLattices build_terrain_lattices(const ChunkModel& model) {
  TerrainLattices out;
  std::vector<std::array<float, 3>> colour_sum(kPointCount, {0, 0, 0});
  std::vector<std::uint32_t> colour_count(kPointCount, 0);
  std::vector<std::map<std::int16_t, std::uint32_t>> ys(kPointCount);

  for (const DrawGroup& group : model.groups) {
    for (const ChunkPolygon& polygon : group.polygons) {
      if (auto tile = tile_corners(model, polygon)) {
        const std::array<std::int32_t, 2> cell{(tile->min_x + 2048) / 128, (tile->min_z + 2048) / 128};
        // When several tiles lie on the same cell, the last one in model order is kept. This
        // happens before the terrain test below, so a tile is recorded whatever that test says.
        out.tiles.insert_or_assign(cell, *tile);
      }
      if (!is_terrain_polygon(model, polygon)) continue;
      for (std::size_t k = 0; k < polygon.corners && k < 4; ++k) {
        const Vertex& v = model.vertices[polygon.indices[k]];
        // The limits keep the truncating division within 0 to 32: -2175 gives -127 / 128 = 0 and
        // 2175 gives 4223 / 128 = 32. One unit further either way would index outside the grid.
        if (v.x >= -2175 && v.x <= 2175 && v.z >= -2175 && v.z <= 2175) {
          const std::size_t at = point(static_cast<std::size_t>((v.x + 2048) / 128),
                                       static_cast<std::size_t>((v.z + 2048) / 128));
          const Rgb& c = polygon.colours[k];
          colour_sum[at][0] += c[0];
          colour_sum[at][1] += c[1];
          colour_sum[at][2] += c[2];
          ++colour_count[at];
        }
        // Colours take in vertices between grid points, but heights count only those exactly on
        // one, as votes per y value.
        if ((v.x & 0x7F) == 0 && (v.z & 0x7F) == 0 && v.x >= -2048 && v.x <= 2048 && v.z >= -2048 &&
            v.z <= 2048) {
          ++ys[point(static_cast<std::size_t>((v.x + 2048) / 128), static_cast<std::size_t>((v.z + 2048) / 128))]
              [v.y];
        }
      }
    }
  }

  out.colours.assign(kPointCount, {0, 0, 0});
  std::vector<bool> present(kPointCount, false);
  for (std::size_t p = 0; p < kPointCount; ++p) {
    if (colour_count[p] == 0) continue;
    for (std::size_t c = 0; c < 3; ++c) out.colours[p][c] = colour_sum[p][c] / static_cast<float>(colour_count[p]);
    present[p] = true;
  }
  spread(out.colours, present, [](const std::vector<std::array<float, 3>>& around) {
    std::array<float, 3> m{0, 0, 0};
    for (const auto& a : around)
      for (std::size_t c = 0; c < 3; ++c) m[c] += a[c];
    for (float& c : m) c /= static_cast<float>(around.size());
    return m;
  });
  for (std::size_t p = 0; p < kPointCount; ++p) {
    if (!present[p]) out.colours[p] = {128, 128, 128};
  }

  out.heights.assign(kPointCount, 0);
  std::vector<bool> fixed(kPointCount, false);
  for (std::size_t p = 0; p < kPointCount; ++p) {
    std::uint32_t best = 0;
    for (const auto& [y, n] : ys[p]) {  // ascending y: ties keep the smaller
      if (n > best) {
        best = n;
        out.heights[p] = y;
      }
    }
    fixed[p] = best > 0;
  }
  // Two separate records are needed: spread marks the points it fills in present, while fixed goes
  // on naming those whose height was read from the model.
  present = fixed;
  spread(out.heights, present, [](const std::vector<float>& around) {
    float m = 0;
    for (float a : around) m += a;
    return m / static_cast<float>(around.size());
  });
  for (std::size_t p = 0; p < kPointCount; ++p) {
    if (!present[p]) out.heights[p] = -128;
  }
  // Smooths the filled-in heights by repeatedly replacing each with the mean of its neighbours,
  // while the fixed ones hold still and anchor the slope. Without any fixed point, all start at
  // -128 and stay there.
  for (int round = 0; round < 200; ++round) {
    const std::vector<float> snap = out.heights;
    for (std::size_t j = 0; j < kN; ++j) {
      for (std::size_t i = 0; i < kN; ++i) {
        if (fixed[point(i, j)]) continue;
        float sum = 0;
        int n = 0;
        if (i > 0) sum += snap[point(i - 1, j)], ++n;
        if (i + 1 < kN) sum += snap[point(i + 1, j)], ++n;
        if (j > 0) sum += snap[point(i, j - 1)], ++n;
        if (j + 1 < kN) sum += snap[point(i, j + 1)], ++n;
        out.heights[point(i, j)] = sum / static_cast<float>(n);
      }
    }
  }
  return out;
}

// Searches square rings outward from the cell, its own tile first, and stops at the nearest ring
// that has any. Within that ring the most frequent appearance wins. Nothing within 7 cells gives
// nullopt, and both fill functions then leave the cell unfilled.
std::optional<TerrainTile> find_terrain_tile(const TerrainLattices& lattices, std::int32_t cx, std::int32_t cz) {
  for (std::int32_t r = 0; r <= 7; ++r) {
    std::map<Appearance, std::pair<std::uint32_t, const TerrainTile*>> counts;
    for (std::int32_t dz = -r; dz <= r; ++dz) {
      for (std::int32_t dx = -r; dx <= r; ++dx) {
        // Keeps only the rim of the square, as the inner cells were searched in earlier rounds.
        if (std::max(std::abs(dx), std::abs(dz)) != r) continue;
        const auto it = lattices.tiles.find({cx + dx, cz + dz});
        if (it == lattices.tiles.end()) continue;
        auto& entry = counts[appearance_of(it->second)];
        // Remembers the first tile met with this appearance, so the result is repeatable.
        if (entry.first++ == 0) entry.second = &it->second;
      }
    }
    if (counts.empty()) continue;
    // The map is ascending by appearance, so the last of the largest count wins ties.
    const std::pair<std::uint32_t, const TerrainTile*>* best = nullptr;
    for (const auto& [key, entry] : counts) {
      if (best == nullptr || entry.first >= best->first) best = &entry;
    }
    return *best->second;
  }
  return std::nullopt;
}

std::int32_t grid_height_at(const TerrainLattices& lattices, float x, float z) {
  const Bilinear b = bilinear(x, z);
  return round_half_away(blend(b, [&](std::size_t p) { return lattices.heights[p]; }));
}

Rgb grid_colour_at(const TerrainLattices& lattices, float x, float z) {
  const Bilinear b = bilinear(x, z);
  std::array<std::uint8_t, 3> c{};
  for (std::size_t k = 0; k < 3; ++k) c[k] = byte_of(blend(b, [&](std::size_t p) { return lattices.colours[p][k]; }));
  return Rgb{c[0], c[1], c[2]};
}

// Blends the tile's four uvs at a, b, each from 0 to 1 across the cell. Weights go by the recorded
// cell corner, not the vertex number, so turned or mirrored tiles work. With a = 0.25 and b = 0,
// corner (0, 0) weighs 0.75 and (1, 0) weighs 0.25, so u values of 0 and 64 give 16.
std::array<std::uint8_t, 2> tile_uv_at(const TerrainTile& tile, float a, float b) {
  float u = 0, v = 0;
  for (std::size_t k = 0; k < 4; ++k) {
    const auto& [ca, cb] = tile.corners[k];
    const float w = (ca ? a : 1 - a) * (cb ? b : 1 - b);
    u += w * static_cast<float>(tile.polygon.uv[k] & 0xFF);
    v += w * static_cast<float>(tile.polygon.uv[k] >> 8);
  }
  return {byte_of(u), byte_of(v)};
}

// Cells outside the grid are measured as the nearest edge cell. Callers treat a span up to 64 as
// ground that can be followed, and anything more as a step.
float cell_corner_span(const TerrainLattices& lattices, std::int32_t cx, std::int32_t cz) {
  const auto i = static_cast<std::size_t>(std::clamp(cx, 0, 31)), j = static_cast<std::size_t>(std::clamp(cz, 0, 31));
  const float h[4] = {lattices.heights[point(i, j)], lattices.heights[point(i + 1, j)],
                      lattices.heights[point(i, j + 1)], lattices.heights[point(i + 1, j + 1)]};
  return *std::max_element(h, h + 4) - *std::min_element(h, h + 4);
}

// Lays floor under each polygon of a piece that rests on the ground, cut along cell borders so
// that each part can take the texture of its own cell's tile.
EditResult<void> floor_patches(const TerrainLattices& lattices, const std::vector<Vertex>& pool,
                               const std::vector<ChunkPolygon>& piece, std::int32_t base, const AddVertex& add,
                               std::vector<ChunkPolygon>& fill) {
  for (const ChunkPolygon& polygon : piece) {
    const std::size_t n = polygon.corners == 4 ? 4 : 3;
    bool grounded = true;
    // One corner off the ground rules the polygon out. A corner passes if it is less than 5 from
    // base, or if its cell is gentle and it is within 8 of the grid height.
    for (std::size_t k = 0; k < n && grounded; ++k) {
      const Vertex& v = pool[polygon.indices[k]];
      if (std::abs(v.y - base) < 5) continue;
      const std::int32_t cx = floor_div(v.x + 2048, 128), cz = floor_div(v.z + 2048, 128);
      grounded = cell_corner_span(lattices, cx, cz) <= 64 && std::abs(v.y - grid_height_at(lattices, v.x, v.z)) <= 8;
    }
    if (!grounded) continue;

    // Quads store their corners in two rows, so walking 0, 1, 2, 3 would cross over itself;
    // swapping the last two gives a proper outline. A triangle's fourth entry is never read.
    const std::array<std::size_t, 4> order = n == 4 ? std::array<std::size_t, 4>{0, 1, 3, 2}
                                                    : std::array<std::size_t, 4>{0, 1, 2, 0};
    std::vector<Point> outline;
    std::int32_t min_x = 32767, max_x = -32768, min_z = 32767, max_z = -32768;
    for (std::size_t k = 0; k < n; ++k) {
      const Vertex& v = pool[polygon.indices[order[k]]];
      outline.push_back({static_cast<float>(v.x), static_cast<float>(v.z)});
      min_x = std::min<std::int32_t>(min_x, v.x);
      max_x = std::max<std::int32_t>(max_x, v.x);
      min_z = std::min<std::int32_t>(min_z, v.z);
      max_z = std::max<std::int32_t>(max_z, v.z);
    }
    // The far side uses one unit less, so an edge on a border doesn't pull in the next cell: x
    // from 0 to 128 gives cell 16 only. The max covers zero width on a border, where the far cell
    // would come out below the near one.
    const std::int32_t cx0 = floor_div(min_x + 2048, 128), cx1 = std::max(cx0, floor_div(max_x + 2047, 128));
    const std::int32_t cz0 = floor_div(min_z + 2048, 128), cz1 = std::max(cz0, floor_div(max_z + 2047, 128));
    for (std::int32_t cz = cz0; cz <= cz1; ++cz) {
      for (std::int32_t cx = cx0; cx <= cx1; ++cx) {
        const float x0 = static_cast<float>(cx * 128 - 2048), z0 = static_cast<float>(cz * 128 - 2048);
        std::vector<Point> pts = clip(outline, 0, x0, 1);
        pts = clip(pts, 0, x0 + 128, -1);
        pts = clip(pts, 1, z0, 1);
        pts = clip(pts, 1, z0 + 128, -1);
        if (pts.size() < 2) continue;
        const auto close = [](const Point& a, const Point& b) {
          return std::abs(a[0] - b[0]) <= 0.5f && std::abs(a[1] - b[1]) <= 0.5f;
        };
        // Points within half a unit on both axes are merged, the last against the first as well,
        // because vertices are rounded to whole units later and could coincide.
        std::vector<Point> kept;
        for (const Point& p : pts) {
          if (!kept.empty() && close(p, kept.back())) continue;
          kept.push_back(p);
        }
        while (kept.size() > 1 && close(kept.back(), kept.front())) kept.pop_back();
        if (kept.size() < 3) continue;
        if (std::abs(signed_area(kept)) < 1) continue;
        const auto tile = find_terrain_tile(lattices, cx, cz);
        if (!tile) continue;
        std::vector<Point> tile_outline;
        for (std::size_t k : {0, 1, 3, 2}) {
          tile_outline.push_back({static_cast<float>(tile->corners[k][0]), static_cast<float>(tile->corners[k][1])});
        }
        // Gives the patch the same winding as the tile it copies, so both face the same way.
        if ((signed_area(tile_outline) > 0) != (signed_area(kept) > 0)) std::reverse(kept.begin(), kept.end());

        std::vector<std::vector<Point>> pieces;
        if (kept.size() >= 5) {
          // A polygon holds at most four corners, so larger outlines become a fan around the first
          // point: five points give triangles 0 1 2, 0 2 3 and 0 3 4.
          for (std::size_t i = 1; i + 1 < kept.size(); ++i) pieces.push_back({kept[0], kept[i], kept[i + 1]});
        } else {
          pieces.push_back(kept);
        }
        const bool level = cell_corner_span(lattices, cx, cz) <= 64;
        for (const auto& piece_points : pieces) {
          ChunkPolygon out{};
          const bool quad = piece_points.size() == 4;
          // Turns outline order back into the stored two-row order, so the third outline point
          // goes to slot 3.
          const std::array<std::size_t, 4> slots = quad ? std::array<std::size_t, 4>{0, 1, 3, 2}
                                                        : std::array<std::size_t, 4>{0, 1, 2, 0};
          for (std::size_t k = 0; k < piece_points.size(); ++k) {
            const std::int32_t x = round_half_away(piece_points[k][0]);
            const std::int32_t z = round_half_away(piece_points[k][1]);
            const auto fx = static_cast<float>(x), fz = static_cast<float>(z);
            const auto uv = tile_uv_at(*tile, (fx - x0) / 128.0f, (fz - z0) / 128.0f);
            const std::int32_t y = level ? grid_height_at(lattices, fx, fz) : base;
            auto index = add(x, y, z);
            // A failed vertex ends the whole call, but polygons already appended stay in fill.
            if (!index) return std::unexpected(std::move(index.error()));
            const std::size_t s = slots[k];
            out.indices[s] = *index;
            out.uv[s] = static_cast<std::uint16_t>(uv[0] | uv[1] << 8);
            out.colours[s] = grid_colour_at(lattices, fx, fz);
          }
          if (!quad) {
            out.indices[3] = out.indices[0];
            out.uv[3] = out.uv[0];
            out.colours[3] = out.colours[0];
          }
          out.clut = tile->polygon.clut;
          out.tpage = tile->polygon.tpage;
          out.code = tile->polygon.code;
          out.kind = quad ? 7 : 5;
          out.corners = quad ? 4 : 3;
          fill.push_back(out);
        }
      }
    }
  }
  return {};
}

// Covers the listed walk cells with floor and returns how many were handled. Indices run along x
// in rows of 128, and a grid cell holds 4 by 4 of them: index 1290 is column 10, row 10, so it
// falls in grid cell (2, 2).
EditResult<std::uint64_t> refill_walk_cells(const TerrainLattices& lattices, const GroundGrid& grid,
                                            const std::vector<std::uint32_t>& cells, const AddVertex& add,
                                            std::vector<ChunkPolygon>& fill) {
  std::map<std::array<std::int32_t, 2>, std::vector<std::uint32_t>> groups;  // (x, z) ascending
  for (const std::uint32_t c : cells) {
    const auto col = static_cast<std::int32_t>(c % 128), row = static_cast<std::int32_t>(c / 128);
    groups[{col / 4, row / 4}].push_back(c);
  }
  std::uint64_t refilled = 0;
  for (const auto& [key, members] : groups) {
    const auto [gx, gz] = key;
    const auto tile = find_terrain_tile(lattices, gx, gz);
    // Cells with no tile in reach are left out of the returned count.
    if (!tile) continue;
    refilled += members.size();

    const bool level = cell_corner_span(lattices, gx, gz) <= 64;
    // On stepped ground all quads of the group share one height: the most common rounded one among
    // its cells, the smaller on a tie. If none of them has a height, the tile's own y stands.
    std::int32_t flat = tile->y;
    if (!level) {
      std::map<std::int32_t, std::uint32_t> votes;
      for (const std::uint32_t c : members) {
        if (const auto h = grid.at(static_cast<std::int32_t>(c % 128), static_cast<std::int32_t>(c / 128))) {
          ++votes[round_half_away(*h)];
        }
      }
      std::uint32_t best = 0;
      for (const auto& [h, n] : votes) {
        if (n > best) {
          best = n;
          flat = h;
        }
      }
    }

    std::array<std::array<bool, 4>, 4> mask{};  // [z][x]
    for (const std::uint32_t c : members) {
      mask[static_cast<std::size_t>(static_cast<std::int32_t>(c / 128) - 4 * gz)]
          [static_cast<std::size_t>(static_cast<std::int32_t>(c % 128) - 4 * gx)] = true;
    }
    for (std::size_t z = 0; z < 4; ++z) {
      for (std::size_t x = 0; x < 4; ++x) {
        if (!mask[z][x]) continue;
        // Grows a rectangle along x first, then along z while the full width is set. A full row
        // above a half row gives a 4 by 1 and then a 2 by 1 quad.
        std::size_t w = 1;
        while (x + w < 4 && mask[z][x + w]) ++w;
        std::size_t d = 1;
        while (z + d < 4 && std::all_of(mask[z + d].begin() + static_cast<std::ptrdiff_t>(x),
                                         mask[z + d].begin() + static_cast<std::ptrdiff_t>(x + w),
                                         [](bool b) { return b; })) {
          ++d;
        }
        // Clearing the covered cells keeps later rectangles from overlapping this one.
        for (std::size_t rz = z; rz < z + d; ++rz)
          for (std::size_t rx = x; rx < x + w; ++rx) mask[rz][rx] = false;

        ChunkPolygon out{};
        for (std::size_t k = 0; k < 4; ++k) {
          const auto [ck, dk] = tile->corners[k];
          // Stretches the tile's corners over the rectangle, in quarters of a cell: x = 1 and w =
          // 2 give 0.25 and 0.75, or 32 and 96 units. Quarters are exact in floating point, so the
          // casts below lose nothing. Keeping the tile's corner order also keeps its winding.
          const float fu = 0.25f * static_cast<float>(w * ck + x);
          const float fv = 0.25f * static_cast<float>(d * dk + z);
          const auto uv = tile_uv_at(*tile, fu, fv);
          const auto px = static_cast<std::int32_t>(128.0f * fu + static_cast<float>(128 * gx - 2048));
          const auto pz = static_cast<std::int32_t>(128.0f * fv + static_cast<float>(128 * gz - 2048));
          const std::int32_t y =
              level ? grid_height_at(lattices, static_cast<float>(px), static_cast<float>(pz)) : flat;
          auto index = add(px, y, pz);
          if (!index) return std::unexpected(std::move(index.error()));
          out.indices[k] = *index;
          out.uv[k] = static_cast<std::uint16_t>(uv[0] | uv[1] << 8);
          out.colours[k] = grid_colour_at(lattices, static_cast<float>(px), static_cast<float>(pz));
        }
        out.clut = tile->polygon.clut;
        out.tpage = tile->polygon.tpage;
        out.code = tile->polygon.code;
        out.corners = tile->polygon.corners;
        out.kind = 7;
        fill.push_back(out);
      }
    }
  }
  return refilled;
}

}  // namespace tw::core::edit
