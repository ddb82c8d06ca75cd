/*
 * Splits polygons at the vertices that lie on their edges, so that those vertices become corners.
 * close_cracks buckets the vertices the polygons use in a CandidateGrid, walks each outline edge
 * by edge, lets on_edge pick the hits and cuts the lengthened outline into triangles by ear
 * clipping. Hits and ears are decided in exact integers; floating point serves only the
 * interpolated bytes. The output keeps the input's order, with a split polygon's triangles in its
 * place, and a polygon that can't be cut passes through unchanged.
 */
#include "tw-core/house/cracks.hpp"

#include <algorithm>
#include <cmath>
#include <unordered_map>

namespace tw::core::house {
namespace {

// Coordinate differences reach 65535, so a cross product component can near 2^33 and its square
// 2^66, too wide for 64 bits.
__extension__ typedef __int128 Wide;

struct Vec {
  std::int64_t x, y, z;
};

Vec diff(const Vertex16& a, const Vertex16& b) {
  return {std::int64_t{a[0]} - b[0], std::int64_t{a[1]} - b[1], std::int64_t{a[2]} - b[2]};
}
Vec cross(const Vec& a, const Vec& b) {
  return {a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
}
bool is_zero(const Vec& v) { return v.x == 0 && v.y == 0 && v.z == 0; }

// Whether c lies strictly inside the edge a→b within 0.75 units of its
// line; its projection goes to `p`.
bool on_edge(const Vertex16& a, const Vertex16& b, const Vertex16& c, std::int64_t& p) {
  const Vec d = diff(b, a), ca = diff(c, a);
  const std::int64_t l = d.x * d.x + d.y * d.y + d.z * d.z;
  p = ca.x * d.x + ca.y * d.y + ca.z * d.z;
  // p runs from 0 at a to l, the squared length, at b. The strict bounds drop a vertex with
  // another number that shares an end's position, and also an edge of no length, where p and l are
  // both 0.
  if (p <= 0 || p >= l) return false;
  const Vec x = cross(ca, d);
  const Wide xx = Wide{x.x} * x.x + Wide{x.y} * x.y + Wide{x.z} * x.z;
  // The squared distance to the line is xx / l, so this is distance <= 3/4 without a division or
  // root. For an edge from (0,0,0) to (100,0,0) and c at (40,1,0), xx and l are both 10000: 160000
  // exceeds 90000, so one unit off is no hit.
  return 16 * xx <= 9 * Wide{l};
}

struct OutlinePoint {
  std::uint16_t vertex;
  std::array<std::uint8_t, 2> uv;
  std::array<std::uint8_t, 3> rgb;
};

std::uint8_t lerp_byte(std::uint8_t a, std::uint8_t b, double t) {
  const double v = std::round(a + (double(b) - a) * t);
  return static_cast<std::uint8_t>(std::clamp(v, 0.0, 255.0));
}

// Candidates bucketed by 32-unit cells, so an edge looks only at the cells
// its box (grown by a unit) touches.
class CandidateGrid {
 public:
  CandidateGrid(std::span<const std::uint16_t> candidates, std::span<const Vertex16> vertices) : vertices_(vertices) {
    // The numbers index the vertices unchecked, so the caller must pass only those in range.
    for (const std::uint16_t c : candidates) cells_[key(cell(vertices[c][0]), cell(vertices[c][1]), cell(vertices[c][2]))].push_back(c);
  }

  template <class F>
  void near_edge(const Vertex16& a, const Vertex16& b, F&& f) const {
    std::array<std::int32_t, 3> lo{}, hi{};
    for (int i = 0; i < 3; ++i) {
      // Without the extra unit, a vertex within the 0.75 tolerance but just across a cell border
      // would be missed.
      lo[i] = cell(std::min(a[i], b[i]) - 1);
      hi[i] = cell(std::max(a[i], b[i]) + 1);
    }
    for (std::int32_t x = lo[0]; x <= hi[0]; ++x) {
      for (std::int32_t y = lo[1]; y <= hi[1]; ++y) {
        for (std::int32_t z = lo[2]; z <= hi[2]; ++z) {
          const auto it = cells_.find(key(x, y, z));
          if (it == cells_.end()) continue;
          for (const std::uint16_t c : it->second) f(c);
        }
      }
    }
  }

 private:
  // The offset keeps the sum positive for each 16-bit coordinate, even one grown by a unit: 0 to
  // 31 fall in cell 2048, 32 in 2049. Cells stay below 4096, so the 21-bit fields of the key never
  // overlap.
  static std::int32_t cell(std::int32_t v) { return (v + 65536) >> 5; }
  static std::uint64_t key(std::int32_t x, std::int32_t y, std::int32_t z) {
    return (std::uint64_t(std::uint32_t(x)) << 42) ^ (std::uint64_t(std::uint32_t(y)) << 21) ^ std::uint32_t(z);
  }
  std::span<const Vertex16> vertices_;
  std::unordered_map<std::uint64_t, std::vector<std::uint16_t>> cells_;
};

}  // namespace

// Tests each candidate directly, without the grid. An end out of range gives an empty list and a
// candidate out of range is skipped; the hits aren't sorted along the edge.
std::vector<std::pair<std::int64_t, std::uint16_t>> vertices_on_edge(std::span<const std::uint16_t> candidates,
                                                                     std::span<const Vertex16> vertices,
                                                                     std::uint16_t a, std::uint16_t b) {
  std::vector<std::pair<std::int64_t, std::uint16_t>> out;
  if (a >= vertices.size() || b >= vertices.size()) return out;
  for (const std::uint16_t c : candidates) {
    if (c == a || c == b || c >= vertices.size()) continue;
    std::int64_t p = 0;
    if (on_edge(vertices[a], vertices[b], vertices[c], p)) out.emplace_back(p, c);
  }
  return out;
}

std::vector<kit::PrefabPrim> close_cracks(std::span<const Vertex16> vertices,
                                          std::span<const kit::PrefabPrim> polygons) {
  std::vector<std::uint16_t> candidates;
  {
    // Only vertices that some polygon uses may split an edge, and numbers past the vertex list are
    // left out here, as the grid needs.
    std::vector<bool> used(vertices.size(), false);
    for (const auto& poly : polygons) {
      const int n = std::min<int>(poly.prim.n, 4);
      for (int i = 0; i < n; ++i) {
        if (poly.prim.idx[i] < used.size()) used[poly.prim.idx[i]] = true;
      }
    }
    for (std::size_t v = 0; v < used.size(); ++v) {
      if (used[v]) candidates.push_back(static_cast<std::uint16_t>(v));
    }
  }
  const CandidateGrid grid(candidates, vertices);

  std::vector<kit::PrefabPrim> out;
  out.reserve(polygons.size());
  std::vector<OutlinePoint> outline;
  std::vector<std::pair<std::int64_t, std::uint16_t>> hits;
  for (const auto& poly : polygons) {
    const auto& prim = poly.prim;
    const bool quad = prim.n == 4;
    if (prim.n != 3 && prim.n != 4) {
      out.push_back(poly);
      continue;
    }
    // Quad corners are stored in two rows, so going round the outline visits 0, 1, 3, 2; in stored
    // order two of the edges would be diagonals.
    const std::array<int, 4> order = quad ? std::array<int, 4>{0, 1, 3, 2} : std::array<int, 4>{0, 1, 2, 0};
    const int corners = quad ? 4 : 3;
    bool bad = false;
    for (int i = 0; i < corners; ++i) bad = bad || prim.idx[order[i]] >= vertices.size();
    if (bad) {
      out.push_back(poly);
      continue;
    }
    outline.clear();
    bool any_hit = false;
    for (int k = 0; k < corners; ++k) {
      const int i = order[k], j = order[(k + 1) % corners];
      outline.push_back({prim.idx[i], prim.uv[i], prim.rgb[i]});
      const Vertex16& a = vertices[prim.idx[i]];
      const Vertex16& b = vertices[prim.idx[j]];
      hits.clear();
      grid.near_edge(a, b, [&](std::uint16_t c) {
        if (c == prim.idx[i] || c == prim.idx[j]) return;
        std::int64_t p = 0;
        if (on_edge(a, b, vertices[c], p)) hits.emplace_back(p, c);
      });
      if (hits.empty()) continue;
      any_hit = true;
      // The grid yields hits cell by cell; sorting by p puts them in order from a to b, so the
      // outline doesn't double back.
      std::sort(hits.begin(), hits.end());
      const Vec d = diff(b, a);
      const double l = double(d.x * d.x + d.y * d.y + d.z * d.z);
      for (const auto& [p, c] : hits) {
        // A hit has 0 < p < l, so l isn't zero here: p 4000 on an edge of length 100 gives t 0.4.
        const double t = double(p) / l;
        OutlinePoint op{c, {}, {}};
        for (int e = 0; e < 2; ++e) op.uv[e] = lerp_byte(prim.uv[i][e], prim.uv[j][e], t);
        for (int e = 0; e < 3; ++e) op.rgb[e] = lerp_byte(prim.rgb[i][e], prim.rgb[j][e], t);
        outline.push_back(op);
      }
    }
    if (!any_hit) {
      out.push_back(poly);
      continue;
    }

    // Ear clipping over the outline.
    std::vector<std::size_t> e(outline.size());
    for (std::size_t i = 0; i < e.size(); ++i) e[i] = i;
    std::vector<std::array<std::size_t, 3>> triangles;
    auto vert = [&](std::size_t at) -> const Vertex16& { return vertices[outline[at].vertex]; };
    bool failed = false;
    while (e.size() > 3 && !failed) {
      const std::size_t n = e.size();
      bool taken = false;
      for (std::size_t h = 0; h < n && !taken; ++h) {
        const std::size_t prev = e[(h + n - 1) % n], cur = e[h], next = e[(h + 1) % n];
        const Vertex16 &k = vert(prev), &m = vert(cur), &nn = vert(next);
        const Vec kn = diff(nn, k);
        if (is_zero(cross(diff(m, k), kn))) continue;
        bool blocked = false;
        for (std::size_t q = 0; q < n && !blocked; ++q) {
          const std::size_t other = e[q];
          if (other == prev || other == cur || other == next) continue;
          // Another outline point on the line from prev to next rules the ear out, as the cut
          // could run through that point and make a new T-junction. With M on edge AB of triangle
          // ABC, the outline A, M, B, C gives C, A, M first and leaves M, B, C.
          blocked = is_zero(cross(diff(vert(other), k), kn));
        }
        if (blocked) continue;
        triangles.push_back({prev, cur, next});
        e.erase(e.begin() + static_cast<std::ptrdiff_t>(h));
        taken = true;
      }
      failed = !taken;
    }
    if (!failed) {
      // The loop stops at three points without testing them, so a flat last triangle is caught
      // here.
      failed = is_zero(cross(diff(vert(e[1]), vert(e[0])), diff(vert(e[2]), vert(e[0]))));
      if (!failed) triangles.push_back({e[0], e[1], e[2]});
    }
    // Triangles are held back until the whole outline is cut, so a failure never leaves half a
    // polygon in the output.
    if (failed) {
      out.push_back(poly);
      continue;
    }
    for (const auto& tri : triangles) {
      kit::PrefabPrim t = poly;
      t.prim.n = 3;
      if (quad) {
        // Pieces of a quad need the triangle's code and list; lists 0 and 1 both become 0, and
        // list 3 becomes 1.
        t.prim.code = static_cast<std::uint8_t>(prim.code - 8);
        t.prim.list = static_cast<std::uint8_t>(prim.list < 2 ? 0 : prim.list - 2);
      }
      for (int c = 0; c < 3; ++c) {
        const OutlinePoint& op = outline[tri[c]];
        t.prim.idx[c] = op.vertex;
        t.prim.uv[c] = op.uv;
        t.prim.rgb[c] = op.rgb;
      }
      // t began as a copy of the polygon, so the fourth slot could still hold a quad's last
      // corner.
      t.prim.idx[3] = 0;
      t.prim.uv[3] = {0, 0};
      t.prim.rgb[3] = t.prim.rgb[2];
      out.push_back(t);
    }
  }
  return out;
}

}  // namespace tw::core::house
