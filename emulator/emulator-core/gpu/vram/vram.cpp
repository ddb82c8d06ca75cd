/*
 * Allocates the zeroed video memory and fills clamped rectangles in it row by row.
 */
#include "emulator-core/gpu/vram/vram.hpp"

#include <algorithm>

namespace corvane {

Vram new_vram() {
    Vram v;
    v.words = std::make_unique<std::uint16_t[]>(kVramWords);
    return v;
}

void vram_fill_rect(Vram& vram, std::uint16_t x0, std::uint16_t y0, std::uint16_t x1, std::uint16_t y1,
                    std::uint16_t value) noexcept {
    const std::uint16_t cx0 = std::min<std::uint16_t>(x0, kVramWidth - 1);
    const std::uint16_t cy0 = std::min<std::uint16_t>(y0, kVramHeight - 1);
    // Compares with the clamped start, so x0 = 1100, x1 = 1200 still fills column 1023, while x0 =
    // 5, x1 = 3 writes nothing.
    if (x1 < cx0 || y1 < cy0) {
        return;
    }
    const std::uint16_t cx1 = std::min<std::uint16_t>(x1, kVramWidth - 1);
    const std::uint16_t cy1 = std::min<std::uint16_t>(y1, kVramHeight - 1);
    for (std::uint32_t y = cy0; y <= cy1; ++y) {
        std::uint16_t* row = vram.get() + y * kVramWidth;
        std::fill(row + cx0, row + cx1 + 1, value);
    }
}

}  // namespace corvane
