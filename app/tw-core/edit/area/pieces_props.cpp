/*
 * Joins non-terrain polygons into props and takes the big ones apart into room pieces. The same
 * union of shared corner positions serves both ends: first on all non-terrain polygons of the
 * chunk, then on what is left of a big prop once its main walls are dropped. The walls are found
 * by grouping wall polygons into panels and letting the full-height panels vote for a texture by
 * area. Results are sorted, so equal models give equal lists.
 */
#include "tw-core/edit/area/pieces_props.hpp"

#include <algorithm>
#include <map>
#include <tuple>
#include <unordered_map>

#include "tw-core/edit/area/pieces_kinds.hpp"

namespace tw::core::edit {

// A single common corner is enough to join two polygons. The first pass must finish before the
// second asks for roots, since a later polygon can still link two earlier groups.
std::vector<BakedProp> join_props(const ChunkModel& model, const std::vector<PolygonKey>& keys) {
  DisjointSet forest(keys.size());
  std::unordered_map<Position, std::size_t, PositionHash> first_user;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    for (const Position& v : polygon_positions(model, polygon_at(model, keys[i]))) {
      // Uniting with the first user of a position is enough, as every later user of it is tied to
      // the same polygon.
      const auto [it, inserted] = first_user.try_emplace(v, i);
      if (!inserted) forest.unite(i, it->second);
    }
  }
  std::vector<BakedProp> props;
  std::unordered_map<std::size_t, std::size_t> prop_of_root;
  for (std::size_t i = 0; i < keys.size(); ++i) {
    // The current size is the index the new prop will get if this root is new, so props come out
    // in the order of their first key.
    const auto [it, inserted] = prop_of_root.try_emplace(forest.find(i), props.size());
    if (inserted) props.emplace_back();
    BakedProp& prop = props[it->second];
    prop.polygons.push_back(keys[i]);
    for (const Position& v : polygon_positions(model, polygon_at(model, keys[i]))) {
      for (std::size_t a = 0; a < 3; ++a) {
        prop.bounds[a] = std::min(prop.bounds[a], v[a]);
        prop.bounds[a + 3] = std::max(prop.bounds[a + 3], v[a]);
      }
    }
  }
  return props;
}

void sort_props(std::vector<BakedProp>& props) {
  std::stable_sort(props.begin(), props.end(), [](const BakedProp& a, const BakedProp& b) {
    if (a.polygons.size() != b.polygons.size()) return a.polygons.size() > b.polygons.size();
    return std::tie(a.bounds[0], a.bounds[1], a.bounds[2]) < std::tie(b.bounds[0], b.bounds[1], b.bounds[2]);
  });
}

std::vector<BakedProp> find_chunk_props(const ChunkModel& model) {
  std::vector<PolygonKey> keys;
  for (std::size_t g = 0; g < model.groups.size(); ++g) {
    for (std::size_t i = 0; i < model.groups[g].polygons.size(); ++i) {
      // Walking groups and then polygons yields ascending keys, as join_props needs for ascending
      // results.
      if (!is_terrain_polygon(model, model.groups[g].polygons[i])) keys.push_back({g, i});
    }
  }
  auto props = join_props(model, keys);
  sort_props(props);
  return props;
}

std::optional<BakedProp> prop_under_point(const ChunkModel& model, std::int32_t x, std::int32_t z) {
  auto props = find_chunk_props(model);
  std::optional<std::size_t> best;
  std::int64_t best_area = 0;
  for (std::size_t i = 0; i < props.size(); ++i) {
    const auto& b = props[i].bounds;
    if (!(b[0] <= x && x <= b[3] && b[2] <= z && z <= b[5])) continue;
    // Widened before subtracting, because two extents of 65535 multiply to more than 32 bits
    // signed can hold.
    const std::int64_t area = (static_cast<std::int64_t>(b[3]) - b[0]) * (static_cast<std::int64_t>(b[5]) - b[2]);
    // The smallest box around the point wins, so a 100 by 100 prop inside a 1000 by 1000 one is
    // picked. On equal areas the earlier prop stays, which is the one with more polygons. Height
    // plays no part.
    if (!best || area < best_area) {
      best = i;
      best_area = area;
    }
  }
  if (!best) return std::nullopt;
  return std::move(props[*best]);
}

std::vector<ChunkPolygon> prop_polygons_of(const ChunkModel& model, const std::vector<ChunkPolygon>& polygons) {
  std::vector<ChunkPolygon> out;
  for (const ChunkPolygon& p : polygons) {
    if (!is_terrain_polygon(model, p)) out.push_back(p);
  }
  return out;
}

std::int64_t wall_polygon_area(const ChunkModel& model, const ChunkPolygon& polygon, WallAxis axis) {
  // A wall of axis X runs along z, and the other one along x.
  const std::size_t along = axis == WallAxis::X ? 2 : 0;
  std::int64_t h_min = 32767, h_max = -32768, y_min = 32767, y_max = -32768;
  for (const Position& v : polygon_positions(model, polygon)) {
    h_min = std::min<std::int64_t>(h_min, v[along]);
    h_max = std::max<std::int64_t>(h_max, v[along]);
    y_min = std::min<std::int64_t>(y_min, v[1]);
    y_max = std::max<std::int64_t>(y_max, v[1]);
  }
  // Without corners the limits keep their inverted start values, which must not reach the product.
  // A quad of 100 by 200 gives 20000, a triangle of that extent 10000.
  if (h_min > h_max) return 0;
  const std::int64_t area = (h_max - h_min) * (y_max - y_min);
  return polygon.corners == 3 ? area / 2 : area;
}

