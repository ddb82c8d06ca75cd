#pragma once
// A small software renderer for pictures of chunk geometry seen from straight
// above (world-map chunks, top-down area images, kit and house previews):
// textured and shaded from video memory the way the console draws, with its
// semi-transparency, or as outlines in one colour per draw group. Callers pick
// the size, the background and the mode, and encode the picture themselves.

#include <cstdint>
#include <span>
#include <vector>

#include "tw-core/vram/vram.hpp"
#include "tw-core/world/chunk_geometry.hpp"

namespace tw::core::raster {

struct RasterTarget {
  std::vector<std::uint8_t> colour;  // width × height × RGBA, rows from the top
  std::vector<std::int32_t> depth;   // world y of the nearest drawn pixel
  std::uint32_t width = 0;
  std::uint32_t height = 0;
};

// Pixels per world unit and the world x and z of the picture's top-left.
// A world point lands at column floor((x − x0) × scale), row floor((z0 − z) × scale).
struct TopDownView {
  float scale = 0;
  float x0 = 0;
  float z0 = 0;
};

struct RasterVertex {
  float x = 0, y = 0;  // picture position, not yet floored
  float depth = 0;     // world y: smaller is nearer the viewer
  float r = 0, g = 0, b = 0;
  float u = 0, v = 0;
};

// Every pixel the four bytes of `fill` (red in the low byte), every depth
// 2,147,483,647.
RasterTarget new_raster_target(std::uint32_t width, std::uint32_t height, std::uint32_t fill);

// Frames the geometry's used corners with a margin; without corners, the
// whole 4096-unit chunk.
TopDownView fit_topdown_view(const world::ChunkGeometry& geometry, std::uint32_t size);

// Filled (opaque primitives first, then the semi-transparent ones far to
// near, blended), or outlines in one colour per draw group.
void rasterize_chunk_mesh(RasterTarget& target, const world::ChunkGeometry& geometry, const vram::Vram* image,
                          const TopDownView& view, bool outline);

void draw_raster_polygon(RasterTarget& target, const world::ChunkGeometry& geometry, const world::ChunkPolygon& polygon,
                         const vram::Vram* image, const TopDownView& view, bool blend);

void draw_raster_triangle(RasterTarget& target, const RasterVertex& a, const RasterVertex& b, const RasterVertex& c,
                          const world::ChunkPolygon& polygon, const vram::Vram* image, bool blend);

// The outline colour of a draw group, 64 to 255 per channel.
world::Rgb outline_colour(std::size_t group);

}  // namespace tw::core::raster
