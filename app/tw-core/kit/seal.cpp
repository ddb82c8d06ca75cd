/*
 * Closes the openings in a polygon mesh: it finds edges that no neighbour runs the other way, lays
 * flat caps over those that lie in an axis plane, and adds reversed copies of polygons whose other
 * side may show. seal_prefab checks the prefab and runs one Pass over it. The pass records edges,
 * sorts the boundary ones into plane groups, chains each group into outlines and only then appends
 * polygons, so its steps depend on their order. Corners are matched by position, not by pool
 * index, so two pool entries with equal coordinates act as one point. The y axis grows downward.
 */
#include "tw-core/kit/seal.hpp"

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <limits>
#include <map>
#include <optional>
#include <set>
#include <tuple>
#include <unordered_map>
#include <vector>

#include "tw-core/kit/place.hpp"

namespace tw::core::kit {
namespace {

using Pos = std::array<std::int16_t, 3>;
using Vec = std::array<float, 3>;

struct PosHash {
  std::size_t operator()(const Pos& p) const noexcept {
    // Going through uint16_t first stops sign extension: -1 becomes 0xFFFF and stays in its own 16
    // bits instead of filling all the higher ones.
    return (static_cast<std::size_t>(static_cast<std::uint16_t>(p[0])) << 32) ^
           (static_cast<std::size_t>(static_cast<std::uint16_t>(p[1])) << 16) ^ static_cast<std::uint16_t>(p[2]);
  }
};

// A directed edge: {a, b} and {b, a} are different keys. Two neighbours with matching winding run
// their shared edge in opposite directions, and the boundary test relies on that.
struct EdgeKey {
  Pos a;
  Pos b;
  friend bool operator==(const EdgeKey&, const EdgeKey&) = default;
};
struct EdgeHash {
  std::size_t operator()(const EdgeKey& e) const noexcept {
    return PosHash{}(e.a) * 1000003u ^ PosHash{}(e.b);
  }
};

Vec sub(const Pos& a, const Pos& b) {
  return {static_cast<float>(a[0]) - static_cast<float>(b[0]), static_cast<float>(a[1]) - static_cast<float>(b[1]),
          static_cast<float>(a[2]) - static_cast<float>(b[2])};
}
Vec sub(const Vec& a, const Vec& b) { return {a[0] - b[0], a[1] - b[1], a[2] - b[2]}; }
Vec cross(const Vec& a, const Vec& b) {
  return {a[1] * b[2] - a[2] * b[1], a[2] * b[0] - a[0] * b[2], a[0] * b[1] - a[1] * b[0]};
}
float dot(const Vec& a, const Vec& b) { return a[0] * b[0] + a[1] * b[1] + a[2] * b[2]; }
float length(const Vec& a) { return std::sqrt(dot(a, a)); }
Vec to_vec(const Pos& p) { return {static_cast<float>(p[0]), static_cast<float>(p[1]), static_cast<float>(p[2])}; }

// Perimeter order of a polygon's corners.
constexpr std::array<std::size_t, 3> kTriangle = {0, 1, 2};
// Quad corners are stored in strip order, as triangles 0-1-2 and 1-3-2, so walking round the
// outside visits 0, 1, 3, 2. The same table turns perimeter order back into strip order.
constexpr std::array<std::size_t, 4> kQuad = {0, 1, 3, 2};

// The in-plane axes of an opening plane's axis.
constexpr std::array<std::array<int, 2>, 3> kInPlane = {{{2, 1}, {0, 2}, {0, 1}}};

// Works on one prefab, held by reference, and is meant for a single run: the edge tables, groups
// and caps build up in the members and are not reset.
class Pass {
 public:
  Pass(Prefab& prefab, bool open_top) : p_(prefab), open_top_(open_top) {
    // Polygons with another corner count or an index outside the pool are marked here and skipped
    // by later steps, since corner() and perimeter() do no checking of their own. The vector
    // covers only the polygons present at the start.
    valid_.resize(p_.prims.size());
    for (std::size_t i = 0; i < p_.prims.size(); ++i) {
      const PrimData& d = p_.prims[i].prim;
      bool ok = d.n == 3 || d.n == 4;
      for (std::size_t k = 0; ok && k < d.n; ++k) ok = d.idx[k] < p_.pool.size();
      valid_[i] = ok;
    }
  }

