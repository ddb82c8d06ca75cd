#pragma once
// A synthetic tick for the remaster's draw-list benchmark and the test that
// pins its lists: 60 chunk draws of two groups, 8 sky cells and 4 characters
// of 10 parts, for a camera walking forward, with the asset set they draw.

#include <cstdint>
#include <optional>
#include <vector>

#include "assets/asset_set.hpp"
#include "assets/resolve.hpp"
#include "scene/capture.hpp"

namespace tw::remaster::testing {

struct DrawTick {
    scene::CaptureRecord capture;
    assets::ResolvedScene scene;
};

struct DrawTickSet {
    assets::AssetSet set;
    std::vector<assets::ChunkRef> chunks;
    std::vector<std::uint64_t> sky_keys;
    std::vector<std::uint64_t> models;
};

// The chunks, sky cells and character models the ticks draw; none when one fails to build.
[[nodiscard]] std::optional<DrawTickSet> draw_tick_set();

// The tick `step` of the walk.
[[nodiscard]] DrawTick draw_tick(const DrawTickSet& set, std::int32_t step);

}  // namespace tw::remaster::testing
