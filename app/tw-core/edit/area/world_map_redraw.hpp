#pragma once
// The redraw of the world-map picture (a 256 × 256 4-bit TIM) over land
// painted on the overworld's sea.

#include <cstdint>
#include <functional>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/edit/area/land_map.hpp"
#include "tw-core/error/edit_error.hpp"

namespace tw::core::edit {

// Overworld chunk id → its land map, or null when it has none.
using LandMapLookup = std::function<const LandMap*(std::uint32_t chunk)>;

// Picture rows are `stride` bytes apart and start `offset` bytes into the
// image data. Answers a repainted copy, or MAP_TIM.
EditResult<Bytes> redraw_world_map_picture(ByteSpan file, std::uint32_t stride, std::uint32_t offset,
                                           const LandMapLookup& lands);

}  // namespace tw::core::edit
