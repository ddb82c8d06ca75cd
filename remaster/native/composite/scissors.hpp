#pragma once
// Where in the targets a draw may land: the rows of the native 3D when the
// frame has a replaced packet (the rows of the draw area in effect at the
// first one), and the rows and columns of each of the 2D layer's draws by
// its draw area and side. Draw areas are in VRAM pixels, inclusive;
// results are target pixels.

#include <cstdint>
#include <optional>

#include "native/composite/targets.hpp"

namespace tw::remaster::composite {

struct Scissor {
    std::uint32_t x = 0, y = 0, width = 0, height = 0;
    friend bool operator==(const Scissor&, const Scissor&) = default;
};

// A draw's area: x1, y1 the top left, x2, y2 the bottom right, inclusive.
struct AreaRect {
    std::int32_t x1 = 0, y1 = 0, x2 = 0, y2 = 0;
};

// Where the frame's display area sits in VRAM, its width, the scale and the margin.
struct DisplayPlace {
    std::int32_t x = 0, y = 0;
    std::uint32_t width = 0;
    std::uint32_t scale = 1;
    std::uint32_t margin = 0;
};

// The native 3D's rows under the first replaced packet's draw area: from
// s max(y1 - display y, 0) to s (max(y2 - display y, -1) + 1), both within
// the target, at least one row high; the whole width.
[[nodiscard]] Scissor replaced_rows(const AreaRect& area, const DisplayPlace& place, TargetSize target);

enum class LayerSide : std::uint8_t { LeftMargin = 0, RightMargin = 1, Display = 2 };

// A 2D layer draw's rectangle; none when it would draw nothing (its rows
// start at or below their end, or its columns are empty). The left margin
// copy spans 0 .. s m, the right one s (m + display width) .. W, the
// display area's draw its area's columns (all of them when unclipped).
[[nodiscard]] std::optional<Scissor> layer_draw_scissor(const AreaRect& area, LayerSide side, bool unclipped,
                                                        const DisplayPlace& place, TargetSize target);

// The 2D layer pipeline of a blend kind: kinds past 4 draw as kind 4.
[[nodiscard]] constexpr std::uint32_t layer_pipeline_index(std::uint32_t kind) { return kind < 4 ? kind : 4; }

// The blend constant of kind 1 (average), in all four channels.
inline constexpr float kAverageBlendConstant = 0.4990234375f;

}  // namespace tw::remaster::composite
