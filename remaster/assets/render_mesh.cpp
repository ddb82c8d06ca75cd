/*
 * Flattens a decoded mesh into triangle corners, group by group, and packs such corners into the
 * bytes of a GPU vertex buffer. Vertex numbers are made relative to a base per group, which
 * callers can get by passing the objects' vertex counts to the running sum here. Bad indices never
 * stop the work: they give zero values, so the corner count depends on the polygons alone.
 */
#include "assets/render_mesh.hpp"

#include <algorithm>
#include <cassert>

namespace tw::remaster::assets {

namespace {

// The first three entries also serve plain triangles. The shared edge runs 1 to 2 in the first
// triangle and 2 to 1 in the second, which keeps both wound the same way.
constexpr std::array<std::uint8_t, 6> kQuadCorners{0, 1, 2, 1, 3, 2};

// Writes the low byte first on any host: 0x1234 becomes 34 12.
void put_u16(std::vector<std::uint8_t>& out, std::uint16_t v) {
  out.push_back(static_cast<std::uint8_t>(v));
  out.push_back(static_cast<std::uint8_t>(v >> 8));
}

}  // namespace

RenderMesh build_render_mesh(const core::model::ViewMesh& mesh, std::span<const std::uint32_t> vertex_bases) {
  RenderMesh out;
  out.corners.reserve(mesh.polygons.size() * 6);
  out.corner_normals.reserve(mesh.polygons.size() * 6);
  out.group_ranges.reserve(mesh.groups.size());
  for (std::size_t gi = 0; gi < mesh.groups.size(); ++gi) {
    const core::model::ViewGroup& group = mesh.groups[gi];
    // Without a base the corner keeps its index in the whole mesh.
    const std::uint32_t base = gi < vertex_bases.size() ? vertex_bases[gi] : 0;
    const auto before = static_cast<std::uint32_t>(out.corners.size());
    // A group past the polygon list is a fault of the mesh builder; its
    // polygons that do not exist are never read.
    assert(std::uint64_t{group.first} + group.count <= mesh.polygons.size());
    const std::size_t first = std::min<std::size_t>(group.first, mesh.polygons.size());
    // Widened to 64 bits so that a large first plus count can't wrap round to a small end.
    const std::size_t last = std::min<std::size_t>(std::uint64_t{group.first} + group.count, mesh.polygons.size());
    for (std::size_t p = first; p < last; ++p) {
      const core::model::ViewPolygon& poly = mesh.polygons[p];
      const std::size_t n = poly.n == 4 ? 6 : 3;
      const bool lit = (poly.flags & core::model::kPolyLit) != 0;
      for (std::size_t c = 0; c < n; ++c) {
        const std::uint8_t k = kQuadCorners[c];
        const std::uint16_t vertex = poly.vertex[k];
        RenderCorner corner;
        corner.u = poly.u[k];
        corner.v = poly.v[k];
        // A missing vertex leaves the position at zero but the corner is still pushed, or the
        // triangles after it would shift.
        if (vertex < mesh.vertices.size()) corner.position = mesh.vertices[vertex];
        // With base 10, vertex 12 becomes 2 and vertex 9 becomes 0 instead of wrapping.
        corner.relative_vertex = vertex >= base ? static_cast<std::uint16_t>(vertex - base) : std::uint16_t{0};
        corner.colour = {poly.colour[k][0], poly.colour[k][1], poly.colour[k][2]};
        corner.flags = poly.flags;
        out.corners.push_back(corner);
        const std::uint16_t normal = poly.normal[k];
        // Pushed for unlit polygons too, as zeros, to keep the normals parallel to the corners.
        out.corner_normals.push_back(lit && normal < mesh.normals.size() ? mesh.normals[normal]
                                                                         : std::array<std::int16_t, 3>{});
      }
    }
    // An empty group also gets its range, so a range's index is the group's index.
    out.group_ranges.emplace_back(before, static_cast<std::uint32_t>(out.corners.size()) - before);
  }
  return out;
}

std::vector<std::uint32_t> running_offsets(std::span<const std::uint32_t> counts, std::uint32_t start) {
  std::vector<std::uint32_t> out;
  out.reserve(counts.size());
  std::uint32_t at = start;
  for (std::uint32_t c : counts) {
    // Pushed before the count is added, so the grand total is not in the result.
    out.push_back(at);
    at += c;
  }
  return out;
}

std::vector<std::uint8_t> pack_gpu_vertices(std::span<const RenderCorner> corners) {
  std::vector<std::uint8_t> out;
  out.reserve(corners.size() * kGpuVertexBytes);
  for (const RenderCorner& c : corners) {
    // The cast keeps the two's complement bits: -1 is written as FF FF.
    for (std::int16_t p : c.position) put_u16(out, static_cast<std::uint16_t>(p));
    put_u16(out, c.relative_vertex);
    put_u16(out, c.u);
    put_u16(out, c.v);
    out.insert(out.end(), c.colour.begin(), c.colour.end());
    out.push_back(c.flags);
  }
  return out;
}

}  // namespace tw::remaster::assets
