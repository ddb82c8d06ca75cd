/*
 * Computes the water's shore distances, mean texture colours and smaller ripple levels. A shore
 * query looks in the position cache first and searches the stretches only on a miss, then stores
 * the outcome, including a failed search. The colour and ripple functions keep no state: each
 * turns a view of its input into a new list whose order follows the request.
 */
#include "native/water/water.hpp"

#include <algorithm>
#include <cmath>

namespace tw::remaster::water {
namespace {

// Going through uint16 stops a negative x from spreading its sign over z's half. (-3, 40) gives
// 0x0028FFFD, and no two positions share a key.
std::uint32_t position_key(std::int16_t x, std::int16_t z) {
    return static_cast<std::uint32_t>(static_cast<std::uint16_t>(x)) |
           static_cast<std::uint32_t>(static_cast<std::uint16_t>(z)) << 16;
}

// The distance from p to the segment, in the x-z plane.
float distance_to_stretch(float px, float pz, const ShoreStretch& s) {
    const float dx = s.end_x - s.start_x;
    const float dz = s.end_z - s.start_z;
    const float rx = px - s.start_x;
    const float rz = pz - s.start_z;
    const float dd = dx * dx + dz * dz;
    float t = 0.0f;
    // A stretch of one point has dd = 0; t then stays 0 and the distance is taken to its start,
    // without dividing by 0. Otherwise t is held to the segment: from (103, 4) to (0, 0)-(100, 0)
    // it is 1.03, cut to 1, which leaves the offset (3, 4) and distance 5.
    if (dd > 0.0f) {
        t = (rx * dx + rz * dz) / dd;
        t = std::clamp(t, 0.0f, 1.0f);
    }
    const float ex = rx - dx * t;
    const float ez = rz - dz * t;
    return std::sqrt(ex * ex + ez * ez);
}

}  // namespace

// The pointer leads into the map: it survives later insertions, but inserting at the same position
// overwrites the record behind it.
const ShoreRecord* ShorePositionCache::find(std::int16_t x, std::int16_t z) const {
    const auto it = records_.find(position_key(x, z));
    return it == records_.end() ? nullptr : &it->second;
}

void ShorePositionCache::insert(std::int16_t x, std::int16_t z, const ShoreRecord& record) {
    records_.insert_or_assign(position_key(x, z), record);
}

ShoreRecord nearest_shore_stretch(std::int16_t x, std::int16_t z, std::span<const ShoreStretch> stretches,
                                  ShorePositionCache& cache) {
    // The key holds the position alone, not the stretches, so a cache must serve one list of
    // stretches; with another list it would return the old answers.
    if (const ShoreRecord* cached = cache.find(x, z)) return *cached;
    ShoreRecord record;
    // Starting at the limit lets the one strict comparison below do two jobs: it refuses a stretch
    // exactly 1024 away and keeps the earlier of two equal ones.
    record.distance = SHORE_MAX;
    const float px = static_cast<float>(x);
    const float pz = static_cast<float>(z);
    for (const ShoreStretch& s : stretches) {
        const float dist = distance_to_stretch(px, pz, s);
        if (dist < record.distance) {
            record.found = 1;
            record.stretch = s;
            record.distance = dist;
        }
    }
    cache.insert(x, z, record);
    return record;
}

std::vector<CellColour> texture_rect_average(std::span<const TextureRect> rects, RgbaImageView image) {
    std::vector<CellColour> out;
    out.reserve(rects.size());
    for (const TextureRect& r : rects) {
        // The cast back to 16 bits makes the end wrap: y = 65535 with height 2 ends at 1, which is
        // not past y, so the rectangle is empty.
        const auto x_end = static_cast<std::uint16_t>(r.x + r.width);
        const auto y_end = static_cast<std::uint16_t>(r.y + r.height);
        std::uint64_t sums[3] = {0, 0, 0};
        std::uint64_t count = 0;
        if (x_end > r.x && y_end > r.y) {
            for (std::uint32_t y = r.y; y < y_end; ++y) {
                for (std::uint32_t x = r.x; x < x_end; ++x) {
                    const std::uint32_t at = (y * image.row_length + x) * 4u;
                    // The sum is widened to 64 bits so that an offset near the top of the 32-bit
                    // range cannot wrap and pass the test. This must come before the alpha byte is
                    // read.
                    if (std::uint64_t{at} + 4 > image.rgba.size()) continue;
                    if (image.rgba[at + 3] == 0) continue;
                    sums[0] += image.rgba[at];
                    sums[1] += image.rgba[at + 1];
                    sums[2] += image.rgba[at + 2];
                    ++count;
                }
            }
        }
        CellColour colour;
        if (count > 0) {
            const double n = static_cast<double>(count);
            colour = {1, static_cast<float>(static_cast<double>(sums[0]) / n),
                      static_cast<float>(static_cast<double>(sums[1]) / n),
                      static_cast<float>(static_cast<double>(sums[2]) / n)};
        }
        // A rectangle without opaque texels still adds its default colour, so results keep the
        // index of their rectangle.
        out.push_back(colour);
    }
    return out;
}

std::vector<RippleTexel> reduce_ripple_level(std::span<const RippleTexel> source, std::size_t source_width,
                                             std::size_t output_width, std::size_t first, std::size_t end) {
    std::vector<RippleTexel> out;
    // An empty range leaves before the check below, where end - 1 would wrap for end = 0.
    if (first >= end) return out;
    // Every block of the range lies inside the source when the last one does
    // and each row of blocks fits a source row.
    const bool fits = output_width > 0 && 2 * output_width <= source_width &&
                      (2 * ((end - 1) / output_width) + 2) * source_width <= source.size();
    if (!draw::list_check(fits, "a ripple block lies inside its source level")) return out;
    out.reserve(end - first);
    for (std::size_t k = first; k < end; ++k) {
        out.push_back(draw::grid_average(source, source_width, 2 * (k / output_width), 2 * (k % output_width)));
    }
    return out;
}

}  // namespace tw::remaster::water
