/*
 * Checks the terrain tile helpers against worked values: corner heights and their packed form, the
 * texture picked from neighbouring tile kinds, tile quads, cliff bands, draw groups and walk
 * heights. The geometry tests push tiles through a TerrainBuilder, whose polygons index into one
 * shared vertex list, so positions are read back through the indices. Y grows downwards, so higher
 * ground is more negative and the sea is at 0. Corners run NW, NE, SE, SW and edge flags N, E, S,
 * W, with north towards larger rows and z.
 */
#include "tw-core/edit/area/terrain_tiles.hpp"

#include <map>
#include <utility>

#include <gtest/gtest.h>

#include "tw-core/edit/area/chunk_ops.hpp"

namespace tw::core::edit {
namespace {

using Kinds = std::map<std::pair<int, int>, std::uint8_t>;

// The lambda holds its own copy of the map, so a caller may pass a temporary. A missing tile gives
// nullopt, which is not the same as kind 0: plain ground beside dirt makes an edge, a missing
// neighbour beside water makes none.
TileKindLookup lookup(const Kinds& kinds) {
  return [kinds](int c, int r) -> std::optional<std::uint8_t> {
    auto it = kinds.find({c, r});
    if (it == kinds.end()) return std::nullopt;
    return it->second;
  };
}

TEST(TerrainTiles, CornerHeights) {
  struct Case {
    int level, ramp, drop;
    TileCorners want;
  };
  // The height is -128 - 64 * level + 16 * drop, and ramps 1 to 4 raise the two corners on the N,
  // E, S or W side by 64. Level 3, ramp 2, drop 2 gives -128 - 192 + 32 = -288, and -352 at NE and
  // SE. Ramp 9 is out of range and stays flat.
  const Case cases[] = {
      {0, 0, 0, {-128, -128, -128, -128}},
      {7, 0, 0, {-576, -576, -576, -576}},
      {-1, 0, 0, {-64, -64, -64, -64}},
      {3, 2, 0, {-320, -384, -384, -320}},
      {3, 2, 2, {-288, -352, -352, -288}},
      {0, 1, 0, {-192, -192, -128, -128}},
      {0, 3, 0, {-128, -128, -192, -192}},
      {0, 4, 0, {-192, -128, -128, -192}},
      {0, 9, 0, {-128, -128, -128, -128}},
      {0, 0, 3, {-80, -80, -80, -80}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(tile_corners(c.level, c.ramp, c.drop), c.want) << c.level << " " << c.ramp << " " << c.drop;
    EXPECT_EQ(unpack_corners(pack_corners(c.want)), c.want);
  }
  // Corner 0 sits in the lowest 16 bits, corner 3 in the highest.
  EXPECT_EQ(pack_corners({1, 2, 3, 4}), 0x0004000300020001ull);
}

TEST(TerrainTiles, SoftEdgeTextures) {
  struct Case {
    const char* name;
    Kinds kinds;
    std::optional<TileTexture> want;
  };
  const std::array<bool, 4> none{};
  // For dirt, sand and water the turn follows the edge round: W 0, N 1, E 2, S 3. With grass on
  // both W and E just the west edge is carried. An edge the dirt does not carry is drawn by the
  // grass tile instead, as the last two cases show.
  const Case cases[] = {
      {"dirt with grass west and south", {{{5, 5}, 3}, {{4, 5}, 1}, {{5, 4}, 1}},
       TileTexture{0x306, kClutLand, 0, {false, false, true, true}}},
      {"dirt with grass diagonally north-west", {{{5, 5}, 3}, {{4, 6}, 1}}, TileTexture{0x207, kClutLand, 0, none}},
      {"dirt with grass west and east only", {{{5, 5}, 3}, {{4, 5}, 1}, {{6, 5}, 1}},
       TileTexture{0x206, kClutLand, 0, {false, false, false, true}}},
      {"dirt with plain north", {{{5, 5}, 3}, {{5, 6}, 0}}, TileTexture{0x206, kClutLand, 1, {true, false, false, false}}},
      {"sand with grass east and north", {{{5, 5}, 4}, {{6, 5}, 1}, {{5, 6}, 1}},
       TileTexture{0x306, kClutSand, 2, {true, true, false, false}}},
      {"water next to grass", {{{5, 5}, 5}, {{5, 4}, 1}}, TileTexture{0x206, kClutWater, 3, {false, false, true, false}}},
      {"water next to water and unpainted", {{{5, 5}, 5}, {{5, 4}, 5}}, TileTexture{0x100, kClutWater, 0, none}},
      {"forest floor", {{{5, 5}, 2}}, TileTexture{0x200, kClutLand, 0, none}},
      {"rubble", {{{5, 5}, 6}}, TileTexture{0x302, kClutLand, 0, none}},
      {"mossy stones", {{{5, 5}, 7}}, TileTexture{0x307, kClutLand, 0, none}},
      {"plain", {{{5, 5}, 0}}, std::nullopt},
      {"none", {}, std::nullopt},
      {"grass north of dirt that carries a north edge", {{{5, 5}, 1}, {{5, 4}, 3}},
       TileTexture{0x000, kClutLand, 0, none}},
      {"grass north of dirt without a north edge", {{{5, 5}, 1}, {{5, 4}, 3}, {{4, 4}, 1}, {{5, 3}, 1}},
       TileTexture{0x300, kClutLand, 0, {false, false, true, false}}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(choose_tile_texture(lookup(c.kinds), 5, 5), c.want) << c.name;
  }
  // Grass at (6, 5), sand west of it whose own west neighbour is grass: the
  // sand carries its west edge only, so the grass takes the edge on its west.
  const auto t = choose_tile_texture(lookup({{{6, 5}, 1}, {{5, 5}, 4}, {{4, 5}, 1}}), 6, 5);
  EXPECT_EQ(t, (TileTexture{0x501, kClutSand, 1, {false, false, false, true}}));
  // Entries go by row * 32 + column, so (1, 0) is entry 1 and (0, 1) is entry 32.
  const auto all = choose_tile_textures(lookup({{{1, 0}, 1}, {{0, 1}, 2}}), 0, 33);
  ASSERT_EQ(all.size(), 33u);
  EXPECT_EQ(all[1], (TileTexture{0x000, kClutLand, 0, {}}));
  EXPECT_EQ(all[32], (TileTexture{0x200, kClutLand, 0, {}}));
  EXPECT_FALSE(all[0]);
}

TEST(TerrainTiles, QuadsShareCornersAndCarryTexture) {
  TerrainBuilder b;
  const TileCorners c = tile_corners(0, 0, 0);
  build_tile_quad(b, {-2048, -1920, -2048, -1920}, c, TileTexture{0x306, kClutLand, 1, {}});
  build_tile_quad(b, {-1920, -1792, -2048, -1920}, c, std::nullopt);
  ASSERT_EQ(b.polygons.size(), 2u);
  // The quads meet along x = -1920, so two of their eight corners are shared.
  EXPECT_EQ(b.vertices.size(), 6u);
  const auto& t = b.polygons[0];
  EXPECT_EQ(t.kind, 3);
  EXPECT_EQ(t.code, 0x2C);
  EXPECT_EQ(t.tpage, kTerrainTpage);
  EXPECT_EQ(b.vertices[t.indices[0]], (Vertex{-2048, -128, -1920}));  // NW
  EXPECT_EQ(b.vertices[t.indices[3]], (Vertex{-1920, -128, -2048}));  // SE
  // Cell 0x306: U 192, V 96; turn 1 gives NW C3, NE C0, SE C1, SW C2.
  auto uv = [](int u, int v) { return static_cast<std::uint16_t>(u | (v << 8)); };
  EXPECT_EQ(t.uv, (std::array<std::uint16_t, 4>{uv(192, 127), uv(192, 96), uv(223, 127), uv(223, 96)}));
  // Without a texture the quad gets another kind and code, the plain colour, and zero tpage and
  // uv.
  const auto& f = b.polygons[1];
  EXPECT_EQ(f.kind, 2);
  EXPECT_EQ(f.code, 0x28);
  EXPECT_EQ(f.colours[3], kPlainTileColour);
  EXPECT_EQ(f.tpage, 0);
  EXPECT_EQ(f.uv, (std::array<std::uint16_t, 4>{}));
}

TEST(TerrainTiles, CliffBands) {
  const TileEdges e{-2048, -1920, -2048, -1920};
  struct Case {
    const char* name;
    TileCorners own, neighbour;
    int side;
    std::vector<std::uint8_t> kinds;
  };
  // A band is 64 high and follows the top edge down. On side 0, ramp 2 has its top at -128 in the
  // NW and -192 in the NE, so after two bands nothing is left at NW and 64 at NE: a triangle, kind
  // 5. Without a drop to the neighbour there are no bands.
  const Case cases[] = {
      {"one level", tile_corners(1, 0, 0), tile_corners(0, 0, 0), 1, {7}},
      {"level 0 to the sea", tile_corners(0, 0, 0), {}, 0, {7, 7}},
      {"ramp beside the sea", tile_corners(0, 2, 0), {}, 0, {7, 7, 5}},
      {"lower than the neighbour", tile_corners(0, 0, 0), tile_corners(1, 0, 0), 2, {}},
      {"level with the neighbour", tile_corners(2, 0, 0), tile_corners(2, 0, 0), 3, {}},
  };
  for (const auto& c : cases) {
    TerrainBuilder b;
    EXPECT_EQ(add_side_cliff(b, e, c.own, c.neighbour, true, c.side), c.kinds.size()) << c.name;
    std::vector<std::uint8_t> kinds;
    for (const auto& p : b.polygons) kinds.push_back(p.kind);
    EXPECT_EQ(kinds, c.kinds) << c.name;
  }
  // The ramp's third band is a triangle ending at the water at its east end,
  // the first band of a grassy top uses the grass texels, the others rock.
  TerrainBuilder b;
  add_side_cliff(b, e, tile_corners(0, 2, 0), {}, true, 0);
  ASSERT_EQ(b.polygons.size(), 3u);
  auto uv = [](int u, int v) { return static_cast<std::uint16_t>(u | (v << 8)); };
  EXPECT_EQ(b.polygons[0].uv, (std::array<std::uint16_t, 4>{uv(64, 0), uv(95, 0), uv(64, 15), uv(95, 15)}));
  // A triangle has three corners, so its fourth uv stays 0.
  EXPECT_EQ(b.polygons[2].uv, (std::array<std::uint16_t, 4>{uv(32, 80), uv(63, 80), uv(32, 95), 0}));
  EXPECT_EQ(b.vertices[b.polygons[2].indices[0]], (Vertex{-1920, -64, -1920}));
  EXPECT_EQ(b.vertices[b.polygons[2].indices[2]], (Vertex{-1920, 0, -1920}));
  for (const auto& p : b.polygons) {
    EXPECT_EQ(p.colours[0], (Rgb{70, 70, 70}));
    EXPECT_EQ(p.clut, kClutLand);
    EXPECT_EQ(p.tpage, kTerrainTpage);
  }
}

TEST(TerrainTiles, NewGroupsAndWalkHeights) {
  ChunkModel m = new_blank_chunk(0);
  TerrainBuilder b;
  const TileCorners c = tile_corners(0, 0, 0);
  build_tile_quad(b, {-2048, -1920, -2048, -1920}, c, std::nullopt);
  build_tile_quad(b, {1920, 2051, 1920, 2047}, c, std::nullopt);
  build_tile_quad(b, {-1920, -1792, -2048, -1920}, c, std::nullopt);
  // The polygons hold only indices, so the model needs the builder's vertices before group centres
  // can be worked out.
  m.vertices = b.vertices;
  const auto added = append_new_groups(m, b.polygons);
  ASSERT_EQ(added, (std::vector<std::size_t>{0, 1}));
  EXPECT_EQ(m.groups[0].polygons.size(), 2u);
  EXPECT_EQ(m.groups[1].polygons.size(), 1u);
  // The first and third quads share this group: x -2048 to -1792 and z -2048 to -1920, whose
  // middles are -1920 and -1984.
  EXPECT_EQ(m.groups[0].centre, (std::array<std::int16_t, 3>{-1920, -128, -1984}));

  EXPECT_EQ(tile_cell_walk_height(1, c, 5, 9), -129);
  // Kind 5 ignores the corner heights; level 6 would otherwise give -513.
  EXPECT_EQ(tile_cell_walk_height(5, tile_corners(6, 0, 0), 5, 9), -1);
  const TileCorners ramp = tile_corners(0, 2, 0);  // east side 64 higher
  EXPECT_EQ(tile_cell_walk_height(1, ramp, 0, 0), -137);  // -128 - 64 / 8, less one
  // The middle of cell 3 lies 3.5 / 4 of the way up the slope: -128 - 56, less one.
  EXPECT_EQ(tile_cell_walk_height(1, ramp, 3, 0), -185);
}

}  // namespace
}  // namespace tw::core::edit