namespace {

// Two corners of a wall polygon in sorted order, so both neighbours build the same key whichever
// way they run. Axis and coordinate keep walls of different planes apart even where they share an
// edge.
struct PanelKey {
  WallAxis axis;
  std::int16_t coordinate;
  Position lower, higher;
  friend bool operator==(const PanelKey&, const PanelKey&) = default;
};

struct PanelKeyHash {
  std::size_t operator()(const PanelKey& k) const noexcept {
    PositionHash h;
    return (h(k.lower) * 31 + h(k.higher)) * 31 + static_cast<std::size_t>(k.coordinate) * 2 +
           static_cast<std::size_t>(k.axis);
  }
};

// Appends the pieces of one big prop to out. Polygons are handled by their index q in
// prop.polygons throughout, so walls, forest and panels all speak of the same numbers.
void room_pieces_of(const ChunkModel& model, const BakedProp& prop, std::vector<BakedProp>& out) {
  const auto& keys = prop.polygons;
  const auto height = static_cast<std::int16_t>(prop.bounds[4] - prop.bounds[1]);
  // A panel may fall 8 short and still count as full height: in a prop 200 high, 192 votes and 191
  // does not.
  const auto full = static_cast<std::int16_t>(height - 8);
  // 3. Walls.
  std::vector<WallPlane> walls;
  for (std::size_t q = 0; q < keys.size(); ++q) {
    if (auto w = wall_plane_of(q, model, keys[q])) walls.push_back(*w);
  }
  // 4. Panels: wall polygons of one plane sharing a pair of positions.
  DisjointSet forest(keys.size());
  std::unordered_map<PanelKey, std::size_t, PanelKeyHash> pairs;
  for (const WallPlane& w : walls) {
    const auto p = polygon_positions(model, polygon_at(model, keys[w.q]));
    // All corner pairs are entered, diagonals included: six for a quad. This needs no knowledge of
    // the corner order.
    for (std::size_t i = 0; i < p.size; ++i) {
      for (std::size_t j = i + 1; j < p.size; ++j) {
        const PanelKey key{w.axis, w.coordinate, std::min(p[i], p[j]), std::max(p[i], p[j])};
        const auto [it, inserted] = pairs.try_emplace(key, w.q);
        if (!inserted) forest.unite(w.q, it->second);
      }
    }
  }
  // 5. Panel measures.
  std::map<std::size_t, WallPanel> panels;  // by representative
  for (const WallPlane& w : walls) {
    // Roots are final only after the loop above has made all its unions.
    WallPanel& panel = panels[forest.find(w.q)];
    const ChunkPolygon& polygon = polygon_at(model, keys[w.q]);
    for (const Position& v : polygon_positions(model, polygon)) {
      panel.min_y = std::min(panel.min_y, v[1]);
      panel.max_y = std::max(panel.max_y, v[1]);
    }
    const std::int64_t area = wall_polygon_area(model, polygon, w.axis);
    const TextureKey texture = world::kind_textured(polygon.kind) ? TextureKey{polygon.tpage, polygon.clut}
                                                                  : TextureKey{};
    panel.areas[texture] += area;
  }
  // 6. Votes of the full-height panels.
  TextureVotes votes;
  for (const auto& [root, panel] : panels) {
    // The test for empty areas also guards the dereference on the next line.
    if (static_cast<std::int16_t>(panel.max_y - panel.min_y) < full || panel.areas.empty()) continue;
    const TextureKey dominant = *dominant_texture(panel);
    if (dominant == TextureKey{}) continue;
    std::int64_t sum = 0;
    for (const auto& [key, area] : panel.areas) sum += area;
    // The whole panel's area goes to its dominant texture: 600 of one and 300 of another give 900
    // to the first. Panels that are mainly untextured cast no vote.
    votes[dominant] += sum;
  }
  std::int64_t best = 0;
  for (const auto& [key, vote] : votes) best = std::max(best, vote);
  // 7. Main walls.
  std::vector<std::size_t> main_walls;
  for (const auto& [root, panel] : panels) {
    if (is_main_wall_panel(panel, height, votes, best)) main_walls.push_back(root);
  }
  // 8. The polygons that stay, joined into pieces.
  std::vector<PolygonKey> kept;
  for (std::size_t q = 0; q < keys.size(); ++q) {
    if (keeps_room_polygon(q, keys[q], model, main_walls, forest, prop.bounds[1], prop.bounds[4])) {
      kept.push_back(keys[q]);
    }
  }
  // Joining anew after the walls are gone separates things that were connected only through them.
  auto pieces = join_props(model, kept);
  for (auto& piece : pieces) out.push_back(std::move(piece));
}

}  // namespace

std::vector<BakedProp> find_room_pieces(const ChunkModel& model) {
  std::vector<BakedProp> out;
  for (const BakedProp& prop : find_chunk_props(model)) {
    const auto height = static_cast<std::int16_t>(prop.bounds[4] - prop.bounds[1]);
    if (prop.polygons.size() < 150 || height < 160) continue;
    room_pieces_of(model, prop, out);
  }
  // Pieces of several big props were appended one after another, so the order has to be made
  // across all of them.
  sort_props(out);
  return out;
}

}  // namespace tw::core::edit
