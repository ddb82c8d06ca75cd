#pragma once
// The rasteriser's own drawers beside the entry points of draw_entry.hpp:
// the textured-triangle dispatcher, textured rectangles, the quad-rectangle
// path and the wireframe plot. Everything reads the drawing state of the
// `Gpu` afresh at each call and writes only VRAM inside the draw area (and
// the pixel-owner buffer or the wireframe journal when those are on).

#include <cstdint>
#include <optional>

#include "emulator-core/gpu/draw_entry.hpp"
#include "emulator-core/gpu/raster/triangle_setup.hpp"
#include "emulator-core/gpu/span/general_fill.hpp"
#include "emulator-core/gpu/span/pixel.hpp"

namespace corvane {

// Smallest and largest x and y of a triangle's three positions.
struct BoundingBox {
    std::int32_t min_x = 0;
    std::int32_t min_y = 0;
    std::int32_t max_x = 0;
    std::int32_t max_y = 0;
};

// A sprite of width x height pixels at (x, y) (offset applied), texel
// (u, v) at its top-left corner, mirrored by the draw mode's flip flags.
void draw_textured_rect(Gpu& gpu, std::int32_t x, std::int32_t y, std::uint32_t width, std::uint32_t height,
                        std::uint8_t u, std::uint8_t v, std::uint16_t clut, bool semi_transparent, Rgb colour);

// The drawn bounds of a quad rectangle, inclusive.
struct DrawnBounds {
    std::int32_t first_col = 0;
    std::int32_t first_row = 0;
    std::int32_t last_col = 0;
    std::int32_t last_row = 0;
};

// Draws an axis-aligned flat textured quadrilateral with a row filler, or
// returns false when the caller must draw it one pixel at a time (it may
// meet its own texture page, or the owner buffer is on). A disabled texture
// page counts as drawn.
[[nodiscard]] bool fill_textured_quad_rect(Gpu& gpu, const DrawnBounds& bounds, ShadeMode shade, bool dither,
                                           const SpanColour& paint, const QuadRowSetup& edges);

// The texel at texture coordinate (u, v) of the current page through the
// window and the palette cache; nothing when textures are disabled. A
// texel of 0 is transparent.
struct FetchedTexel {
    bool opaque = false;
    std::uint16_t texel = 0;
};
[[nodiscard]] std::optional<FetchedTexel> fetch_texel(const Gpu& gpu, std::uint32_t u, std::uint32_t v);

// Plots one wireframe pixel by the line rules and records it in the traced
// pixel journal and list, written or not.
void plot_traced_pixel(Gpu& gpu, std::int32_t x, std::int32_t y, std::uint16_t colour15, BlendMode blend);

}  // namespace corvane
