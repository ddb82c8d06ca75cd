#pragma once
// Baked props (clusters of non-terrain polygons joined by shared vertex
// positions), the prop under a point, and the furniture pieces of rooms.

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "tw-core/edit/area/polygon_ops.hpp"

namespace tw::core::edit {

struct BakedProp {
  std::vector<PolygonKey> polygons;  // ascending
  std::array<std::int16_t, 6> bounds{32767, 32767, 32767, -32768, -32768, -32768};  // min x y z, max x y z
  friend bool operator==(const BakedProp&, const BakedProp&) = default;
};

std::vector<BakedProp> find_chunk_props(const ChunkModel& model);
std::optional<BakedProp> prop_under_point(const ChunkModel& model, std::int32_t x, std::int32_t z);
std::vector<ChunkPolygon> prop_polygons_of(const ChunkModel& model, const std::vector<ChunkPolygon>& polygons);

// Joins polygons sharing a vertex position into props, bounds included,
// in the order of `keys` (which must be ascending for ascending results).
std::vector<BakedProp> join_props(const ChunkModel& model, const std::vector<PolygonKey>& keys);
// More polygons first, then the smaller min x, y, z; stable.
void sort_props(std::vector<BakedProp>& props);

// A wall polygon's area in its plane: extent along the wall times extent in
// y over its corners, halved (toward zero) for a triangle.
std::int64_t wall_polygon_area(const ChunkModel& model, const ChunkPolygon& polygon, WallAxis axis);

// The furniture and fittings inside the big props of an interior chunk.
std::vector<BakedProp> find_room_pieces(const ChunkModel& model);

}  // namespace tw::core::edit
