/*
 * Divides a chunk's polygons into pieces, giving each polygon to one piece at most. Cuts claim
 * their polygons first, of whatever kind. The props left over are joined by shared edges, then
 * stacked and floating pieces are merged, and only then are decals attached to the finished
 * pieces. Cut pieces are added after that, so they neither merge nor attract decals. The last step
 * sorts everything, because the merging leaves polygons and pieces out of order.
 */
#include "tw-core/edit/area/pieces_split.hpp"

#include <algorithm>
#include <cctype>
#include <map>
#include <unordered_map>
#include <unordered_set>

#include "tw-core/edit/area/pieces_footprint.hpp"
#include "tw-core/edit/area/pieces_kinds.hpp"

namespace tw::core::edit {
namespace {

using Edge = std::array<Position, 2>;

// Depends on the order of the two ends, so an edge must be stored in one fixed direction to be
// found again.
struct EdgeHash {
  std::size_t operator()(const Edge& e) const noexcept {
    PositionHash h;
    return h(e[0]) * 31 + h(e[1]);
  }
};

// Corner pairs of a polygon's joining edges.
std::vector<std::pair<std::size_t, std::size_t>> edges_of(const ChunkPolygon& p, std::size_t corners) {
  // Quad corners run in strip order, so the outline is 0, 1, 3, 2. The pair 1, 2 is the diagonal,
  // which lets a triangle lying along it join the quad.
  if (p.corners == 4 && corners == 4) return {{0, 1}, {1, 3}, {3, 2}, {2, 0}, {1, 2}};
  return {{0, 1}, {1, 2}, {2, 0}};
}

// Moves polygons and box only, not the decal count or cut index, so it belongs before the steps
// that set those. The two pieces must be distinct objects, as appending to the list being walked
// would break the loop.
void take_polygons(ChunkPiece& into, const ChunkPiece& from, const ChunkModel& model) {
  for (const PolygonKey& key : from.polygons) {
    into.polygons.push_back(key);
    grow_piece_box(into, model, key);
  }
}

// Compares x and z only, never y. Boxes may just touch, and centres may differ by 16 on each axis
// but not by 17.
bool stacked(const ChunkPiece& a, const ChunkPiece& b) {
  if (!(a.min[0] <= b.max[0] && b.min[0] <= a.max[0] && a.min[2] <= b.max[2] && b.min[2] <= a.max[2])) return false;
  const auto centre = [](const ChunkPiece& p, std::size_t axis) {
    return (static_cast<std::int32_t>(p.min[axis]) + p.max[axis]) / 2;
  };
  return std::abs(centre(a, 0) - centre(b, 0)) <= 16 && std::abs(centre(a, 2) - centre(b, 2)) <= 16;
}

std::size_t shared_cells(const CellSet& a, const CellSet& b) {
  std::size_t n = 0;
  for (std::uint32_t c : a) n += b.contains(c) ? 1 : 0;
  return n;
}

}  // namespace

PieceSplit split_chunk_pieces(const ChunkModel& model, const std::vector<Cut>& cuts) {
  PieceSplit out;
  // 1. Kinds.
  const PolygonKindMap kinds = classify_chunk_polygons(model);

  // 2. Cuts.
  std::map<std::size_t, std::vector<PolygonKey>> cut_polygons;
  std::unordered_set<PolygonKey, PolygonKeyHash> cut_set;
  if (!cuts.empty()) {
    for (std::size_t g = 0; g < model.groups.size(); ++g) {
      for (std::size_t i = 0; i < model.groups[g].polygons.size(); ++i) {
        const PolygonKey key{g, i};
        const auto p = polygon_positions(model, model.groups[g].polygons[i]);
        if (p.empty()) continue;
        const auto n = static_cast<std::int32_t>(p.size);
        std::int32_t s[3] = {0, 0, 0};
        for (const Position& v : p) {
          for (std::size_t a = 0; a < 3; ++a) s[a] += v[a];
        }
        for (std::size_t c = 0; c < cuts.size(); ++c) {
          const Cut& cut = cuts[c];
          // Compares corner sums with n times the limits to avoid rounding. A quad with x sum 202
          // lies beyond a minimum of 50, as 202 > 200, while 202 / 4 would round to 50 and fail.
          // The limits are exclusive in x and z but inclusive in y.
          if (n * cut.min[0] < s[0] && s[0] < n * cut.max[0] && n * cut.min[2] < s[2] && s[2] < n * cut.max[2] &&
              n * cut.min[1] <= s[1] && s[1] <= n * cut.max[1]) {
            cut_polygons[c].push_back(key);
            cut_set.insert(key);
            // Where cuts overlap, the first one gets the polygon.
            break;
          }
        }
      }
    }
  }

  // 3. Prop polygons, numbered in ascending key order.
  std::vector<PolygonKey> props;
  std::vector<PolygonKey> decals;
  for (const auto& [key, kind] : kinds) {
    if (cut_set.contains(key)) continue;
    if (kind == PolygonKind::Prop) props.push_back(key);
    if (kind == PolygonKind::Decal) decals.push_back(key);
  }
  // The hash map has no fixed order. Sorting gives stable numbers to the props, and with them
  // stable roots and pieces.
  std::sort(props.begin(), props.end());
  std::sort(decals.begin(), decals.end());

  // 4. Joining by shared edges.
  DisjointSet forest(props.size());
  std::unordered_map<Edge, std::size_t, EdgeHash> edge_owner;
  edge_owner.reserve(props.size() * 4);
  for (std::size_t i = 0; i < props.size(); ++i) {
    const ChunkPolygon& polygon = polygon_at(model, props[i]);
    const auto p = polygon_positions(model, polygon);
    // Too few corners to form edges; such a polygon stays a piece of its own.
    if (p.size < 3) continue;
    for (const auto& [a, b] : edges_of(polygon, p.size)) {
      // An edge of no length is a mere point and would join polygons that share no real edge.
      if (p[a] == p[b]) continue;
      // Puts the larger position first, so neighbours running the edge in opposite directions find
      // the same key.
      const Edge key = p[a] > p[b] ? Edge{p[a], p[b]} : Edge{p[b], p[a]};
      const auto [it, inserted] = edge_owner.try_emplace(key, i);
      if (!inserted) {
        const std::size_t ri = forest.find(i);
        const std::size_t rj = forest.find(it->second);
        if (ri != rj) forest.unite(ri, rj);
      }
    }
  }

  // 5. Pieces in ascending root order.
  std::map<std::size_t, ChunkPiece> by_root;
  for (std::size_t i = 0; i < props.size(); ++i) {
    ChunkPiece& piece = by_root[forest.find(i)];
    piece.polygons.push_back(props[i]);
    grow_piece_box(piece, model, props[i]);
  }
  std::vector<ChunkPiece> pieces;
  pieces.reserve(by_root.size());
  for (auto& [root, piece] : by_root) pieces.push_back(std::move(piece));

  // 6. Stacked pieces.
  for (bool merged = true; merged;) {
    merged = false;
    for (std::size_t i = 0; i < pieces.size() && !merged; ++i) {
      for (std::size_t j = i + 1; j < pieces.size(); ++j) {
        if (!stacked(pieces[i], pieces[j])) continue;
        // Taken out before the erase. Since j is greater than i, piece i keeps its place.
        ChunkPiece b = std::move(pieces[j]);
        pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(j));
        take_polygons(pieces[i], b, model);
        merged = true;
        break;
      }
    }
  }

