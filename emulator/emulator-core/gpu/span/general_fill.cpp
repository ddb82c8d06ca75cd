/*
 * Draws triangles, textured quadrilaterals, sprites and one-colour rectangles into VRAM, finishing
 * one pixel before starting the next. The textured fillers share two helpers: windowed_fetch turns
 * a coordinate pair into a texel, and write_textured does the mask test, blending and owner mark.
 * A zero texel is dropped between the two, so it changes neither VRAM nor the owner buffer. The
 * untextured fillers do the same test and marking inline, but blend without consulting a texel
 * bit.
 */
#include "emulator-core/gpu/span/general_fill.hpp"

#include "emulator-core/gpu/span/triangle_walk.hpp"

namespace corvane {
namespace {

// Mask test, optional blend, set mask and owner mark for one textured pixel.
inline void write_textured(std::uint16_t* vram, std::uint32_t index, std::uint16_t texel, std::uint16_t front,
                           const SpanColour& colour, const PixelWriteControl& control) {
    std::uint16_t& pixel = vram[index];
    // Looks at the pixel as it stands now, so a mask bit set earlier by the same primitive also
    // protects it. A protected pixel keeps its old owner mark too.
    if (control.check_mask && (pixel & kMaskBit) != 0) {
        return;
    }
    // The bit comes from the fetched texel, not from front, which may already be modulated. With
    // the bit clear the pixel is written unblended even in a semi-transparent primitive.
    if (colour.semi_transparent != 0 && (texel & kMaskBit) != 0) {
        front = blend_pixel(colour.blend, pixel, front);
    }
    pixel = static_cast<std::uint16_t>(front | control.set_mask);
    if (control.owner_buffer != nullptr) {
        control.owner_buffer[index] = control.owner_mark;
    }
}

inline std::uint16_t windowed_fetch(TextureDepth depth, const TextureParams& texture, const std::uint16_t* clut,
                                    const std::uint16_t* vram, std::uint32_t u, std::uint32_t v) {
    // Wraps at 256 texels before the window is applied. Triangles and quadrilaterals pass the top
    // byte of an 8.24 value, already in range; sprites pass plain integers, so 260 becomes 4 and
    // -1, cast to unsigned, becomes 255.
    u &= 0xFF;
    v &= 0xFF;
    apply_window(texture, u, v);
    return fetch_texel(depth, texture, clut, vram, u, v);
}

}  // namespace

void fill_untextured_triangle_general(std::uint16_t* vram, const PixelWriteControl& control, const TriangleSetup& setup,
                                      const SpanClip& clip, UntexturedShading shading, std::uint16_t flat_colour,
                                      BlendMode blend) {
    const AttributePlane& pr = setup.planes[kPlaneRed];
    const AttributePlane& pg = setup.planes[kPlaneGreen];
    const AttributePlane& pb = setup.planes[kPlaneBlue];
    walk_triangle(setup, clip, [&](std::int32_t y, std::int32_t x0, std::int32_t x1) {
        // Evaluated afresh at each row's first column, so no state carries between rows. The
        // channel sits in the top byte: 0x7F800000 shifted right by 24 gives 127.
        std::uint32_t r = pr.at(x0, y), g = pg.at(x0, y), b = pb.at(x0, y);
        for (std::int32_t x = x0; x < x1; ++x) {
            std::uint16_t front = flat_colour;
            if (shading == UntexturedShading::Gouraud) {
                front = pack15(r >> 24, g >> 24, b >> 24);
            } else if (shading == UntexturedShading::GouraudDithered) {
                front = pack15_dithered(r >> 24, g >> 24, b >> 24, dither_offset(x, y));
            }
            const std::uint32_t index = vram_index(x, y);
            std::uint16_t& pixel = vram[index];
            // A masked pixel skips only the write. The steps below must still run, or the rest of
            // the row would be coloured one column late.
            if (!(control.check_mask && (pixel & kMaskBit) != 0)) {
                pixel = static_cast<std::uint16_t>(blend_pixel(blend, pixel, front) | control.set_mask);
                if (control.owner_buffer != nullptr) {
                    control.owner_buffer[index] = control.owner_mark;
                }
            }
            r += pr.step_x;
            g += pg.step_x;
            b += pb.step_x;
        }
    });
}

void fill_textured_triangle_general(std::uint16_t* vram, const std::uint16_t* clut, const PixelWriteControl& control,
                                    const TriangleSetup& setup, const SpanClip& clip, const TextureParams& texture,
                                    TextureDepth depth, ShadeMode shade, bool dither, const SpanColour& colour) {
    const auto& p = setup.planes;
    walk_triangle(setup, clip, [&](std::int32_t y, std::int32_t x0, std::int32_t x1) {
        std::uint32_t r = p[kPlaneRed].at(x0, y), g = p[kPlaneGreen].at(x0, y), b = p[kPlaneBlue].at(x0, y);
        std::uint32_t u = p[kPlaneU].at(x0, y), v = p[kPlaneV].at(x0, y);
        for (std::int32_t x = x0; x < x1; ++x) {
            const std::uint16_t texel = windowed_fetch(depth, texture, clut, vram, u >> 24, v >> 24);
            if (texel != 0) {
                std::uint16_t front = texel;
                if (shade != ShadeMode::Raw) {
                    // Flat takes one colour for the whole triangle and ignores the interpolated
                    // channels, though they are still stepped. Raw bypasses this block, dithering
                    // included.
                    const bool flat = shade == ShadeMode::Flat;
                    const std::uint32_t cr = flat ? colour.r : r >> 24;
                    const std::uint32_t cg = flat ? colour.g : g >> 24;
                    const std::uint32_t cb = flat ? colour.b : b >> 24;
                    front = dither ? modulate_texel_dithered(texel, cr, cg, cb, dither_offset(x, y))
                                   : modulate_texel(texel, cr, cg, cb);
                }
                write_textured(vram, vram_index(x, y), texel, front, colour, control);
            }
            r += p[kPlaneRed].step_x;
            g += p[kPlaneGreen].step_x;
            b += p[kPlaneBlue].step_x;
            u += p[kPlaneU].step_x;
            v += p[kPlaneV].step_x;
        }
    });
}

RowSpan quad_row_span(const QuadRowSetup& s, std::int32_t y) noexcept {
    // Measured from top_row rather than accumulated, so rows can be skipped or taken in any order.
    const std::int64_t dy = static_cast<std::int64_t>(y) - s.top_row;
    std::int64_t ul = s.u_left + dy * s.u_left_step;
    std::int64_t vl = s.v_left + dy * s.v_left_step;
    const std::int64_t ur = s.u_right + dy * s.u_right_step;
    const std::int64_t vr = s.v_right + dy * s.v_right_step;
    // Taken before the clip adjustment moves ul and vl, while the difference still spans width
    // columns. The division truncates toward zero: 10 over 4 columns steps by 2. A width of zero
    // is not allowed.
    const std::int64_t du = (ur - ul) / s.width;
    const std::int64_t dv = (vr - vl) / s.width;
    // With left_col -3 and first_col 0 this adds three steps, so clipping does not shift the
    // texture.
    if (s.first_col > s.left_col) {
        ul += du * (s.first_col - s.left_col);
        vl += dv * (s.first_col - s.left_col);
    }
    RowSpan span;
    span.first_col = s.first_col;
    span.end_col = s.last_col + 1;
    // Turns 20.12 into 8.24 and drops whole multiples of 256 texels: 300.5 becomes 44.5. A step of
    // -1 texel (-4096) becomes 0xFF000000, and adding that modulo 2^32 lowers the top byte by one.
    span.u = static_cast<std::uint32_t>(static_cast<std::uint64_t>(ul) << 12);
    span.v = static_cast<std::uint32_t>(static_cast<std::uint64_t>(vl) << 12);
    span.u_step = static_cast<std::uint32_t>(static_cast<std::uint64_t>(du) << 12);
    span.v_step = static_cast<std::uint32_t>(static_cast<std::uint64_t>(dv) << 12);
    return span;
}

void fill_quad_rect_pixels(std::uint16_t* vram, const std::uint16_t* clut, const PixelWriteControl& control,
                           const TextureParams& texture, TextureDepth depth, std::int32_t first_row,
                           std::int32_t last_row, std::int32_t skip_parity, const QuadRowSetup& setup, bool modulate,
                           bool dither, const SpanColour& colour) {
    for (std::int32_t y = first_row; y <= last_row; ++y) {
        if (row_skipped(y, skip_parity)) {
            continue;
        }
        const RowSpan span = quad_row_span(setup, y);
        std::uint32_t u = span.u, v = span.v;
        // The steps sit in the loop header so that the continue on a zero texel still advances u
        // and v.
        for (std::int32_t x = span.first_col; x < span.end_col; ++x, u += span.u_step, v += span.v_step) {
            const std::uint16_t texel = windowed_fetch(depth, texture, clut, vram, u >> 24, v >> 24);
            if (texel == 0) {
                continue;
            }
            std::uint16_t front = texel;
            if (modulate) {
                front = dither ? modulate_texel_dithered(texel, colour.r, colour.g, colour.b, dither_offset(x, y))
                               : modulate_texel(texel, colour.r, colour.g, colour.b);
            }
            write_textured(vram, vram_index(x, y), texel, front, colour, control);
        }
    }
}

void fill_rect_pixels(std::uint16_t* vram, const std::uint16_t* clut, const PixelWriteControl& control,
                      const TextureParams& texture, TextureDepth depth, std::int32_t first_row, std::int32_t last_row,
                      std::int32_t skip_parity, const RectRowSetup& setup, bool modulate, const SpanColour& colour) {
    for (std::int32_t y = first_row; y <= last_row; ++y) {
        if (row_skipped(y, skip_parity)) {
            continue;
        }
        const std::int32_t dy = y - setup.top_row;
        const auto v = static_cast<std::uint32_t>(setup.y_flip ? setup.v0 - dy : setup.v0 + dy);
        for (std::int32_t x = setup.first_col; x <= setup.last_col; ++x) {
            const std::int32_t dx = x - setup.left_col;
            // With u0 = 16, dx = 0, 1, 2 reads 16, 17, 18 unflipped and 17, 16, 15 flipped, so a
            // mirrored row starts one texel further right. The flipped v has no such extra texel.
            // Results outside 0 to 255 rely on the wrap in windowed_fetch.
            const auto u = static_cast<std::uint32_t>(setup.x_flip ? setup.u0 + 1 - dx : setup.u0 + dx);
            const std::uint16_t texel = windowed_fetch(depth, texture, clut, vram, u, v);
            if (texel == 0) {
                continue;
            }
            const std::uint16_t front = modulate ? modulate_texel(texel, colour.r, colour.g, colour.b) : texel;
            write_textured(vram, vram_index(x, y), texel, front, colour, control);
        }
    }
}

void fill_mono_rect_pixels(std::uint16_t* vram, const PixelWriteControl& control, std::int32_t left, std::int32_t top,
                           std::int32_t right, std::int32_t bottom, std::int32_t skip_parity, std::uint16_t colour,
                           BlendMode blend) {
    for (std::int32_t y = top; y <= bottom; ++y) {
        if (row_skipped(y, skip_parity)) {
            continue;
        }
        for (std::int32_t x = left; x <= right; ++x) {
            const std::uint32_t index = vram_index(x, y);
            std::uint16_t& pixel = vram[index];
            if (control.check_mask && (pixel & kMaskBit) != 0) {
                continue;
            }
            // The blend applies to each pixel that passes the mask test, and set_mask is ORed in
            // afterwards so that blending cannot clear it.
            pixel = static_cast<std::uint16_t>(blend_pixel(blend, pixel, colour) | control.set_mask);
            if (control.owner_buffer != nullptr) {
                control.owner_buffer[index] = control.owner_mark;
            }
        }
    }
}

}  // namespace corvane
