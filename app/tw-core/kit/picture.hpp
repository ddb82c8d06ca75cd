#pragma once
// Pictures of a prefab drawn on a scratch chunk: the plan seen from straight
// above, and the view from above at an angle (the library's thumbnail). Both
// answer nothing when the prefab cannot be placed on the scratch chunk or the
// chunk cannot be written.

#include <cstdint>
#include <optional>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/kit/prefab.hpp"

namespace tw::core::kit {

// PNG of `pixels_per_cell` pixels per cell over the prefab's unturned area.
std::optional<Bytes> prefab_preview_chunk(const Prefab& prefab, std::uint32_t pixels_per_cell);
// Square PNG of `side` pixels: turned 45 degrees about the vertical and
// tilted 35 degrees.
std::optional<Bytes> prefab_view_picture(const Prefab& prefab, std::uint32_t side);

}  // namespace tw::core::kit
