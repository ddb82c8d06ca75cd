/*
 * Turns polygon indices into corner positions and builds the room tests on them: which plane a
 * wall polygon lies in, which texture dominates a panel, whether that panel is a main wall, and
 * which polygons remain once main walls, floor and ceiling are dropped. Sets of polygons are named
 * by their root in the forest. A list of main-wall roots therefore holds only until a later unite
 * gives one of those sets a new root.
 */
#include "tw-core/edit/area/polygon_ops.hpp"

#include <algorithm>
#include <numeric>

namespace tw::core::edit {

PolygonPositions polygon_positions(const ChunkModel& model, const ChunkPolygon& polygon) {
  PolygonPositions out;
  // A polygon has four index slots, so the cap keeps the loop inside them whatever the corner
  // count says.
  out.size = std::min<std::size_t>(polygon.corners, 4);
  for (std::size_t i = 0; i < out.size; ++i) {
    const auto& v = model.vertices[polygon.indices[i]];
    out.at[i] = {v.x, v.y, v.z};
  }
  return out;
}

// The key must name an existing polygon. The reference points into the model and ends when that
// group's polygon list is reallocated.
const ChunkPolygon& polygon_at(const ChunkModel& model, PolygonKey key) {
  return model.groups[key.group].polygons[key.polygon];
}

DisjointSet::DisjointSet(std::size_t n) : parent_(n) { std::iota(parent_.begin(), parent_.end(), std::size_t{0}); }

std::size_t DisjointSet::find(std::size_t i) {
  std::size_t root = i;
  while (parent_[root] != root) root = parent_[root];
  // Second pass: hangs every node on the path directly under the root, reading the old parent
  // before it is overwritten.
  while (parent_[i] != root) {
    const std::size_t next = parent_[i];
    parent_[i] = root;
    i = next;
  }
  return root;
}

// The root of b represents the merged set, so the argument order decides which index callers see
// afterwards.
void DisjointSet::unite(std::size_t a, std::size_t b) {
  const std::size_t ra = find(a);
  const std::size_t rb = find(b);
  if (ra != rb) parent_[ra] = rb;
}

std::optional<WallPlane> wall_plane_of(std::size_t q, const ChunkModel& model, PolygonKey key) {
  const auto p = polygon_positions(model, polygon_at(model, key));
  // Needed because a test over no corners is true, which would report a plane at x = 0.
  if (p.empty()) return std::nullopt;
  const auto same = [&](std::size_t axis) {
    return std::all_of(p.begin(), p.end(), [&](const Position& v) { return v[axis] == p[0][axis]; });
  };
  // X is tried first, so a polygon whose corners share both x and z counts as an X wall.
  if (same(0)) return WallPlane{q, WallAxis::X, p[0][0]};
  if (same(2)) return WallPlane{q, WallAxis::Z, p[0][2]};
  return std::nullopt;
}

std::optional<TextureKey> dominant_texture(const WallPanel& panel) {
  std::optional<std::pair<TextureKey, std::int64_t>> best;
  for (const auto& [key, area] : panel.areas) {
    // The tie-break on the key makes the result independent of the map's unspecified iteration
    // order.
    if (!best || area > best->second || (area == best->second && key > best->first)) best = {key, area};
  }
  if (!best) return std::nullopt;
  return best->first;
}

bool is_main_wall_panel(const WallPanel& panel, std::int16_t prop_height, const TextureVotes& votes,
                        std::int64_t best) {
  const auto height = static_cast<std::int16_t>(panel.max_y - panel.min_y);
  if (height < static_cast<std::int16_t>(prop_height - 8)) return false;
  // Also guarantees that dominant_texture returns a value for the dereference below.
  if (panel.areas.empty() || votes.empty()) return false;
  const auto dominant = dominant_texture(panel);
  const auto it = votes.find(*dominant);
  if (it == votes.end()) return false;
  // At least 40 % of the best, in whole numbers: with best 100, 40 votes give 200 >= 200 and 39
  // give 195.
  return it->second * 5 >= best * 2;
}

bool keeps_room_polygon(std::size_t q, PolygonKey key, const ChunkModel& model,
                        const std::vector<std::size_t>& main_walls, DisjointSet& forest, std::int16_t prop_min_y,
                        std::int16_t prop_max_y) {
  const std::size_t root = forest.find(q);
  if (std::find(main_walls.begin(), main_walls.end(), root) != main_walls.end()) return false;
  const auto p = polygon_positions(model, polygon_at(model, key));
  // A level polygon between the two heights, such as a table top, is kept.
  if (!p.empty() && std::all_of(p.begin(), p.end(), [&](const Position& v) { return v[1] == p[0][1]; }) &&
      (p[0][1] == prop_min_y || p[0][1] == prop_max_y)) {
    return false;
  }
  return true;
}

PolygonCorner polygon_corner(const ChunkPolygon& polygon, std::size_t slot) {
  return {polygon.indices[slot], polygon.uv[slot], polygon.colours[slot]};
}

ChunkPolygon make_triangle_polygon(const std::array<PolygonCorner, 3>& corners, const ChunkPolygon& templ) {
  ChunkPolygon out{};
  for (std::size_t i = 0; i < 4; ++i) {
    const PolygonCorner& c = corners[i == 3 ? 0 : i];
    // The unused fourth slot repeats corner 0, so it still names a valid vertex.
    out.indices[i] = c.vertex;
    out.uv[i] = c.uv;
    out.colours[i] = c.rgb;
  }
  out.clut = templ.clut;
  out.tpage = templ.tpage;
  out.code = templ.code;
  // Quad kinds are two above their triangle kinds: 7 becomes 5, and 2 becomes 0.
  out.kind = templ.corners == 4 ? static_cast<std::uint8_t>(templ.kind - 2) : templ.kind;
  out.corners = 3;
  return out;
}

}  // namespace tw::core::edit