  // 7, 8. Floating pieces join the piece under them.
  const GroundGrid grid = ground_grid(model);
  for (bool merged = true; merged;) {
    merged = false;
    std::vector<CellSet> footprints;
    footprints.reserve(pieces.size());
    // Footprints share their index with pieces, so they are rebuilt each round after a merge has
    // shifted the list.
    for (const ChunkPiece& piece : pieces) footprints.push_back(piece_footprint_cells(model, piece.polygons));
    for (std::size_t a = 0; a < pieces.size() && !merged; ++a) {
      const auto g = mode_ground_height(grid, footprints[a]);
      // Smaller y is higher up: with ground at 0 and the piece's lowest point at -100, the gap is
      // 100 and the piece floats. At a gap of 64 it does not.
      if (!g || static_cast<std::int64_t>(*g) - pieces[a].max[1] <= 64) continue;
      std::optional<std::size_t> chosen;
      for (std::size_t b = 0; b < pieces.size(); ++b) {
        // The target must have strictly more polygons, reach up to the floating piece's bottom or
        // higher, and cover at least half its cells, so 5 of 10. The smallest such footprint wins.
        if (b == a || pieces[b].polygons.size() <= pieces[a].polygons.size()) continue;
        if (pieces[b].min[1] > pieces[a].max[1]) continue;
        if (2 * shared_cells(footprints[a], footprints[b]) < footprints[a].size()) continue;
        if (!chosen || footprints[b].size() < footprints[*chosen].size()) chosen = b;
      }
      if (!chosen) continue;
      ChunkPiece moved = std::move(pieces[a]);
      // Must come before the erase, which would shift the chosen index if it lies after a.
      take_polygons(pieces[*chosen], moved, model);
      pieces.erase(pieces.begin() + static_cast<std::ptrdiff_t>(a));
      merged = true;
    }
  }

