/*
 * Exercises the ground map functions on small hand-built chunks and compares the results with
 * counts, heights and textures worked out by hand. Most cases start from `new_flat_ground_chunk`,
 * change a few tiles of a plain 1024-tile map, apply it and inspect both the returned report and
 * the changed model. Yard patches and swatches need no chunk: the first works from a list of
 * patches, the second from a hand-filled VRAM whose picture is decoded back to pixels. Up is
 * negative y, with the plain floor at -128.
 */
#include "tw-core/edit/area/ground_map.hpp"

#include <random>
#include <set>

#include <gtest/gtest.h>
#include <spng.h>

#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/edit/area/chunk_png.hpp"

namespace tw::core::edit {
namespace {

// Asks for the decoded size before allocating, because `spng_decode_image` needs the whole output
// buffer up front. The context only points at `png`, so those bytes must stay alive until the
// context is freed.
Bytes decode_rgba(const Bytes& png) {
  spng_ctx* ctx = spng_ctx_new(0);
  spng_set_png_buffer(ctx, png.data(), png.size());
  std::size_t size = 0;
  spng_decoded_image_size(ctx, SPNG_FMT_RGBA8, &size);
  Bytes out(size);
  spng_decode_image(ctx, out.data(), out.size(), SPNG_FMT_RGBA8, 0);
  spng_ctx_free(ctx);
  return out;
}

GroundMap plain_map() { return GroundMap{std::vector<GroundTile>(1024)}; }

// Returns a reference into the map, so assigning to it edits the tile; col and row must be within
// 0..31.
GroundTile& tile(GroundMap& m, int col, int row) { return m.tiles[static_cast<std::size_t>(row * 32 + col)]; }

std::size_t polygon_count(const ChunkModel& m) {
  std::size_t n = 0;
  for (const auto& g : m.groups) n += g.polygons.size();
  return n;
}

TEST(GroundMap, Messages) {
  struct Case {
    std::function<void(GroundMap&)> edit;
    const char* code;
    const char* message;
  };
  // Each entry breaks one rule of an otherwise plain map. A null message means only the code is
  // compared. Level 7 fails here only because of its ramp, which would rise to level 8.
  const Case cases[] = {
      {[](GroundMap& m) { m.tiles.resize(1025); }, "GROUND_SIZE", "A ground map has 1024 tiles; this one has 1025."},
      {[](GroundMap& m) { tile(m, 3, 3) = {8, 0, 0}; }, "GROUND_MATERIAL", "There is no ground material 8."},
      {[](GroundMap& m) { tile(m, 3, 3) = {0, -2, 0}; }, "GROUND_LEVEL",
       "Levels go from -1 to 7 (a ramp rises one more)."},
      {[](GroundMap& m) { tile(m, 3, 3) = {0, 7, 2}; }, "GROUND_LEVEL", nullptr},
      {[](GroundMap& m) { tile(m, 3, 3) = {0, 0, 5}; }, "GROUND_LEVEL", nullptr},
  };
  for (const auto& c : cases) {
    GroundMap m = plain_map();
    c.edit(m);
    ChunkModel model = new_flat_ground_chunk(4);
    // The copy proves that a refused map leaves the model exactly as it was.
    const ChunkModel before = model;
    const auto r = apply_ground_map(model, m);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, c.code);
    if (c.message) {
      EXPECT_EQ(r.error().message, c.message);
    }
    EXPECT_EQ(model, before);
  }
}

TEST(GroundMap, PlainMapIsFlatGround) {
  ChunkModel m = new_flat_ground_chunk(4);
  const auto r = apply_ground_map(m, plain_map());
  ASSERT_TRUE(r) << r.error().message;
  // A plain tile isn't counted in `tiles`, yet still gets its floor quad: 32 × 32 = 1024 polygons
  // and no cliffs.
  EXPECT_EQ(*r, (GroundReport{0, 0, 1024}));
  EXPECT_EQ(polygon_count(m), 1024u);
  // Neighbouring quads share their corners, so the pool holds one vertex for each grid point
  // instead of four for each tile.
  EXPECT_EQ(m.vertices.size(), 33u * 33u);
  for (const auto& v : m.vertices) EXPECT_EQ(v.y, -128);
  EXPECT_EQ(m.heights, new_flat_ground_chunk(4).heights);
  EXPECT_TRUE(is_blank_ground_chunk(m));
}

TEST(GroundMap, RaisedTiles) {
  struct Case {
    const char* name;
    int col, row;
    GroundTile t;
    GroundReport want;
  };
  // The polygon total is the 1024 floor quads plus the cliffs. One level up gives a wall on each
  // of the four sides, also on the chunk's border; two levels up give two walls a side, hence 8
  // and 1032.
  const Case cases[] = {
      {"level-1 grass inside", 10, 10, {1, 1, 0}, {1, 4, 1028}},
      {"level-1 grass in column 0", 0, 10, {1, 1, 0}, {1, 4, 1028}},
      {"level -1 at the edge", 0, 0, {3, -1, 0}, {1, 2, 1026}},  // walls of the two tiles beside it
      {"water at level 2", 10, 10, {5, 2, 0}, {1, 8, 1032}},
  };
  for (const auto& c : cases) {
    ChunkModel m = new_flat_ground_chunk(4);
    GroundMap map = plain_map();
    tile(map, c.col, c.row) = c.t;
    const auto r = apply_ground_map(m, map);
    ASSERT_TRUE(r) << c.name;
    EXPECT_EQ(*r, c.want) << c.name;
    EXPECT_FALSE(is_blank_ground_chunk(m)) << c.name;
  }
  ChunkModel m = new_flat_ground_chunk(4);
  GroundMap map = plain_map();
  tile(map, 10, 10) = {1, 1, 0};
  tile(map, 0, 0) = {5, 3, 0};
  ASSERT_TRUE(apply_ground_map(m, map));
  // Four cells span a tile, so cell 41, 41 lies in tile 10, 10. Its surface is at -192 and the
  // stored height is one less. Heights are stored unsigned, hence the cast.
  EXPECT_EQ(static_cast<std::int16_t>(m.heights[41 * 128 + 41]), -193);
  EXPECT_EQ(static_cast<std::int16_t>(m.heights[1 * 128 + 1]), -1);  // water
  EXPECT_EQ(m.heights[0], 0);                                          // border under water
  // Looks for the raised floor by its first corner: the west edge of column 10 is 10 * 128 - 2048
  // = -768, and level 1 lies at -128 - 64 = -192.
  bool textured_at_192 = false;
  for (const auto& g : m.groups)
    for (const auto& p : g.polygons)
      textured_at_192 |= p.kind == 3 && m.vertices[p.indices[0]].y == -192 && m.vertices[p.indices[0]].x == -768;
  EXPECT_TRUE(textured_at_192);
}

TEST(GroundMap, KeepsPropsAndBlankTest) {
  ChunkModel m = new_flat_ground_chunk(4);
  EXPECT_TRUE(is_blank_ground_chunk(m));
  EXPECT_TRUE(is_blank_ground_chunk(new_blank_chunk(1)));
  // One textured polygon, or one vertex a single unit off the floor, is enough to make the chunk
  // no longer blank.
  ChunkModel textured = m;
  textured.groups[3].polygons[0].kind = 3;
  EXPECT_FALSE(is_blank_ground_chunk(textured));
  ChunkModel raised = m;
  raised.vertices[10].y = -129;
  EXPECT_FALSE(is_blank_ground_chunk(raised));

  // A wall standing on the ground stays, re-interned into the new pool.
  const auto base = static_cast<std::uint16_t>(m.vertices.size());
  m.vertices.push_back({100, -128, 100});
  m.vertices.push_back({300, -128, 100});
  m.vertices.push_back({100, -428, 100});
  m.vertices.push_back({300, -428, 100});
  ChunkPolygon wall;
  wall.kind = 2;
  wall.code = 0x28;
  wall.corners = 4;
  wall.indices = {base, static_cast<std::uint16_t>(base + 1), static_cast<std::uint16_t>(base + 2),
                  static_cast<std::uint16_t>(base + 3)};
  m.groups[5].polygons.push_back(wall);
  const auto centre = m.groups[5].centre;
  const auto r = apply_ground_map(m, plain_map());
  ASSERT_TRUE(r);
  // The report counts the new floor alone, while the model also holds the kept wall, making 1025.
  // Group 5 is the only old group with something left in it, so it moves to the front and keeps
  // its centre.
  EXPECT_EQ(r->polygons, 1024u);
  ASSERT_EQ(polygon_count(m), 1025u);
  EXPECT_EQ(m.groups[0].polygons.size(), 1u);
  EXPECT_EQ(m.groups[0].centre, centre);
  EXPECT_EQ(m.vertices[m.groups[0].polygons[0].indices[3]], (Vertex{300, -428, 100}));
}

TEST(GroundMap, YardPatches) {
  const auto all_plot = [](int, int) { return true; };
  // One patch also gives textures to the tiles at col + 1 and row + 1, which share one cell and
  // differ by their turn.
  const auto out = yard_patch_textures({{5, 5, 3}}, all_plot);
  ASSERT_EQ(out.size(), 3u);
  EXPECT_EQ(out[0], (PatchTexture{5, 5, 0x306, kClutLand, 0}));
  EXPECT_EQ(out[1], (PatchTexture{6, 5, 0x501, kClutLand, 1}));
  EXPECT_EQ(out[2], (PatchTexture{5, 6, 0x501, kClutLand, 0}));
  // Outside the plot only the patch itself is kept; positions outside the
  // window are ignored.
  const auto none = yard_patch_textures({{5, 5, 4}, {40, 2, 3}}, [](int, int) { return false; });
  ASSERT_EQ(none.size(), 1u);
  EXPECT_EQ(none[0], (PatchTexture{5, 5, 0x306, kClutSand, 0}));
}

TEST(GroundMap, Swatches) {
  vram::Vram v;
  // Every texel of the page at x 512 holds index 3; each CLUT's entry 3 its own colour.
  for (std::uint32_t y = 0; y < 256; ++y)
    for (std::uint32_t x = 512; x < 576; ++x) v.set(x, y, 0x3333);
  const std::array<std::uint16_t, 3> cluts{kClutLand, kClutSand, kClutWater};
  const std::array<std::uint16_t, 3> colours{0x001F, 0x03E0, 0x7C00};  // red, green, blue
  // A CLUT id holds its x position divided by 16 in the low six bits and its line in the bits
  // above; adding 3 reaches entry 3.
  for (std::size_t i = 0; i < 3; ++i) v.set((cluts[i] & 63u) * 16 + 3, cluts[i] >> 6, colours[i]);
  // One texel of cell 0x100 (u 0, v 32) at (1, 2) takes index 0 (colour 0): the
  // dirt, sand and water squares show it black, with alpha 255.
  v.set(512, 34, 0x3303);
  Bytes rgba(256 * 32 * 4);
  for (std::uint32_t y = 0; y < 32; ++y) {
    for (std::uint32_t x = 0; x < 256; ++x) {
      const std::uint32_t m = x / 32;
      std::array<std::uint8_t, 4> px{0, 0, 0, 255};
      // The first square is expected in a fixed colour that doesn't come from the VRAM filled
      // above.
      if (m == 0) px = {84, 116, 70, 255};
      else if (m >= 3 && m <= 5 && x % 32 == 1 && y == 2) px = {0, 0, 0, 255};  // cell 0x100 is shared
      else if (m == 4) px = {0, 255, 0, 255};
      else if (m == 5) px = {0, 0, 255, 255};
      else px = {255, 0, 0, 255};
      std::copy(px.begin(), px.end(), &rgba[(y * 256 + x) * 4]);
    }
  }
  const auto png = draw_ground_swatches(v);
  ASSERT_TRUE(png);
  const Bytes got = decode_rgba(*png);
  ASSERT_EQ(got.size(), rgba.size());
  for (std::size_t i = 0; i < got.size(); i += 4) {
    ASSERT_TRUE(std::equal(&got[i], &got[i] + 4, &rgba[i])) << "pixel " << (i / 4) % 256 << "," << i / 1024 << ": "
                                                             << int(got[i]) << " " << int(got[i + 1]) << " "
                                                             << int(got[i + 2]);
  }
}

TEST(GroundMap, EveryResultEncodes) {
  // The fixed seed makes each run draw the same maps, so a failure can be repeated.
  std::mt19937 rng(224);
  for (int run = 0; run < 10; ++run) {
    GroundMap map = plain_map();
    for (auto& t : map.tiles) {
      t.material = static_cast<std::uint8_t>(rng() % 8);
      // The cast to int comes before the subtraction, so a remainder of 0 gives -1 without
      // unsigned wrap-around; the range is -1..7.
      t.level = static_cast<std::int8_t>(static_cast<int>(rng() % 9) - 1);
      // Level 7 gets no ramp, as the map check would refuse it.
      t.ramp = t.level <= 6 ? static_cast<std::uint8_t>(rng() % 5) : 0;
    }
    ChunkModel m = new_flat_ground_chunk(static_cast<std::uint32_t>(run));
    const auto r = apply_ground_map(m, map);
    ASSERT_TRUE(r) << r.error().message;
    EXPECT_TRUE(encode_chunk_sections(m));
  }
}

}  // namespace
}  // namespace tw::core::edit