  // Caps are collected first and emitted afterwards, because add_floor walks prims together with
  // valid_, which has no entries for appended polygons. Appending leaves earlier indices
  // unchanged, so stored owners and templates stay correct. The returned count covers cap
  // polygons, not the reversed copies.
  std::size_t run() {
    collect_edges();
    find_folded_quads();
    classify_boundary();
    close_groups();
    if (open_top_) add_floor();
    const std::size_t original = p_.prims.size();
    std::size_t added = 0;
    for (const Cap& cap : caps_) added += emit_cap(cap);
    add_back_faces(original);
    return added;
  }

 private:
  struct GroupEdge {
    Pos from;  // the boundary edge reversed: its end
    Pos to;    // and its start
    std::size_t owner;
  };
  using GroupKey = std::tuple<int, int, int>;  // axis, sign, plane coordinate
  struct Cap {
    std::vector<Pos> outline;
    int axis = 0;
    int sign = 0;
    // Index of the existing polygon that lends the cap its colour, texture range and remaining
    // attributes.
    std::size_t templ = 0;
  };

  std::size_t corners(std::size_t i) const { return p_.prims[i].prim.n; }
  Pos corner(std::size_t i, std::size_t k) const { return p_.pool[p_.prims[i].prim.idx[k]]; }

  // Calls f with the corner slots of each outside edge in winding order. Anything but a triangle
  // is treated as a quad, so i must be a valid polygon.
  template <class F>
  void perimeter(std::size_t i, F&& f) const {
    if (corners(i) == 3) {
      for (std::size_t k = 0; k < 3; ++k) f(kTriangle[k], kTriangle[(k + 1) % 3]);
    } else {
      for (std::size_t k = 0; k < 4; ++k) f(kQuad[k], kQuad[(k + 1) % 4]);
    }
  }

  // Uses the first three corners and is not normalised. It comes out as zero or nearly so for a
  // collapsed polygon, so callers test the length before dividing.
  Vec normal(std::size_t i) const {
    return cross(sub(corner(i, 1), corner(i, 0)), sub(corner(i, 2), corner(i, 0)));
  }

  // Sums the cross products of successive corners round the perimeter; the length of that sum is
  // twice the area. This handles triangles and quads alike, without splitting.
  float area(std::size_t i) const {
    Vec sum{};
    const auto add = [&](std::size_t a, std::size_t b) {
      const Vec c = cross(to_vec(corner(i, a)), to_vec(corner(i, b)));
      for (int k = 0; k < 3; ++k) sum[k] += c[k];
    };
    perimeter(i, add);
    return length(sum) / 2.0f;
  }

  void collect_edges() {
    for (std::size_t i = 0; i < p_.prims.size(); ++i) {
      if (!valid_[i]) continue;
      perimeter(i, [&](std::size_t a, std::size_t b) {
        const Pos A = corner(i, a);
        const Pos B = corner(i, b);
        // Done before the zero-length test so that corners of collapsed edges are recorded too.
        // The first pool index seen for a position is kept, and caps reuse it rather than adding a
        // duplicate point.
        positions_.try_emplace(A, p_.prims[i].prim.idx[a]);
        if (A == B) return;
        const auto found = edges_.find({A, B});
        if (found != edges_.end()) {
          // Two polygons running an edge in the same direction have opposing windings, so
          // whichever side is viewed, one may be turned away. Both get a back face, unless the
          // opposite edge has already been recorded. The first owner stays in the table.
          if (found->second != i && !edges_.contains({B, A})) {
            back_.insert(found->second);
            back_.insert(i);
          }
          return;
        }
        edges_.emplace(EdgeKey{A, B}, i);
        edge_order_.push_back({A, B});
      });
    }
  }

  void find_folded_quads() {
    for (std::size_t i = 0; i < p_.prims.size(); ++i) {
      if (!valid_[i] || corners(i) != 4) continue;
      const Pos P0 = corner(i, 0), P1 = corner(i, 1), P2 = corner(i, 2), P3 = corner(i, 3);
      // Compares the normals of the quad's two triangles. A negative dot product means that they
      // are folded more than 90 degrees apart, so one can face away while the other is visible.
      const Vec first = cross(sub(P1, P0), sub(P2, P0));
      const Vec second = cross(sub(P3, P1), sub(P2, P1));
      if (dot(first, second) < 0.0f) back_.insert(i);
    }
  }

