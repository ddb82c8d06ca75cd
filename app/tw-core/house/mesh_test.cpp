// The house mesh accumulator: vertices shared by position, tiles cut once
// per key with their texels and palettes, every way a cut can fail, the
// wall polygons and their mapping, and the band outline's clip.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tw-core/house/mesh.hpp"
#include "tw-core/house/synthetic_page_test.hpp"

namespace tw::core::house {
namespace {

using page_test::synthetic_colour;
using page_test::synthetic_page;
using page_test::synthetic_texel;

std::array<std::uint8_t, 3> grey_rgb(std::uint8_t g) { return {g, g, g}; }

// Sharing goes by position: the third add repeats the first point, so it gets index 0 back and the
// pool stays at two vertices.
TEST(HouseMesh, VerticesAreSharedAndShiftedByTheOrigin) {
  const auto page = synthetic_page();
  HouseMesh mesh(page);
  EXPECT_EQ(mesh.add_vertex({1, 2, 3}), 0);
  EXPECT_EQ(mesh.add_vertex({4, 5, 6}), 1);
  EXPECT_EQ(mesh.add_vertex({1, 2, 3}), 0);
  EXPECT_EQ(mesh.vertices.size(), 2u);
  EXPECT_EQ(mesh.vertices[0], (std::array<std::int16_t, 3>{1, -2, 3}));

  HouseMesh shifted(page);
  // The origin is set before the first add because it goes into the stored position: x 128 - 128 =
  // 0, height 64 is kept as -64, and z 256 - 256 = 0.
  shifted.origin = {-128, 0, -256};
  shifted.add_vertex({128, 64, 256});
  EXPECT_EQ(shifted.vertices[0], (std::array<std::int16_t, 3>{0, -64, 0}));
}

// The key is page position, rectangle, palette word and overlay together. Repeating all of them
// returns tile 0 again, while a new word or an added overlay makes a tile of its own even though
// the rectangle is the same. Four cuts therefore leave three tiles.
TEST(HouseMesh, TilesAreCutOncePerKey) {
  const auto page = synthetic_page(512, 240);
  HouseMesh mesh(page);
  // Both corners are inclusive, so columns 4 to 11 give a width of 8 and rows 20 to 23 a height of
  // 4.
  const TexRect rect{4, 20, 11, 23};
  auto a = mesh.cut_tile(rect, 0x7806, std::nullopt);
  auto b = mesh.cut_tile(rect, 0x7806, std::nullopt);
  auto other_word = mesh.cut_tile(rect, 0x7846, std::nullopt);
  auto overlaid = mesh.cut_tile(rect, 0x7806, TileOverlay{0, 0, 1, 1, 2});
  ASSERT_TRUE(a && b && other_word && overlaid);
  EXPECT_EQ(a->number, 0);
  EXPECT_EQ(b->number, 0);
  EXPECT_EQ(other_word->number, 1);
  EXPECT_EQ(overlaid->number, 2);
  EXPECT_EQ(a->w, 8);
  EXPECT_EQ(a->h, 4);
  ASSERT_EQ(mesh.tiles.size(), 3u);

  const kit::Tile& t = mesh.tiles[0];
  std::string pixels;
  // The expected string is built row by row, one hex digit per texel, so the texel at column c and
  // row r of the tile sits at index r * 8 + c. The overlay checks further down index the pixels
  // the same way.
  for (std::uint32_t v = 20; v <= 23; ++v) {
    for (std::uint32_t u = 4; u <= 11; ++u) pixels += "0123456789abcdef"[synthetic_texel(u, v)];
  }
  EXPECT_EQ(t.pixels, pixels);
  // 0x7806: row 480, column 96.
  ASSERT_EQ(t.palette.size(), 16u);
  EXPECT_EQ(t.palette[0], synthetic_colour(96, 480));
  EXPECT_EQ(t.palette[15], synthetic_colour(111, 480));
  // The page's rows 240 + 20 lie past row 256: page word 8 + 16, row 4.
  ASSERT_TRUE(t.origin);
  // The page starts at x 512, which is 8 steps of 64, and 16 is added for the lower half of video
  // memory. The tile's first row is 240 + 20 = 260, or 4 within that half, and its left column
  // stays 4.
  EXPECT_EQ(*t.origin, (kit::TileOrigin{24, 4, 4, 0x7806}));

  // The overlay pastes the 2 × 2 picture at (0, 0) two columns in; the cut
  // keeps no origin.
  const kit::Tile& o = mesh.tiles[2];
  EXPECT_FALSE(o.origin);
  EXPECT_EQ(o.pixels[2], "0123456789abcdef"[synthetic_texel(0, 0)]);
  EXPECT_EQ(o.pixels[3], "0123456789abcdef"[synthetic_texel(1, 0)]);
  EXPECT_EQ(o.pixels[8 + 2], "0123456789abcdef"[synthetic_texel(0, 1)]);
  // The last two checks look just outside the pasted picture, which covers columns 2 and 3 of rows
  // 0 and 1. Column 4 of row 0 and column 2 of row 2 must still hold the page's own texels, (4 +
  // 4, 20) and (4 + 2, 20 + 2).
  EXPECT_EQ(o.pixels[4], "0123456789abcdef"[synthetic_texel(8, 20)]);
  EXPECT_EQ(o.pixels[16 + 2], "0123456789abcdef"[synthetic_texel(6, 22)]);
}

TEST(HouseMesh, CustomPalettes) {
  const auto page = synthetic_page();
  HouseMesh mesh(page);
  const std::vector<std::uint16_t> sixteen(16, 0x1234);
  const auto word = mesh.add_custom_palette(0x7806, sixteen);
  EXPECT_EQ(word, 0xF000);
  EXPECT_EQ(mesh.add_custom_palette(0x7806, sixteen), 0xF000);
  // The same colours under another CLUT word are a different entry, so this one takes the next
  // place, 1, and the word 0xF001.
  EXPECT_EQ(mesh.add_custom_palette(0x7846, sixteen), 0xF001);
  auto cut = mesh.cut_tile({0, 0, 3, 3}, word, std::nullopt);
  ASSERT_TRUE(cut);
  EXPECT_EQ(mesh.tiles[0].palette, sixteen);
  // The tile's origin records the CLUT word the palette was stored under, not the 0xF000 that
  // selected it.
  EXPECT_EQ(mesh.tiles[0].origin->clut, 0x7806);
  // A word past the custom list is an ordinary CLUT word.
  auto beyond = mesh.cut_tile({0, 0, 3, 3}, 0xF005, std::nullopt);
  // Two custom palettes exist, so 0xF005 names none of them. Read as a CLUT word it means row 960,
  // which the page's palettes don't reach.
  ASSERT_FALSE(beyond);
  EXPECT_EQ(beyond.error().message, "CLUT 0xf005 isn't in the page's palettes.");
}

// Each case breaks one condition and leaves the others valid, so the error can come from that
// condition alone. Code and message are both compared, since neighbouring failures differ only in
// their wording.
TEST(HouseMesh, CutFailures) {
  struct Case {
    const char* name;
    TexRect rect;
    std::uint16_t word;
    std::optional<TileOverlay> overlay;
    std::vector<std::uint16_t> custom;  // stored under 0x0006 when given
    bool no_clut;
    EditError error;
  };
  // A CLUT word holds its row from bit 6 upwards and its column, in steps of 16, in the low six
  // bits. Thus 0x77c6 is row 479, one above the block's first row 480, 0x7AC6 is row 491, and
  // 0x7ABF is row 490 with its 16 entries starting at column 1008.
  const std::vector<Case> cases = {
      {"no palettes", {0, 0, 3, 3}, 0x7806, {}, {}, true, {"HOUSE_TEXTURE", "The page has no palettes."}},
      {"row above the block", {0, 0, 3, 3}, 0x77c6, {}, {}, false,
       {"HOUSE_TEXTURE", "CLUT 0x77c6 isn't in the page's palettes."}},
      {"row past video memory", {0, 0, 3, 3}, 0xFFC0, {}, {}, false,
       {"HOUSE_TEXTURE", "CLUT 0xffc0 isn't in the page's palettes."}},
      {"row past the block", {0, 0, 3, 3}, 0x7AC6, {}, {}, false,
       {"HOUSE_TEXTURE", "CLUT 0x7ac6 isn't in the page."}},
      {"entries run past the block's end", {0, 0, 3, 3}, 0x7ABF, {}, {}, false,
       {"HOUSE_TEXTURE", "CLUT 0x7abf isn't in the page."}},
      {"rectangle past the right edge", {250, 0, 256, 3}, 0x7806, {}, {}, false,
       {"HOUSE_TEXTURE", "The texture rectangle (250, 0)\u2013(256, 3) isn't in the page."}},
      {"rectangle past the bottom", {0, 250, 3, 300}, 0x7806, {}, {}, false,
       {"HOUSE_TEXTURE", "The texture rectangle (0, 250)\u2013(3, 300) isn't in the page."}},
      {"rectangle upside down", {0, 9, 3, 3}, 0x7806, {}, {}, false,
       {"HOUSE_TEXTURE", "The texture rectangle (0, 9)\u2013(3, 3) isn't in the page."}},
      {"pasted picture off the page", {0, 0, 3, 3}, 0x7806, TileOverlay{0, 200, 10, 400, 0}, {}, false,
       {"HOUSE_TEXTURE", "The pasted picture (0, 200)\u2013(10, 400) isn't in the page."}},
      // A custom palette is tested by its own stored word, then its length.
      {"custom palette's word off the block", {0, 0, 3, 3}, 0xF000, {}, std::vector<std::uint16_t>(16, 1), false,
       {"HOUSE_TEXTURE", "CLUT 0x0006 isn't in the page's palettes."}},
  };
  for (const auto& c : cases) {
    auto page = synthetic_page();
    // The palettes are removed before the mesh is made. The mesh keeps a pointer to this page, so
    // the page is declared first and outlives it.
    if (c.no_clut) page.clut.reset();
    HouseMesh mesh(page);
    // A new mesh has no custom palettes, so this one gets 0xF000, the word its case cuts with.
    if (!c.custom.empty()) mesh.add_custom_palette(0x0006, c.custom);
    auto cut = mesh.cut_tile(c.rect, c.word, c.overlay);
    ASSERT_FALSE(cut) << c.name;
    EXPECT_EQ(cut.error(), c.error) << c.name;
    // A failed cut must leave no tile behind, or the numbers of later tiles would shift.
    EXPECT_TRUE(mesh.tiles.empty()) << c.name;
  }
  // The counts on either side of 16. The stored word 0x7806 is a good one here, so the word test
  // passes and the length is what gets refused.
  for (const std::size_t count : {15u, 17u}) {
    const auto page = synthetic_page();
    HouseMesh mesh(page);
    const auto word = mesh.add_custom_palette(0x7806, std::vector<std::uint16_t>(count, 7));
    auto cut = mesh.cut_tile({0, 0, 3, 3}, word, std::nullopt);
    ASSERT_FALSE(cut) << count;
    EXPECT_EQ(cut.error(), (EditError{"HOUSE_PALETTE", "A palette of your own has 16 colours."})) << count;
  }
}

// One push of each kind, in the order of the table below. The assertion on the polygon count
// guards the indexing that follows.
TEST(HouseMesh, PushesAndShading) {
  const auto page = synthetic_page();
  HouseMesh mesh(page);
  const std::array<Point3, 4> quad = {Point3{0, 10, 0}, Point3{10, 10, 0}, Point3{0, 0, 0}, Point3{10, 0, 0}};
  push_flat_quad(mesh, quad, 0x0E0A08);
  ASSERT_TRUE(push_tile_quad(mesh, quad, {0, 0, 7, 7}, 0x7806, {}, 90));
  // With four equal corner colours and no forcing, the quad becomes the flat kind, code 0x2C in
  // list 3. The next push differs only in its last argument and keeps the shaded kind, 0x3C in
  // list 7.
  ASSERT_TRUE(push_shaded_tile_quad(mesh, quad, {0, 0, 7, 7}, 0x7806, {}, {grey_rgb(5), grey_rgb(5), grey_rgb(5), grey_rgb(5)}, false));
  ASSERT_TRUE(push_shaded_tile_quad(mesh, quad, {0, 0, 7, 7}, 0x7806, {}, {grey_rgb(5), grey_rgb(5), grey_rgb(5), grey_rgb(5)}, true));
  ASSERT_TRUE(push_gable_triangle(mesh, {quad[0], quad[1], quad[2]}, 0x7806, {}, 64));
  ASSERT_EQ(mesh.polygons.size(), 5u);
  struct Kind {
    std::uint8_t list, code, n;
    bool textured;
  };
  const std::vector<Kind> kinds = {{2, 0x28, 4, false}, {7, 0x3C, 4, true}, {3, 0x2C, 4, true}, {7, 0x3C, 4, true},
                                   {5, 0x34, 3, true}};
  for (std::size_t i = 0; i < kinds.size(); ++i) {
    const auto& p = mesh.polygons[i];
    EXPECT_EQ(p.prim.list, kinds[i].list) << i;
    EXPECT_EQ(p.prim.code, kinds[i].code) << i;
    EXPECT_EQ(p.prim.n, kinds[i].n) << i;
    EXPECT_EQ(p.tile.has_value(), kinds[i].textured) << i;
  }
  // The colour is passed as blue, green, red from the high byte down: 0x0E0A08 is blue 14, green
  // 10 and red 8, and it is stored red first.
  EXPECT_EQ(mesh.polygons[0].prim.rgb[3], (std::array<std::uint8_t, 3>{8, 10, 14}));
  // A triangle uses three of the four index slots, and the spare one is expected to be 0.
  EXPECT_EQ(mesh.polygons[4].prim.idx[3], 0);
  EXPECT_EQ(mesh.tiles.size(), 2u);  // the quads' tile, then the gable picture
  EXPECT_EQ(face_normal({0, 0, 0}, {1, 0, 0}, {0, 1, 0}), (std::array<std::int32_t, 3>{0, 0, 1}));
}

TEST(WallPolygons, Mapping) {
  struct Case {
    WallMapping mapping;
    WallPoint point;
    TexelUv uv;
  };
  // The mapping fields are width, height, mirror, top and bottom. In the first case u is (64 * 63
  // + 64) / 128 = 32, and mirroring then gives 63 - 32 = 31. In the clamped case u comes to 98 and
  // v to 36 before they are cut to 63 and 31.
  const std::vector<Case> cases = {
      {{64, 32, false, 64, 0}, {64, 64}, {32, 0}},    // 31.5 rounds up
      {{64, 32, true, 64, 0}, {64, 64}, {31, 0}},     // mirrored
      {{64, 32, false, 64, 0}, {0, 0}, {0, 31}},      // bottom left
      {{64, 32, false, 64, 0}, {128, 32}, {63, 16}},  // (31 · 32 + 32) / 64
      {{64, 32, false, 64, 0}, {200, -10}, {63, 31}},  // clamped
      {{64, 32, false, 64, 64}, {64, 64}, {32, 0}},   // a band of no height maps to row 0
      {{0, 0, false, 64, 0}, {64, 64}, {0, 0}},       // a tile of no size
  };
  for (const auto& c : cases) {
    EXPECT_EQ(wall_uv(c.mapping, c.point), c.uv) << c.point.s << "," << c.point.y;
  }
}

TEST(WallPolygons, Outlines) {
  const auto page = synthetic_page();
  const SideRect south = module_side_rect(1, 2, Side::South);
  const WallMapping mapping{64, 32, false, 64, 0};
  // Every outline gets a mesh of its own, so counts and indices start from nothing. Tile number 0
  // is passed without cutting any tile, as these tests look at shapes and mapping and not at
  // texels.
  auto emit = [&](std::vector<WallPoint> points) {
    HouseMesh mesh(page);
    emit_wall_polygon(mesh, south, points, mapping, 0, 88);
    return mesh;
  };
  // A band's corners give one quad: top left, top right, bottom left,
  // bottom right as seen from outside.
  auto band = emit({{0, 64}, {128, 64}, {128, 0}, {0, 0}});
  ASSERT_EQ(band.polygons.size(), 1u);
  const auto& q = band.polygons[0].prim;
  EXPECT_EQ(q.n, 4);
  // The outline runs round the band, but a quad lists its bottom corners left to right, so the
  // last two points change places. For module (1, 2) the south face lies at z 256 and runs from x
  // 128 on the left to 256.
  EXPECT_EQ(band.vertices[q.idx[0]], (std::array<std::int16_t, 3>{128, -64, 256}));
  EXPECT_EQ(band.vertices[q.idx[1]], (std::array<std::int16_t, 3>{256, -64, 256}));
  EXPECT_EQ(band.vertices[q.idx[2]], (std::array<std::int16_t, 3>{128, 0, 256}));
  EXPECT_EQ(band.vertices[q.idx[3]], (std::array<std::int16_t, 3>{256, 0, 256}));
  EXPECT_EQ(q.uv[3], (TexelUv{63, 31}));
  EXPECT_EQ(q.rgb[0], (std::array<std::uint8_t, 3>{88, 88, 88}));

  struct Case {
    const char* name;
    std::vector<WallPoint> points;
    std::size_t polygons;
    std::uint8_t n;
  };
  // Tidying treats the outline as a closed loop: the first case also ends on its starting point,
  // and that repeat has to go too. What is left decides the shape: fewer than three points give
  // nothing, four a quad, and five a fan of 5 - 2 = 3 triangles.
  const std::vector<Case> cases = {
      {"a repeated point is dropped", {{0, 64}, {128, 64}, {128, 64}, {128, 0}, {0, 0}, {0, 64}}, 1, 4},
      {"a point on a straight edge is dropped", {{0, 64}, {64, 64}, {128, 64}, {128, 0}, {0, 0}}, 1, 4},
      {"four points losing one make a triangle", {{0, 64}, {64, 64}, {128, 64}, {0, 0}}, 1, 3},
      {"two points draw nothing", {{0, 64}, {128, 64}}, 0, 0},
      {"a line draws nothing", {{0, 0}, {64, 0}, {128, 0}}, 0, 0},
      {"a pentagon is a fan of three", {{0, 64}, {64, 96}, {128, 64}, {128, 0}, {0, 0}}, 3, 3},
  };
  for (const auto& c : cases) {
    auto mesh = emit(c.points);
    ASSERT_EQ(mesh.polygons.size(), c.polygons) << c.name;
    for (const auto& p : mesh.polygons) EXPECT_EQ(p.prim.n, c.n) << c.name;
  }
  auto pentagon = emit({{0, 64}, {64, 96}, {128, 64}, {128, 0}, {0, 0}});
  // The triangles of a fan share their first corner, so index 0 is the same vertex in each.
  for (const auto& p : pentagon.polygons) EXPECT_EQ(p.prim.idx[0], pentagon.polygons[0].prim.idx[0]);
}

// Points are compared in order: from the top left, along the top, then back along the bottom, the
// same direction as the outlines handed to emit_wall_polygon.
TEST(WallPolygons, ClippedBands) {
  // Through the top-left corner exactly: the corner stays, no point is
  // added there.
  EXPECT_EQ(band_outline(0, 64, {true, 64, 0}),
            (std::vector<WallPoint>{{0, 64}, {128, 64}, {128, 0}}));
  // Wholly below the line: nothing.
  EXPECT_TRUE(band_outline(0, 64, {true, 100, 120}).empty());
  // Off: the four corners.
  EXPECT_EQ(band_outline(0, 64, {}), (std::vector<WallPoint>{{0, 64}, {128, 64}, {128, 0}, {0, 0}}));
  // A line rising from 0 to 128 across a band from 32 to 96: the part above
  // it, crossing the top at s 96 and the bottom at s 32.
  EXPECT_EQ(band_outline(32, 96, {true, 0, 128}),
            (std::vector<WallPoint>{{0, 96}, {96, 96}, {32, 32}, {0, 32}}));
}

TEST(WallPolygons, WallQuadOfNoSpanIsSkipped) {
  const auto page = synthetic_page();
  HouseMesh mesh(page);
  const SideRect r = module_side_rect(0, 0, Side::East);
  // The tile has a real size, so it is the span of 0 alone that stops the quad. The points come in
  // quad order here, bottom left before bottom right, unlike an outline.
  emit_wall_quad(mesh, r, {WallPoint{0, 64}, {32, 64}, {0, 0}, {32, 0}}, 64, 0, CutTile{0, 64, 32}, false, 72);
  EXPECT_TRUE(mesh.polygons.empty());
  emit_wall_quad(mesh, r, {WallPoint{0, 64}, {32, 64}, {0, 0}, {32, 0}}, 64, 64, CutTile{0, 64, 32}, true, 72);
  ASSERT_EQ(mesh.polygons.size(), 1u);
  EXPECT_EQ(mesh.polygons[0].prim.uv[0], (TexelUv{63, 0}));
  // At s 32 the plain u is (32 * 63 + 64) / 128 = 16, mirrored to 63 - 16 = 47. Height 0 lies a
  // full span under the texture top, which gives the last row, 31.
  EXPECT_EQ(mesh.polygons[0].prim.uv[3], (TexelUv{47, 31}));
}

}  // namespace
}  // namespace tw::core::house
