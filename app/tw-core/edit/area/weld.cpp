/*
 * Cuts run in one pass over a snapshot. weld_t_junctions copies the placed polygons and the nearby
 * non-terrain model polygons into records, then notes which sources use each of their vertices.
 * Buckets narrows the vertices to those near an edge, qualifies filters them by source, and
 * on_segment decides whether one lies on the edge. split_triangle turns the accepted vertices into
 * triangles, whose first piece overwrites the old polygon while the others wait in a queue until
 * the pass ends. Because decisions read the snapshot, cutting one polygon does not alter what is
 * found for the next.
 */
#include "tw-core/edit/area/weld.hpp"

#include <algorithm>
#include <cmath>
#include <limits>
#include <unordered_map>
#include <utility>

#include "tw-core/edit/area/pieces_kinds.hpp"

namespace tw::core::edit {

namespace {

// Cross products of 16-bit differences can reach 2^33 per component; their
// squares do not fit 64 bits, so the line test is made in 128 bits.
__extension__ using Wide = __int128;

// Differences of 16-bit coordinates stay within 65535, so the sum of three products is below 2^34
// and fits 64 bits.
std::int64_t dot3(std::int64_t ax, std::int64_t ay, std::int64_t az, std::int64_t bx, std::int64_t by,
                  std::int64_t bz) {
  return ax * bx + ay * by + az * bz;
}

std::uint8_t lerp_byte(std::uint8_t p, std::uint8_t q, float t) {
  // std::round takes halves away from zero, so 10 and 11 at t = 0.5 give 11.
  const float v = std::round(static_cast<float>(p) + (static_cast<float>(q) - static_cast<float>(p)) * t);
  return static_cast<std::uint8_t>(std::clamp(v, 0.0f, 255.0f));
}

PolygonCorner lerp_corner(const PolygonCorner& p, const PolygonCorner& q, std::uint16_t vertex, float t) {
  PolygonCorner n;
  n.vertex = vertex;
  const auto u = lerp_byte(static_cast<std::uint8_t>(p.uv & 0xFF), static_cast<std::uint8_t>(q.uv & 0xFF), t);
  const auto v = lerp_byte(static_cast<std::uint8_t>(p.uv >> 8), static_cast<std::uint8_t>(q.uv >> 8), t);
  n.uv = static_cast<std::uint16_t>(u | v << 8);
  for (std::size_t c = 0; c < 3; ++c) n.rgb[c] = lerp_byte(p.rgb[c], q.rgb[c], t);
  return n;
}

// Holds a copy of the polygon, so writing a cut back to its slot leaves the record as it was. A
// source of 0 means a model polygon; other values are the 1-based move ordinal.
struct Record {
  bool in_placed = false;
  std::size_t group = 0;  // model group (unused for placed entries)
  std::size_t index = 0;  // polygon index in the group, or position in `placed`
  ChunkPolygon polygon;
  std::int32_t source = 0;
};

// Tells whether a vertex with these users may cut a polygon of source s. Two different moves
// always qualify, while a model polygon and a move qualify only if that move is a copy. With
// copies {false, true}, s = 0 accepts user 2 but not user 1, and s = 1 accepts user 2.
bool qualifies(std::int32_t s, const std::vector<std::int32_t>& users, const std::vector<bool>& copies) {
  const auto copied = [&](std::int32_t m) { return copies[static_cast<std::size_t>(m - 1)]; };
  for (const std::int32_t u : users) {
    if (u == s) continue;
    if (s != 0 && u != 0) return true;
    if (s == 0 && copied(u)) return true;
    if (u == 0 && copied(s)) return true;
  }
  return false;
}

// Candidate vertices in square x-z buckets.
class Buckets {
 public:
  static constexpr std::int32_t kShift = 6;  // 64-unit buckets

  explicit Buckets(const std::vector<Vertex>& vertices, const std::vector<std::uint16_t>& candidates)
      : all_(candidates) {
    for (const std::uint16_t c : candidates) {
      const Vertex& v = vertices[c];
      map_[key(v.x >> kShift, v.z >> kShift)].push_back(c);
    }
  }

  // Calls f on every candidate whose bucket meets [x0, x1] x [z0, z1].
  template <class F>
  void visit(std::int32_t x0, std::int32_t x1, std::int32_t z0, std::int32_t z1, F&& f) const {
    // The right shift rounds down, so x = -1 falls in bucket -1 and not in bucket 0 with x = 1.
    const std::int32_t bx0 = x0 >> kShift, bx1 = x1 >> kShift, bz0 = z0 >> kShift, bz1 = z1 >> kShift;
    const std::int64_t cells = static_cast<std::int64_t>(bx1 - bx0 + 1) * (bz1 - bz0 + 1);
    // A long edge can span more cells than there are filled buckets; walking the whole list is
    // then cheaper. Either way f may receive vertices outside the range, so the caller must test
    // the coordinates itself.
    if (cells > static_cast<std::int64_t>(map_.size())) {
      for (const std::uint16_t c : all_) f(c);
      return;
    }
    for (std::int32_t bx = bx0; bx <= bx1; ++bx) {
      for (std::int32_t bz = bz0; bz <= bz1; ++bz) {
        const auto it = map_.find(key(bx, bz));
        if (it == map_.end()) continue;
        for (const std::uint16_t c : it->second) f(c);
      }
    }
  }