  void classify_boundary() {
    std::vector<EdgeKey> boundary;
    for (const EdgeKey& e : edge_order_) {
      // This needs the complete edge table, as the reverse edge may belong to a polygon that comes
      // later in the list.
      if (!edges_.contains({e.b, e.a})) boundary.push_back(e);
    }
    for (const EdgeKey& edge : boundary) {
      const Pos& A = edge.a;
      const Pos& B = edge.b;
      const std::size_t o = edges_.at(edge);
      const Vec n = normal(o);
      const float nl = length(n);
      // A polygon without a usable normal has no outward direction to classify, and the division
      // below would blow up.
      if (nl <= 0.001f) continue;
      const Vec e = sub(B, A);
      Vec c{};
      for (std::size_t k = 0; k < corners(o); ++k) {
        const Vec v = to_vec(corner(o, k));
        for (int j = 0; j < 3; ++j) c[j] += v[j];
      }
      for (int j = 0; j < 3; ++j) c[j] /= static_cast<float>(corners(o));
      const Vec unit{n[0] / nl, n[1] / nl, n[2] / nl};
      // A vector in the polygon's plane at right angles to the edge, and as long as the edge. The
      // centroid test below flips it if needed so that it points out of the polygon, towards the
      // opening.
      Vec d = cross(unit, e);
      const Vec a = to_vec(A), b = to_vec(B);
      const Vec mid{(a[0] + b[0]) / 2.0f, (a[1] + b[1]) / 2.0f, (a[2] + b[2]) / 2.0f};
      if (dot(sub(mid, c), d) < 0.0f) d = {-d[0], -d[1], -d[2]};
      if (is_seam(edge, boundary)) continue;
      const float D = std::max(length(d), 0.000001f);
      if (d[1] >= 0.9f * D) continue;  // faces down, under the piece
      // To qualify, an axis must carry at least 0.6 of the direction's length, and the edge must
      // have one constant coordinate on it. For a direction of (0, -64, 0) and an edge at constant
      // y, the limit is 38.4 and the y axis is chosen.
      const float F = 0.6f * D;
      int axis = -1;
      float best = -1.0f;
      // Later candidates win ties: x, then y, then z.
      const auto consider = [&](int k, bool ok) {
        if (ok && std::fabs(d[k]) >= best) {
          best = std::fabs(d[k]);
          axis = k;
        }
      };
      consider(0, std::fabs(d[0]) >= F && A[0] == B[0]);
      consider(1, std::fabs(d[1]) >= F && A[1] == B[1] && d[1] <= 0.0f);
      consider(2, std::fabs(d[2]) >= F && A[2] == B[2]);
      // With an open top, upward openings stay uncapped. Their owners fall into the branch below
      // and get back faces, because their inner sides can then be seen from above.
      if (open_top_ && axis == 1) axis = -1;
      if (axis < 0) {
        // Slanted or uneven openings cannot take a flat cap, so the polygon is doubled instead.
        // Edges that point down by half their length or more are left alone.
        if (d[1] < 0.5f * D) back_.insert(o);
        continue;
      }
      const int sign = d[axis] > 0.0f ? 1 : -1;
      // Stored reversed, so that a cap following these edges runs against its neighbours, as a
      // matching polygon would.
      groups_[{axis, sign, A[axis]}].push_back({B, A, o});
    }
  }

  // Another boundary edge along this one the other way: a seam between
  // polygons, not an opening.
  bool is_seam(const EdgeKey& edge, const std::vector<EdgeKey>& boundary) const {
    const Vec e = sub(edge.b, edge.a);
    const float ee = dot(e, e);
    for (const EdgeKey& other : boundary) {
      if (other == edge) continue;
      // Only edges running against this one can be the other side of a seam; the same direction or
      // a right angle rules them out.
      if (dot(sub(other.b, other.a), e) >= 0.0f) continue;
      const Vec ra = sub(other.a, edge.a);
      const Vec rb = sub(other.b, edge.a);
      if (length(cross(ra, e)) > 1.0f || length(cross(rb, e)) > 1.0f) continue;
      // Positions along the edge as fractions, 0 at its start and 1 at its end. For an edge from x
      // = 0 to 100 and another from 60 back to 0, these are 0.6 and 0, an overlap of 0.6 and so a
      // seam. This catches long edges that meet several shorter ones. ee is not zero, because
      // zero-length edges are never recorded.
      const float ta = dot(ra, e) / ee;
      const float tb = dot(rb, e) / ee;
      const float lo = std::max(std::min(ta, tb), 0.0f);
      const float hi = std::min(std::max(ta, tb), 1.0f);
      if (hi - lo > 0.01f) return true;
    }
    return false;
  }