  // 9. Decals touching exactly one piece.
  std::unordered_map<Position, std::vector<std::size_t>, PositionHash> at_position;
  for (std::size_t k = 0; k < pieces.size(); ++k) {
    for (const PolygonKey& key : pieces[k].polygons) {
      for (const Position& v : polygon_positions(model, polygon_at(model, key))) {
        auto& list = at_position[v];
        // Pieces are visited in ascending order, so looking at the last entry is enough to keep
        // each piece listed once per position.
        if (list.empty() || list.back() != k) list.push_back(k);
      }
    }
  }
  for (const PolygonKey& key : decals) {
    std::vector<std::size_t> touched;
    for (const Position& v : polygon_positions(model, polygon_at(model, key))) {
      const auto it = at_position.find(v);
      if (it == at_position.end()) continue;
      for (std::size_t k : it->second) {
        if (std::find(touched.begin(), touched.end(), k) == touched.end()) touched.push_back(k);
      }
    }
    // Shared corners are enough here. A decal touching no piece, or two or more, stays loose.
    // Attached decals are not added to at_position, so they never pull in further decals.
    if (touched.size() == 1) {
      ChunkPiece& piece = pieces[touched.front()];
      piece.polygons.push_back(key);
      ++piece.decals;
      grow_piece_box(piece, model, key);
    } else {
      out.loose.push_back(key);
    }
  }

  // 10. Cut pieces.
  for (const auto& [index, keys] : cut_polygons) {
    ChunkPiece piece;
    piece.cut = static_cast<std::uint16_t>(index);
    for (const PolygonKey& key : keys) {
      piece.polygons.push_back(key);
      grow_piece_box(piece, model, key);
    }
    pieces.push_back(std::move(piece));
  }

  // 11. Finishing.
  for (ChunkPiece& piece : pieces) {
    // A box reaching 2046 is still free, one reaching 2047 is fixed.
    piece.fixed = piece.min[0] < -2046 || piece.max[0] > 2046 || piece.min[2] < -2046 || piece.max[2] > 2046;
    std::sort(piece.polygons.begin(), piece.polygons.end());
  }
  std::stable_sort(pieces.begin(), pieces.end(), [](const ChunkPiece& a, const ChunkPiece& b) {
    if (a.polygons.size() != b.polygons.size()) return a.polygons.size() > b.polygons.size();
    return a.min < b.min;
  });
  out.pieces = std::move(pieces);
  // Counts every classified polygon, including cut and loose ones. A kind that does not occur gets
  // no entry.
  for (const auto& [key, kind] : kinds) {
    std::string name(polygon_kind_name(kind));
    for (char& c : name) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    ++out.kinds[name];
  }
  return out;
}

PieceSplit split_chunk_pieces_default(const ChunkModel& model) { return split_chunk_pieces(model, {}); }

}  // namespace tw::core::edit