 private:
  static std::uint32_t key(std::int32_t bx, std::int32_t bz) {
    // Bucket numbers run from about -513 to 512, so adding 1024 keeps both halves positive and
    // within 16 bits, and distinct cells get distinct keys.
    return static_cast<std::uint32_t>(bx + 1024) << 16 | static_cast<std::uint32_t>(bz + 1024);
  }
  std::vector<std::uint16_t> all_;
  std::unordered_map<std::uint32_t, std::vector<std::uint16_t>> map_;
};

}  // namespace

SegmentHit on_segment(const Vertex& a, const Vertex& b, const Vertex& s) {
  const std::int64_t dx = b.x - a.x, dy = b.y - a.y, dz = b.z - a.z;
  const std::int64_t sx = s.x - a.x, sy = s.y - a.y, sz = s.z - a.z;
  const std::int64_t l = dot3(dx, dy, dz, dx, dy, dz);
  const std::int64_t w = dot3(sx, sy, sz, dx, dy, dz);
  // w / l is the position along the edge, so these tests keep it strictly between 0 and 1. They
  // also reject a zero-length edge before the division below.
  if (l == 0 || w <= 0 || w >= l) return {};
  if (dot3(sx, sy, sz, sx, sy, sz) < 4) return {};
  const std::int64_t ex = s.x - b.x, ey = s.y - b.y, ez = s.z - b.z;
  if (dot3(ex, ey, ez, ex, ey, ez) < 4) return {};
  const Wide cx = static_cast<Wide>(dy * sz - dz * sy);
  const Wide cy = static_cast<Wide>(dz * sx - dx * sz);
  const Wide cz = static_cast<Wide>(dx * sy - dy * sx);
  // The squared cross product equals l times the squared distance to the line, so comparing with l
  // tests for 1 unit without dividing. On an edge of length 20, l is 400: an offset of (1, 0)
  // gives 400 and hits, (1, 1) gives 800 and misses.
  if (cx * cx + cy * cy + cz * cz > static_cast<Wide>(l)) return {};
  return {true, static_cast<float>(w) / static_cast<float>(l)};
}

void split_triangle(const std::vector<Vertex>& vertices, const CornerTriangle& triangle,
                    std::span<const std::uint16_t> list, std::vector<CornerTriangle>& out) {
  if (list.empty()) {
    out.push_back(triangle);
    return;
  }
  for (std::size_t e = 0; e < 3; ++e) {
    const PolygonCorner& p = triangle[e];
    const PolygonCorner& q = triangle[(e + 1) % 3];
    const PolygonCorner& o = triangle[(e + 2) % 3];
    for (std::size_t i = 0; i < list.size(); ++i) {
      // The first hit, by edge and then by list order, decides the cut, so the order of the list
      // shapes the resulting triangles. Vertices that hit no edge are dropped silently.
      const SegmentHit h = on_segment(vertices[p.vertex], vertices[q.vertex], vertices[list[i]]);
      if (!h.hit) continue;
      const PolygonCorner n = lerp_corner(p, q, list[i], h.t);
      std::vector<std::uint16_t> rest(list.begin(), list.end());
      // Removing the used vertex makes the recursion end. Both halves get the full remainder, as
      // another vertex may lie on either part: with x = 10 and then x = 5 on an edge from 0 to 20,
      // the second cuts the first half, giving three triangles.
      rest.erase(rest.begin() + static_cast<std::ptrdiff_t>(i));
      split_triangle(vertices, {p, n, o}, rest, out);
      split_triangle(vertices, {n, q, o}, rest, out);
      return;
    }
  }
  out.push_back(triangle);
}

std::uint64_t weld_t_junctions(ChunkModel& model, std::vector<ChunkPolygon>& placed,
                               const std::vector<std::int32_t>& ordinals, const std::vector<bool>& copies) {
  if (placed.empty()) return 0;
  const std::vector<Vertex>& pool = model.vertices;

  // Starts inverted so that the first corner sets both bounds.
  std::array<std::int32_t, 3> lo{32767, 32767, 32767}, hi{-32768, -32768, -32768};
  const auto extend = [](const ChunkModel& m, const ChunkPolygon& p, std::array<std::int32_t, 3>& mn,
                         std::array<std::int32_t, 3>& mx) {
    for (std::size_t i = 0; i < p.corners && i < 4; ++i) {
      const Vertex& v = m.vertices[p.indices[i]];
      const std::array<std::int32_t, 3> c{v.x, v.y, v.z};
      for (std::size_t k = 0; k < 3; ++k) {
        mn[k] = std::min(mn[k], c[k]);
        mx[k] = std::max(mx[k], c[k]);
      }
    }
  };
  for (const ChunkPolygon& p : placed) extend(model, p, lo, hi);
  for (std::size_t k = 0; k < 3; ++k) {
    lo[k] -= 2;
    hi[k] += 2;
  }

  std::vector<Record> records;
  for (std::size_t g = 0; g < model.groups.size(); ++g) {
    const auto& polys = model.groups[g].polygons;
    for (std::size_t i = 0; i < polys.size(); ++i) {
      const ChunkPolygon& p = polys[i];
      // Terrain is left out entirely: it is neither cut nor do its vertices count as users.
      if (is_terrain_polygon(model, p)) continue;
      std::array<std::int32_t, 3> mn{32767, 32767, 32767}, mx{-32768, -32768, -32768};
      extend(model, p, mn, mx);
      bool near = true;
      for (std::size_t k = 0; k < 3; ++k) near = near && mx[k] >= lo[k] && mn[k] <= hi[k];
      if (near) records.push_back(Record{false, g, i, p, 0});
    }
  }
  // Needs an ordinal for each placed polygon. The queue below keeps pointers into records, so
  // nothing may be added to it after this loop.
  for (std::size_t i = 0; i < placed.size(); ++i) records.push_back(Record{true, 0, i, placed[i], ordinals[i]});

  std::unordered_map<std::uint16_t, std::vector<std::int32_t>> users;
  for (const Record& r : records) {
    for (std::size_t i = 0; i < r.polygon.corners && i < 4; ++i) {
      auto& list = users[r.polygon.indices[i]];
      if (std::find(list.begin(), list.end(), r.source) == list.end()) list.push_back(r.source);
    }
  }
  std::vector<std::uint16_t> candidates;
  candidates.reserve(users.size());
  for (const auto& entry : users) candidates.push_back(entry.first);
  // Hash map order is unspecified; sorting makes the insert order, and so the cuts, repeatable.
  std::sort(candidates.begin(), candidates.end());
  const Buckets buckets(pool, candidates);

  struct Queued {
    const Record* record;
    ChunkPolygon polygon;
  };
  std::vector<Queued> queue;
  std::uint64_t count = 0;
  std::vector<std::uint16_t> inserts;
  std::vector<CornerTriangle> pieces;

  for (const Record& r : records) {
    const ChunkPolygon& poly = r.polygon;
    const std::size_t n = poly.corners == 4 ? 4 : 3;
    // Quad corners are stored in strip order, so the outline runs 0, 1, 3, 2 and skips the
    // diagonal 1-2. For a triangle the fourth entry is unused.
    const std::array<std::size_t, 4> perimeter = n == 4 ? std::array<std::size_t, 4>{0, 1, 3, 2}
                                                        : std::array<std::size_t, 4>{0, 1, 2, 0};
    const auto own = [&](std::uint16_t v) {
      for (std::size_t i = 0; i < n; ++i) {
        if (poly.indices[i] == v) return true;
      }
      return false;
    };
    inserts.clear();
    for (std::size_t e = 0; e < n; ++e) {
      const Vertex& a = pool[poly.indices[perimeter[e]]];
      const Vertex& b = pool[poly.indices[perimeter[(e + 1) % n]]];
      // The margin of 1 matches the distance on_segment tolerates; without it a vertex just beside
      // an axis-aligned edge would be missed.
      const std::int32_t x0 = std::min(a.x, b.x) - 1, x1 = std::max(a.x, b.x) + 1;
      const std::int32_t z0 = std::min(a.z, b.z) - 1, z1 = std::max(a.z, b.z) + 1;
      buckets.visit(x0, x1, z0, z1, [&](std::uint16_t c) {
        const Vertex& s = pool[c];
        if (s.x < x0 || s.x > x1 || s.z < z0 || s.z > z1) return;
        // A vertex close to two edges would otherwise be listed twice.
        if (own(c) || std::find(inserts.begin(), inserts.end(), c) != inserts.end()) return;
        if (!qualifies(r.source, users.at(c), copies)) return;
        if (on_segment(a, b, s).hit) inserts.push_back(c);
      });
    }
    if (inserts.empty()) continue;

    pieces.clear();
    const auto corner = [&](std::size_t slot) { return polygon_corner(poly, slot); };
    split_triangle(pool, {corner(0), corner(1), corner(2)}, inserts, pieces);
    // Both halves get the same list, and each picks out the vertices on its own edges. One near
    // the diagonal can cut both, which keeps the halves matched there.
    if (n == 4) split_triangle(pool, {corner(1), corner(3), corner(2)}, inserts, pieces);

    for (std::size_t i = 0; i < pieces.size(); ++i) {
      ChunkPolygon t = make_triangle_polygon(pieces[i], poly);
      // Reusing the slot keeps the recorded indices of the other polygons valid.
      if (i == 0) {
        (r.in_placed ? placed[r.index] : model.groups[r.group].polygons[r.index]) = t;
      } else {
        queue.push_back(Queued{&r, t});
      }
    }
    // Counts polygons, not pieces: a quad cut into four triangles adds 1.
    ++count;
  }

  for (Queued& q : queue) {
    if (q.record->in_placed) {
      // Extra pieces go to the end, so placed can come back longer than ordinals.
      placed.push_back(std::move(q.polygon));
    } else {
      model.groups[q.record->group].polygons.push_back(std::move(q.polygon));
    }
  }
  return count;
}

}  // namespace tw::core::edit
