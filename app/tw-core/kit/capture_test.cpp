/*
 * Checks prefab capture on small built chunks. The round trips put a prefab back down and reduce
 * each chunk to a sorted list of corner positions and texel colours, so tiles and palettes may
 * land elsewhere without failing the test. The table tests run small cases through capture_prefab
 * for the selection rules, the refusals and tile merging, and the others check exact pool, height,
 * origin and pixel values.
 */
#include "tw-core/kit/capture.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <functional>
#include <string>
#include <tuple>
#include <vector>

#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/kit/place.hpp"
#include "tw-core/kit/texels.hpp"
#include "tw-core/testing/chunk_meshes.hpp"
#include "tw-core/testing/kit_chunks.hpp"

namespace tw::core::kit {
namespace {

using edit::Vertex;
using testing::ChunkMeshBuilder;
using testing::MeshStyle;

// Cells 40 to 49 both ways, which is x and z from -768 up to -448.
const CellRect kSourceArea{40, 40, 49, 49};

// What a polygon shows, independent of where its texels and palette sit:
// its corners' positions, then per corner the colour its texel stands for.
using Look = std::tuple<std::vector<std::array<std::int16_t, 3>>, std::vector<std::uint16_t>, std::uint8_t>;

// Works for polygons on the model's own page, whose column isn't checked here, and needs a CLUT
// block. Bit 0x10 of tpage moves v down by 256 rows, and the image's first row is taken off.
std::uint16_t texel_colour(const edit::ChunkModel& m, const edit::ChunkPolygon& p, std::size_t k) {
  const std::uint32_t u = p.uv[k] & 0xFF, v = p.uv[k] >> 8;
  const std::uint32_t row = ((p.tpage & 0x10) ? 256 : 0) + v - m.page.image_rect.y;
  const std::uint8_t index = page_texel(m.page, u, row);
  const auto& clut = *m.page.clut;
  // The word holds the row above its low six bits and x / 16 in them, so one row down in a 16-wide
  // block is 16 entries on. at() throws if the result lies outside the list.
  const std::size_t at = std::size_t{p.clut / 64u - clut.rect.y} * clut.rect.w + (p.clut % 64u) * 16 - clut.rect.x;
  return clut.entries.at(at + index);
}

// Groups before first_group are left out. Sorting makes the order of groups and polygons
// irrelevant, but the order of corners within a polygon still counts. Untextured polygons have an
// empty colour list.
std::vector<Look> looks(const edit::ChunkModel& m, std::size_t first_group = 0) {
  std::vector<Look> out;
  for (std::size_t g = first_group; g < m.groups.size(); ++g) {
    for (const edit::ChunkPolygon& p : m.groups[g].polygons) {
      Look l;
      std::get<2>(l) = p.kind;
      for (std::size_t k = 0; k < p.corners; ++k) {
        const Vertex& v = m.vertices[p.indices[k]];
        std::get<0>(l).push_back({v.x, v.y, v.z});
        if (p.kind & 1) std::get<1>(l).push_back(texel_colour(m, p, k));
      }
      out.push_back(l);
    }
  }
  std::sort(out.begin(), out.end());
  return out;
}

// No ground is given, so capture has to find the floor itself; skip_ground then drops the polygons
// whose corners all lie within 2 units of it.
Prefab capture_source(const edit::ChunkModel& source) {
  CaptureOptions options;
  options.skip_ground = true;
  auto prefab = capture_prefab(source, 7, kSourceArea, "boxes", options, nullptr);
  EXPECT_TRUE(prefab.has_value()) << prefab.error().message;
  return *prefab;
}

TEST(CapturePrefab, PlacedBackAtItsOwnCellShowsTheSamePolygonsAndTexels) {
  const edit::ChunkModel source = testing::kit_source_chunk(20, 4);
  const Prefab prefab = capture_source(source);
  EXPECT_EQ(prefab.prims.size(), 100u);
  EXPECT_EQ(prefab.tiles.size(), 4u);
  EXPECT_EQ(prefab.ground_y, 0);

  edit::ChunkModel target = edit::new_blank_chunk(7);
  // Same corner as the source area and no turn, so positions can be compared as they are.
  const auto r = place_prefab_fresh_cache(target, prefab, {std::nullopt, 0, 40, 40, 0});
  ASSERT_TRUE(r.has_value()) << r.error().message;
  // Group 0 of the source is left out because its polygons aren't in the prefab.
  EXPECT_EQ(looks(target), looks(source, 1));
  // The capture carries no heights from outside its area, so only the footprint is compared.
  for (std::uint32_t row = 40; row <= 49; ++row)
    for (std::uint32_t col = 40; col <= 49; ++col)
      EXPECT_EQ(target.heights[row * 128 + col], source.heights[row * 128 + col]) << col << "," << row;
}

TEST(CapturePrefab, EachTurnCapturedAndTurnedBackShowsTheSame) {
  // Turned k times, cut out again and put down turned 4 − k times at the
  // same corner: the polygons, texels and heights are those of no turn.
  const edit::ChunkModel source = testing::kit_source_chunk(20, 4);
  const Prefab prefab = capture_source(source);
  // The prefab placed with no turn, which each round trip below must equal.
  edit::ChunkModel straight = edit::new_blank_chunk(7);
  ASSERT_TRUE(place_prefab_fresh_cache(straight, prefab, {0, 0, 40, 40, 0}));
  for (std::uint8_t rot = 1; rot < 4; ++rot) {
    SCOPED_TRACE(int{rot});
    edit::ChunkModel turned = edit::new_blank_chunk(7);
    const auto placed = place_prefab_fresh_cache(turned, prefab, {0, 0, 40, 40, rot});
    ASSERT_TRUE(placed.has_value()) << placed.error().message;
    CaptureOptions options;
    // Fixing the ground at 0 keeps the second capture from searching for a floor, so its pool and
    // heights are measured from a known level.
    options.ground = 0;
    // The placement reports the footprint it covered, and cutting that out again with nothing
    // skipped must give as many polygons as before.
    const auto again = capture_prefab(turned, 7, placed->footprint, "again", options, nullptr);
    ASSERT_TRUE(again.has_value()) << again.error().message;
    EXPECT_EQ(again->prims.size(), prefab.prims.size());
    edit::ChunkModel back = edit::new_blank_chunk(7);
    ASSERT_TRUE(place_prefab_fresh_cache(back, *again, {0, 0, 40, 40, static_cast<std::uint8_t>(4 - rot)}));
    EXPECT_EQ(looks(back), looks(straight));
    EXPECT_EQ(back.heights, straight.heights);
  }
}

TEST(CapturePrefab, PlacedWhereItWasCutItCopiesNoPixels) {
  edit::ChunkModel source = testing::kit_source_chunk(10, 3);
  const Prefab prefab = capture_source(source);
  // A copy, because placing writes to `source` itself.
  const Bytes page = source.page.image;
  const auto r = place_prefab_fresh_cache(source, prefab, {std::nullopt, 0, 40, 40, 0});
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(source.page.image, page);
  // The tiles' origins name texels and palettes still present in the chunk, so the 3 palettes are
  // found again and none is added.
  EXPECT_EQ(r->cluts_new, 0u);
  EXPECT_EQ(r->cluts_reused, 3u);
}

// One refused capture: `options` edits a default set of options, and `what` names the case when a
// check fails.
struct Refusal {
  std::string what;
  CellRect area;
  std::function<void(CaptureOptions&)> options;
  std::string code, message;
};

TEST(CapturePrefab, Refusals) {
  const edit::ChunkModel source = testing::kit_source_chunk(5, 2);
  // Areas are c0, r0, c1, r1. The area is checked before anything else, even when a polygon list
  // will replace it, so the list cases pass the whole chunk to get that far.
  const std::vector<Refusal> cases = {
      {"columns backwards", {10, 10, 9, 10}, [](auto&) {}, "PREFAB_AREA",
       "The area must lie inside the chunk's 128 × 128 cells."},
      {"rows backwards", {10, 10, 10, 9}, [](auto&) {}, "PREFAB_AREA",
       "The area must lie inside the chunk's 128 × 128 cells."},
      {"past the last column", {120, 0, 128, 3}, [](auto&) {}, "PREFAB_AREA",
       "The area must lie inside the chunk's 128 × 128 cells."},
      {"nothing above the ground", {0, 0, 10, 10}, [](CaptureOptions& o) { o.skip_ground = true; }, "PREFAB_EMPTY",
       "No polygons above the ground in that area."},
      {"no prop centred there", {0, 0, 10, 10}, [](CaptureOptions& o) { o.objects = true; }, "PREFAB_EMPTY",
       "No prop is centred in that area."},
      {"a missing polygon among present ones", {0, 0, 127, 127},
       [](CaptureOptions& o) { o.polygons = {{1, 0}, {1, 99}}; }, "PREFAB_PRIMS",
       "Some of those polygons aren't in the chunk."},
      {"a missing group", {0, 0, 127, 127}, [](CaptureOptions& o) { o.polygons = {{9, 0}}; }, "PREFAB_PRIMS",
       "Some of those polygons aren't in the chunk."},
      {"a palette outside the block", {40, 40, 49, 49},
       [](CaptureOptions& o) {
         o.skip_ground = true;
         // 0x1234 is 72 × 64 + 52, so it names row 72, x 832, which lies above the palette block
         // at row 480.
         o.clut_map = {{static_cast<std::uint16_t>(8 | 480 << 6), 0x1234}};
       },
       "PREFAB_CLUT", "CLUT 0x1234 isn't in this chunk's palette block."},
  };
  for (const Refusal& c : cases) {
    SCOPED_TRACE(c.what);
    CaptureOptions options;
    c.options(options);
    const auto r = capture_prefab(source, 7, c.area, "x", options, nullptr);
    ASSERT_FALSE(r.has_value());
    EXPECT_EQ(r.error().code, c.code);
    EXPECT_EQ(r.error().message, c.message);
  }
}

// A single small polygon, its centre set by `x` and `z`, and what the
// options take of it.
TEST(CapturePrefab, WhichPolygonsAreTaken) {
  struct Case {
    std::string what;
    std::array<Vertex, 3> corners;
    std::function<void(CaptureOptions&)> options;
    bool taken;
  };
  // Area cells 10..11 by 10..11: x and z from -1728 up to -1664.
  const auto tri = [](std::int16_t cx, std::int16_t y, std::int16_t cz) {
    return std::array<Vertex, 3>{Vertex{static_cast<std::int16_t>(cx - 3), y, cz},
                                 Vertex{static_cast<std::int16_t>(cx + 3), y, cz},
                                 Vertex{cx, y, static_cast<std::int16_t>(cz + 3)}};
  };
  // Leaves the ground to capture, which falls back to 0 when it finds no floor.
  const auto none = [](CaptureOptions&) {};
  const auto ground0 = [](CaptureOptions& o) { o.ground = 0; };
  const std::vector<Case> cases = {
      {"centre inside", tri(-1700, 0, -1700), ground0, true},
      {"centre on the far x edge", tri(-1664, -9, -1700), ground0, false},
      {"centre on the far x edge, edges inclusive", tri(-1664, -9, -1700),
       [](CaptureOptions& o) {
         o.ground = 0;
         o.edges_inclusive = true;
       },
       true},
      {"centre on the near edge", tri(-1728, -9, -1729), ground0, true},
      {"2 above the ground, skipping the ground", tri(-1700, -2, -1700),
       [](CaptureOptions& o) {
         // Up to 2 units off still counts as lying on the ground, so -2 is dropped here and -3 is
         // kept in the next case.
         o.ground = 0;
         o.skip_ground = true;
       },
       false},
      {"3 above the ground, skipping the ground", tri(-1700, -3, -1700),
       [](CaptureOptions& o) {
         o.ground = 0;
         o.skip_ground = true;
       },
       true},
      {"inside the band", tri(-1700, -30, -1700),
       [](CaptureOptions& o) {
         // Both ends belong to the band: y -30 is 30 above the ground and taken, while -31 in the
         // next case is 31 above and isn't.
         o.ground = 0;
         o.band = std::pair<std::int16_t, std::int16_t>{10, 30};
       },
       true},
      {"above the band", tri(-1700, -31, -1700),
       [](CaptureOptions& o) {
         o.ground = 0;
         o.band = std::pair<std::int16_t, std::int16_t>{10, 30};
       },
       false},
      {"untextured with a CLUT filter", tri(-1700, -9, -1700),
       [](CaptureOptions& o) {
         o.ground = 0;
         // The list holds 0, but an untextured polygon is left out before its clut field is
         // compared.
         o.cluts = {0};
       },
       false},
      {"the ground by the ring, none found", tri(-1700, 0, -1700), none, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChunkMeshBuilder b(7);
    b.triangle(b.group(), c.corners);
    CaptureOptions options;
    c.options(options);
    const auto r = capture_prefab(b.model(), 7, {10, 10, 11, 11}, "x", options, nullptr);
    // With its one polygon left out, capture fails as empty, so has_value tells whether it was
    // taken.
    EXPECT_EQ(r.has_value(), c.taken);
    if (r) {
      EXPECT_EQ(r->prims.size(), 1u);
    }
  }
}

TEST(CapturePrefab, PoolHeightsAndRecord) {
  ChunkMeshBuilder b(7);
  const std::size_t g = b.group();
  b.quad(g, {Vertex{-1700, -40, -1700}, Vertex{-1680, -40, -1700}, Vertex{-1700, -60, -1700},
             Vertex{-1680, -60, -1700}});
  // A second polygon on two of the same pool entries.
  edit::ChunkPolygon tri = b.model().groups[g].polygons[0];
  tri.kind = 0;
  tri.corners = 3;
  // Two of the quad's corners and one new vertex. A triangle doesn't use its fourth index.
  tri.indices = {1, 3, b.vertex(-1690, -70, -1700), 0};
  b.model().groups[g].polygons.push_back(tri);
  b.model().heights[10 * 128 + 10] = 0xFFFF;
  b.model().heights[10 * 128 + 11] = static_cast<std::uint16_t>(-10);  // at the ground: Rel 1
  b.model().heights[11 * 128 + 10] = 96;
  CaptureOptions options;
  options.ground = -10;
  const auto r = capture_prefab(b.model(), 355, {10, 10, 11, 11}, "pair", options, nullptr);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  EXPECT_EQ(r->name, "pair");
  EXPECT_EQ(r->source_chunk, 355u);
  EXPECT_EQ(r->ground_y, -10);
  // Cell 10, 10 starts at x and z -1728 and the ground is -10, so (-1700, -40, -1700) becomes (28,
  // -30, 28). Seven corners make five entries because the two shared ones are stored once.
  EXPECT_EQ(r->pool, (std::vector<std::array<std::int16_t, 3>>{
                         {28, -30, 28}, {48, -30, 28}, {28, -50, 28}, {48, -50, 28}, {38, -60, 28}}));
  EXPECT_EQ(r->prims[1].prim.idx, (std::array<std::uint16_t, 4>{1, 3, 4, 0}));
  // Row by row. A height becomes its distance from the ground plus 1: 96 + 10 + 1 = 107, and the
  // untouched cell at 0 gives 11. 0xFFFF means blocked.
  EXPECT_EQ(r->heights, (std::vector<CellHeight>{CellHeight::blocked(), CellHeight::rel(1), CellHeight::rel(107),
                                                 CellHeight::rel(11)}));
  EXPECT_TRUE(r->category.empty());
  EXPECT_FALSE(r->stock || r->design);
}

// Two textured triangles over parts of the own page; what tiles they make.
TEST(CapturePrefab, TilesFromOverlappingRectangles) {
  struct Case {
    std::string what;
    std::array<std::uint8_t, 4> a, b;  // u0, v0, u1, v1 of each
    std::uint16_t clut_b;
    // Width and height of the tiles, in the order capture stores them.
    std::vector<std::array<std::uint16_t, 2>> sizes;
  };
  const std::uint16_t w0 = 8 | 480 << 6, w1 = 8 | 481 << 6;  // slots 0 and 1 of a 16-colour-wide block
  // Bounds are inclusive: 0..9 and 5..19 join to 0..19, 20 wide; 0..9 and 9..12 share column 9 and
  // join to 13; 0..9 and 10..12 just touch and stay two tiles. A different CLUT keeps even
  // overlapping rectangles apart.
  const std::vector<Case> cases = {
      {"overlapping, one CLUT", {0, 0, 9, 9}, {5, 5, 19, 12}, w0, {{20, 13}}},
      {"sharing one texel column", {0, 0, 9, 9}, {9, 0, 12, 3}, w0, {{13, 10}}},
      {"apart", {0, 0, 9, 9}, {10, 0, 12, 3}, w0, {{10, 10}, {3, 4}}},
      {"overlapping, two CLUTs", {0, 0, 9, 9}, {5, 5, 19, 12}, w1, {{10, 10}, {15, 8}}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ChunkMeshBuilder b(7);
    testing::fill_palette_slot(b.model(), 0, 1);
    testing::fill_palette_slot(b.model(), 1, 2);
    const std::size_t g = b.group();
    const auto add = [&](const std::array<std::uint8_t, 4>& r, std::uint16_t clut) {
      b.triangle(g, {Vertex{-1700, -20, -1700}, Vertex{-1690, -20, -1700}, Vertex{-1700, -30, -1700}},
                 MeshStyle{true, clut, b.own_tpage()});
      auto& p = b.model().groups[g].polygons.back();
      // The corners (u0, v0), (u1, v0) and (u1, v1) are enough to span the full rectangle.
      p.uv = {static_cast<std::uint16_t>(r[0] | r[1] << 8), static_cast<std::uint16_t>(r[2] | r[1] << 8),
              static_cast<std::uint16_t>(r[2] | r[3] << 8), 0};
    };
    add(c.a, w0);
    add(c.b, c.clut_b);
    CaptureOptions options;
    options.ground = 0;
    const auto r = capture_prefab(b.model(), 7, {10, 10, 11, 11}, "x", options, nullptr);
    ASSERT_TRUE(r.has_value()) << r.error().message;
    std::vector<std::array<std::uint16_t, 2>> sizes;
    for (const Tile& t : r->tiles) sizes.push_back({t.w, t.h});
    EXPECT_EQ(sizes, c.sizes);
    // A polygon whose rectangle was merged into a larger one must still find its tile.
    for (const PrefabPrim& p : r->prims) EXPECT_TRUE(p.tile.has_value());
  }
}

TEST(CapturePrefab, TileOrigins) {
  // The own page of a new-area layout: 512 rows from VRAM row 0.
  ChunkMeshBuilder b(7);
  edit::normalise_texture_page(b.model());
  const std::uint16_t word = testing::fill_palette_slot(b.model(), 0, 4);
  const std::size_t g = b.group();
  const auto add = [&](std::uint16_t tpage, std::uint8_t v0, std::uint8_t v1) {
    b.triangle(g, {Vertex{-1700, -20, -1700}, Vertex{-1690, -20, -1700}, Vertex{-1700, -30, -1700}},
               MeshStyle{true, word, tpage});
    b.model().groups[g].polygons.back().uv = {static_cast<std::uint16_t>(4 | v0 << 8),
                                              static_cast<std::uint16_t>(11 | v0 << 8),
                                              static_cast<std::uint16_t>(4 | v1 << 8), 0};
  };
  // The same page column in its upper and lower 256 rows; v alone can't tell the two apart.
  const std::uint16_t upper = b.own_tpage(), lower = static_cast<std::uint16_t>(b.own_tpage() | 0x10);
  add(upper, 250, 255);  // page rows 250..255
  add(lower, 100, 107);  // page rows 356..363
  CaptureOptions options;
  options.ground = 0;
  const auto r = capture_prefab(b.model(), 7, {10, 10, 11, 11}, "x", options, nullptr);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  ASSERT_EQ(r->tiles.size(), 2u);
  EXPECT_EQ(r->tiles[0].origin, (TileOrigin{upper, 4, 250, word}));
  // Image row 356 goes back to v 100 with bit 0x10 set, as a polygon would name it.
  EXPECT_EQ(r->tiles[1].origin, (TileOrigin{lower, 4, 100, word}));
  // v 107 against the tile's first row is (107 - 356) & 0xFF = 7, and u 4 becomes 0.
  EXPECT_EQ(r->prims[1].prim.uv[2], (std::array<std::uint8_t, 2>{0, 7}));
  EXPECT_EQ(r->tiles[1].h, 8);
}

TEST(CapturePrefab, SharedPagesWithAndWithoutVideoMemory) {
  ChunkMeshBuilder b(7);
  const std::size_t g = b.group();
  // Row 490, x 48, where the palette is written further down.
  const std::uint16_t word = 3 | 490 << 6;
  b.triangle(g, {Vertex{-1700, -20, -1700}, Vertex{-1690, -20, -1700}, Vertex{-1700, -30, -1700}},
             MeshStyle{true, word, 0x0008});
  b.model().groups[g].polygons.back().uv = {static_cast<std::uint16_t>(4 | 20 << 8),
                                            static_cast<std::uint16_t>(7 | 20 << 8),
                                            static_cast<std::uint16_t>(4 | 23 << 8), 0};
  CaptureOptions options;
  options.ground = 0;
  // Without video memory the texels are out of reach. The polygon is still captured, with its
  // tpage and CLUT word but no tile, and placing counts it under shared_texture.
  const auto bare = capture_prefab(b.model(), 7, {10, 10, 11, 11}, "x", options, nullptr);
  ASSERT_TRUE(bare.has_value());
  EXPECT_TRUE(bare->tiles.empty());
  EXPECT_FALSE(bare->prims[0].tile.has_value());
  edit::ChunkModel blank = edit::new_blank_chunk(7);
  EXPECT_EQ(place_prefab_fresh_cache(blank, *bare, {0, 0, 3, 3, 0})->shared_texture, 1u);

  vram::Vram image;
  // Page 8 starts at column 512 and a word holds four texels, so u 4..7 is word 513. The lowest
  // four bits come first, which makes 0x4321 read "1234" in each of the 4 rows.
  for (std::uint32_t r = 20; r < 24; ++r) image.set(513, r, 0x4321);
  for (std::uint32_t k = 0; k < 16; ++k) image.set(48 + k, 490, static_cast<std::uint16_t>(100 + k));
  const auto tiled = capture_prefab(b.model(), 7, {10, 10, 11, 11}, "x", options, &image);
  ASSERT_TRUE(tiled.has_value());
  ASSERT_EQ(tiled->tiles.size(), 1u);
  EXPECT_EQ(tiled->tiles[0].pixels, "1234123412341234");
  EXPECT_EQ(tiled->tiles[0].palette.front(), 100);
  EXPECT_EQ(tiled->tiles[0].origin, (TileOrigin{8, 4, 20, word}));
}

TEST(CapturePrefab, ObjectsModeTakesPropsCentredInTheArea) {
  const edit::ChunkModel source = testing::stacked_pieces_chunk(40);
  CaptureOptions options;
  options.objects = true;
  // The tall block spans x and z 0..400: centre 200, in cell 70.
  const auto r = capture_prefab(source, 7, {70, 70, 70, 70}, "block", options, nullptr);
  ASSERT_TRUE(r.has_value()) << r.error().message;
  // The area passed in picks the prop, and the result covers the prop's own box: 0 falls in cell
  // 64, and 400 as a far edge in (400 + 2047) >> 5 = 76.
  EXPECT_EQ(r->area, (CellRect{64, 64, 76, 76}));
  EXPECT_EQ(r->ground_y, 0);
}

TEST(CapturePrefab, TheFirstMatchingClutMapPairDecides) {
  const edit::ChunkModel source = testing::kit_source_chunk(1, 2);
  const std::uint16_t slot0 = 8 | 480 << 6, slot1 = 8 | 481 << 6;
  CaptureOptions options;
  options.skip_ground = true;
  // Both pairs match slot 0. If the later one won, the palette would stay that of slot 0.
  options.clut_map = {{slot0, slot1}, {slot0, slot0}};
  const auto r = capture_prefab(source, 7, kSourceArea, "x", options, nullptr);
  ASSERT_TRUE(r.has_value());
  ASSERT_EQ(r->tiles.size(), 1u);
  EXPECT_EQ(r->tiles[0].origin->clut, slot1);
  // Slot 1 is the second row of a 16-wide block, so it starts at entry 16.
  EXPECT_EQ(r->tiles[0].palette[0], source.page.clut->entries[16]);
  // The map reaches the tile alone; the polygon keeps the word it had in the chunk.
  EXPECT_EQ(r->prims[0].prim.clut, slot0);
}

}  // namespace
}  // namespace tw::core::kit
