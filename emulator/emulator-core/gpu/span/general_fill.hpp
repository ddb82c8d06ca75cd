#pragma once
// The per-pixel fillers: one pixel fetched, coloured, blended and written
// before the next, so a texel read sees every earlier write of the same
// primitive, and every written pixel can leave an owner mark. The
// rasterisers take them when the pixel-owner buffer is on or a primitive may
// read its own output; they are also the reference every grouped filler
// must match pixel for pixel.

#include <cstdint>

#include "emulator-core/gpu/raster/triangle_setup.hpp"
#include "emulator-core/gpu/span/pixel.hpp"

namespace corvane {

// Untextured triangle, flat or Gouraud (optionally dithered). Every pixel
// is blended when blend is not Opaque.
void fill_untextured_triangle_general(std::uint16_t* vram, const PixelWriteControl& control, const TriangleSetup& setup,
                                      const SpanClip& clip, UntexturedShading shading, std::uint16_t flat_colour,
                                      BlendMode blend);

// Textured triangle of any depth and shading; dither applies to Flat and
// Gouraud only.
void fill_textured_triangle_general(std::uint16_t* vram, const std::uint16_t* clut, const PixelWriteControl& control,
                                    const TriangleSetup& setup, const SpanClip& clip, const TextureParams& texture,
                                    TextureDepth depth, ShadeMode shade, bool dither, const SpanColour& colour);

// Edge values of an axis-aligned textured quadrilateral (20.12 texel
// coordinates), as its row fillers receive them.
struct QuadRowSetup {
    std::int32_t top_row = 0;  // unclipped, offset applied
    std::int64_t u_left = 0;
    std::int64_t u_left_step = 0;
    std::int64_t v_left = 0;
    std::int64_t v_left_step = 0;
    std::int64_t u_right = 0;
    std::int64_t u_right_step = 0;
    std::int64_t v_right = 0;
    std::int64_t v_right_step = 0;
    std::int32_t width = 1;  // unclipped columns, at least 1
    std::int32_t first_col = 0;
    std::int32_t left_col = 0;  // unclipped
    std::int32_t last_col = 0;  // inclusive
};

// One row of a quadrilateral: columns first_col .. end_col - 1, u and v in
// 8.24 at first_col and their steps per column.
struct RowSpan {
    std::int32_t first_col = 0;
    std::int32_t end_col = 0;
    std::uint32_t u = 0;
    std::uint32_t v = 0;
    std::uint32_t u_step = 0;
    std::uint32_t v_step = 0;
};

[[nodiscard]] RowSpan quad_row_span(const QuadRowSetup& setup, std::int32_t y) noexcept;

// The quadrilateral's rows first_row .. last_row one pixel at a time.
void fill_quad_rect_pixels(std::uint16_t* vram, const std::uint16_t* clut, const PixelWriteControl& control,
                           const TextureParams& texture, TextureDepth depth, std::int32_t first_row,
                           std::int32_t last_row, std::int32_t skip_parity, const QuadRowSetup& setup, bool modulate,
                           bool dither, const SpanColour& colour);

// A sprite: one texel per pixel from (u0, v0) at its unclipped top-left
// corner, mirrored by the flip flags.
struct RectRowSetup {
    std::int32_t first_col = 0;  // clipped, inclusive
    std::int32_t last_col = 0;
    std::int32_t left_col = 0;  // unclipped, offset applied
    std::int32_t top_row = 0;
    std::int32_t u0 = 0;
    std::int32_t v0 = 0;
    bool x_flip = false;
    bool y_flip = false;
};

// The sprite's rows first_row .. last_row one pixel at a time; never dithered.
void fill_rect_pixels(std::uint16_t* vram, const std::uint16_t* clut, const PixelWriteControl& control,
                      const TextureParams& texture, TextureDepth depth, std::int32_t first_row, std::int32_t last_row,
                      std::int32_t skip_parity, const RectRowSetup& setup, bool modulate, const SpanColour& colour);

// A one-colour rectangle one pixel at a time (left, top, right, bottom inclusive).
void fill_mono_rect_pixels(std::uint16_t* vram, const PixelWriteControl& control, std::int32_t left, std::int32_t top,
                           std::int32_t right, std::int32_t bottom, std::int32_t skip_parity, std::uint16_t colour,
                           BlendMode blend);

}  // namespace corvane
