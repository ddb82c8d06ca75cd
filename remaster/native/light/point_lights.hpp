#pragma once
// From a model's painted lamps to the lit shader's point lights: the lamps
// of its clusters, the frame's lamps ordered nearest a reference point
// first, and the first of them written as the `points` entries of the light
// uniform (two vec4 each).

#include <array>
#include <cstddef>
#include <span>
#include <vector>

#include "native/light/lamps.hpp"

namespace tw::remaster::light {

// The light uniform has room for this many point lights.
inline constexpr std::size_t kMaxPointLights = 16;

// (x, y, z, reach) and (r, g, b) x strength with the inner radius.
using PointLightEntry = std::array<std::array<float, 4>, 2>;

// A lamp for each cluster of more than three corners, in cluster order.
[[nodiscard]] std::vector<LampPoint> lamps_from_clusters(std::vector<LampCluster>&& clusters);

// Sorts `lamps` by the squared distance (f32) of their centres from
// `reference`, smallest first in IEEE total order; equal distances keep
// their order.
void order_lamps_nearest(std::vector<const LampPoint*>& lamps, const Float3& reference);

// At most `limit` entries, in the lamps' order.
[[nodiscard]] std::vector<PointLightEntry> point_light_entries(std::span<const LampPoint* const> lamps,
                                                               std::size_t limit, float strength);

}  // namespace tw::remaster::light
