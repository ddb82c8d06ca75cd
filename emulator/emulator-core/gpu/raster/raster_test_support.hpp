#pragma once
// Helpers for the rasteriser's tests: a GPU with a full draw area and
// GP0-shaped words.

#include <cstdint>

#include "emulator-core/gpu/gpu.hpp"

namespace corvane::raster_testing {

inline Gpu drawing_gpu() {
    Gpu gpu = new_gpu();
    gpu.draw_area_left = 0;
    gpu.draw_area_top = 0;
    gpu.draw_area_right = 1023;
    gpu.draw_area_bottom = 511;
    return gpu;
}

// A vertex word: 11-bit x in bits 0-10, y in bits 16-26.
constexpr std::uint32_t xy(std::int32_t x, std::int32_t y) {
    return (static_cast<std::uint32_t>(x) & 0x7FF) | ((static_cast<std::uint32_t>(y) & 0x7FF) << 16);
}
constexpr std::uint32_t rgb(std::uint32_t r, std::uint32_t g, std::uint32_t b) { return r | g << 8 | b << 16; }
constexpr std::uint32_t command(std::uint32_t op, std::uint32_t colour = 0) { return op << 24 | colour; }
// A texture word: u, v and the CLUT or page attribute in the upper half.
constexpr std::uint32_t uv(std::uint32_t u, std::uint32_t v, std::uint32_t upper = 0) {
    return u | v << 8 | upper << 16;
}

// A 15-bit page at (512, 256) whose texel (u, v) encodes u and v (v < 64),
// never zero and without bit 15.
inline void coordinate_page(Gpu& gpu) {
    gpu.texture_page_x = 512;
    gpu.texture_page_y = 256;
    gpu.texture_depth = 2;
    for (std::uint32_t v = 0; v < 256; ++v)
        for (std::uint32_t u = 0; u < 256; ++u)
            gpu.vram[(256 + v) * 1024 + 512 + u] = static_cast<std::uint16_t>(0x4000 | (v & 0x3F) << 8 | u);
}
constexpr std::uint32_t texel_u(std::uint16_t t) { return t & 0xFF; }
constexpr std::uint32_t texel_v(std::uint16_t t) { return (t >> 8) & 0x3F; }

}  // namespace corvane::raster_testing
