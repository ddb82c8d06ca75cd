// GP0 0x2C-0x2F: flat textured quadrilaterals, drawn as one rectangle with
// bilinear texture coordinates when their corners are axis-aligned, else as
// two textured triangles.

#include <algorithm>
#include <cstdlib>

#include "emulator-core/gpu/raster/draw_state.hpp"
#include "emulator-core/gpu/raster/queued_draws.hpp"
#include "emulator-core/gpu/raster/raster.hpp"
#include "emulator-core/gpu/span/quad_rows.hpp"

namespace corvane {
namespace {

using raster_detail::depth;
using raster_detail::neutral;
using raster_detail::texture_params;
using raster_detail::write_control;

// One edge of the rectangle: the corner value at the top in 20.12 plus a
// half, and its step per row.
void edge(std::int32_t top, std::int32_t bottom, std::int32_t height, std::int64_t& value, std::int64_t& step) {
    // Two corner texture values give the value at the top row and the step for one row down. A top
    // of 0 and a bottom of 15 over 16 rows start at 2048 and step by 3840. The division truncates
    // towards zero and height must not be 0.
    value = std::int64_t{top} * 4096 + 2048;
    step = ((bottom - top) * 4096) / height;
}

}  // namespace

void gp0_textured_quad(Gpu& gpu, std::span<const std::uint32_t> w) {
    // The page attribute sits in the second vertex's texture word and is applied before any
    // return, so it takes effect even when the quad is then dropped.
    apply_texture_page(gpu, static_cast<std::uint16_t>(w[4] >> 16));
    const Rgb colour = command_modulation(w[0]);
    const bool semi = (w[0] & (1u << 25)) != 0;
    const auto clut = static_cast<std::uint16_t>(w[2] >> 16);
    std::array<ScreenPoint, 4> p{};
    std::array<TexCoord, 4> t{};
    for (std::size_t i = 0; i < 4; ++i) {
        p[i] = command_vertex(gpu, w[1 + 2 * i]);
        t[i] = command_texcoord(w[2 + 2 * i]);
    }

    // The rectangle path needs vertices 0 and 2 in one column, 1 and 3 in another, and the pairs
    // 0, 1 and 2, 3 in one row each. Wireframe takes the triangles whatever the shape; both share
    // the edge from vertex 1 to vertex 2.
    if (gpu.wireframe || p[3].x != p[1].x || p[2].x != p[0].x || p[0].y != p[1].y || p[2].y != p[3].y) {
        draw_textured_triangle(gpu, {p[1], p[3], p[2]}, {t[1], t[3], t[2]}, clut, semi, colour);
        draw_textured_triangle(gpu, {p[0], p[1], p[2]}, {t[0], t[1], t[2]}, clut, semi, colour);
        return;
    }

    const std::int64_t w64 = std::abs(std::int64_t{p[1].x} - p[0].x);
    const std::int64_t h64 = std::abs(std::int64_t{p[0].y} - p[2].y);
    // A zero height must leave here, as edge() divides by it.
    if (h64 > 511 || w64 > 1023 || w64 == 0 || h64 == 0) {
        return;
    }
    const auto width = static_cast<std::int32_t>(w64);
    const auto height = static_cast<std::int32_t>(h64);
    const std::int32_t left = std::min(p[0].x, p[1].x);
    const std::int32_t top = std::min(p[0].y, p[2].y);
    // The right and bottom sides are not drawn: a quad from x = 100 to 116 covers columns 100 to
    // 115.
    const DrawnBounds bounds{std::max<std::int32_t>(left, gpu.draw_area_left),
                             std::max<std::int32_t>(top, gpu.draw_area_top),
                             std::min<std::int32_t>(left + width - 1, gpu.draw_area_right),
                             std::min<std::int32_t>(top + height - 1, gpu.draw_area_bottom)};
    if (bounds.first_col > bounds.last_col || bounds.first_row > bounds.last_row) {
        return;
    }
    // The palette is loaded after clipping but before any test for a disabled page, so a quad
    // clipped away leaves the cache alone while one on a disabled page still refreshes it.
    raster_detail::refresh_palette_cache(gpu, clut);
    const bool raw = neutral(colour);
    const bool dither = gpu.dither && !raw;

    // Corners by position: vertex index = (bottom row ? 2 : 0) + (right column ? 1 : 0)
    // when vertex 0 is the top-left, mirrored otherwise.
    const std::size_t top_row = p[0].y <= p[2].y ? 0 : 2;
    // With x listed as 16, 0, 16, 0 left_col is 1, so the top-left corner takes vertex 1 and the
    // bottom-left vertex 3.
    const std::size_t left_col = p[0].x <= p[1].x ? 0 : 1;
    const TexCoord& tl = t[top_row + left_col];
    const TexCoord& tr = t[top_row + (1 - left_col)];
    const TexCoord& bl = t[(2 - top_row) + left_col];
    const TexCoord& br = t[(2 - top_row) + (1 - left_col)];
    QuadRowSetup edges;
    // This is the unclipped top, because the edge values belong to that row. Likewise left_col
    // stays unclipped beside the clipped first_col, so clipping does not shift the texture.
    edges.top_row = top;
    edge(tl.u, bl.u, height, edges.u_left, edges.u_left_step);
    edge(tl.v, bl.v, height, edges.v_left, edges.v_left_step);
    edge(tr.u, br.u, height, edges.u_right, edges.u_right_step);
    edge(tr.v, br.v, height, edges.v_right, edges.v_right_step);
    edges.width = width;
    edges.first_col = bounds.first_col;
    edges.left_col = left;
    edges.last_col = bounds.last_col;

    const SpanColour paint{colour.red, colour.green, colour.blue, gpu.semi_transparency,
                           static_cast<std::uint8_t>(semi)};
    if (fill_textured_quad_rect(gpu, bounds, raw ? ShadeMode::Raw : ShadeMode::Flat, dither, paint, edges)) {
        return;
    }
    // The filler tests for the owner buffer and the page overlap before it tests for a disabled
    // page, so a false return may still mean a disabled page.
    if (raster_detail::textures_disabled(gpu)) {
        return;
    }
    // Earlier queued draws must land before this loop touches VRAM directly.
    gpu_finish_drawing(gpu);
    fill_quad_rect_pixels(gpu.vram.get(), gpu.clut_cache.data(), write_control(gpu), texture_params(gpu), depth(gpu),
                          bounds.first_row, bounds.last_row, skip_parity(gpu), edges, !raw, dither, paint);
}

bool fill_textured_quad_rect(Gpu& gpu, const DrawnBounds& b, ShadeMode shade, bool dither, const SpanColour& paint,
                             const QuadRowSetup& edges) {
    if (gpu.pixel_owner || raster_detail::meets_texture_page(gpu, b.first_col, b.first_row, b.last_col, b.last_row)) {
        return false;
    }
    if (raster_detail::textures_disabled(gpu)) {
        return true;
    }
    // Raw wins over dither, which matters only for modulated texels.
    const QuadColour colour = shade == ShadeMode::Raw ? QuadColour::Raw
                              : dither                ? QuadColour::Dithered
                                                      : QuadColour::Modulated;
    const bool blend_or_mask = gpu.mask_check || paint.semi_transparent != 0;
    const QuadRowsFn member = quad_rows_member(depth(gpu), colour, blend_or_mask);
    // When the queue is off or does not take the rows, the same member runs at once below, after
    // the pending draws are finished.
    if (queue_draws(gpu) &&
        queue_quad_rows(gpu, member, texture_params(gpu), b.first_row, b.last_row, skip_parity(gpu), edges, paint)) {
        return true;
    }
    gpu_finish_drawing(gpu);
    member(gpu.vram.get(), gpu.clut_cache.data(), texture_params(gpu), b.first_row, b.last_row, skip_parity(gpu), edges,
           paint, set_mask_word(gpu), gpu.mask_check);
    return true;
}

std::optional<FetchedTexel> fetch_texel(const Gpu& gpu, std::uint32_t u, std::uint32_t v) {
    if (raster_detail::textures_disabled(gpu)) {
        return std::nullopt;
    }
    gpu_finish_drawing(gpu);
    const TextureParams texture = texture_params(gpu);
    // Coordinates wrap to 0-255 before the window is applied, so u = 260 reads as 4.
    u &= 0xFF;
    v &= 0xFF;
    apply_window(texture, u, v);
    const std::uint16_t texel = fetch_texel(depth(gpu), texture, gpu.clut_cache.data(), gpu.vram.get(), u, v);
    return FetchedTexel{texel != 0, texel};
}

}  // namespace corvane
