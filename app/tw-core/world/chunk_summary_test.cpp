/*
 * Checks the summary against synthetic chunks whose sizes can be worked out by hand, then its
 * refusal limits from both sides. The last test covers id ranges and reads the texture-set table
 * from a zeroed executable just long enough to hold it.
 */
#include "tw-core/world/chunk_summary.hpp"

#include <gtest/gtest.h>

#include "tw-core/layout/layout.hpp"
#include "tw-core/release/release.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/world/chunk_geometry.hpp"

namespace tw::core::world {
namespace {

namespace tt = tw::core::testing;

TEST(ChunkSummary, CountsLayersAndPage) {
  tt::ChunkSpec spec = tt::many_groups_spec(3);
  // One cell without a height should give one blocked cell and also appear as -1 among the
  // heights.
  spec.heights[7] = kNoHeight;
  spec.heights[8] = static_cast<std::uint16_t>(-40);
  spec.zones[100] = 9;
  auto info = summarize_chunk(37, tt::chunk_file(spec));
  ASSERT_TRUE(info.has_value());
  // 37 % 36 = 1 and 2 * (37 / 36) + 37 % 2 = 3.
  EXPECT_EQ(info->grid, (std::optional<ChunkGrid>{{1, 3}}));
  EXPECT_FALSE(info->interior);
  EXPECT_EQ(info->groups, 3u);
  EXPECT_EQ(info->vertices, 3u);
  EXPECT_EQ(info->lists[0], 3u);
  EXPECT_EQ(info->polygons, 3u);
  // The group count, three 16-byte records, three 8-byte vertices, then per group eight count
  // words (32 bytes) and one 12-byte F3.
  EXPECT_EQ(info->meshBytes, 4u + 48 + 24 + 3 * 44);
  EXPECT_EQ(info->heights, (std::vector<std::int16_t>{-40, -1, 0}));
  EXPECT_EQ(info->blockedCells, 1u);
  EXPECT_EQ(info->zones, (std::vector<std::uint8_t>{0, 9}));
  // The TIM header, then two blocks of a 12-byte header and 32 data bytes; the 16 colours of the
  // first take two bytes each.
  EXPECT_EQ(info->textureBytes, 8u + 12 + 32 + 12 + 32);
  ASSERT_TRUE(info->texture.has_value());
  EXPECT_EQ(info->texture->clut, (std::array<std::uint16_t, 4>{32, 480, 16, 1}));
  EXPECT_EQ(info->texture->len, info->textureBytes);

  EXPECT_EQ(summarize_chunk(36, tt::chunk_file({}))->grid, (std::optional<ChunkGrid>{{0, 2}}));
  auto interior = summarize_chunk(324, tt::chunk_file({}));
  EXPECT_TRUE(interior->interior);
  EXPECT_FALSE(interior->grid.has_value());
  // With no groups, the mesh is just the count word.
  EXPECT_EQ(interior->meshBytes, 4u);
  EXPECT_EQ(interior->vertices, 0u);
}

TEST(ChunkSummary, Refusals) {
  EXPECT_FALSE(summarize_chunk(1, Bytes(kChunkBytes - 1, 0)).has_value());
  EXPECT_TRUE(summarize_chunk(1, tt::chunk_with_groups(256)).has_value());
  EXPECT_FALSE(summarize_chunk(1, tt::chunk_with_groups(257)).has_value());
  // A count word past the file; a huge count does not wrap the lists end.
  Bytes far = tt::chunk_file(tt::many_groups_spec(1));
  // A four-byte word starting here would need two bytes beyond kChunkBytes.
  store_u32le(far.data() + 4, kChunkBytes - 2);
  EXPECT_FALSE(summarize_chunk(1, far).has_value());
  // A kind-7 count whose list runs past the file is not checked; counts are
  // added without wrapping, and more than 65536 polygons in all is refused.
  Bytes huge = tt::chunk_file(tt::many_groups_spec(1));
  const std::uint32_t lists = load_u32le(huge.data() + 4);
  std::uint64_t at = lists;
  // Steps over the first seven lists to reach the last count word; no other count follows it, so
  // its overlong list is not noticed by the walk.
  for (int k = 0; k < 7; ++k) at += 4 + 4ull * kKindWords[k] * load_u32le(huge.data() + at);
  store_u32le(huge.data() + at, 65535);  // with group 0's one F3: 65536
  auto info = summarize_chunk(1, huge);
  ASSERT_TRUE(info.has_value());
  // A kind-7 polygon takes 40 bytes, which puts this end far beyond the file.
  EXPECT_EQ(info->meshBytes, at + 4 + 40 * 65535);
  EXPECT_EQ(info->polygons, 65536u);
  // With the one F3 these make 65537, just over the cap, and 2^32, which would wrap to 0 in 32
  // bits and pass.
  for (std::uint32_t count : {65536u, 0xFFFFFFFFu}) {
    store_u32le(huge.data() + at, count);
    EXPECT_FALSE(summarize_chunk(1, huge).has_value()) << count;
  }
  EXPECT_FALSE(summarize_chunk(1, tt::chunk_sharing_lists(std::vector<std::uint32_t>(256, 13000))).has_value());
  // 16 * 4096 is exactly the cap, which is still accepted.
  EXPECT_EQ(summarize_chunk(1, tt::chunk_sharing_lists(std::vector<std::uint32_t>(16, 4096)))->polygons, 65536u);
}

TEST(ChunkSummary, IdCheckAndTextureSets) {
  EXPECT_TRUE(check_chunk_id(523).has_value());
  EXPECT_TRUE(check_chunk_id(1328).has_value());
  EXPECT_TRUE(check_chunk_id(2499).has_value());
  const auto e = check_chunk_id(524);
  ASSERT_FALSE(e.has_value());
  EXPECT_EQ(e.error().code, "CHUNK_RANGE");
  EXPECT_EQ(e.error().message, "chunk/524 is out of range (0–523, new areas 1328–2499)");
  EXPECT_TRUE(is_overworld_chunk(0));
  EXPECT_TRUE(is_overworld_chunk(323));
  EXPECT_FALSE(is_overworld_chunk(324));
  EXPECT_FALSE(is_overworld_chunk(1329));

  release::BootExe exe;
  exe.load_address = 0x80010000;
  // 2048 bytes precede the loaded data, and 112 is 56 two-byte entries, so the file ends exactly
  // where the table does.
  exe.bytes.assign(2048 + (kTextureSetTable - 0x80010000) + 112, 0);
  // Index 3, hence position 4 below.
  store_u16le(exe.bytes.data() + 2048 + (kTextureSetTable - 0x80010000) + 2 * 3, 321);
  auto table = read_texture_set_table(exe);
  ASSERT_TRUE(table.has_value());
  EXPECT_EQ(find_u16_position(*table, 321), 4u);
  EXPECT_EQ(find_u16_position(*table, 999), 0u);
  // One byte less cuts the last entry, and the whole read is refused.
  exe.bytes.pop_back();
  EXPECT_EQ(read_texture_set_table(exe).error().code(), "EXE_ADDRESS");
  // A layout range moves the address.
  auto moved = std::make_shared<layout::Layout>();
  // Sixteen bytes lower, the table fits the shortened file again with 15 bytes to spare.
  moved->main.push_back({kTextureSetTable, kTextureSetTable + 0x100, -0x10});
  exe.layout = moved;
  EXPECT_TRUE(read_texture_set_table(exe).has_value());
}

}  // namespace
}  // namespace tw::core::world
