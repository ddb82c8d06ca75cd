#pragma once
// The drawing state of a `Gpu` as the span fillers' parameter records.
// Internal to the rasteriser.

#include <algorithm>
#include <cstdint>

#include "emulator-core/gpu/draw_entry.hpp"
#include "emulator-core/gpu/gpu.hpp"
#include "emulator-core/gpu/span/pixel.hpp"

namespace corvane::raster_detail {

[[nodiscard]] inline SpanClip span_clip(const Gpu& gpu) noexcept {
    return SpanClip{gpu.draw_area_top, gpu.draw_area_bottom, gpu.draw_area_left, gpu.draw_area_right, skip_parity(gpu)};
}

[[nodiscard]] inline TextureParams texture_params(const Gpu& gpu) noexcept {
    return make_texture_params(gpu.texture_window_mask_x, gpu.texture_window_mask_y, gpu.texture_window_offset_x,
                               gpu.texture_window_offset_y, gpu.texture_page_x, gpu.texture_page_y);
}

[[nodiscard]] inline PixelWriteControl write_control(const Gpu& gpu) noexcept {
    return PixelWriteControl{gpu.pixel_owner.get(), gpu.owner_mark, set_mask_word(gpu), gpu.mask_check};
}

[[nodiscard]] inline TextureDepth depth(const Gpu& gpu) noexcept { return texture_depth_from(gpu.texture_depth); }

[[nodiscard]] inline bool textures_disabled(const Gpu& gpu) noexcept { return gpu.texture_page_y > 511; }

// load_palette_cache with its common case inline: a 15-bit page, or a cache
// that already holds the palette, loads nothing.
inline void refresh_palette_cache(Gpu& gpu, std::uint16_t clut) {
    const TextureDepth d = depth(gpu);
    if (d == TextureDepth::Direct15 ||
        (clut == gpu.clut16_id && (d != TextureDepth::Clut8 || clut == gpu.clut256_id))) {
        return;
    }
    load_palette_cache(gpu, clut);
}

// Page width in VRAM words: 64, 128 or 256 for 4-, 8- and 15-bit texels.
[[nodiscard]] inline std::int32_t page_width(const Gpu& gpu) noexcept {
    return 64 << std::min<int>(gpu.texture_depth, 2);
}

// Whether drawn rows first..last and columns first..last (inclusive) may
// meet the texture page, including the part of a page that continues at
// column 0.
[[nodiscard]] inline bool meets_texture_page(const Gpu& gpu, std::int32_t first_col, std::int32_t first_row,
                                             std::int32_t last_col, std::int32_t last_row) noexcept {
    const std::int32_t py = gpu.texture_page_y;
    if (last_row < py || first_row >= py + 256) {
        return false;
    }
    const std::int32_t px = gpu.texture_page_x;
    const std::int32_t pe = px + page_width(gpu);
    return (last_col >= px && first_col < std::min(pe, 1024)) || (last_col >= 0 && first_col < pe - 1024);
}

[[nodiscard]] constexpr bool neutral(Rgb c) noexcept { return c.red == 128 && c.green == 128 && c.blue == 128; }

}  // namespace corvane::raster_detail
