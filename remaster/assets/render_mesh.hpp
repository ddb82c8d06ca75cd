#pragma once
// The form the native renderer draws a decoded mesh in: a flat list of
// 16-byte triangle corners, the corner range of every draw group and one
// normal per corner; and the corners re-laid for the GPU's vertex buffers.

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "tw-core/model/mesh/view_mesh.hpp"

namespace tw::remaster::assets {

struct RenderCorner {
  std::uint16_t u = 0;  // atlas texel for textured polygons
  std::uint16_t v = 0;
  std::array<std::int16_t, 3> position{};
  std::uint16_t relative_vertex = 0;  // vertex index minus the group's base (0 below it)
  std::array<std::uint8_t, 3> colour{};
  std::uint8_t flags = 0;  // the polygon's mode flags
  friend bool operator==(const RenderCorner&, const RenderCorner&) = default;
};
static_assert(sizeof(RenderCorner) == 16);

struct RenderMesh {
  std::vector<RenderCorner> corners;                              // three per triangle, group after group
  std::vector<std::pair<std::uint32_t, std::uint32_t>> group_ranges;  // first corner, corner count
  std::vector<std::array<std::int16_t, 3>> corner_normals;        // parallel to corners
};

inline constexpr std::size_t kGpuVertexBytes = 16;

// Quads as the triangles (0, 1, 2) and (1, 3, 2); `vertex_bases` (one per
// group, or empty) make the corners' vertex indices relative to their group.
RenderMesh build_render_mesh(const core::model::ViewMesh& mesh, std::span<const std::uint32_t> vertex_bases);

// start, start + counts[0], start + counts[0] + counts[1], ... (one per count).
std::vector<std::uint32_t> running_offsets(std::span<const std::uint32_t> counts, std::uint32_t start);

// Each corner as the 16-byte vertex of the renderer's buffers: position,
// relative vertex index, u, v, colour, flags.
std::vector<std::uint8_t> pack_gpu_vertices(std::span<const RenderCorner> corners);

}  // namespace tw::remaster::assets
