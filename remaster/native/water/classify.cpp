/*
 * Works on corners taken three at a time as triangles. classify_water turns geometry, corner
 * colours and texture averages into a byte per corner, and that mask is what shore_stretches and
 * find_shore_stretches expect beside the same corners. Both derive the water level from the mask
 * again, so nothing is kept between calls.
 */
#include "native/water/classify.hpp"

#include <algorithm>
#include <cmath>
#include <map>
#include <optional>
#include <utility>

namespace tw::remaster::water {
namespace {

// The first corner's texel stands for the whole triangle, and the first matching rectangle wins.
// Right and bottom bounds are exclusive: a rectangle at x 0 of width 1 holds texel 0, not 1. An
// empty result means untextured or unmatched, so classify_water tests the flag again.
std::optional<std::size_t> triangle_rect(const WaterCorner& first, std::span<const TextureRect> rects) {
    if ((first.flags & kWaterTextured) == 0) return std::nullopt;
    for (std::size_t r = 0; r < rects.size(); ++r) {
        const TextureRect& t = rects[r];
        if (t.x <= first.u && first.u < static_cast<std::uint16_t>(t.x + t.width) && t.y <= first.v &&
            first.v < static_cast<std::uint16_t>(t.y + t.height)) {
            return r;
        }
    }
    return std::nullopt;
}

// The most common height of the water corners; of equal counts the value
// seen first later wins. None without a water corner.
std::optional<std::int16_t> water_level(std::span<const WaterCorner> corners, std::span<const std::uint8_t> water) {
    // A list rather than a sorted map, because the tie rule depends on the order of appearance.
    std::vector<std::pair<std::int16_t, std::uint32_t>> counts;  // first-appearance order
    const std::size_t n = std::min(corners.size(), water.size());
    for (std::size_t i = 0; i < n; ++i) {
        if (water[i] != 1) continue;
        auto it = std::find_if(counts.begin(), counts.end(), [&](const auto& c) { return c.first == corners[i].y; });
        if (it == counts.end()) {
            counts.emplace_back(corners[i].y, 1);
        } else {
            ++it->second;
        }
    }
    if (counts.empty()) return std::nullopt;
    std::size_t best = 0;
    // With heights 0, 0, 0, 10, 10, 10 both counts are 3, and >= moves the choice on to 10.
    for (std::size_t k = 1; k < counts.size(); ++k)
        if (counts[k].second >= counts[best].second) best = k;
    return counts[best].first;
}

using Point = std::pair<std::int16_t, std::int16_t>;  // x, z

}  // namespace

// Takes the cross product of two edges and compares its y part with its length; fabs makes the
// winding irrelevant. Raising one corner of a 100-unit triangle by 27 gives a normal of (2700,
// -10000, 0) and a ratio of about 0.965, just too steep. The len2 test comes first so a zero-area
// triangle never divides by zero.
bool is_flat_triangle(const WaterCorner& a, const WaterCorner& b, const WaterCorner& c) {
    const float ux = float(b.x) - float(a.x), uy = float(b.y) - float(a.y), uz = float(b.z) - float(a.z);
    const float vx = float(c.x) - float(a.x), vy = float(c.y) - float(a.y), vz = float(c.z) - float(a.z);
    const float nx = uy * vz - uz * vy;
    const float ny = uz * vx - ux * vz;
    const float nz = ux * vy - uy * vx;
    const float len2 = nx * nx + ny * ny + nz * nz;
    return len2 > 0.0f && std::fabs(ny) / std::sqrt(len2) >= 0.97f;
}

bool looks_blue(float red, float green, float blue) {
    const float hi = std::max({red, green, blue});
    const float lo = std::min({red, green, blue});
    // (40, 80, 200) passes with a saturation of 0.8; the grey (150, 160, 170) fails because 170 is
    // below 1.2 * 150.
    return blue >= 0.9f * green && blue >= 64.0f && blue >= 1.2f * red && hi > 0.0f && (hi - lo) / hi >= 0.25f;
}

// Needs two passes: the share of flat triangles on a rectangle is known only once every triangle
// has been counted. Corners left over after the last full triangle keep 0.
std::vector<std::uint8_t> classify_water(std::span<const WaterCorner> corners, std::span<const TextureRect> rects,
                                         RgbaImageView image) {
    std::vector<std::uint8_t> mask(corners.size(), 0);
    const std::size_t triangles = corners.size() / 3;
    std::vector<std::uint8_t> flat(triangles, 0);
    std::vector<std::optional<std::size_t>> rect(triangles);
    std::vector<std::uint32_t> total(rects.size(), 0), flat_count(rects.size(), 0);
    for (std::size_t t = 0; t < triangles; ++t) {
        const WaterCorner* c = corners.data() + 3 * t;
        flat[t] = is_flat_triangle(c[0], c[1], c[2]) ? 1 : 0;
        rect[t] = triangle_rect(c[0], rects);
        if (rect[t]) {
            ++total[*rect[t]];
            flat_count[*rect[t]] += flat[t];
        }
    }
    // Without an image the list stays empty, and the size check below then rejects every textured
    // triangle.
    const std::vector<CellColour> averages =
        image.rgba.empty() ? std::vector<CellColour>{} : texture_rect_average(rects, image);
    for (std::size_t t = 0; t < triangles; ++t) {
        if (flat[t] == 0) continue;
        const WaterCorner* c = corners.data() + 3 * t;
        std::array<float, 3> shown{};
        for (std::size_t k = 0; k < 3; ++k) {
            shown[k] = float(c[0].colour[k]) / 3.0f + float(c[1].colour[k]) / 3.0f + float(c[2].colour[k]) / 3.0f;
        }
        if ((c[0].flags & kWaterTextured) != 0) {
            if (!rect[t] || averages.size() != rects.size()) continue;
            const std::size_t r = *rect[t];
            const CellColour& a = averages[r];
            // At least three quarters of the triangles on the rectangle must be flat: 3 of 4 pass,
            // 1 of 3 does not.
            if (a.found == 0 || float(flat_count[r]) < 0.75f * float(total[r])) continue;
            // The texture must be blue by itself, so a blue tint over another texture is not
            // enough.
            if (!looks_blue(a.red, a.green, a.blue)) continue;
            const std::array<float, 3> mean{a.red, a.green, a.blue};
            for (std::size_t k = 0; k < 3; ++k) {
                // A corner colour of 128 leaves the texture mean unchanged. Red (255, 0, 0) over a
                // mean of (30, 60, 180) gives about (60, 0, 0), which fails the last test.
                shown[k] = (c[0].flags & kWaterRawTexture) != 0 ? mean[k] : std::min(shown[k] * mean[k] / 128.0f, 255.0f);
            }
        }
        if (looks_blue(shown[0], shown[1], shown[2])) mask[3 * t] = mask[3 * t + 1] = mask[3 * t + 2] = 1;
    }
    return mask;
}

std::vector<ShoreStretch> shore_stretches(std::span<const WaterCorner> corners, std::span<const std::uint8_t> water) {
    std::vector<ShoreStretch> out;
    const std::optional<std::int16_t> level = water_level(corners, water);
    if (!level || corners.empty()) return out;
    // The box covers land corners too, so adding land beyond a lake can turn a former border edge
    // into shore.
    std::int16_t min_x = corners[0].x, max_x = corners[0].x, min_z = corners[0].z, max_z = corners[0].z;
    for (const WaterCorner& c : corners) {
        min_x = std::min(min_x, c.x);
        max_x = std::max(max_x, c.x);
        min_z = std::min(min_z, c.z);
        max_z = std::max(max_z, c.z);
    }
    // The map counts edges, while edge_order keeps their first appearance so the output does not
    // follow the map's sorting.
    std::map<std::pair<Point, Point>, std::uint32_t> edge_counts;
    std::vector<std::pair<Point, Point>> edge_order;
    const std::size_t triangles = std::min(water.size() / 3, corners.size() / 3);
    for (std::size_t t = 0; t < triangles; ++t) {
        const WaterCorner* c = corners.data() + 3 * t;
        // The mask byte of the first corner decides for the whole triangle.
        if (water[3 * t] == 1) {
            for (std::size_t k = 0; k < 3; ++k) {
                Point a{c[k].x, c[k].z}, b{c[(k + 1) % 3].x, c[(k + 1) % 3].z};
                if (a == b) continue;
                // Neighbouring triangles may walk a shared edge in opposite directions; ordering
                // its ends gives both the same key.
                if (b < a) std::swap(a, b);
                if (edge_counts[{a, b}]++ == 0) edge_order.push_back({a, b});
            }
            continue;
        }
        std::array<float, 3> d{};
        bool above = false, not_above = false;
        for (std::size_t k = 0; k < 3; ++k) {
            // Smaller y is higher, so a negative d lies above the water. Heights within 2 of the
            // level count as not above.
            d[k] = float(c[k].y) - float(*level);
            (d[k] < -2.0f ? above : not_above) = true;
        }
        if (!above || !not_above) continue;
        std::vector<std::array<float, 2>> points;
        for (std::size_t k = 0; k < 3; ++k)
            if (std::fabs(d[k]) <= 2.0f) points.push_back({float(c[k].x), float(c[k].z)});
        for (std::size_t k = 0; k < 3; ++k) {
            const std::size_t j = (k + 1) % 3;
            // An edge with an end near the level is skipped, as that corner is already a point.
            // The remaining ends have opposite signs, so the divisor is never zero: d of -10 and
            // 10 gives s = 0.5, halfway along the edge.
            if (std::fabs(d[k]) <= 2.0f || std::fabs(d[j]) <= 2.0f || (d[k] < 0) == (d[j] < 0)) continue;
            const float s = d[k] / (d[k] - d[j]);
            points.push_back({float(c[k].x) + s * (float(c[j].x) - float(c[k].x)),
                              float(c[k].z) + s * (float(c[j].z) - float(c[k].z))});
        }
        const auto stretch = [](const std::array<float, 2>& a, const std::array<float, 2>& b) {
            return ShoreStretch{a[0], a[1], b[0], b[1]};
        };
        // One corner near the level with the other two above it gives a single point, kept as a
        // stretch of zero length.
        if (points.size() == 1) {
            out.push_back(stretch(points[0], points[0]));
        } else if (points.size() == 2) {
            out.push_back(stretch(points[0], points[1]));
        } else if (points.size() >= 3) {
            out.push_back(stretch(points[0], points[1]));
            out.push_back(stretch(points[1], points[2]));
            out.push_back(stretch(points[2], points[0]));
        }
    }
    for (const auto& [a, b] : edge_order) {
        // An edge counted twice lies between two water triangles and is not outline.
        if (edge_counts[{a, b}] != 1) continue;
        // Both ends must lie on the same side of the box; a diagonal from one side to another
        // stays shore.
        const bool along = (a.first == min_x && b.first == min_x) || (a.first == max_x && b.first == max_x) ||
                           (a.second == min_z && b.second == min_z) || (a.second == max_z && b.second == max_z);
        if (along) continue;
        out.push_back({float(a.first), float(a.second), float(b.first), float(b.second)});
    }
    return out;
}

std::vector<ShoreRecord> find_shore_stretches(std::span<const WaterCorner> corners,
                                              std::span<const std::uint8_t> water) {
    const std::size_t n = std::min(corners.size(), water.size());
    if (!water_level(corners, water)) return std::vector<ShoreRecord>(corners.size());
    const std::vector<ShoreStretch> stretches = shore_stretches(corners, water);
    ShorePositionCache cache;
    std::vector<ShoreRecord> out;
    // Both spans are cut to n, since first() must not be asked for more elements than a span has.
    shore_records(corners.first(n), water.first(n), stretches, cache, 0, n, out);
    return out;
}

}  // namespace tw::remaster::water
