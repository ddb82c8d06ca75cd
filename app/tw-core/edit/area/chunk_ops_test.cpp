/*
 * Checks the chunk helpers on small hand-built models, with expected values worked out from the
 * grid: cell centres are 32 units apart starting at -2032, and a baked height is the floor's y
 * minus one. The bake tests follow a mesh through its samples to the final heights. Others encode
 * a model, and one parses it back to compare clamped_height_cells with what the writer stores.
 */
#include "tw-core/edit/area/chunk_ops.hpp"

#include <gtest/gtest.h>

#include <cmath>

namespace tw::core::edit {
namespace {

// Corners 1 and 2 form the diagonal along which sampling splits the quad, so the argument order
// matters.
ChunkPolygon quad(std::uint16_t a, std::uint16_t b, std::uint16_t c, std::uint16_t d) {
  ChunkPolygon p;
  p.kind = 2;
  p.corners = 4;
  p.code = 0x28;
  p.indices = {a, b, c, d};
  return p;
}

// A square quad from (x0, z0) to (x1, z1) at height y (corners 0 1 / 2 3).
void add_level_quad(ChunkModel& m, std::int16_t x0, std::int16_t z0, std::int16_t x1, std::int16_t z1, std::int16_t y) {
  // Taken before the pushes, so the indices stay right when the model already holds vertices.
  const auto base = static_cast<std::uint16_t>(m.vertices.size());
  m.vertices.push_back({x0, y, z0});
  m.vertices.push_back({x1, y, z0});
  m.vertices.push_back({x0, y, z1});
  m.vertices.push_back({x1, y, z1});
  m.groups.push_back({{quad(base, base + 1, base + 2, base + 3)}, {}});
}

TEST(ChunkOps, BlankChunkPagePlacesBySlot) {
  // The fifth id repeats the first slot, since 4 & 3 is 0.
  const std::uint16_t image_x[] = {640, 704, 768, 832, 640};
  const std::uint16_t clut_x[] = {32, 64, 96, 128, 32};
  for (std::uint32_t id = 0; id < 5; ++id) {
    const ChunkModel m = new_blank_chunk(id);
    EXPECT_EQ(m.page.image_rect, (PageRect{image_x[id], 0, 64, 256}));
    EXPECT_EQ(m.page.clut->rect, (PageRect{clut_x[id], 480, 16, 16}));
    EXPECT_EQ(m.page.clut->entries.size(), 256u);
    EXPECT_EQ(m.page.image.size(), 32768u);
  }
  // A chunk without groups still encodes: its first word is 0 and its mesh measures 4.
  const Bytes file = encode_chunk(new_blank_chunk(1)).value();
  EXPECT_EQ(load_u32le(file.data()), 0u);
  EXPECT_EQ(measure_chunk(new_blank_chunk(1))->mesh, 4u);
}

TEST(ChunkOps, FlatGround) {
  const ChunkModel m = new_flat_ground_chunk(6);
  ASSERT_EQ(m.groups.size(), 64u);
  ASSERT_EQ(m.vertices.size(), 81u);
  EXPECT_EQ(m.vertices[80], (Vertex{2048, -128, 2048}));
  // Group 9 is row 1, column 1 of the 8 by 8 squares; its centre is 512 - 1792 = -1280 on both
  // axes.
  EXPECT_EQ(m.groups[9].polygons[0].indices, (std::array<std::uint16_t, 4>{19, 20, 10, 11}));
  EXPECT_EQ(m.groups[9].centre, (std::array<std::int16_t, 3>{-1280, -128, -1280}));
  EXPECT_EQ(m.heights[0], 0);
  // Cell 129 is row 1, column 1, the first one inside the zero border.
  EXPECT_EQ(m.heights[129], 0xFF7F);
  EXPECT_EQ(m.page.image_rect.h, 512);
  EXPECT_EQ(m.page.clut->rect, (PageRect{96, 480, 32, 16}));
  EXPECT_TRUE(encode_chunk(m).has_value());
}

TEST(ChunkOps, NormaliseTexturePage) {
  ChunkModel m = new_blank_chunk(0);
  m.page.clut->rect.h = 2;
  m.page.clut->entries.assign(32, 0);
  // Row 1, column 1 of a 16-wide palette; after widening it must sit at 32 + 1 = 33.
  m.page.clut->entries[17] = 0x7FFF;
  m.page.image_rect.y = 4;
  normalise_texture_page(m);
  EXPECT_EQ(m.page.image_rect.h, 256);  // y != 0: image left alone
  EXPECT_EQ(m.page.clut->rect, (PageRect{32, 480, 32, 16}));
  EXPECT_EQ(m.page.clut->entries[33], 0x7FFF);
  EXPECT_EQ(m.page.clut->entries.size(), 512u);

  ChunkModel z = new_blank_chunk(0);
  // A palette with no rows is still widened, to 512 zero entries.
  z.page.clut->rect.h = 0;
  z.page.clut->entries.clear();
  z.page.image_rect.h = 512;
  // The non-zero fill would reveal a resize or a clear of an image that is already 512 rows high.
  z.page.image.assign(65536, 1);
  normalise_texture_page(z);
  EXPECT_EQ(z.page.clut->entries, std::vector<std::uint16_t>(512, 0));
  EXPECT_EQ(z.page.clut->rect.w, 32);
  EXPECT_EQ(z.page.image, Bytes(65536, 1));
}

TEST(ChunkOps, RefreshGroupBounds) {
  ChunkModel m = new_blank_chunk(0);
  m.vertices = {{-3, 10, 5}, {0, 11, 6}, {-1, 12, 9}};
  // Index 900 is outside the three-vertex pool and must be ignored, not read.
  m.groups.push_back({{quad(0, 1, 2, 900)}, {7, 7, 7}});
  refresh_group_bounds(m, 0);
  // x spans -3..0, whose middle -1.5 is floored to -2; y spans 10..12 and z 5..9.
  EXPECT_EQ(m.groups[0].centre, (std::array<std::int16_t, 3>{-2, 11, 7}));
  // A group without polygons keeps the centre it had.
  m.groups.push_back({{}, {1, 2, 3}});
  refresh_group_bounds(m, 1);
  EXPECT_EQ(m.groups[1].centre, (std::array<std::int16_t, 3>{1, 2, 3}));
}

TEST(ChunkOps, EmptinessTests) {
  EXPECT_TRUE(all_u16_zero({}));
  EXPECT_FALSE(all_u16_zero(std::vector<std::uint16_t>{0, 1}));
  EXPECT_TRUE(all_words_zero({}));
  const std::vector<std::array<std::uint8_t, 4>> words = {{0, 9, 9, 9}, {0, 0, 0, 1}};
  EXPECT_TRUE(all_words_zero(words));
  EXPECT_FALSE(all_words_zero(std::vector<std::array<std::uint8_t, 4>>{{1, 0, 0, 0}}));
}

TEST(ChunkOps, ClampedHeightCellsAreTheCellsTheWriterZeroes) {
  // The filler is negative, so it can never be reported itself.
  std::vector<std::uint16_t> h(16384, static_cast<std::uint16_t>(-5));
  h[10] = 12;             // lone positive: clamped
  h[20] = h[21] = 12;     // a pair: kept
  // Cell 300 is row 2, column 44 and cell 172 is row 1, column 44: a vertical match does not save
  // either of them.
  h[300] = 12;            // equal neighbour only above (row 1 vs row 2)
  h[300 - 128] = 12;
  h[127] = 9;             // last column; the next list entry is row 1's first cell
  h[128] = 9;
  h[129] = 9;
  EXPECT_EQ(clamped_height_cells(h, 0, 16384), (std::vector<std::uint32_t>{10, 127, 172, 300}));
  EXPECT_EQ(clamped_height_cells(h, 11, 16384).front(), 127u);
  // The list ends right after the lone cell, so b is cut from 16384 to 11 and no right neighbour
  // is read.
  EXPECT_EQ(clamped_height_cells(std::span(h).first(11), 0, 16384), (std::vector<std::uint32_t>{10}));

  // The writer agrees: every clamped cell reads back as 0, the rest unchanged.
  ChunkModel m = new_blank_chunk(0);
  m.heights = h;
  ChunkModel back = parse_chunk(encode_chunk(m).value()).value();
  for (std::uint32_t c : clamped_height_cells(h, 0, 16384)) h[c] = 0;
  EXPECT_EQ(back.heights, h);
}

TEST(ChunkBake, LevelFloorsWallsAndRamps) {
  ChunkModel m = new_blank_chunk(0);
  add_level_quad(m, -2048, -2048, 2048, 2048, -128);
  auto baked = bake_walk_heights(m);
  // The quad reaches 16 units past the outermost centres, so even the border cells are baked.
  EXPECT_EQ(baked, std::vector<std::int16_t>(16384, -129));

  // A second floor higher up (y = -600) over part of the chunk wins there.
  add_level_quad(m, 0, 0, 512, 512, -600);
  baked = bake_walk_heights(m);
  // Cell (70, 70) has its centre at 208, inside 0..512; cell (10, 10) is at -1712, outside the
  // upper floor.
  EXPECT_EQ(baked[70 * 128 + 70], -601);
  EXPECT_EQ(baked[10 * 128 + 10], -129);

  ChunkModel w = new_blank_chunk(0);
  // A vertical wall: no samples.
  w.vertices = {{0, 0, 0}, {512, 0, 0}, {0, -512, 0}, {512, -512, 0}};
  w.groups.push_back({{quad(0, 1, 2, 3)}, {}});
  // A 50-degree ramp over x = -1024..-512: rise tan(50°) * 512.
  const auto rise = static_cast<std::int16_t>(std::lround(std::tan(50.0 * 3.14159265358979 / 180.0) * 512));
  w.vertices.push_back({-1024, 0, 0});
  w.vertices.push_back({-512, static_cast<std::int16_t>(-rise), 0});
  w.vertices.push_back({-1024, 0, 512});
  w.vertices.push_back({-512, static_cast<std::int16_t>(-rise), 512});
  w.groups.push_back({{quad(4, 5, 6, 7)}, {}});
  const auto samples = sample_chunk_surfaces(w);
  std::size_t total = 0;
  for (const auto& s : samples) total += s.size();
  // The ramp covers columns 32..47 and rows 64..79, 256 centres. The 16 on the quad's diagonal
  // belong to both triangles and count twice, giving 272.
  EXPECT_EQ(total, 16u * 16u * 1u + 16u);  // ramp cells only (16 x 16, one extra row on the diagonal)
  const auto& ramp = samples[70 * 128 + 40];
  ASSERT_FALSE(ramp.empty());
  // The cosine of 50 degrees is about 0.64, below the walkable limit, so the bake leaves these
  // cells at 0.
  EXPECT_LT(ramp[0].flatness, 0.7f);
  EXPECT_EQ(bake_walk_heights(w), std::vector<std::int16_t>(16384, 0));
}

TEST(ChunkBake, SharedEdgeAndRebake) {
  ChunkModel m = new_blank_chunk(0);
  // One quad whose diagonal (1, 2) passes through cell centres.
  m.vertices = {{-2048 + 16, -50, -2048 + 16}, {-2048 + 16 + 320, -50, -2048 + 16}, {-2048 + 16, -50, -2048 + 16 + 320},
                {-2048 + 16 + 320, -50, -2048 + 16 + 320}};
  m.groups.push_back({{quad(0, 1, 2, 3)}, {}});
  const auto samples = sample_chunk_surfaces(m);
  // Centres with column + row = 10 lie on the diagonal; cell (3, 1) sums to 4 and is in the first
  // triangle alone.
  EXPECT_EQ(samples[5 * 128 + 5].size(), 2u);  // on the diagonal
  EXPECT_EQ(samples[3 * 128 + 1].size(), 1u);
  EXPECT_TRUE(samples[0].front().underside);  // this winding faces the other way from the flat ground's

  ChunkModel copy = clone_chunk_model(m);
  // Identical meshes bake alike, so nothing is reported or written.
  EXPECT_TRUE(rebake_changed_cells(m, copy).empty());
  EXPECT_EQ(copy, m);
  ChunkModel moved = clone_chunk_model(m);
  // Only the copy moves; m keeps y = -50, so the bakes differ as -51 against -91.
  for (auto& v : moved.vertices) v.y = -90;
  const auto changed = rebake_changed_cells(m, moved);
  EXPECT_EQ(changed.size(), 121u);  // cells 0..10 of rows 0..10 (centres inside or on the edge)
  EXPECT_EQ(moved.heights[0], static_cast<std::uint16_t>(-91));
  // Column 20 is beyond the quad, bakes to 0 both times and is left alone.
  EXPECT_EQ(moved.heights[20], 0);
}

}  // namespace
}  // namespace tw::core::edit