  static int in_plane_gap(std::int16_t a, std::int16_t b) {
    // The subtraction wraps at 16 bits. The result is widened to int before abs, since 32768 would
    // not fit in an int16_t.
    const auto diff = static_cast<std::int16_t>(static_cast<std::uint16_t>(a) - static_cast<std::uint16_t>(b));
    return std::abs(static_cast<int>(diff));
  }

  void close_groups() {
    for (auto& [key, edges] : groups_) {
      const auto [axis, sign, plane] = key;
      (void)plane;
      std::vector<bool> used(edges.size(), false);
      std::vector<std::vector<Pos>> loops;
      std::vector<std::vector<Pos>> open;
      // Returns the lowest matching index, so edge order alone decides which chain an ambiguous
      // point joins.
      const auto next_unused = [&](auto&& match) -> std::optional<std::size_t> {
        for (std::size_t k = 0; k < edges.size(); ++k) {
          if (!used[k] && match(edges[k])) return k;
        }
        return std::nullopt;
      };
      while (auto start = next_unused([](const GroupEdge&) { return true; })) {
        used[*start] = true;
        std::vector<Pos> chain = {edges[*start].from, edges[*start].to};
        bool closed = false;
        while (auto k = next_unused([&](const GroupEdge& g) { return g.from == chain.back(); })) {
          used[*k] = true;
          chain.push_back(edges[*k].to);
          if (chain.back() == chain.front()) {
            // The last point repeats the first; outlines are stored without it and treated as
            // cyclic.
            chain.pop_back();
            closed = true;
            break;
          }
        }
        if (closed) {
          loops.push_back(std::move(chain));
          continue;
        }
        // The chain may have started in the middle of a run, so it is also extended backwards from
        // its first point before it counts as open.
        while (auto k = next_unused([&](const GroupEdge& g) { return g.to == chain.front(); })) {
          used[*k] = true;
          chain.insert(chain.begin(), edges[*k].from);
        }
        open.push_back(std::move(chain));
      }

      std::vector<std::vector<Pos>> outlines = std::move(loops);
      bool group_backed = false;
      if (!open.empty()) {
        if (auto joined = join_open_chains(axis, edges, open)) {
          outlines.push_back(std::move(*joined));
        } else {
          group_backed = true;
        }
      }
      for (auto& outline : outlines) {
        // One failed outline gives back faces to every owner in the group, even if other outlines
        // of that group were capped.
        if (!add_cap(axis, sign, edges, outline)) group_backed = true;
      }
      if (group_backed) {
        for (const GroupEdge& g : edges) back_.insert(g.owner);
      }
    }
  }

  // Links the open chains into one outline by repeatedly going to the chain whose start is nearest
  // to the current end, then closes the ring. Returns nothing when too much of the outline would
  // be invented. The caller passes at least one chain.
  std::optional<std::vector<Pos>> join_open_chains(int axis, const std::vector<GroupEdge>& edges,
                                                   std::vector<std::vector<Pos>> chains) const {
    const int f = kInPlane[static_cast<std::size_t>(axis)][0];
    const int s = kInPlane[static_cast<std::size_t>(axis)][1];
    // L is the length of real edges, J the total length of the bridged gaps, and C the mean of the
    // chain points, used to choose the outer corner at each bridge.
    float L = 0.0f;
    Vec C{};
    std::size_t points = 0;
    for (const auto& chain : chains) {
      for (std::size_t k = 0; k + 1 < chain.size(); ++k) L += length(sub(chain[k + 1], chain[k]));
      for (const Pos& q : chain) {
        for (int j = 0; j < 3; ++j) C[j] += static_cast<float>(q[j]);
        ++points;
      }
    }
    for (int j = 0; j < 3; ++j) C[j] /= static_cast<float>(points);
    float J = 0.0f;
    const auto gap = [&](const Pos& a, const Pos& b) {
      // Gaps are measured along the two axes rather than diagonally, which matches the path
      // through an added L corner.
      return static_cast<float>(in_plane_gap(a[f], b[f]) + in_plane_gap(a[s], b[s]));
    };
    std::vector<Pos> current = std::move(chains.front());
    chains.erase(chains.begin());
    while (!chains.empty()) {
      std::size_t best = 0;
      float best_d = std::numeric_limits<float>::infinity();
      for (std::size_t k = 0; k < chains.size(); ++k) {
        const float d = length(sub(chains[k].front(), current.back()));
        if (d < best_d) {
          best_d = d;
          best = k;
        }
      }
      const Pos last = current.back();
      const Pos first = chains[best].front();
      for (const Pos& c : outer_l_corner(f, s, C, last, first)) current.push_back(c);
      current.insert(current.end(), chains[best].begin(), chains[best].end());
      J += gap(last, first);
      chains.erase(chains.begin() + static_cast<std::ptrdiff_t>(best));
    }
    const Pos last = current.back();
    const Pos first = current.front();
    for (const Pos& c : outer_l_corner(f, s, C, last, first)) current.push_back(c);
    J += gap(last, first);

    bool facing = false;
    for (const GroupEdge& g : edges) {
      const Vec n = normal(g.owner);
      const float nl = length(n);
      if (nl > 0.001f && n[1] / nl >= 0.7f) facing = true;
    }
    // Three sides of a 64-unit square give L = 192 and J = 64, within the limit of 115.2, so the
    // outline is accepted. Two adjoining sides give L = 128 and J = 128 against 76.8 and are
    // refused, unless an owner's normal has a y part of 0.7 or more.
    if (facing || J <= 0.6f * L) return current;
    return std::nullopt;
  }

