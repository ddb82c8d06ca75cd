/*
 * Tests of building a chunk's asset from game files and of recognising its draw groups in RAM
 * bytes. The number helpers, the group index and the keys are checked alone on generated chunks,
 * then the whole build runs over an in-memory file source that logs its reads. That log is cleared
 * before a build, so its contents and order show what was read and what came from the world
 * context. The context outlives a single build and carries field texture results, including failed
 * reads, into the next one.
 */
#include "assets/chunk_asset.hpp"

#include <gtest/gtest.h>

#include <fmt/format.h>
#include <map>

#include "tw-core/edit/area/fingerprint.hpp"
#include "testing/game_files.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/world/chunk_summary.hpp"

namespace tw::remaster::assets {
namespace {

TEST(ChunkAssets, NeighboursAndFieldTextures) {
  struct Case {
    std::uint16_t chunk;
    std::vector<std::uint16_t> neighbours;
  };
  // The blocks of four start at multiples of 4: 401 lies in 400 to 403, so its neighbours are 400,
  // 402 and 403 in rising order. 323 and 324 stand on either side of the line between overworld
  // and blocks, and 523, 1328 and 2499 are ends of the valid ranges.
  const std::vector<Case> cases{
      {100, {}},   {323, {}}, {324, {325, 326, 327}}, {401, {400, 402, 403}}, {523, {520, 521, 522}},
      {1328, {1329, 1330, 1331}}, {2499, {2496, 2497, 2498}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.chunk);
    EXPECT_EQ(chunk_neighbours(c.chunk), c.neighbours);
  }
  // These are the numbers just outside the two valid ranges: one past 523, one before 1328 and one
  // past 2499.
  EXPECT_FALSE(is_chunk_number(524));
  EXPECT_FALSE(is_chunk_number(1327));
  EXPECT_FALSE(is_chunk_number(2500));
  // 401 is listed twice to show that the first place wins: it gives 1, not 3. Places count from 1
  // so that 0 can mean absent, which is also the answer for an empty table.
  const std::uint16_t places[3] = {401, 7, 401};
  EXPECT_EQ(field_texture_number(places, 401), 1u);
  EXPECT_EQ(field_texture_number(places, 7), 2u);
  EXPECT_EQ(field_texture_number(places, 9), 0u);
  EXPECT_EQ(field_texture_number({}, 401), 0u);
}

// A decoded chunk 401 shared by the tests. The members are initialised in the order they are
// declared, so file must stay above geometry, which is decoded from it. The decode result is
// dereferenced unchecked, so the generated chunk has to be one that decodes.
struct Chunk {
  std::vector<std::uint8_t> file = core::testing::varied_world_chunk(401);
  core::world::ChunkGeometry geometry = *core::world::decode_chunk_geometry(file);
  ChunkAsset asset() const {
    ChunkAsset a;
    a.chunk = 401;
    // Keeps the same leading bytes as a real asset, and the minimum stops the copy from running
    // past a shorter file.
    a.geometry.assign(file.begin(), file.begin() + std::min<std::size_t>(file.size(), 0x2E000));
    a.group_index = index_chunk_groups(file, geometry);
    a.groups = group_summaries(file, geometry);
    a.file_key = chunk_file_key(file);
    return a;
  }
};

TEST(ChunkAssets, GroupIndexAndRamMatches) {
  const Chunk c;
  const ChunkAsset a = c.asset();
  ASSERT_EQ(c.geometry.groups.size(), 4u);
  ASSERT_EQ(a.group_index.size(), 4u);
  ASSERT_EQ(a.groups.size(), 4u);
  for (const core::world::DrawGroup& g : c.geometry.groups) {
    SCOPED_TRACE(g.index);
    const ChunkGroupSpan& s = a.group_index.at(g.meshOfs);
    EXPECT_EQ(s.group, g.index);
    const std::span<const std::uint8_t> ram(c.file.data() + s.start, s.end - s.start);
    EXPECT_EQ(match_ram_group(a, g.meshOfs, ram), g.index);
    // One byte less is already a mismatch: the RAM bytes must have the group's full length, not
    // just agree as far as they go.
    EXPECT_EQ(match_ram_group(a, g.meshOfs, ram.first(ram.size() - 1)),
              std::unexpected(fmt::format("chunk/401 group {} differs in RAM from the chunk read", g.index)));
    std::vector<std::uint8_t> changed(ram.begin(), ram.end());
    // Flipping one bit of the last byte shows that the comparison reaches the very end of the
    // group's lists.
    changed.back() ^= 1;
    EXPECT_FALSE(match_ram_group(a, g.meshOfs, changed));
    // The header half is kept unsigned, so the signed centre is cast to the same 16 bits before
    // comparing.
    EXPECT_EQ(a.groups[g.index].header_half, static_cast<std::uint16_t>(g.centre[2]));
  }
  EXPECT_EQ(match_ram_group(a, 0x123, {}), std::unexpected(std::string("chunk/401 has no group at 0x123")));

  // A group whose lists run past the file's end is not indexed.
  const std::uint32_t last = c.geometry.groups.back().meshOfs;
  // Six bytes after the last group's start cannot hold even its header, while the three other
  // groups still fit. The geometry comes from the full file, so the index has to check against the
  // length of the bytes it is given.
  const std::span<const std::uint8_t> cut(c.file.data(), last + 6);
  const auto index = index_chunk_groups(cut, c.geometry);
  EXPECT_EQ(index.size(), 3u);
  EXPECT_FALSE(index.contains(last));

  // A group inside the file but past the geometry bytes never matches.
  ChunkAsset past = a;
  // The span ends 0x10 bytes past the 0x2E000 kept. The RAM bytes below are copied from the file
  // itself, so it is the missing geometry, not a differing byte, that makes the match fail.
  past.group_index[0x2DFF0] = ChunkGroupSpan{0x2DFF0, 0x2E010, 9};
  const std::vector<std::uint8_t> ram(c.file.begin() + 0x2DFF0, c.file.begin() + 0x2E010);
  EXPECT_EQ(match_ram_group(past, 0x2DFF0, ram),
            std::unexpected(std::string("chunk/401 group 9 differs in RAM from the chunk read")));
  EXPECT_EQ(a.geometry.size(), 0x2E000u);
  const std::vector<std::uint8_t> short_file(1000, 0);
  EXPECT_EQ(std::min<std::size_t>(short_file.size(), 0x2E000), 1000u);
}

TEST(ChunkAssets, Keys) {
  const std::uint8_t atlas[5] = {'a', 't', 'l', 'a', 's'};
  // Ties the constant in the header to its definition: hashing the five letters from the FNV basis
  // must give the seed.
  EXPECT_EQ(core::edit::fnv1a(core::edit::kFnvOffsetBasis, atlas, 5), kAtlasKeySeed);
  const Chunk a;
  const Chunk b;
  EXPECT_EQ(chunk_file_key(a.file), chunk_file_key(b.file));
  EXPECT_NE(chunk_file_key(a.file), chunk_file_key(core::testing::varied_world_chunk(402)));
  core::model::MeshAtlas wide;
  wide.width = 4;
  wide.height = 2;
  // 4 by 2 and 2 by 4 pixels both take 32 bytes. With equal pixels, the keys can differ only
  // through the width and height.
  wide.rgba.assign(32, 0x80);
  core::model::MeshAtlas tall = wide;
  tall.width = 2;
  tall.height = 4;
  EXPECT_NE(atlas_key(wide), atlas_key(tall));
  EXPECT_EQ(atlas_key(wide), atlas_key(core::model::MeshAtlas(wide)));
}

TEST(ChunkAssets, BuildsFromTheGameFiles) {
  testing::GameFiles source;
  // 402 is left out on purpose: it is a neighbour of 401 that cannot be read, and the build of 401
  // must still succeed.
  for (std::uint16_t n : {400, 401, 403, 100}) source.files[fmt::format("chunk/{}", n)] = core::testing::varied_world_chunk(n);
  WorldContext world = load_world_context(source);
  EXPECT_TRUE(world.places.empty());  // no executable
  EXPECT_FALSE(world.sys7);
  source.reads.clear();

  const auto asset = build_chunk_asset(source, world, 401);
  ASSERT_TRUE(asset);
  // The chunk comes first, then its neighbours in order, then the field texture; with no place
  // table the number is 0, hence fe/0. sys/7 is absent because the context already holds the
  // result of reading it.
  EXPECT_EQ(source.reads, (std::vector<std::string>{"chunk/401", "chunk/400", "chunk/402", "chunk/403", "fe/0"}));
  EXPECT_EQ(asset->chunk, 401);
  EXPECT_EQ(asset->group_index.size(), 4u);
  EXPECT_EQ(asset->geometry.size(), 0x2E000u);
  EXPECT_EQ(asset->file_key, chunk_file_key(source.files.at("chunk/401")));
  EXPECT_EQ(asset->atlas_key, atlas_key(asset->atlas));
  EXPECT_FALSE(asset->mesh.corners.empty());
  EXPECT_EQ(asset->mesh.group_ranges.size(), 4u);
  ASSERT_TRUE(world.field_textures.contains(0));
  EXPECT_FALSE(world.field_textures.at(0));  // failed, and cached as failed

  source.reads.clear();
  ASSERT_TRUE(build_chunk_asset(source, world, 100));
  EXPECT_EQ(source.reads, (std::vector<std::string>{"chunk/100"}));  // the overworld: no neighbours, fe/0 cached
  EXPECT_FALSE(build_chunk_asset(source, world, 402));             // not on the disc
  source.files["chunk/403"].assign(100, 0xFF);
  EXPECT_FALSE(build_chunk_asset(source, world, 403));             // does not decode
}

TEST(ChunkAssets, FieldTexturesFollowThePlaceTable) {
  // The executable's place table holds chunk 401 in its fourth place.
  core::release::BootExe exe;
  exe.load_address = 0x80010000;
  // The executable's file has 2048 bytes before the image loaded at load_address, so a RAM address
  // lies at 2048 plus its distance from there.
  const std::size_t table = 2048 + (core::world::kTextureSetTable - 0x80010000);
  exe.bytes.assign(table + 2 * core::world::kTextureSetCount, 0);
  // Entries are 16-bit, low byte first: 401 is 0x191, stored as 0x91 and 0x01.
  exe.bytes[table + 2 * 3] = 401 & 0xFF;
  exe.bytes[table + 2 * 3 + 1] = 401 >> 8;
  testing::GameFiles source;
  source.files["chunk/401"] = core::testing::varied_world_chunk(401);
  source.exe = exe;
  WorldContext world = load_world_context(source);
  ASSERT_EQ(world.places.size(), core::world::kTextureSetCount);
  EXPECT_EQ(world.places[3], 401);
  source.reads.clear();
  ASSERT_TRUE(build_chunk_asset(source, world, 401));
  // Index 3 is the fourth place, and places count from 1, so the file is fe/4. It is the last file
  // read.
  EXPECT_EQ(source.reads.back(), "fe/4");
  EXPECT_TRUE(world.field_textures.contains(4));

  // A table cut short reads as no table: place 0.
  source.exe->bytes.pop_back();
  WorldContext cut = load_world_context(source);
  EXPECT_TRUE(cut.places.empty());
  source.reads.clear();
  ASSERT_TRUE(build_chunk_asset(source, cut, 401));
  EXPECT_EQ(source.reads.back(), "fe/0");
}

}  // namespace
}  // namespace tw::remaster::assets
