#pragma once
// Crack closing: where a vertex of one polygon lies on the edge of another
// without being its corner (a T-junction), the game's rasteriser leaves a
// hairline gap. Every polygon with such vertices on its edges is rebuilt as
// a fan of triangles through them, texture coordinates and colours
// interpolated along the edge; the others stay as they are.

#include <array>
#include <cstdint>
#include <span>
#include <utility>
#include <vector>

#include "tw-core/kit/prefab.hpp"

namespace tw::core::house {

using Vertex16 = std::array<std::int16_t, 3>;

// The candidates strictly between a and b within 0.75 units of the line
// through them, as (projection p, vertex number), in candidate order; the
// edge's own vertices are never hits.
std::vector<std::pair<std::int64_t, std::uint16_t>> vertices_on_edge(std::span<const std::uint16_t> candidates,
                                                                     std::span<const Vertex16> vertices,
                                                                     std::uint16_t a, std::uint16_t b);

// The polygon list with every T-junction stitched in; vertices unchanged.
std::vector<kit::PrefabPrim> close_cracks(std::span<const Vertex16> vertices, std::span<const kit::PrefabPrim> polygons);

}  // namespace tw::core::house
