/*
 * Checks the chunk views against small chunks made in memory: the mesh summary and its JSON, the
 * fixed-size layer bytes, the texture picture and the search for a place to stand. Absent or
 * unusable input is tried beside good input, because these functions answer it with null, zeros or
 * none.
 */
#include "tw-core/world/map/chunk_views.hpp"

#include <gtest/gtest.h>

#include "tw-core/json/record.hpp"
#include "tw-core/testing/chunks.hpp"

namespace tw::core::world {
namespace {

TEST(ChunkViews, MeshReply) {
  testing::ChunkSpec spec;
  spec.vertices = {{-100, -5, 40}, {300, -9, 50}, {0, 0, 900}, {-700, 1, -20}};
  ChunkPolygon a;
  a.indices = {0, 1, 2, 0};
  ChunkPolygon b;
  b.indices = {3, 0, 1, 0};
  spec.groups.push_back({{a}, {1, 2, 3}});
  spec.groups.push_back({{}, {0, 0, 0}});
  spec.groups.push_back({{b}, {4, 5, 6}});
  const Bytes chunk = testing::chunk_file(spec);
  const auto geometry = decode_chunk_geometry(chunk);
  ASSERT_TRUE(geometry);
  const MeshReply reply = chunk_mesh_reply(*geometry, chunk);
  ASSERT_EQ(reply.groups.size(), 3u);
  EXPECT_EQ(reply.groups[0].centre, (std::array<std::int16_t, 3>{1, 2, 3}));
  // Group 0 has one polygon and group 1 none, so group 2 starts at polygon 1.
  EXPECT_EQ(reply.groups[2].first, 1u);
  // Group 0 spans x -100 to 300 and z 40 to 900, group 2 x -700 to 300 and z -20 to 50; this is
  // their union.
  EXPECT_EQ(reply.bbox, (std::array<std::int16_t, 4>{-700, -20, 300, 900}));
  EXPECT_EQ(reply.layerBytes, (std::array<std::uint32_t, 2>{chunk_sections_end(chunk).heights,
                                                            chunk_sections_end(chunk).zones}));
  const std::string text = json::to_text(chunk_mesh_reply(ChunkGeometry{}, chunk));
  EXPECT_TRUE(text.starts_with(R"({"groups":[],"bbox":null,"layerBytes":[)")) << text;
}

TEST(ChunkViews, LayersAreAlways49152Bytes) {
  testing::ChunkSpec spec;
  spec.heights = testing::height_layer(-8, 0, 0, 1, 1, -300);
  spec.zones[5] = 7;
  const Bytes chunk = testing::chunk_file(spec);
  const Bytes layers = chunk_layers_bytes(chunk);
  ASSERT_EQ(layers.size(), kLayersBytes);
  EXPECT_EQ(static_cast<std::int16_t>(layers[0] | (layers[1] << 8)), -300);
  EXPECT_EQ(static_cast<std::int16_t>(layers[2] | (layers[3] << 8)), -8);
  // The zones follow 16384 heights of two bytes.
  EXPECT_EQ(layers[32768 + 5], 7);
  // A new area read as zeros: heights 0, zones 0.
  const Bytes zeros = chunk_layers_bytes(Bytes(kChunkBytes, 0));
  ASSERT_EQ(zeros.size(), kLayersBytes);
  EXPECT_EQ(zeros, Bytes(kLayersBytes, 0));
  EXPECT_EQ(chunk_layers_bytes(Bytes{}).size(), kLayersBytes);
}

TEST(ChunkViews, PagePicture) {
  testing::ChunkSpec spec;  // a 4 × 4-word 4-bit page: 16 × 4 pixels
  for (std::size_t i = 0; i < spec.clut_entries.size(); ++i) {
    spec.clut_entries[i] = static_cast<std::uint16_t>(i ? 0x801F : 0);
  }
  // Both 4-bit halves of 0x11 are 1, so all 64 pixels use palette entry 1.
  spec.image = Bytes(32, 0x11);
  const Bytes chunk = testing::chunk_file(spec);
  const auto picture = chunk_page_picture(chunk, 0, 0);
  ASSERT_TRUE(picture);
  ASSERT_EQ(picture->size(), 8u + 16 * 4 * 4);
  // Width and height lead the reply as 32-bit little-endian numbers.
  EXPECT_EQ(Bytes(picture->begin(), picture->begin() + 8), (Bytes{16, 0, 0, 0, 4, 0, 0, 0}));
  EXPECT_EQ((*picture)[8 + 3], 255);  // palette entry 1: opaque red
  // Cut where the page would begin, the file has no page left to parse.
  EXPECT_FALSE(chunk_page_picture(Bytes(chunk.begin(), chunk.begin() + kPageOffset), 0, 0));
  EXPECT_FALSE(chunk_page_picture(Bytes(kChunkBytes, 0), 0, 0));
}

TEST(ChunkViews, StandSpots) {
  // Floor everywhere but a block with no floor around the middle.
  const Bytes open = testing::walk_layer_chunk(testing::height_layer(-8));
  const WalkMap floor = build_walk_map(400, open, {});
  EXPECT_EQ(find_stand_spot(floor, 100, -200), (StandSpot{100, -8, -200, false}));
  const auto clamped = find_stand_spot(floor, 5000, 0);
  ASSERT_TRUE(clamped);
  EXPECT_LE(clamped->x, 2047);
  // A range, since the spot may lie a little inside the border.
  EXPECT_GE(clamped->x, 2047 - 64);

  // With 128 cells over 4096 units a cell is 32 wide, so the hole reaches about 512 from the
  // middle, within the search radius of 1024.
  const Bytes holed = testing::walk_layer_chunk(testing::height_layer(-8, 48, 48, 80, 80, -1));
  const WalkMap hole = build_walk_map(400, holed, {});
  const auto moved = find_stand_spot(hole, 0, 0);
  ASSERT_TRUE(moved);
  EXPECT_TRUE(moved->moved);
  EXPECT_EQ(moved->h, -8);

  const Bytes none = testing::walk_layer_chunk(testing::height_layer(-1));
  EXPECT_EQ(find_stand_spot(build_walk_map(400, none, {}), 0, 0), std::nullopt);
}

}  // namespace
}  // namespace tw::core::world
