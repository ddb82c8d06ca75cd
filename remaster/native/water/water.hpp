#pragma once
// The water's per-model data and its ripple map: for every water corner the
// nearest stretch of shore within SHORE_MAX and its distance; the mean colour
// of the opaque texels of each texture rectangle (from which the water code
// tells which textures look like water); and one level of the ripple map's
// mip chain. Distances and means are single precision, in the order written.

#include <cstddef>
#include <cstdint>
#include <span>
#include <unordered_map>
#include <vector>

#include "native/draw/element_rules.hpp"
#include "native/draw/list_checks.hpp"

namespace tw::remaster::water {

// The farthest a water corner's nearest stretch of shore may lie.
inline constexpr float SHORE_MAX = 1024.0f;

// A segment of shore in the ground plane, in the model's own units.
struct ShoreStretch {
    float start_x = 0, start_z = 0, end_x = 0, end_z = 0;
    friend bool operator==(const ShoreStretch&, const ShoreStretch&) = default;
};

// One per corner record. `found` is 1 when a stretch lies nearer than
// SHORE_MAX; then `stretch` is it and `distance` the distance to it. A water
// corner with none near enough has distance SHORE_MAX, any other corner 0.
struct ShoreRecord {
    std::uint32_t found = 0;
    ShoreStretch stretch;
    float distance = 0;
    friend bool operator==(const ShoreRecord&, const ShoreRecord&) = default;
};
using CornerShore = ShoreRecord;

// Results by (x, z), shared by the corners of one model's build, so that
// corners at one position (at any height) cost one search.
class ShorePositionCache {
public:
    [[nodiscard]] const ShoreRecord* find(std::int16_t x, std::int16_t z) const;
    void insert(std::int16_t x, std::int16_t z, const ShoreRecord& record);
    [[nodiscard]] std::size_t size() const { return records_.size(); }

private:
    std::unordered_map<std::uint32_t, ShoreRecord> records_;
};

// The record of a water corner at (x, z): the cached one, or the stretch
// nearest to the point (strictly nearer than SHORE_MAX, the earlier of equal
// distances), remembered in the cache.
[[nodiscard]] ShoreRecord nearest_shore_stretch(std::int16_t x, std::int16_t z, std::span<const ShoreStretch> stretches,
                                                ShorePositionCache& cache);

// Appends one record for each corner in [first, end) of a model's corner
// records (anything with x and z), given one water byte per corner (1 = the
// corner is water). A range outside the corners, or a water list of another
// length, is a programming error: a debug build stops, a release build
// appends nothing.
template <class Corner>
void shore_records(std::span<const Corner> corners, std::span<const std::uint8_t> water,
                   std::span<const ShoreStretch> stretches, ShorePositionCache& cache, std::size_t first,
                   std::size_t end, std::vector<ShoreRecord>& out) {
    if (!draw::list_check(first <= end, "a corner range starts before it ends") ||
        !draw::check_corner_range(first, end - first, corners.size()) ||
        !draw::check_entry_count(water.size(), corners.size())) {
        return;
    }
    out.reserve(out.size() + (end - first));
    for (std::size_t i = first; i < end; ++i) {
        if (water[i] != 1) {
            out.push_back({});
            continue;
        }
        out.push_back(nearest_shore_stretch(static_cast<std::int16_t>(corners[i].x),
                                            static_cast<std::int16_t>(corners[i].z), stretches, cache));
    }
}

// A texture's rectangle in its image, in texels.
struct TextureRect {
    std::uint16_t x = 0, y = 0, width = 0, height = 0;
};

// RGBA bytes, four per texel; texel (x, y) starts at byte
// (y x row_length + x) x 4, in 32-bit arithmetic.
struct RgbaImageView {
    std::span<const std::uint8_t> rgba;
    std::uint32_t row_length = 0;
};

// `found` is 1 when at least one opaque texel was seen; then the means
// (0..255) are the mean red, green and blue of those texels.
struct CellColour {
    std::uint32_t found = 0;
    float red = 0, green = 0, blue = 0;
    friend bool operator==(const CellColour&, const CellColour&) = default;
};

// One colour per rectangle, in order: the means over the rectangle's texels
// whose alpha is not 0. Ends are taken in 16-bit arithmetic, so a rectangle
// whose end wraps past 65535 is empty; texels whose bytes are not all inside
// the image are skipped.
[[nodiscard]] std::vector<CellColour> texture_rect_average(std::span<const TextureRect> rects, RgbaImageView image);
[[nodiscard]] inline std::vector<CellColour> texture_cell_colours(std::span<const TextureRect> rects,
                                                                  RgbaImageView image) {
    return texture_rect_average(rects, image);
}

// One texel of a ripple level: slope x, slope z, height, web.
using RippleTexel = draw::GridCell;

// Output texels [first, end) of the level below `source` (row length
// `source_width`) at `output_width` texels to a row: each the mean of the
// 2 x 2 block under it. A block outside the source is a programming error:
// a debug build stops, a release build gives no texels.
[[nodiscard]] std::vector<RippleTexel> reduce_ripple_level(std::span<const RippleTexel> source,
                                                           std::size_t source_width, std::size_t output_width,
                                                           std::size_t first, std::size_t end);

}  // namespace tw::remaster::water