  static float cross2(float ax, float ay, float bx, float by) { return ax * by - ay * bx; }

  // Signed area by the shoelace sum in the plane's two axes. The sign tells the winding direction,
  // which pieces() needs; add_cap uses only the size.
  static float plane_area(int axis, const std::vector<Pos>& outline) {
    const int f = kInPlane[static_cast<std::size_t>(axis)][0];
    const int s = kInPlane[static_cast<std::size_t>(axis)][1];
    float sum = 0.0f;
    for (std::size_t k = 0; k < outline.size(); ++k) {
      const Pos& a = outline[k];
      const Pos& b = outline[(k + 1) % outline.size()];
      sum += static_cast<float>(a[f]) * static_cast<float>(b[s]) - static_cast<float>(b[f]) * static_cast<float>(a[s]);
    }
    return sum / 2.0f;
  }

  // False when the outline can't be capped.
  bool add_cap(int axis, int sign, const std::vector<GroupEdge>& edges, std::vector<Pos>& outline) {
    // Removes neighbouring duplicates only. A last point equal to the first is caught by the loop
    // below, where it produces a zero cross product, as long as four points remain.
    outline.erase(std::unique(outline.begin(), outline.end()), outline.end());
    if (outline.size() >= 4) {
      std::size_t k = 0;
      while (k < outline.size() && outline.size() >= 4) {
        const std::size_t m = outline.size();
        const Vec prev = to_vec(outline[(k + m - 1) % m]);
        const Vec cur = to_vec(outline[k]);
        const Vec next = to_vec(outline[(k + 1) % m]);
        // Drops points on a straight line between their neighbours. After an erase, k stays put
        // because the next point has moved into its place. The loop stops at three points so that
        // it cannot consume the whole outline.
        if (length(cross(sub(cur, prev), sub(next, cur))) < 1.0f) {
          outline.erase(outline.begin() + static_cast<std::ptrdiff_t>(k));
        } else {
          ++k;
        }
      }
    }
    if (outline.size() < 3) return false;
    // Slivers are rejected: a 4 by 4 square has area 16 and passes, while 3 by 5 has 15 and fails.
    if (std::fabs(plane_area(axis, outline)) < 16.0f) return false;
    std::size_t templ = edges.front().owner;
    float best = -1.0f;
    for (const GroupEdge& g : edges) {
      const float a = area(g.owner);
      // The largest owner becomes the template; on equal areas the later edge wins.
      if (a >= best) {
        best = a;
        templ = g.owner;
      }
    }
    caps_.push_back({outline, axis, sign, templ});
    return true;
  }

