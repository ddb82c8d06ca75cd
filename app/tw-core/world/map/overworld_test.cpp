/*
 * Checks the scene builder on hand-made meshes, then the packed reply byte by byte. Small helpers
 * make polygons, chunks and squares, and read little-endian numbers back out of the reply. One
 * test goes the whole way from a built disc image through the chunk list to the blob; another
 * packs hand-written records and compares them with bytes stored as hex text. The offsets in the
 * tests follow the order header, records, vertices, indices, edges, so a change to the layout has
 * to be made here as well.
 */
#include "tw-core/world/map/overworld.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>

#include "tw-core/fs/open_disc.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/testing/opened_disc.hpp"

namespace tw::core::world {
namespace {

ChunkPolygon polygon(std::array<std::uint16_t, 4> idx, std::uint8_t corners) {
  ChunkPolygon p;
  p.indices = idx;
  p.corners = corners;
  p.kind = corners == 4 ? 2 : 0;
  p.code = corners == 4 ? 0x28 : 0x20;
  return p;
}

Bytes chunk_of(std::vector<Vertex> vertices, std::vector<ChunkPolygon> polygons) {
  testing::ChunkSpec spec;
  spec.vertices = std::move(vertices);
  // Without polygons no group is added, so the vertices belong to no mesh.
  if (!polygons.empty()) spec.groups.push_back({std::move(polygons), {0, 0, 0}});
  return testing::chunk_file(spec);
}

// A quad over the whole chunk at height y.
std::vector<Vertex> square(std::int16_t y, std::int16_t half = 2048) {
  // The corners go row by row, the zigzag order in which the builder splits a quad. Negating
  // promotes to int, hence the casts inside the braces.
  return {{static_cast<std::int16_t>(-half), y, static_cast<std::int16_t>(-half)},
          {half, y, static_cast<std::int16_t>(-half)},
          {static_cast<std::int16_t>(-half), y, half},
          {half, y, half}};
}

std::uint32_t u32_at(const Bytes& b, std::size_t at) {
  // The top byte is widened before its shift, since 128 or more shifted by 24 doesn't fit a signed
  // int.
  return b[at] | (b[at + 1] << 8) | (b[at + 2] << 16) | (std::uint32_t{b[at + 3]} << 24);
}
std::uint16_t u16_at(const Bytes& b, std::size_t at) { return static_cast<std::uint16_t>(b[at] | (b[at + 1] << 8)); }

TEST(Overworld, CompactsTheMesh) {
  std::vector<Vertex> v(8);
  v[3] = {30, -1, 3};
  v[7] = {70, -5, 7};
  // Vertex 7 is met first and becomes 0, vertex 3 becomes 1. The fourth index isn't read for a
  // triangle, so vertex 0 is left out.
  const auto c = build_overworld_scene(5, chunk_of(v, {polygon({7, 3, 7, 0}, 3)}));
  ASSERT_TRUE(c);
  EXPECT_EQ(c->vertices, (std::vector<std::array<std::int16_t, 3>>{{70, -5, 7}, {30, -1, 3}}));
  EXPECT_EQ(c->tris, (std::vector<std::array<std::uint16_t, 3>>{{0, 1, 0}}));
  EXPECT_EQ(c->bbox, (std::array<std::int16_t, 6>{30, -5, 3, 70, -1, 7}));
  // The mesh starts at x = 30 and doesn't reach the middle, so ground falls back to the vertex
  // heights.
  EXPECT_EQ(c->groundFound, 0);
  EXPECT_EQ(c->ground, -1);  // the median of -5, -1
  EXPECT_FALSE(build_overworld_scene(5, Bytes(100, 0)));
}

TEST(Overworld, GroundAndEdges) {
  struct Case {
    const char* name;
    Bytes chunk;
    std::int16_t ground;
    std::uint8_t found;
    std::int16_t edge_sample;  // every sample of every edge
  };
  auto two = square(-10);
  // The smaller square's corners become vertices 4 to 7, which the second quad of "two surfaces"
  // uses.
  for (const Vertex& v : square(-40, 512)) two.push_back(v);
  const std::vector<Case> cases = {
      {"none", chunk_of({}, {}), 0, 0, kNoGround},
      {"whole", chunk_of(square(-10), {polygon({0, 1, 2, 3}, 4)}), -10, 1, -10},
      // Over the middle the higher surface (smaller y) wins; the edges see the lower one only.
      {"two surfaces", chunk_of(two, {polygon({0, 1, 2, 3}, 4), polygon({4, 5, 6, 7}, 4)}), -40, 1, -10},
      // Only a middle square: nothing at the edges.
      {"middle", chunk_of(square(-7, 100), {polygon({0, 1, 2, 3}, 4)}), -7, 1, kNoGround},
  };
  for (const Case& c : cases) {
    const auto built = build_overworld_scene(3, c.chunk);
    ASSERT_TRUE(built) << c.name;
    EXPECT_EQ(built->ground, c.ground) << c.name;
    EXPECT_EQ(built->groundFound, c.found) << c.name;
    for (const auto& edge : built->edges) {
      // For "whole" this includes the samples at the very corners, so a point on a triangle's
      // border counts as covered.
      EXPECT_EQ(edge, std::vector<std::int16_t>(kEdgeSamples, c.edge_sample)) << c.name;
    }
  }
}

TEST(Overworld, BlobOf324Records) {
  // Just chunk 1 gets a mesh; the other records must come out empty yet present.
  auto built = testing::DiscBuilder().chunk(1, chunk_of(square(-10), {polygon({0, 1, 2, 0}, 3)})).build();
  auto disc = testing::open_built_disc(built);
  ASSERT_TRUE(disc);
  const overlay::StagedFiles staged;
  const WorldSource source{{disc->image, *disc->table, &staged}, disc->exe};
  const auto chunks = build_overworld_chunks(source);
  ASSERT_EQ(chunks.size(), 324u);
  // One thread must give the same list as the default count.
  EXPECT_EQ(build_overworld_chunks(source, 1), chunks);
  const Bytes blob = write_overworld_blob(chunks);
  // One triangle: V 3, I 3 (odd, so one padding word).
  ASSERT_EQ(blob.size(), 32 + 1080 * 324 + 8 * 3 + 4 * 2);
  EXPECT_EQ(std::string(blob.begin(), blob.begin() + 4), "TWOW");
  EXPECT_EQ(u16_at(blob, 4), 1);
  EXPECT_EQ(u16_at(blob, 6), 324);
  EXPECT_EQ(u32_at(blob, 8), 3u);
  EXPECT_EQ(u32_at(blob, 12), 3u);
  EXPECT_EQ(u16_at(blob, 16), 129);
  EXPECT_EQ(u16_at(blob, 18), 32);
  struct Placed {
    std::uint16_t id;
    std::uint8_t gx, gy;
  };
  // The ids take the start, an odd neighbour that sits one half-step on, the end of the first row,
  // the start of the second and the last chunk.
  for (const Placed& p : std::initializer_list<Placed>{{0, 0, 0}, {1, 1, 1}, {35, 35, 1}, {36, 0, 2}, {323, 35, 17}}) {
    const std::size_t at = 32 + 48 * std::size_t{p.id};
    EXPECT_EQ(u16_at(blob, at), p.id);
    EXPECT_EQ(blob[at + 2], p.gx) << p.id;
    EXPECT_EQ(blob[at + 3], p.gy) << p.id;
    EXPECT_EQ(static_cast<std::int32_t>(u32_at(blob, at + 4)), p.gx * 2048) << p.id;
    EXPECT_EQ(static_cast<std::int32_t>(u32_at(blob, at + 8)), -p.gy * 4096) << p.id;
  }
  // Chunk 1's record, vertices, indices, the padding word, then chunk 0's first edge sample.
  const std::size_t rec1 = 32 + 48;
  EXPECT_EQ(u32_at(blob, rec1 + 16), 3u);  // vertexCount
  EXPECT_EQ(u32_at(blob, rec1 + 28), 1u);  // tris
  // Chunk 2 has no vertices, but its start still counts the three of chunk 1.
  EXPECT_EQ(u32_at(blob, 32 + 48 * 2 + 12), 3u);  // chunk 2's firstVertex
  const std::size_t verts = 32 + 48 * 324;
  EXPECT_EQ(static_cast<std::int16_t>(u16_at(blob, verts)), -2048);
  EXPECT_EQ(u16_at(blob, verts + 6), 1);  // the chunk id
  const std::size_t indices = verts + 8 * 3;
  EXPECT_EQ(u16_at(blob, indices + 2), 1);
  // Three indices end at byte 6; the padding word brings the edges to byte 8.
  EXPECT_EQ(u16_at(blob, indices + 6), 0);  // padding
  EXPECT_EQ(static_cast<std::int16_t>(u16_at(blob, indices + 8)), kNoGround);
}

// The page's reader is tested against the same bytes: three chunks, an odd
// index count, a border sample on the first edge of one and the last of another.
TEST(Overworld, BlobMatchesThePagesCaseFile) {
  const auto edges = [](std::size_t edge, std::size_t sample, std::int16_t v) {
    std::array<std::vector<std::int16_t>, 4> out;
    for (auto& e : out) e.assign(kEdgeSamples, kNoGround);
    // Passing kNoGround leaves all four edges without a sample.
    if (v != kNoGround) out[edge][sample] = v;
    return out;
  };
  const std::vector<OverworldChunk> chunks = {
      {{{1, -2, 3}, {4, 5, 6}, {-7, 8, -9}}, {}, {{0, 1, 2}}, edges(0, 0, -5), 35, {-7, -2, -9, 4, 8, 6}, -2, 1},
      {{{0, 0, 0}, {10, 0, 0}, {0, 0, 10}, {10, 0, 10}}, {{0, 1, 2, 3}}, {}, edges(3, 128, 7), 36,
       {0, 0, 0, 10, 0, 10}, 0, 0},
      empty_overworld_chunk(323),
  };
  std::ifstream file(TW_OVERWORLD_SCENE_CASE);
  ASSERT_TRUE(file) << TW_OVERWORLD_SCENE_CASE;
  std::string hex;
  for (std::string line; std::getline(file, line);) hex += line;
  Bytes expected;
  // Lines were joined first, so a byte's two digits may stand on different lines. A lone last
  // digit is ignored.
  for (std::size_t i = 0; i + 1 < hex.size(); i += 2) {
    expected.push_back(static_cast<std::uint8_t>(std::stoi(hex.substr(i, 2), nullptr, 16)));
  }
  // Ids 35 and 36 end one map row and start the next, and the empty chunk 323 adds a record
  // without any vertices.
  EXPECT_EQ(write_overworld_blob(chunks), expected);
}

}  // namespace
}  // namespace tw::core::world
