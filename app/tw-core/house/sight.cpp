/*
 * Finds which standable floor cells a field camera can't see, and what stands in the way. The
 * chunk's polygons become triangles that remember their group, and a segment is traced from just
 * off each cell's floor to the eye, as if the camera were aimed at that cell. The crossing nearest
 * the cell names the blocking group. trace_camera_sight then maps groups to furniture through the
 * scene's spans, counts cells per blocker, and adds the floor height, centre and camera vectors.
 */
#include "tw-core/house/sight.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <variant>

#include "tw-core/kit/stock.hpp"
#include "tw-core/world/walk_map.hpp"

namespace tw::core::house {
namespace {

// Any chunk id past the overworld's: the sight's walk map is never the overworld's.
constexpr std::uint32_t kTownChunk = 1328;

// lo and hi are the corners of the bounding box, used to reject triangles cheaply. group is the
// index of the chunk group the polygon came from.
struct Triangle {
  SightPoint a, b, c;
  SightPoint lo, hi;
  std::uint32_t group = 0;
};

SightPoint sub(const SightPoint& p, const SightPoint& q) { return {p[0] - q[0], p[1] - q[1], p[2] - q[2]}; }
float dot(const SightPoint& p, const SightPoint& q) { return p[0] * q[0] + p[1] * q[1] + p[2] * q[2]; }
SightPoint cross(const SightPoint& p, const SightPoint& q) {
  return {p[1] * q[2] - p[2] * q[1], p[2] * q[0] - p[0] * q[2], p[0] * q[1] - p[1] * q[0]};
}

Triangle make_triangle(const SightPoint& a, const SightPoint& b, const SightPoint& c, std::uint32_t group) {
  // lo and hi start as a only to fill the aggregate; the loop sets all three axes.
  Triangle t{a, b, c, a, a, group};
  for (int k = 0; k < 3; ++k) {
    t.lo[k] = std::min({a[k], b[k], c[k]});
    t.hi[k] = std::max({a[k], b[k], c[k]});
  }
  return t;
}

std::vector<Triangle> chunk_triangles(const edit::ChunkModel& chunk) {
  std::vector<Triangle> out;
  for (std::size_t g = 0; g < chunk.groups.size(); ++g) {
    for (const auto& polygon : chunk.groups[g].polygons) {
      const auto p = polygon_points(polygon, chunk);
      const auto group = static_cast<std::uint32_t>(g);
      if (p.size() >= 3) out.push_back(make_triangle(p[0], p[1], p[2], group));
      // A quad's points run in zigzag order, so its second half is 1, 3, 2, which turns the same
      // way as 0, 1, 2. The facing test in crossing depends on that.
      if (p.size() == 4) out.push_back(make_triangle(p[1], p[3], p[2], group));
    }
  }
  return out;
}

// The parameter t of the segment p -> e where it crosses the triangle from the
// side the eye looks at, or a negative number.
float crossing(const Triangle& tri, const SightPoint& p, const SightPoint& e) {
  const SightPoint e1 = sub(tri.b, tri.a);
  const SightPoint e2 = sub(tri.c, tri.a);
  // Drops triangles that face the wrong way or are seen edge on. The negated form also drops a NaN
  // result.
  if (!(dot(sub(tri.a, e), cross(e1, e2)) > 0.0F)) return -1.0F;
  const SightPoint d = sub(e, p);
  const SightPoint pvec = cross(d, e2);
  const float det = dot(e1, pvec);
  // The segment is parallel to the triangle, or the triangle has no area; dividing by det would be
  // meaningless.
  if (std::fabs(det) < 1e-6F) return -1.0F;
  const float inv = 1.0F / det;
  const SightPoint tvec = sub(p, tri.a);
  // u and v are the hit's weights along the two edges from a. The hit is inside when both are at
  // least 0 and their sum is at most 1.
  const float u = dot(tvec, pvec) * inv;
  if (u < 0.0F || u > 1.0F) return -1.0F;
  const SightPoint qvec = cross(tvec, e1);
  const float v = dot(d, qvec) * inv;
  if (v < 0.0F || u + v > 1.0F) return -1.0F;
  const float t = dot(e2, qvec) * inv;
  // t is 0 at the cell and 1 at the eye. Both ends are left out, so a surface touching the start
  // point, or one at or beyond the eye, hides nothing.
  return (t > 1e-4F && t < 1.0F) ? t : -1.0F;
}

// The floor height under a standable cell's centre, or none.
std::optional<std::int16_t> standable_height(const world::WalkMap& map, std::int32_t x, std::int32_t z) {
  if (!world::can_stand_at(map, x, z)) return std::nullopt;
  const world::WalkProbe probe = world::probe_walk_cell(map, x, z);
  const auto* floor = std::get_if<world::probe::Floor>(&probe);
  // A probe that yields something other than a floor has no height to give.
  if (floor == nullptr) return std::nullopt;
  return floor->height;
}

// Calls `visit(col, row, x, z, height)` for every standable cell in bounds, rows then columns.
template <typename Visit>
void each_standable_cell(const world::WalkMap& map, const std::array<std::uint8_t, 4>& bounds, Visit visit) {
  // bounds holds first column, first row, last column, last row, with the last ones included. They
  // are cut to 127, the end of the grid, and reversed bounds visit nothing.
  const std::uint32_t last_row = std::min<std::uint32_t>(bounds[3], 127);
  const std::uint32_t last_col = std::min<std::uint32_t>(bounds[2], 127);
  for (std::uint32_t row = bounds[1]; row <= last_row; ++row) {
    for (std::uint32_t col = bounds[0]; col <= last_col; ++col) {
      // Cells are 32 units wide and centred on the chunk: column 0 has its centre at -2032 and
      // column 127 at 2032.
      const auto x = static_cast<std::int32_t>(col) * 32 - 2032;
      const auto z = static_cast<std::int32_t>(row) * 32 - 2032;
      if (const auto h = standable_height(map, x, z)) visit(col, row, x, z, *h);
    }
  }
}

}  // namespace

SightRotation camera_rotation(const FieldCamera& camera) {
  constexpr float kPi = 3.1415927F;
  constexpr float kStep = 0.00048828125F;
  // Angles count 2048 to the half turn, so a pitch of 512 is 45 degrees.
  const float p = static_cast<float>(camera.pitch) * kPi * kStep;
  const float y = static_cast<float>(camera.yaw) * kPi * kStep;
  const float sp = std::sin(p), cp = std::cos(p), sy = std::sin(y), cy = std::cos(y);
  return {{{cy, 0.0F, -sy}, {-sp * sy, cp, -sp * cy}, {cp * sy, sp, cp * cy}}};
}

SightPoint orbit_offset(const FieldCamera& camera) {
  const SightRotation r = camera_rotation(camera);
  const auto dist = static_cast<float>(camera.distance);
  const auto lift = static_cast<float>(camera.lift);
  SightPoint eye{};
  // Steps back along the view direction, row 2, and along row 1 by the lift. Pitch 512, yaw 0,
  // distance 2000 and lift 20 give about (0, -1428, -1400).
  for (int k = 0; k < 3; ++k) eye[k] = -(dist * r[2][k] + lift * r[1][k]);
  return eye;
}

std::vector<SightPoint> polygon_points(const world::ChunkPolygon& polygon, const edit::ChunkModel& chunk) {
  std::vector<SightPoint> out;
  const std::size_t n = std::min<std::size_t>(polygon.corners, 4);
  for (std::size_t i = 0; i < n; ++i) {
    const std::uint16_t index = polygon.indices[i];
    // An index past the vertices is skipped, so the result can be shorter than the corner count
    // and callers must check its size.
    if (index >= chunk.vertices.size()) continue;
    const auto& v = chunk.vertices[index];
    out.push_back({static_cast<float>(v.x), static_cast<float>(v.y), static_cast<float>(v.z)});
  }
  return out;
}

HiddenCells find_hidden_cells(const edit::ChunkModel& chunk, const FieldCamera& camera,
                              const std::array<std::uint8_t, 4>& bounds) {
  const std::vector<Triangle> triangles = chunk_triangles(chunk);
  const SightPoint offset = orbit_offset(camera);
  // o is the offset negated, so subtracting it below places the eye at the cell's floor point plus
  // the offset.
  const SightPoint o{-offset[0], -offset[1], -offset[2]};
  const world::WalkMap map = world::build_walk_map_from_heights(kTownChunk, chunk.heights, {});
  HiddenCells out;
  each_standable_cell(map, bounds, [&](std::uint32_t col, std::uint32_t row, std::int32_t x, std::int32_t z,
                                       std::int16_t height) {
    // Counts every standable cell, hidden or not.
    ++out.standable;
    const auto fx = static_cast<float>(x);
    const auto fz = static_cast<float>(z);
    const auto h = static_cast<float>(height);
    const SightPoint p{fx, h - 80.0F, fz};
    const SightPoint e{fx - o[0], h - o[1], fz - o[2]};
    SightPoint lo{}, hi{};
    for (int k = 0; k < 3; ++k) {
      lo[k] = std::min(p[k], e[k]);
      hi[k] = std::max(p[k], e[k]);
    }
    // Above any t that crossing accepts, so the first hit always replaces it.
    float best = 2.0F;
    const Triangle* kept = nullptr;
    for (const Triangle& tri : triangles) {
      bool apart = false;
      // Boxes that merely touch still go on to the exact test.
      for (int k = 0; k < 3 && !apart; ++k) apart = tri.lo[k] > hi[k] || lo[k] > tri.hi[k];
      if (apart) continue;
      const float t = crossing(tri, p, e);
      // The smallest t is the surface nearest the cell, not the eye; on a tie the earlier triangle
      // stays.
      if (t > 0.0F && t < best) {
        best = t;
        kept = &tri;
      }
    }
    if (kept != nullptr)
      out.cells.push_back({static_cast<std::uint8_t>(col), static_cast<std::uint8_t>(row), kept->group});
  });
  return out;
}

std::vector<std::string> furniture_labels(const HouseDesign& design) {
  std::vector<std::string> names;
  if (!design.inside) return names;
  for (const auto& piece : design.inside->furniture) {
    const auto item = kit::find_stock_item(piece.item);
    // An item not in stock keeps its id as its label. Skipping it would shift later labels, which
    // are looked up by furniture index.
    names.push_back(item ? item->name : piece.item);
  }
  return names;
}

CameraSight trace_camera_sight(const CameraScene& scene, const std::vector<std::string>& names, bool storey,
                               std::int16_t yaw) {
  CameraSight sight;
  sight.camera = FieldCamera{512, yaw, 2000, 20, 892};
  const HiddenCells hidden = find_hidden_cells(scene.chunk, sight.camera, scene.bounds);
  // The target's floor: the commonest standable height (the greater on a tie), centred on the standable cells.
  const world::WalkMap map = world::build_walk_map_from_heights(kTownChunk, scene.chunk.heights, {});
  std::map<std::int16_t, std::uint32_t> heights;
  std::int32_t xmin = 0, xmax = 0, zmin = 0, zmax = 0;
  bool any = false;
  each_standable_cell(map, scene.bounds, [&](std::uint32_t, std::uint32_t, std::int32_t x, std::int32_t z,
                                             std::int16_t h) {
    ++heights[h];
    // The first cell sets all four limits; the zeros they start from must not count as a position.
    xmin = any ? std::min(xmin, x) : x;
    xmax = any ? std::max(xmax, x) : x;
    zmin = any ? std::min(zmin, z) : z;
    zmax = any ? std::max(zmax, z) : z;
    any = true;
  });
  std::uint32_t most = 0;
  for (const auto& [h, count] : heights) {
    // Heights come in ascending order, so >= lets the greater one win a tie: ten cells at -64 and
    // ten at 0 give 0.
    if (count >= most) {
      most = count;
      sight.floor = h;
    }
  }
  // Halfway between the outermost cells, not their average: x from -112 to -16 gives -64. With no
  // standable cell the centre keeps its default.
  if (any) sight.centre = {static_cast<std::int16_t>((xmin + xmax) / 2), static_cast<std::int16_t>((zmin + zmax) / 2)};
  // Blockers: none first, then by furniture index; most cells first, stable.
  std::map<std::int64_t, std::uint32_t> counts;
  for (const auto& cell : hidden.cells) {
    std::int64_t blocker = -1;
    for (const auto& span : scene.spans) {
      // The end group is excluded, and the first span that holds the group wins. A group in no
      // span stays at -1.
      if (span.first_group <= cell.group && cell.group < span.end_group) {
        blocker = span.piece;
        break;
      }
    }
    ++counts[blocker];
    sight.hidden.push_back({cell.column, cell.row});
  }
  const std::string walls = storey ? "the walls" : "the house";
  for (const auto& [blocker, count] : counts) {
    SightBlocker b;
    if (blocker >= 0) b.piece = static_cast<std::uint32_t>(blocker);
    const auto i = static_cast<std::size_t>(blocker);
    // The range check comes before the index is used, so -1 and a piece without a label both fall
    // back to the walls' name.
    b.name = blocker >= 0 && i < names.size() ? names[i] : walls;
    b.cells = count;
    sight.blockers.push_back(std::move(b));
  }
  // Stability keeps the map's order among equals: counts of 3 for the walls, 5 for piece 0 and 3
  // for piece 2 come out as piece 0, walls, piece 2.
  std::stable_sort(sight.blockers.begin(), sight.blockers.end(),
                   [](const SightBlocker& a, const SightBlocker& b) { return a.cells > b.cells; });
  sight.cells = hidden.standable;
  sight.rotation = camera_rotation(sight.camera);
  sight.eye = orbit_offset(sight.camera);
  return sight;
}

}  // namespace tw::core::house
