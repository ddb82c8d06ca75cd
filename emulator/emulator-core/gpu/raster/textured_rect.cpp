// GP0 textured rectangles (sprites) 0x64-0x7F.

#include <algorithm>

#include "emulator-core/gpu/raster/draw_state.hpp"
#include "emulator-core/gpu/raster/queued_draws.hpp"
#include "emulator-core/gpu/raster/raster.hpp"
#include "emulator-core/gpu/span/rect_rows.hpp"

namespace corvane {
namespace {

using raster_detail::depth;
using raster_detail::neutral;
using raster_detail::texture_params;
using raster_detail::write_control;

// Both sprite commands share this layout: w[0] holds the colour and, in bit 25, semi-transparency,
// w[1] the position, and w[2] the texel with the CLUT in its upper half.
void textured_rect_command(Gpu& gpu, std::span<const std::uint32_t> w, std::uint32_t width, std::uint32_t height) {
    const ScreenPoint p = command_vertex(gpu, w[1]);
    const TexCoord t = command_texcoord(w[2]);
    draw_textured_rect(gpu, p.x, p.y, width, height, t.u, t.v, static_cast<std::uint16_t>(w[2] >> 16),
                       (w[0] & (1u << 25)) != 0, command_modulation(w[0]));
}

}  // namespace

void gp0_textured_rect(Gpu& gpu, std::span<const std::uint32_t> w) {
    textured_rect_command(gpu, w, w[3] & 0xFFFF, w[3] >> 16);
}

// The size comes from the caller, so only three words are read.
void gp0_textured_rect_fixed(Gpu& gpu, std::span<const std::uint32_t> w, std::uint32_t size) {
    textured_rect_command(gpu, w, size, size);
}

void draw_textured_rect(Gpu& gpu, std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
                        std::uint8_t u, std::uint8_t v, std::uint16_t clut, bool semi_transparent, Rgb colour) {
    if (width == 0 || height == 0) {
        return;
    }
    // Loading the palette comes before the clipping and disabled-page tests, so a sprite that
    // draws nothing still refreshes the cache, unless its width or height is 0.
    raster_detail::refresh_palette_cache(gpu, clut);
    // 64-bit ends: the size halves are taken whole, up to 65,535.
    const std::int32_t first_col = std::max<std::int32_t>(x, gpu.draw_area_left);
    const auto last_col =
        static_cast<std::int32_t>(std::min<std::int64_t>(gpu.draw_area_right, std::int64_t{x} + width - 1));
    const std::int32_t first_row = std::max<std::int32_t>(y, gpu.draw_area_top);
    const auto last_row =
        static_cast<std::int32_t>(std::min<std::int64_t>(gpu.draw_area_bottom, std::int64_t{y} + height - 1));
    if (first_col > last_col || first_row > last_row) {
        return;
    }
    const bool modulated = !neutral(colour);
    const SpanColour paint{colour.red, colour.green, colour.blue, gpu.semi_transparency,
                           static_cast<std::uint8_t>(semi_transparent)};
    if (raster_detail::textures_disabled(gpu)) {
        return;
    }
    // The clipped columns travel with the unclipped x and y, from which the texel is counted: a
    // sprite at x = 4 with u = 30, clipped to column 10, starts at texel 36.
    const RectRowSetup placement{first_col, last_col, x, y, u, v, gpu.rect_flip_x, gpu.rect_flip_y};
    const TextureParams texture = texture_params(gpu);
    // A sprite that may overwrite texels it has yet to read, or whose pixels need owner marks,
    // goes through the per-pixel loop and is never queued.
    if (gpu.pixel_owner || raster_detail::meets_texture_page(gpu, first_col, first_row, last_col, last_row)) {
        gpu_finish_drawing(gpu);
        fill_rect_pixels(gpu.vram.get(), gpu.clut_cache.data(), write_control(gpu), texture, depth(gpu), first_row,
                         last_row, skip_parity(gpu), placement, modulated, paint);
        return;
    }
    // Without mask checking or semi-transparency the chosen member need not look at the pixels
    // already in VRAM.
    const bool blend_or_mask = gpu.mask_check || semi_transparent;
    const RectRowsFn member = rect_rows_member(depth(gpu), modulated, blend_or_mask);
    if (queue_draws(gpu) &&
        queue_rect_rows(gpu, member, texture, first_row, last_row, skip_parity(gpu), placement, paint)) {
        return;
    }
    // Reached when queueing is off or refused; pending draws come first to keep the drawing order.
    gpu_finish_drawing(gpu);
    member(gpu.vram.get(), gpu.clut_cache.data(), texture, first_row, last_row, skip_parity(gpu), placement, paint,
           set_mask_word(gpu), gpu.mask_check);
}

}  // namespace corvane
