#pragma once
// Where a character's model reads its textures in video memory, and whether
// those places hold the same pixels in every area: the images of the system
// files loaded everywhere. A character whose footprint lies outside them is
// textured from its own area's pages.

#include <span>
#include <vector>

#include "tw-core/bytes/bytes.hpp"
#include "tw-core/container/tim.hpp"

namespace tw::core::edit::character {

using VramRect = container::TimRect;

// The texel and colour-table rectangles of every textured primitive, in
// order; empty for a model that doesn't parse.
std::vector<VramRect> model_vram_footprint(ByteSpan model);
// Each image's pixel rectangle and, when it has one, its colour table's, for
// every file that is an image; other files add nothing.
std::vector<VramRect> tim_vram_rects(std::span<const ByteSpan> files);
// Every footprint rectangle lies inside one of `rects` (an untextured model
// always does).
bool model_is_portable(ByteSpan model, std::span<const VramRect> rects);

}  // namespace tw::core::edit::character
