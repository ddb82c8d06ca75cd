/*
 * Tests the shelf packing by itself and then the whole atlas build: which polygons share a tile,
 * how their coordinates move and which ones are marked unowned. Video memory starts out unloaded,
 * and only the last test fills part of it.
 */
#include "tw-core/model/mesh/atlas.hpp"

#include <memory>

#include <gtest/gtest.h>

#include "tw-core/testing/containers.hpp"

namespace tw::core::model {
namespace {

// Repeats the third corner in the fourth place while n stays 3, so a test can see that the spare
// pair is moved along with the others.
ViewPolygon textured(std::uint16_t tpage, std::uint16_t clut, std::array<std::uint16_t, 3> u,
                     std::array<std::uint16_t, 3> v) {
  ViewPolygon p;
  p.n = 3;
  p.flags = kPolyTextured;
  p.tpage = tpage;
  p.clut = clut;
  p.u = {u[0], u[1], u[2], u[2]};
  p.v = {v[0], v[1], v[2], v[2]};
  return p;
}

// The areas sum to 1650, which gives width 48. Sorted by height the order is 1, 2, 0, 3, and no
// two neighbours fit side by side (30 + 30, 30 + 40 and 40 + 10 all exceed 48). Each tile thus
// opens a shelf, at 0, 20, 40 and 50, and the last adds 5 for a height of 55.
TEST(MeshAtlas, ShelfPackingOfTheWorkedExample) {
  std::vector<AtlasTile> tiles{{0, 0, 0, 0, 40, 10, 0, 0}, {1, 0, 0, 0, 30, 20, 0, 0}, {2, 0, 0, 0, 30, 20, 0, 0},
                               {3, 0, 0, 0, 10, 5, 0, 0}};
  auto [w, h] = pack_atlas_tiles(tiles);
  EXPECT_EQ(w, 48u);
  EXPECT_EQ(h, 55u);
  EXPECT_EQ((std::pair{tiles[1].x, tiles[1].y}), (std::pair<std::uint16_t, std::uint16_t>{0, 0}));
  EXPECT_EQ((std::pair{tiles[2].x, tiles[2].y}), (std::pair<std::uint16_t, std::uint16_t>{0, 20}));
  EXPECT_EQ((std::pair{tiles[0].x, tiles[0].y}), (std::pair<std::uint16_t, std::uint16_t>{0, 40}));
  EXPECT_EQ((std::pair{tiles[3].x, tiles[3].y}), (std::pair<std::uint16_t, std::uint16_t>{0, 50}));
}

TEST(MeshAtlas, EmptyMeshGetsA16By1Atlas) {
  ViewMesh mesh;
  // A default polygon is not textured, so it must add no tile and keep kNoTile.
  mesh.polygons.push_back(ViewPolygon{});
  auto image = std::make_unique<vram::MarkedVram>();
  MeshAtlas atlas = build_mesh_atlas(mesh, *image);
  EXPECT_EQ(atlas.width, 16u);
  EXPECT_EQ(atlas.height, 1u);
  EXPECT_TRUE(atlas.tiles.empty());
  // 16 by 1 pixels at four bytes each, all zero.
  EXPECT_EQ(atlas.rgba, Bytes(64, 0));
  EXPECT_EQ(mesh.polygons[0].tile, kNoTile);
}

TEST(MeshAtlas, KeysShareTiles) {
  ViewMesh mesh;
  mesh.polygons = {textured(0x0009, 0x10, {0, 4, 0}, {0, 0, 3}), textured(0x0009, 0x10, {8, 9, 8}, {5, 5, 6}),
                   // 16-bit page: CLUT words do not matter.
                   textured(0x0109, 0x11, {0, 1, 0}, {0, 0, 1}), textured(0x0109, 0x22, {2, 3, 2}, {2, 2, 3}),
                   // Rate bits and bits above 8 do not matter.
                   textured(0x0069 | 0x0200, 0x10, {1, 1, 1}, {1, 1, 1})};
  auto image = std::make_unique<vram::MarkedVram>();
  MeshAtlas atlas = build_mesh_atlas(mesh, *image);
  ASSERT_EQ(atlas.tiles.size(), 2u);
  EXPECT_EQ(atlas.tiles[0].tpage, 0x0009);
  // Polygons 0, 1 and 4 fall on this tile. Together they span u 0 to 9 and v 0 to 6, both ends
  // included, hence 10 by 7.
  EXPECT_EQ(atlas.tiles[0].w, 10);
  EXPECT_EQ(atlas.tiles[0].h, 7);
  EXPECT_EQ(atlas.tiles[1].tpage, 0x0109);
  EXPECT_EQ(atlas.tiles[1].clut, 0);
  EXPECT_EQ(mesh.polygons[4].tile, 0);
  EXPECT_EQ(mesh.polygons[2].tile, 1);
  EXPECT_EQ(mesh.polygons[3].tile, 1);
  // Coordinates move by the tile's place minus its origin, the repeated pair too.
  const AtlasTile& t = atlas.tiles[1];
  // Polygon 3 had 2 and 3 in its repeated pair before the build.
  EXPECT_EQ(mesh.polygons[3].u[3], 2 + t.x - t.u0);
  EXPECT_EQ(mesh.polygons[3].v[3], 3 + t.y - t.v0);
}

TEST(MeshAtlas, UnownedMarksOnlyPolygonsOverUnloadedTexels) {
  auto image = std::make_unique<vram::MarkedVram>();
  // A 16-bit page at column 64 (page word 1 | 2 << 7) loaded 4 words wide.
  std::vector<std::uint8_t> px(4 * 4 * 2, 0x11);
  ASSERT_TRUE(vram::load_tim_into_vram_marked(*image, testing::tim_file({2, {}, {}, {64, 0, 4, 4}, px})));
  ViewMesh mesh;
  const std::uint16_t page = 1 | (2 << 7);
  // Both polygons share one tile that is only partly loaded, so the tile alone can't decide. The
  // first stays within the loaded columns 0 to 3; the second reaches column 6.
  mesh.polygons = {textured(page, 0, {0, 3, 0}, {0, 0, 3}), textured(page, 0, {2, 6, 2}, {0, 0, 1})};
  MeshAtlas atlas = build_mesh_atlas(mesh, *image);
  EXPECT_FALSE(mesh.polygons[0].flags & kPolyUnowned);
  EXPECT_TRUE(mesh.polygons[1].flags & kPolyUnowned);
  // The atlas holds the loaded texels and the placeholder past them.
  const AtlasTile& t = atlas.tiles[0];
  EXPECT_EQ(load_u32le(atlas.rgba.data() + (t.y * atlas.width + t.x) * 4), vram::colour_of_word(0x1111));
  // Column 5 of the top row was not loaded. Pixels are stored low byte first, so alpha is the byte
  // at offset 3.
  EXPECT_EQ(atlas.rgba[(t.y * atlas.width + t.x + 5) * 4 + 3], vram::kPlaceholderAlpha);
}

}  // namespace
}  // namespace tw::core::model
