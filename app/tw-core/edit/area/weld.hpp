#pragma once
// Welding T-junctions between the polygons an unbake places and the baked
// props around them: a polygon whose edge carries another polygon's vertex
// is cut into triangles that use it, with texture coordinates and colours
// interpolated along the edge. No vertex is ever added to the pool.

#include <array>
#include <cstdint>
#include <span>
#include <vector>

#include "tw-core/edit/area/polygon_ops.hpp"

namespace tw::core::edit {

struct SegmentHit {
  bool hit = false;
  float t = 0;  // parameter of S along A..B, meaningful on a hit
  friend bool operator==(const SegmentHit&, const SegmentHit&) = default;
};

// Whether S lies inside the open segment A..B, at least 2 units from both
// ends and at most 1 unit from the line through them.
SegmentHit on_segment(const Vertex& a, const Vertex& b, const Vertex& s);

using CornerTriangle = std::array<PolygonCorner, 3>;

// Cuts `triangle` at the listed vertices (pool indices into `vertices`),
// depth first, appending the pieces to `out`; windings are kept.
void split_triangle(const std::vector<Vertex>& vertices, const CornerTriangle& triangle,
                    std::span<const std::uint16_t> list, std::vector<CornerTriangle>& out);

// `placed`: polygons placed but not yet in draw groups; `ordinals[i]` is the
// 1-based move that placed `placed[i]`; `copies[m]` the copy flag of move
// m + 1. Every index must name a pool vertex and every ordinal a move.
// Returns the number of polygons cut.
std::uint64_t weld_t_junctions(ChunkModel& model, std::vector<ChunkPolygon>& placed,
                               const std::vector<std::int32_t>& ordinals, const std::vector<bool>& copies);

}  // namespace tw::core::edit
