/*
 * Turns inclusive draw areas in VRAM pixels into scissor rectangles in target pixels. Both entry
 * points share one conversion to uncapped 64-bit rows and cap the result to the target height
 * themselves. They differ on an empty result: the replaced rows are widened to one row, while a
 * layer draw yields none.
 */
#include "native/composite/scissors.hpp"

#include <algorithm>

namespace tw::remaster::composite {
namespace {

struct Rows {
    std::int64_t top = 0, bottom = 0;  // before capping
};

// The inclusive y2 becomes an exclusive bottom, so one is added before scaling. With display y 16
// and scale 2, an area of rows 26 to 35 gives 20 to 40. An area ending above the display gives
// bottom 0.
Rows rows_of(const AreaRect& area, const DisplayPlace& place) {
    const std::int64_t s = place.scale;
    return {s * std::max<std::int64_t>(std::int64_t(area.y1) - place.y, 0),
            s * (std::max<std::int64_t>(std::int64_t(area.y2) - place.y, -1) + 1)};
}

std::uint32_t cap(std::int64_t v, std::uint32_t limit) {
    return static_cast<std::uint32_t>(std::clamp<std::int64_t>(v, 0, limit));
}

}  // namespace

Scissor replaced_rows(const AreaRect& area, const DisplayPlace& place, TargetSize target) {
    const Rows rows = rows_of(area, place);
    std::uint32_t top = cap(rows.top, target.height);
    std::uint32_t bottom = cap(rows.bottom, target.height);
    if (bottom <= top) {
        // A top capped to the target's end would leave no row, so it steps back to the last one:
        // 448 becomes 447.
        if (top >= target.height && target.height > 0) top = target.height - 1;
        bottom = top + 1;
    }
    return {0, top, target.width, bottom - top};
}

std::optional<Scissor> layer_draw_scissor(const AreaRect& area, LayerSide side, bool unclipped,
                                          const DisplayPlace& place, TargetSize target) {
    const Rows rows = rows_of(area, place);
    const std::uint32_t bottom = cap(rows.bottom, target.height);
    // Past this test the top is below the capped bottom, so the height is at least 1.
    if (rows.top >= bottom) return std::nullopt;
    const std::uint32_t top = cap(rows.top, target.height);
    const std::int64_t s = place.scale, m = place.margin, w = target.width;
    std::int64_t left = 0, right = 0;
    switch (side) {
        case LayerSide::LeftMargin:
            right = std::min(w, s * m);
            break;
        case LayerSide::RightMargin:
            left = std::min(w, s * (m + place.width));
            right = w;
            break;
        case LayerSide::Display:
            if (unclipped) {
                right = w;
            } else {
                // Display column 0 lies one margin into the target. At scale 2 and margin 53,
                // columns 10 to 19 give 126 to 146.
                left = std::min(w, s * std::max<std::int64_t>(area.x1 + m - place.x, 0));
                right = std::min(w, s * std::max<std::int64_t>(area.x2 + m - place.x + 1, 0));
            }
            break;
    }
    if (right <= left) return std::nullopt;
    return Scissor{static_cast<std::uint32_t>(left), top, static_cast<std::uint32_t>(right - left), bottom - top};
}

}  // namespace tw::remaster::composite
