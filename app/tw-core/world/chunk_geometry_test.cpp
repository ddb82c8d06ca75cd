#include "tw-core/world/chunk_geometry.hpp"

#include <gtest/gtest.h>

#include <cstring>
#include <optional>
#include <vector>

#include "tw-core/testing/chunks.hpp"

namespace tw::core::world {
namespace {

namespace tt = tw::core::testing;

TEST(ChunkReaders, GroupLimitsAndListBounds) {
  EXPECT_TRUE(decode_chunk_geometry(tt::chunk_with_groups(400)).has_value());
  // Refused layouts carry no polygon sum; only a sum past the reader's cap does.
  EXPECT_EQ(decode_chunk_geometry(tt::chunk_with_groups(401)).error().polygons, std::nullopt);
  EXPECT_EQ(decode_chunk_geometry(tt::chunk_list_past_section()).error().polygons, std::nullopt);
  Bytes file = tt::chunk_list_past_section();
  // One packet fewer: the list now ends 39 bytes inside the section.
  store_u32le(file.data() + kGeometryBytes + 1 - 4 - 400, 9);
  auto geo = decode_chunk_geometry(file);
  ASSERT_TRUE(geo.has_value());
  EXPECT_EQ(geo->lists_end, kGeometryBytes + 1 - 40);
  EXPECT_EQ(geo->groups[0].lists[7], 9u);
  EXPECT_FALSE(decode_chunk_geometry(ByteSpan(file).first(kGeometryBytes - 1)).has_value());
}

TEST(ChunkReaders, PolygonTotalCountsASharedListForEachGroup) {
  struct Case {
    const char* name;
    std::vector<std::uint32_t> f3_per_group;
    std::optional<std::uint64_t> total;  // none: refused
  };
  std::vector<std::uint32_t> over(16, 4096);
  over.push_back(1);
  const std::vector<Case> cases = {
      {"one list", {5}, 5},
      {"65536 in all", std::vector<std::uint32_t>(16, 4096), 65536},
      {"65537 in all", over, std::nullopt},
      {"400 groups on one list", std::vector<std::uint32_t>(400, 13000), std::nullopt},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const Bytes file = tt::chunk_sharing_lists(c.f3_per_group);
    std::uint64_t sum = 0;
    for (std::uint32_t n : c.f3_per_group) sum += n;
    EXPECT_EQ(count_chunk_polygons(file), sum);
    const auto geo = decode_chunk_geometry(file);
    ASSERT_EQ(geo.has_value(), c.total.has_value());
    if (!geo) continue;
    EXPECT_EQ(geo->polygons.size(), *c.total);
    EXPECT_EQ(geo->groups.back().count, c.f3_per_group.back());
    EXPECT_EQ(geo->vertices.size(), 3u);
  }
  EXPECT_FALSE(count_chunk_polygons(tt::chunk_list_past_section()).has_value());
  EXPECT_FALSE(count_chunk_polygons(tt::chunk_with_groups(401)).has_value());
}

TEST(ChunkReaders, VertexCountRuleAndBoxes) {
  tt::ChunkSpec spec = tt::many_groups_spec(2);
  spec.vertices.push_back({-7, 9, 100});  // unused by any polygon, still in the pool
  spec.groups[1].polygons[0].indices = {3, 1, 2, 0};
  auto geo = decode_chunk_geometry(tt::chunk_file(spec)).value();
  EXPECT_EQ(geo.vertices.size(), 4u);
  EXPECT_EQ(geo.groups[1].bbox, (std::array<std::int16_t, 6>{-7, 0, 0, 32, 9, 100}));
  EXPECT_EQ(geo.groups[0].first, 0u);
  EXPECT_EQ(geo.groups[1].first, 1u);

  // An index past the pool raises the count; vertices past the section read as zero.
  Bytes file = tt::chunk_file(spec);
  const std::uint32_t lists = load_u32le(file.data() + 4);
  store_u32le(file.data() + lists + 8, 0xFFFF0000);  // group 0's F3: indices 0, 65535
  geo = decode_chunk_geometry(file).value();
  ASSERT_EQ(geo.vertices.size(), 65536u);
  EXPECT_EQ(geo.vertices[65535], (Vertex{0, 0, 0}));
}

TEST(ChunkReaders, VariedWorldChunksReadBackByTheirId) {
  struct Case {
    std::uint32_t id;
    std::int16_t half;  // the grid's reach either side of the middle
    std::uint8_t zone;
  };
  for (const Case c : {Case{0, 2048, 100}, Case{1, 2048, 0}, Case{323, 2048, 0}, Case{324, 1024, 100}, Case{523, 1024, 0}}) {
    SCOPED_TRACE(c.id);
    const Bytes file = tt::varied_world_chunk(c.id);
    const auto geo = decode_chunk_geometry(file).value();
    ASSERT_EQ(geo.groups.size(), 4u);
    EXPECT_EQ(geo.polygons.size(), 64u);
    EXPECT_EQ(geo.vertices.size(), 81u);
    for (const DrawGroup& g : geo.groups) EXPECT_EQ(g.count, 16u);
    EXPECT_EQ(geo.vertices.front().x, -c.half);
    EXPECT_EQ(geo.vertices.back().z, c.half);
    const auto level = static_cast<std::int16_t>(-static_cast<int>((c.id * 37) % 300));
    EXPECT_EQ(decode_walk_heights(file)[0], static_cast<std::uint16_t>(level));
    EXPECT_EQ(decode_zones(file)[5000], c.zone);
  }
  // Neighbours differ in their colours.
  EXPECT_NE(decode_chunk_geometry(tt::varied_world_chunk(1))->polygons[0].colours,
            decode_chunk_geometry(tt::varied_world_chunk(2))->polygons[0].colours);
}

TEST(ChunkReaders, ShortInputsGiveNoHeightAndZeroZones) {
  std::vector<std::uint16_t> heights(kCells, static_cast<std::uint16_t>(-300));
  heights[5] = 0;
  std::vector<std::uint8_t> zones(kCells, 7);
  tt::ChunkSpec spec;
  spec.heights = heights;
  spec.zones = zones;
  const Bytes file = tt::chunk_file(spec);
  EXPECT_EQ(decode_walk_heights(file), heights);
  EXPECT_EQ(decode_zones(file), zones);
  EXPECT_EQ(chunk_sections_end(file), (SectionEnds{14, 2}));

  // Cut inside the walk-height table, before it, inside the zone table.
  for (std::size_t size : {std::size_t{0}, std::size_t{kHeightTable + 6}, std::size_t{kZoneTable + 10}}) {
    SCOPED_TRACE(size);
    const ByteSpan cut = ByteSpan(file).first(size);
    const auto h = decode_walk_heights(cut);
    const auto z = decode_zones(cut);
    ASSERT_EQ(h.size(), kCells);
    ASSERT_EQ(z.size(), kCells);
    EXPECT_EQ(h[0], size > kHeightData ? heights[0] : kNoHeight);
    EXPECT_EQ(h[kCells - 1], size > kHeightData ? heights.back() : kNoHeight);
    EXPECT_EQ(z[0], 0);
    chunk_sections_end(cut);
  }
  // Data that stops inside a run: the rest of the row is -1.
  const auto h = decode_walk_heights(ByteSpan(file).first(kHeightData + 8));
  EXPECT_EQ(h[0], heights[0]);
  EXPECT_EQ(h[4], heights[4]);
  EXPECT_EQ(h[6], kNoHeight);
  // Table values far past the file: rows of -1 and 0, and no end past the file.
  Bytes far = file;
  for (int r = 0; r < 128; ++r) {
    store_u32le(far.data() + kHeightTable + 4 * r, 0xFFFFFFFF);
    store_u32le(far.data() + kZoneTable + 4 * r, 0xFFFFFFFF);
  }
  EXPECT_EQ(decode_walk_heights(far), std::vector<std::uint16_t>(kCells, kNoHeight));
  EXPECT_EQ(decode_zones(far), std::vector<std::uint8_t>(kCells, 0));
  EXPECT_EQ(chunk_sections_end(far), (SectionEnds{0, 0}));
}

TEST(ChunkReaders, RunsAreCutAtTheRowEnd) {
  Bytes file = tt::chunk_file({});
  // Row 0: a run of 200 cells of -9 then a word that must not be read.
  for (int r = 0; r < 128; ++r) store_u32le(file.data() + kHeightTable + 4 * r, 0);
  store_u16le(file.data() + kHeightData, 199);
  store_u16le(file.data() + kHeightData + 2, static_cast<std::uint16_t>(-9));
  const auto h = decode_walk_heights(file);
  EXPECT_EQ(h, std::vector<std::uint16_t>(kCells, static_cast<std::uint16_t>(-9)));
  EXPECT_EQ(chunk_sections_end(file).heights, 4u);

  // Zone row 0 (its offset is the last table word before 0x2DA00): pairs
  // (9, 1) then (255, 7) fill the row, and the pair after is not read.
  store_u32le(file.data() + kZoneData - 4, 100);
  const std::uint8_t pairs[] = {9, 1, 255, 7, 0, 3};
  std::memcpy(file.data() + kZoneData + 100, pairs, sizeof pairs);
  const auto z = decode_zones(file);
  EXPECT_EQ(z[0], 1);
  EXPECT_EQ(z[9], 1);
  EXPECT_EQ(z[10], 7);
  EXPECT_EQ(z[127], 7);
  EXPECT_EQ(z[128], 0);
  EXPECT_EQ(chunk_sections_end(file).zones, 104u);
}

TEST(ChunkReaders, FlagsWord) {
  ChunkPolygon p;
  p.kind = 7;
  p.code = 0x3E;
  EXPECT_EQ(p.flags(), 0x3E07);
}

}  // namespace
}  // namespace tw::core::world