  // Adds a rectangle over the x and z bounds of the valid polygons, facing up. The largest polygon
  // serves as template, and without a valid polygon nothing is added.
  void add_floor() {
    std::optional<std::size_t> templ;
    float best = -1.0f;
    Pos lo{32767, 32767, 32767};
    Pos hi{-32768, -32768, -32768};
    for (std::size_t i = 0; i < p_.prims.size(); ++i) {
      if (!valid_[i]) continue;
      for (std::size_t k = 0; k < corners(i); ++k) {
        const Pos q = corner(i, k);
        for (int j = 0; j < 3; ++j) {
          lo[j] = std::min(lo[j], q[j]);
          hi[j] = std::max(hi[j], q[j]);
        }
      }
      const float a = area(i);
      if (a >= best) {
        best = a;
        templ = i;
      }
    }
    if (!templ) return;
    // As y grows downward, hi[1] is the lowest point of the piece and the floor lies 2 units above
    // it.
    const auto Y = static_cast<std::int16_t>(static_cast<std::uint16_t>(hi[1]) - 2u);
    caps_.push_back({{{lo[0], Y, lo[2]}, {hi[0], Y, lo[2]}, {hi[0], Y, hi[2]}, {lo[0], Y, hi[2]}}, 1, -1, *templ});
  }

  // Triangles (three points) or one quad (four) of the outline, as points.
  static std::vector<std::vector<Pos>> pieces(int axis, std::vector<Pos> pts) {
    const int f = kInPlane[static_cast<std::size_t>(axis)][0];
    const int s = kInPlane[static_cast<std::size_t>(axis)][1];
    // Multiplying by the winding sign makes a convex corner give a positive turn in either
    // direction, so the tests below need only one case.
    const float sgn = plane_area(axis, pts) >= 0.0f ? 1.0f : -1.0f;
    const auto turn = [&](const Pos& a, const Pos& b, const Pos& c) {
      return cross2(static_cast<float>(b[f]) - static_cast<float>(a[f]),
                    static_cast<float>(b[s]) - static_cast<float>(a[s]),
                    static_cast<float>(c[f]) - static_cast<float>(b[f]),
                    static_cast<float>(c[s]) - static_cast<float>(b[s])) *
             sgn;
    };
    if (pts.size() == 3) return {pts};
    if (pts.size() == 4) {
      // Four points stay together as a quad only if all the turns are strictly positive. A dent or
      // a straight corner sends them to the triangle cutter.
      bool convex = true;
      for (std::size_t k = 0; k < 4; ++k) convex = convex && turn(pts[(k + 3) % 4], pts[k], pts[(k + 1) % 4]) > 0.0f;
      if (convex) return {pts};
    }
    const auto side = [&](const Pos& a, const Pos& b, const Pos& q) {
      return cross2(static_cast<float>(b[f]) - static_cast<float>(a[f]),
                    static_cast<float>(b[s]) - static_cast<float>(a[s]),
                    static_cast<float>(q[f]) - static_cast<float>(a[f]),
                    static_cast<float>(q[s]) - static_cast<float>(a[s]));
    };
    const auto strictly_inside = [&](const Pos& a, const Pos& b, const Pos& c, const Pos& q) {
      const float d1 = side(a, b, q), d2 = side(b, c, q), d3 = side(c, a, q);
      return (d1 > 0 && d2 > 0 && d3 > 0) || (d1 < 0 && d2 < 0 && d3 < 0);
    };
    std::vector<std::vector<Pos>> out;
    // Ear clipping: cut off a convex corner whose triangle holds no other outline point, then
    // repeat until three points remain. Each cut shortens the outline by one, so the loop ends.
    while (pts.size() > 3) {
      bool found = false;
      const std::size_t m = pts.size();
      for (std::size_t k = 0; k < m && !found; ++k) {
        const Pos& a = pts[(k + m - 1) % m];
        const Pos& b = pts[k];
        const Pos& c = pts[(k + 1) % m];
        if (turn(a, b, c) <= 0.0f) continue;
        bool ear = true;
        for (const Pos& q : pts) {
          if (q == a || q == b || q == c) continue;
          // Points lying exactly on the triangle's border do not block the cut.
          if (strictly_inside(a, b, c, q)) {
            ear = false;
            break;
          }
        }
        if (!ear) continue;
        out.push_back({a, b, c});
        pts.erase(pts.begin() + static_cast<std::ptrdiff_t>(k));
        found = true;
      }
      // Without an ear, the triangles cut so far are returned and the rest stays open. A floor
      // with no width has turns of 0 throughout and yields no polygon at all.
      if (!found) return out;
    }
    out.push_back(pts);
    return out;
  }

