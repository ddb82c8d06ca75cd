#include "tw-core/raster/raster.hpp"

#include <gtest/gtest.h>

namespace tw::core::raster {
namespace {

using world::ChunkGeometry;
using world::ChunkPolygon;
using world::Vertex;

std::array<std::uint8_t, 4> pixel(const RasterTarget& t, std::uint32_t x, std::uint32_t y) {
  const auto* p = &t.colour[(y * t.width + x) * 4];
  return {p[0], p[1], p[2], p[3]};
}

// A flat untextured polygon over the given vertices, one colour.
ChunkPolygon flat(std::array<std::uint16_t, 4> idx, std::uint8_t corners, world::Rgb colour, std::uint8_t code = 0x20) {
  ChunkPolygon p;
  p.indices = idx;
  p.corners = corners;
  p.kind = corners == 4 ? 2 : 0;
  p.code = code;
  p.colours = {colour, colour, colour, colour};
  return p;
}

// A view with one pixel per world unit and the origin at the top-left.
constexpr TopDownView kUnit{1.0f, 0.0f, 0.0f};

TEST(Raster, NewTargetFillsColourAndDepth) {
  auto t = new_raster_target(2, 1, 0xFF141414u);
  EXPECT_EQ(t.colour, (std::vector<std::uint8_t>{20, 20, 20, 255, 20, 20, 20, 255}));
  EXPECT_EQ(t.depth, (std::vector<std::int32_t>{2147483647, 2147483647}));
}

TEST(Raster, FitFramesTheUsedCorners) {
  ChunkGeometry g;
  EXPECT_EQ(fit_topdown_view(g, 512).scale, 0.125f);
  EXPECT_EQ(fit_topdown_view(g, 512).x0, -2048.0f);
  EXPECT_EQ(fit_topdown_view(g, 512).z0, 2048.0f);
  // Index 3 of a triangle is not a used corner, so the far vertex 3 counts not.
  g.vertices = {{-100, 0, 0}, {100, 0, 50}, {0, 0, 25}, {3000, 0, 3000}};
  g.polygons.push_back(flat({0, 1, 2, 3}, 3, {1, 1, 1}));
  const auto v = fit_topdown_view(g, 512);
  EXPECT_EQ(v.x0, -128.0f);
  EXPECT_EQ(v.z0, 153.0f);
  EXPECT_EQ(v.scale, 2.0f);
}

TEST(Raster, OutlineColoursPerGroup) {
  EXPECT_EQ(outline_colour(0), (world::Rgb{255, 64, 64}));
  EXPECT_EQ(outline_colour(1), (world::Rgb{64, 119, 255}));
}

TEST(Raster, OutlinesFollowTheQuadOrder) {
  ChunkGeometry g;
  g.vertices = {{1, 0, -1}, {6, 0, -1}, {1, 0, -6}, {6, 0, -6}};
  g.polygons.push_back(flat({0, 1, 2, 3}, 4, {0, 0, 0}));
  world::DrawGroup group;
  group.count = 1;
  g.groups.push_back(group);
  auto t = new_raster_target(8, 8, 0);
  rasterize_chunk_mesh(t, g, nullptr, kUnit, true);
  // The four sides of the square are drawn, no diagonal, and depth is untouched.
  EXPECT_EQ(pixel(t, 3, 1), (std::array<std::uint8_t, 4>{255, 64, 64, 255}));
  EXPECT_EQ(pixel(t, 1, 3), (std::array<std::uint8_t, 4>{255, 64, 64, 255}));
  EXPECT_EQ(pixel(t, 6, 6), (std::array<std::uint8_t, 4>{255, 64, 64, 255}));
  EXPECT_EQ(pixel(t, 3, 3), (std::array<std::uint8_t, 4>{0, 0, 0, 0}));
  EXPECT_EQ(t.depth[3 * 8 + 1], 2147483647);
}

TEST(Raster, QuadsFillWithoutAHoleAndNearerWins) {
  ChunkGeometry g;
  // Square at depth 10 (red), then the same square nearer (y = -5, green),
  // then farther (y = 20, blue): green stays whatever the order.
  for (std::int16_t y : {10, -5, 20}) {
    for (auto [x, z] : {std::pair{0, 0}, std::pair{8, 0}, std::pair{0, -8}, std::pair{8, -8}}) {
      g.vertices.push_back({static_cast<std::int16_t>(x), y, static_cast<std::int16_t>(z)});
    }
  }
  g.polygons.push_back(flat({0, 1, 2, 3}, 4, {255, 0, 0}));
  g.polygons.push_back(flat({4, 5, 6, 7}, 4, {0, 255, 0}));
  g.polygons.push_back(flat({8, 9, 10, 11}, 4, {0, 0, 255}));
  auto t = new_raster_target(8, 8, 0);
  rasterize_chunk_mesh(t, g, nullptr, kUnit, false);
  for (std::uint32_t y = 0; y < 8; ++y) {
    for (std::uint32_t x = 0; x < 8; ++x) EXPECT_EQ(pixel(t, x, y), (std::array<std::uint8_t, 4>{0, 255, 0, 255})) << x << "," << y;
  }
  EXPECT_EQ(t.depth[0], -5);
  // Equal depth: the later one wins.
  g.polygons.push_back(flat({4, 5, 6, 7}, 4, {9, 9, 9}));
  rasterize_chunk_mesh(t, g, nullptr, kUnit, false);
  EXPECT_EQ(pixel(t, 4, 4), (std::array<std::uint8_t, 4>{9, 9, 9, 255}));
}

TEST(Raster, IndexPastThePoolIsTheWorldOrigin) {
  ChunkGeometry g;
  g.vertices = {{8, 0, 0}, {8, 0, -8}};
  g.polygons.push_back(flat({0, 1, 500, 0}, 3, {7, 7, 7}));
  auto t = new_raster_target(8, 8, 0);
  rasterize_chunk_mesh(t, g, nullptr, kUnit, false);
  EXPECT_EQ(pixel(t, 6, 1)[0], 7);  // inside the triangle (0,0)-(8,0)-(8,8)
  EXPECT_EQ(pixel(t, 1, 6)[0], 0);
}

// A 16-bit textured quad covering the 4 × 4 picture, sampling texel (0, 0)
// of page 0 at the given rate.
ChunkGeometry textured_quad(std::uint8_t code, int rate) {
  ChunkGeometry g;
  g.vertices = {{0, 0, 0}, {4, 0, 0}, {0, 0, -4}, {4, 0, -4}};
  ChunkPolygon p = flat({0, 1, 2, 3}, 4, {128, 128, 128}, code);
  p.kind = 3;  // textured quad
  p.tpage = static_cast<std::uint16_t>((2 << 7) | (rate << 5));
  g.polygons.push_back(p);
  return g;
}

TEST(Raster, TexturesTransparencyAndBlending) {
  vram::Vram image;
  // Word 0 is transparent: the background stays.
  auto t = new_raster_target(4, 4, 0xFF646464u);
  rasterize_chunk_mesh(t, textured_quad(0x2C, 0), &image, kUnit, false);
  EXPECT_EQ(pixel(t, 1, 1), (std::array<std::uint8_t, 4>{100, 100, 100, 255}));
  EXPECT_EQ(t.depth[5], 2147483647);

  // Blend pass, rate 2: white with bit 15 subtracts; without bit 15 it replaces.
  image.set(0, 0, 0xFFFF);
  t = new_raster_target(4, 4, 0xFF646464u);
  rasterize_chunk_mesh(t, textured_quad(0x2E, 2), &image, kUnit, false);
  EXPECT_EQ(pixel(t, 1, 1), (std::array<std::uint8_t, 4>{0, 0, 0, 255}));
  image.set(0, 0, 0x7FFF);
  t = new_raster_target(4, 4, 0xFF646464u);
  rasterize_chunk_mesh(t, textured_quad(0x2E, 2), &image, kUnit, false);
  EXPECT_EQ(pixel(t, 1, 1), (std::array<std::uint8_t, 4>{255, 255, 255, 255}));
  EXPECT_EQ(t.depth[5], 2147483647);  // the blend pass stores no depth

  // Modulation by the corner colour (128 is neutral), and raw texture.
  image.set(0, 0, 0x0010);  // red 16 → 132
  ChunkGeometry dim = textured_quad(0x2C, 0);
  for (auto& c : dim.polygons[0].colours) c = {64, 64, 64};
  t = new_raster_target(4, 4, 0);
  rasterize_chunk_mesh(t, dim, &image, kUnit, false);
  EXPECT_EQ(pixel(t, 1, 1), (std::array<std::uint8_t, 4>{66, 0, 0, 255}));
  dim.polygons[0].code = 0x2D;
  rasterize_chunk_mesh(t, dim, &image, kUnit, false);
  EXPECT_EQ(pixel(t, 1, 1), (std::array<std::uint8_t, 4>{132, 0, 0, 255}));
}

TEST(Raster, IndexedPagesReadTheColourTable) {
  vram::Vram image;
  ChunkGeometry g = textured_quad(0x2D, 0);
  auto& p = g.polygons[0];
  p.tpage = 1;                    // 4-bit, page column 64
  p.clut = (10 << 6) | 2;         // row 10, column 32
  image.set(64, 0, 0x0003);        // texel (0, 0) is index 3
  image.set(32 + 3, 10, 0x001F);   // red
  auto t = new_raster_target(4, 4, 0);
  rasterize_chunk_mesh(t, g, &image, kUnit, false);
  EXPECT_EQ(pixel(t, 0, 0), (std::array<std::uint8_t, 4>{255, 0, 0, 255}));
  // Never-loaded memory of the indexed pages shows the placeholder colour.
  p.tpage = 16 | 8 | (1 << 7);  // 8-bit, column 512 + u / 2, row 256
  for (auto& c : p.uv) c = 64;  // u = 64: column 544
  t = new_raster_target(4, 4, 0);
  rasterize_chunk_mesh(t, g, &image, kUnit, false);
  EXPECT_EQ(pixel(t, 1, 1), (std::array<std::uint8_t, 4>{82, 143, 220, 255}));
}

}  // namespace
}  // namespace tw::core::raster
