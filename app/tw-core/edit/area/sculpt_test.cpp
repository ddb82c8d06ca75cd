/*
 * Checks sculpting from refusal to result: error texts and range limits, uniform rises and drops,
 * the rounding of walk cells, and a hand-built chunk where rigid, fixed and terrain polygons share
 * vertices. Most expectations are worked out by hand from a flat ground chunk whose vertices start
 * at y -128 and whose land cells start at -129. Several tests also encode the sculpted model, to
 * show that the result still fits the chunk format.
 */
#include "tw-core/edit/area/sculpt.hpp"

#include <random>

#include <gtest/gtest.h>

#include "tw-core/edit/area/chunk_ops.hpp"

namespace tw::core::edit {
namespace {

SculptMap flat_map(std::int16_t v) { return SculptMap{std::vector<std::int16_t>(kSculptPoints, v)}; }

// Uses the same kind and code that build_tile_quad gives a tile without a texture. Passing the
// last index twice makes a quad that covers only a triangle.
ChunkPolygon sculpt_quad(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
  ChunkPolygon p;
  p.kind = 2;
  p.code = 0x28;
  p.corners = 4;
  p.indices = {a, b, c, d};
  return p;
}

TEST(Sculpt, Messages) {
  struct Case {
    SculptMap map;
    const char* code;
    const char* message;
  };
  // Two bad points in one map: the message must name 2049, the first in index order, and not the
  // larger -3000.
  SculptMap high = flat_map(0);
  high.points[40] = 2049;
  high.points[41] = -3000;
  SculptMap low = flat_map(0);
  low.points[7] = -2049;
  const Case cases[] = {
      {SculptMap{std::vector<std::int16_t>(1088, 0)}, "SCULPT_SIZE",
       "A sculpt map has 1089 points (33 × 33); this one has 1088."},
      {high, "SCULPT_RANGE", "A point rises 2049; the most is ±2048."},
      {low, "SCULPT_RANGE", "A point rises -2049; the most is ±2048."},
  };
  for (const auto& c : cases) {
    ChunkModel m = new_flat_ground_chunk(1);
    const ChunkModel before = m;
    const auto r = apply_sculpt_map(m, c.map, {});
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, c.code);
    EXPECT_EQ(r.error().message, c.message);
    // Equality with the copy shows that the map is refused before anything is written.
    EXPECT_EQ(m, before);
  }
  // Both limits are inclusive, so 2048 and -2048 in one map must pass.
  SculptMap edge = flat_map(2048);
  edge.points[3] = -2048;
  ChunkModel m = new_flat_ground_chunk(1);
  EXPECT_TRUE(apply_sculpt_map(m, edge, {}));
}

TEST(Sculpt, FlatMaps) {
  ChunkModel m = new_flat_ground_chunk(1);
  const ChunkModel before = m;
  // A map of zeros returns early with an empty report.
  EXPECT_EQ(apply_sculpt_map(m, flat_map(0), {}), SculptReport{});
  EXPECT_EQ(m, before);

  const auto r = apply_sculpt_map(m, flat_map(64), {});
  ASSERT_TRUE(r);
  // All 81 vertices rise, and 126 × 126 cells change. Cell 0 holds 0, above the -2 limit, and so
  // stays.
  EXPECT_EQ(*r, (SculptReport{81, 0, 126 * 126, 0}));
  for (const auto& v : m.vertices) EXPECT_EQ(v.y, -192);
  // 64 is four whole steps of 16, so the cell moves by exactly 64, from -129 to -193.
  EXPECT_EQ(static_cast<std::int16_t>(m.heights[5 * 128 + 5]), -193);
  EXPECT_EQ(m.heights[0], 0);
  EXPECT_EQ(m.groups[0].centre[1], -192);
  EXPECT_TRUE(encode_chunk_sections(m));

  // Lowering by 200 stops the walk cells at -2.
  ChunkModel low = new_flat_ground_chunk(1);
  const auto lr = apply_sculpt_map(low, flat_map(-200), {});
  ASSERT_TRUE(lr);
  // -200 rounds to -208 for cells, which would take -129 to 79, so each changed cell is clamped.
  // Vertices have no such stop and move by the exact 200, from -128 to 72.
  EXPECT_EQ(lr->clamped, 126u * 126u);
  EXPECT_EQ(static_cast<std::int16_t>(low.heights[5 * 128 + 5]), -2);
  for (const auto& v : low.vertices) EXPECT_EQ(v.y, 72);
}

TEST(Sculpt, CellSteps) {
  struct Case {
    std::int16_t rise;
    std::int16_t want;
  };
  // Halves round away from zero in both directions: 8 / 16 moves one step up to -145, -8 / 16 one
  // step down to -113, and 24 / 16 two steps to -161. A rise of 7 or -7 moves nothing.
  for (const Case c : {Case{7, -129}, Case{8, -145}, Case{-7, -129}, Case{-8, -113}, Case{24, -161}}) {
    ChunkModel m = new_flat_ground_chunk(1);
    m.heights[300] = static_cast<std::uint16_t>(static_cast<std::int16_t>(-1));  // water keeps its value
    ASSERT_TRUE(apply_sculpt_map(m, flat_map(c.rise), {}));
    EXPECT_EQ(static_cast<std::int16_t>(m.heights[5 * 128 + 5]), c.want) << c.rise;
    EXPECT_EQ(static_cast<std::int16_t>(m.heights[300]), -1);
  }
}

TEST(Sculpt, OnePointAndPieces) {
  ChunkModel m = new_blank_chunk(2);
  normalise_texture_page(m);
  m.vertices = {{0, -128, 0}, {64, -128, 0}, {128, -128, 0}, {0, -128, 64},                 // terrain
                {-10, -300, -10}, {10, -300, -10}, {-10, -300, 10}, {10, -300, 10},       // rigid piece
                {30, -300, 30}, {64, -128, 64}};                                          // shares 9 with terrain
  m.groups.resize(2);
  m.groups[0].polygons = {sculpt_quad(3, 9, 0, 1), sculpt_quad(0, 1, 2, 2)};
  m.groups[1].polygons = {sculpt_quad(4, 5, 6, 7), sculpt_quad(7, 8, 9, 9), sculpt_quad(4, 5, 6, 6)};
  SculptMap map = flat_map(0);
  // Grid point (16, 16) lies at world (0, 0), and its rise fades to nothing 128 units away along x
  // and z.
  map.points[16 * 33 + 16] = 100;
  // Piece 0: group 1's first two polygons, centred at (10, 10); piece 1 is fixed.
  ChunkPiece rigid;
  rigid.polygons = {{1, 0}, {1, 1}};
  // The box centre is (-10 + 30) / 2 = 10 on both x and z; the y values play no part in the delta.
  rigid.min = {-10, -300, -10};
  rigid.max = {30, -128, 30};
  ChunkPiece fixed;
  fixed.polygons = {{1, 2}};
  fixed.fixed = true;
  const std::vector<ChunkPiece> pieces{rigid, fixed};
  const auto r = apply_sculpt_map(m, map, pieces);
  ASSERT_TRUE(r);
  EXPECT_EQ(m.vertices[0].y, -228);  // 100 at the point
  EXPECT_EQ(m.vertices[1].y, -178);  // 50
  EXPECT_EQ(m.vertices[2].y, -128);  // 0
  // The fixed piece's polygon uses 4, 5 and 6: they bend, so 7 alone keeps
  // the rigid delta at (10, 10) (round(100 * 0.921875²) = 85); 8 is only in
  // the rigid piece: 85 too; 9 is shared with terrain and bends (25).
  const float at_center = sculpt_height_at(map.points, 10, 10);
  EXPECT_EQ(static_cast<int>(std::round(at_center)), 85);
  EXPECT_EQ(m.vertices[7].y, -385);
  // Vertex 8 is the telling one: sampled at its own place (30, 30) it would rise 59, so 85 can
  // only come from the piece.
  EXPECT_EQ(m.vertices[8].y, -385);
  EXPECT_EQ(m.vertices[9].y, -128 - 25);
  EXPECT_EQ(m.vertices[4].y, -300 - static_cast<int>(std::round(sculpt_height_at(map.points, -10, -10))));
  // The fixed piece is not counted, though its vertices move with the surface.
  EXPECT_EQ(r->pieces, 1u);
  // Of the ten vertices only number 2 stays, as it lies a full 128 units from the raised point.
  EXPECT_EQ(r->vertices, 9u);
  EXPECT_TRUE(encode_chunk_sections(m));
}

TEST(Sculpt, EveryResultEncodes) {
  // The fixed seed makes each run use the same maps, so a failing run number can be repeated.
  std::mt19937 rng(225);
  for (int run = 0; run < 10; ++run) {
    ChunkModel m = new_flat_ground_chunk(static_cast<std::uint32_t>(run));
    SculptMap map = flat_map(0);
    // The remainder runs from 0 to 4096, so points cover -2048 to 2048, both limits included, and
    // no map is refused for its range.
    for (auto& p : map.points) p = static_cast<std::int16_t>(static_cast<int>(rng() % 4097) - 2048);
    ASSERT_TRUE(apply_sculpt_map(m, map, {}));
    EXPECT_TRUE(encode_chunk_sections(m)) << run;
  }
}

}  // namespace
}  // namespace tw::core::edit