  std::size_t emit_cap(const Cap& cap) {
    std::vector<Pos> outline = cap.outline;
    Vec N{};
    for (std::size_t k = 0; k < outline.size(); ++k) {
      const Vec c = cross(to_vec(outline[k]), to_vec(outline[(k + 1) % outline.size()]));
      for (int j = 0; j < 3; ++j) N[j] += c[j];
    }
    // Makes the summed normal point against the cap's sign, so caps share one winding rule
    // whatever way their outline ran. The floor over a 10 by 10 area has N[1] = -200 and sign -1;
    // the product is 200, so it is reversed.
    if (static_cast<float>(cap.sign) * N[cap.axis] >= 0.0f) std::reverse(outline.begin(), outline.end());
    // A polygon addresses the pool with 16-bit indices: a cap whose new
    // points would not fit is left out.
    std::size_t fresh = 0;
    for (std::size_t k = 0; k < outline.size(); ++k) {
      const bool seen_before = std::find(outline.begin(), outline.begin() + static_cast<std::ptrdiff_t>(k),
                                         outline[k]) != outline.begin() + static_cast<std::ptrdiff_t>(k);
      if (!positions_.contains(outline[k]) && !seen_before) ++fresh;
    }
    // Indices run up to 65535. A pool of 65534 points can take 2 more but not 3. The check comes
    // before the first insertion, so a refused cap leaves the pool unchanged.
    if (fresh > 0 && p_.pool.size() + fresh > 65536) return 0;
    for (const Pos& q : outline) {
      // New points are recorded as well, so later caps share them and the lookup of each corner
      // below succeeds.
      if (positions_.try_emplace(q, static_cast<std::uint16_t>(p_.pool.size())).second) p_.pool.push_back(q);
    }

    // A copy, not a reference: push_back on prims further down may move the elements.
    const PrefabPrim templ = p_.prims[cap.templ];
    const PrimData& t = templ.prim;
    std::array<unsigned, 3> sum{};
    std::uint8_t min_u = 255, max_u = 0, min_v = 255, max_v = 0;
    for (std::size_t k = 0; k < t.n; ++k) {
      for (int j = 0; j < 3; ++j) sum[j] += t.rgb[k][j];
      min_u = std::min(min_u, t.uv[k][0]);
      max_u = std::max(max_u, t.uv[k][0]);
      min_v = std::min(min_v, t.uv[k][1]);
      max_v = std::max(max_v, t.uv[k][1]);
    }
    std::array<std::uint8_t, 3> colour{};
    // The cap gets one flat colour, the mean over the template's corners. t.n is 3 or 4 here, as
    // templates come from valid polygons.
    for (int j = 0; j < 3; ++j) colour[j] = static_cast<std::uint8_t>(sum[j] / t.n);

    // The cap's own two coordinates per axis, before mirroring.
    const std::array<std::array<int, 2>, 3> own = {{{1, 2}, {2, 0}, {1, 0}}};
    const int fa = own[static_cast<std::size_t>(cap.axis)][0];
    const int sa = own[static_cast<std::size_t>(cap.axis)][1];
    std::int16_t fmin = 32767, fmax = -32768, smin = 32767, smax = -32768;
    for (const Pos& q : outline) {
      fmin = std::min(fmin, q[fa]);
      fmax = std::max(fmax, q[fa]);
      smin = std::min(smin, q[sa]);
      smax = std::max(smax, q[sa]);
    }
    const auto map = [](float value, float lo, float hi, std::uint8_t tlo, std::uint8_t thi) {
      // Maps a coordinate linearly onto the template's texture range: 25 within 0 to 100, onto 10
      // to 50, gives 20. The minimum divisor of 1 avoids dividing by zero when the outline has no
      // extent on that axis.
      const float r = static_cast<float>(tlo) +
                      (value - lo) / std::max(1.0f, hi - lo) * (static_cast<float>(thi) - static_cast<float>(tlo));
      return static_cast<std::uint8_t>(std::clamp(std::round(r), 0.0f, 255.0f));
    };
    const auto uv_of = [&](const Pos& q) -> std::array<std::uint8_t, 2> {
      float first = static_cast<float>(q[fa]);
      // Horizontal caps are mirrored on this axis: with a range of 0 to 100, 30 is treated as 70.
      if (cap.axis == 1) first = static_cast<float>(fmax) + static_cast<float>(fmin) - first;
      const std::uint8_t v = map(first, fmin, fmax, min_v, max_v);
      const std::uint8_t u = map(static_cast<float>(q[sa]), smin, smax, min_u, max_u);
      return {u, v};
    };

    std::size_t added = 0;
    for (const auto& piece : pieces(cap.axis, outline)) {
      PrefabPrim out = templ;
      PrimData& d = out.prim;
      const bool quad = piece.size() == 4;
      d.n = quad ? 4 : 3;
      // Bit 1 of list must agree with the corner count, as the template may be a quad while this
      // piece is a triangle, or the reverse. The code is rebuilt from it: list 3 with low code
      // bits 0 gives 0x20 + 12 = 0x2C.
      d.list = static_cast<std::uint8_t>(quad ? (t.list | 2u) : (t.list & ~2u));
      d.code = static_cast<std::uint8_t>(0x20u + d.list * 4u + (t.code & 3u));
      const std::array<std::size_t, 4> slots = quad ? std::array<std::size_t, 4>{0, 1, 3, 2}
                                                    : std::array<std::size_t, 4>{0, 1, 2, 0};
      for (std::size_t k = 0; k < 4; ++k) {
        d.rgb[k] = colour;
        // The unused fourth corner is cleared so that it does not keep the template's index and
        // texture coordinates.
        if (!quad && k == 3) {
          d.idx[k] = 0;
          d.uv[k] = {0, 0};
          continue;
        }
        const Pos& q = piece[slots[k]];
        d.idx[k] = positions_.at(q);
        d.uv[k] = uv_of(q);
      }
      p_.prims.push_back(out);
      ++added;
    }
    return added;
  }

