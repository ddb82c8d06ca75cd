/*
 * Turns lamp clusters into lamps, sorts lamp pointers by distance from a reference point, and
 * packs the leading ones into light entries. point_light_entries cuts at its limit without
 * sorting, so a caller that wants the nearest lamps must run order_lamps_nearest first. Both work
 * through borrowed pointers, which must be non-null and still valid.
 */
#include "native/light/point_lights.hpp"

#include <algorithm>
#include <compare>

namespace tw::remaster::light {

std::vector<LampPoint> lamps_from_clusters(std::vector<LampCluster>&& clusters) {
    std::vector<LampPoint> lamps;
    for (const LampCluster& k : clusters) {
        if (k.count >= kLampMinCorners) lamps.push_back(lamp_from_cluster(k));
    }
    // The rvalue reference moves nothing by itself; this call is what empties the caller's vector.
    clusters.clear();
    return lamps;
}

namespace {

float squared_distance(const LampPoint& lamp, const Float3& p) {
    const float dx = lamp.x - p[0];
    const float dy = lamp.y - p[1];
    const float dz = lamp.z - p[2];
    return dx * dx + dy * dy + dz * dz;
}

}  // namespace

void order_lamps_nearest(std::vector<const LampPoint*>& lamps, const Float3& reference) {
    std::vector<std::pair<float, const LampPoint*>> keyed;
    keyed.reserve(lamps.size());
    for (const LampPoint* lamp : lamps) keyed.emplace_back(squared_distance(*lamp, reference), lamp);
    // strong_order ranks even NaN distances, keeping the comparison valid for the sort; lamps with
    // equal keys keep their incoming order.
    std::stable_sort(keyed.begin(), keyed.end(), [](const auto& a, const auto& b) {
        return std::strong_order(a.first, b.first) < 0;
    });
    for (std::size_t i = 0; i < keyed.size(); ++i) lamps[i] = keyed[i].second;
}

std::vector<PointLightEntry> point_light_entries(std::span<const LampPoint* const> lamps, std::size_t limit,
                                                 float strength) {
    std::vector<PointLightEntry> out;
    const std::size_t n = std::min(lamps.size(), limit);
    out.reserve(n);
    for (std::size_t i = 0; i < n; ++i) {
        const LampPoint& l = *lamps[i];
        // Strength scales the colour only, leaving reach and inner radius unchanged.
        out.push_back({{{l.x, l.y, l.z, l.reach}, {l.r * strength, l.g * strength, l.b * strength, l.inner_radius}}});
    }
    return out;
}

}  // namespace tw::remaster::light