  void add_back_faces(std::size_t original) {
    for (const std::size_t i : back_) {
      // The first test keeps polygons appended by this pass from being doubled.
      if (i >= original || !valid_[i]) continue;
      PrefabPrim copy = p_.prims[i];
      const PrimData& from = p_.prims[i].prim;
      PrimData& to = copy.prim;
      // Swaps corners to reverse the winding. A quad's perimeter 0, 1, 3, 2 becomes 1, 0, 2, 3,
      // the same ring walked backwards. Texture and colour move with their corners, so the image
      // stays in place.
      const std::array<std::size_t, 4> order = from.n == 3 ? std::array<std::size_t, 4>{0, 2, 1, 3}
                                                           : std::array<std::size_t, 4>{1, 0, 3, 2};
      for (std::size_t k = 0; k < 4; ++k) {
        to.idx[k] = from.idx[order[k]];
        to.uv[k] = from.uv[order[k]];
        to.rgb[k] = from.rgb[order[k]];
      }
      p_.prims.push_back(copy);
    }
  }

  Prefab& p_;
  bool open_top_;
  std::vector<bool> valid_;
  std::unordered_map<Pos, std::uint16_t, PosHash> positions_;
  std::unordered_map<EdgeKey, std::size_t, EdgeHash> edges_;
  // Edges in the order of first sight. Walking this list instead of the hash table keeps the
  // result independent of hash order.
  std::vector<EdgeKey> edge_order_;
  // Polygons that need a reversed copy. Being a set, it yields one copy however many edges asked
  // for it, in index order.
  std::set<std::size_t> back_;
  std::map<GroupKey, std::vector<GroupEdge>> groups_;
  std::vector<Cap> caps_;
};

}  // namespace

EditResult<std::size_t> seal_prefab(Prefab& prefab, bool open_top) {
  // On an error the pass is not run, and the error is handed on to the caller.
  if (auto ok = check_prefab_polygons(prefab); !ok) return std::unexpected(ok.error());
  return Pass(prefab, open_top).run();
}

// Finds the corner that joins a and b with two axis-aligned steps, choosing the candidate farther
// from the reference so that the outline bulges outward. The result has one point, or none if a
// and b already share a coordinate on either axis. The remaining coordinate comes from a.
std::vector<SealPoint> outer_l_corner(int i, int j, const std::array<float, 3>& reference, const SealPoint& a,
                                      const SealPoint& b) {
  const auto ui = static_cast<std::size_t>(i), uj = static_cast<std::size_t>(j);
  if (a[ui] == b[ui] || a[uj] == b[uj]) return {};
  SealPoint c1 = a;
  c1[uj] = b[uj];
  SealPoint c2 = a;
  c2[ui] = b[ui];
  const auto distance = [&](const SealPoint& c) {
    const float dj = static_cast<float>(c[uj]) - reference[uj];
    const float di = static_cast<float>(c[ui]) - reference[ui];
    return dj * dj + di * di;
  };
  // For a = (0, 0), b = (10, 10) and reference (2, 8), the candidates (0, 10) and (10, 0) have
  // squared distances 8 and 128, so (10, 0) is returned. A tie goes to c1.
  return {distance(c1) >= distance(c2) ? c1 : c2};
}

}  // namespace tw::core::kit
