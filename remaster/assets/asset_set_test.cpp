/*
 * Checks the asset set against small made-up game files: what a new set holds, how atlases share
 * keys, and how chunks, models and sky cells are built once and remembered. Tests set set.tick by
 * hand and call drop_unused_entries themselves, so ageing needs no clock. Whether something was
 * built again shows in the file reads, the map sizes and the returned keys.
 */
#include "assets/asset_set.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include "testing/game_files.hpp"
#include "testing/guest_scene.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/testing/containers.hpp"
#include "tw-core/testing/models.hpp"

namespace tw::remaster::assets {
namespace {

// Chunks 400 and 401 lie in the same block of four, so each is read as a neighbour when the other
// is built. Numbers 402, 403 and 405 have no file.
std::shared_ptr<testing::GameFiles> disc_with_chunks() {
  auto disc = std::make_shared<testing::GameFiles>();
  for (std::uint16_t n : {400, 401}) disc->files[fmt::format("chunk/{}", n)] = core::testing::varied_world_chunk(n);
  return disc;
}

// One fill value for all bytes makes the pixels depend on the area alone, and tile_x changes the
// tile list without touching pixels or size.
Atlas atlas(std::uint32_t w, std::uint32_t h, std::uint8_t fill, std::uint16_t tile_x = 0) {
  Atlas a;
  a.width = w;
  a.height = h;
  a.pixels.assign(4ull * w * h, fill);
  a.tiles = {core::model::AtlasTile{0x0008, 0x7800, tile_x, 0, 4, 4, 0, 0}};
  return a;
}

TEST(AssetSet, StartsWithTheFieldTextureArea) {
  const AssetSet set = new_asset_set(disc_with_chunks(), {});
  EXPECT_EQ(set.dynamic_areas, (std::vector<VramRect>{{544, 256, 32, 128}}));
  EXPECT_EQ(set.generation, 1u);
  EXPECT_TRUE(set.chunks.empty() && set.models.empty() && set.sky_cells.empty() && set.atlases.empty());
}

TEST(AssetSet, AtlasesFiledOnceAndApartByTiles) {
  AssetSet set = new_asset_set(disc_with_chunks(), {});
  const std::uint64_t a = add_atlas(set, atlas(4, 2, 9));
  // Marks set by hand: had the equal atlas below replaced this one, add_atlas would have reset
  // both.
  set.atlases.at(a).live_tiles = {0};
  set.atlases.at(a).stamp = 3;
  EXPECT_EQ(add_atlas(set, atlas(4, 2, 9)), a);  // equal: the filed one stays as it is
  EXPECT_EQ(set.atlases.at(a).stamp, 3u);
  EXPECT_EQ(set.atlases.at(a).live_tiles.size(), 1u);
  // Both are 32 bytes of 9, so the width and height hashed ahead of the pixels are what tells 4 x
  // 2 from 2 x 4.
  EXPECT_NE(add_atlas(set, atlas(2, 4, 9)), a);  // same pixels, other size
  const std::uint64_t other_tiles = add_atlas(set, atlas(4, 2, 9, 1));
  EXPECT_NE(other_tiles, a);  // same pixels, other tiles: filed apart
  EXPECT_EQ(set.atlases.at(other_tiles).tiles[0].x, 1);
  EXPECT_EQ(set.atlases.at(a).tiles[0].x, 0);
  EXPECT_EQ(add_atlas(set, atlas(4, 2, 9, 1)), other_tiles);
  // The three are 4 x 2, 2 x 4, and 4 x 2 with its tile at x 1; the repeated requests filed
  // nothing.
  EXPECT_EQ(set.atlases.size(), 3u);
}

TEST(AssetSet, ChunksBuiltOnceAndFailuresRemembered) {
  auto disc = disc_with_chunks();
  AssetSet set = new_asset_set(disc, {});
  // Making the set already read files for the world context, so the log is emptied before
  // counting.
  disc->reads.clear();
  const auto first = chunk_entry_or_load(set, 401);
  ASSERT_TRUE(first);
  EXPECT_EQ(first->first.chunk, 401);
  EXPECT_EQ(first->first.file_key, chunk_file_key(disc->files.at("chunk/401")));
  EXPECT_TRUE(set.atlases.contains(first->second));
  const std::size_t reads = disc->reads.size();
  EXPECT_EQ(chunk_entry_or_load(set, 401), first);
  // The first request for 405 looks for its file and files the failure; the second must answer
  // from that.
  EXPECT_FALSE(chunk_entry_or_load(set, 405));
  const std::size_t after_missing = disc->reads.size();
  EXPECT_FALSE(chunk_entry_or_load(set, 405));
  EXPECT_EQ(disc->reads.size(), after_missing);  // not read again
  EXPECT_GT(after_missing, reads);
}

TEST(AssetSet, ModelsPreferTheDiscAndBakePerArea) {
  const std::vector<std::uint8_t> model = core::testing::tmd_every_class(false, 6);
  const std::uint64_t key = *tmd_content_key(model);
  DiscModelScan scan;
  scan_file_models(scan, "toy/3", model, 10);
  ASSERT_TRUE(scan.models.contains(key));
  AssetSet set = new_asset_set(disc_with_chunks(), std::move(scan));

  testing::GuestScene ram;
  ram.put_scattered_tmd(0x80100000, model, 0x80110000, 8, true);
  // Every VRAM word is the same, so bakes for different areas come out with equal pixels and share
  // an atlas.
  const std::vector<std::uint16_t> vram(1024 * 512, 0x1234);
  const auto found = ram_model_with_atlas(set, ram.reader(), 0x80100000, 7, vram);
  ASSERT_TRUE(found);
  EXPECT_EQ(found->key, key);
  EXPECT_EQ(found->origin, (ModelOrigin{FileOrigin{"toy/3", 0}}));  // the disc's, though met in RAM
  const std::uint64_t other_area = atlas_for_model(set, key, 8, vram);
  EXPECT_EQ(other_area, found->atlas_key);  // the same pixels: one atlas
  // Areas 7 and 8 have a bake entry each, though both name the same atlas.
  EXPECT_EQ(set.model_atlases.size(), 2u);
  std::vector<std::uint16_t> repainted = vram;
  std::fill(repainted.begin(), repainted.end(), 0x7FFF);
  // Area 9 is first baked from the repainted VRAM. The next line passes the old words for that
  // area and still gets this bake.
  EXPECT_NE(atlas_for_model(set, key, 9, repainted), found->atlas_key);
  EXPECT_EQ(atlas_for_model(set, key, 9, vram), atlas_for_model(set, key, 9, repainted));  // kept per area

  // A model neither scanned nor offered is absent, and stays so.
  EXPECT_EQ(model_entry_or_build(set, 12345), nullptr);
  // The bytes would build, but the call before filed 12345 as absent, and that answer holds until
  // the entry is dropped.
  EXPECT_EQ(model_entry_or_build(set, 12345, RamTmd{0x80100000, model}), nullptr);
  // One met only in RAM gets its address.
  const std::vector<std::uint8_t> lone = core::testing::tmd_every_class(false, 7);
  // The scan was made from the other model, so this one can come only from the bytes offered.
  const ModelRecord* r = model_entry_or_build(set, *tmd_content_key(lone), RamTmd{0x80123400, lone});
  ASSERT_NE(r, nullptr);
  EXPECT_EQ(r->origin, (ModelOrigin{RamOrigin{0x80123400}}));
}

// Stamps are 0 for 401 and for the failed 405, and 300 for 400. At 599 the oldest are 599 ticks
// old and stay; at 600 they go, while 400 is 300 old. Rebuilt at 600, 401 outlives 400, which
// reaches 600 ticks at 900.
TEST(AssetSet, EntriesAskedForWithin600TicksStay) {
  AssetSet set = new_asset_set(disc_with_chunks(), {});
  const auto chunk = chunk_entry_or_load(set, 401);
  ASSERT_TRUE(chunk);
  EXPECT_FALSE(chunk_entry_or_load(set, 405));
  set.tick = 300;
  EXPECT_EQ(chunk_entry_or_load(set, 400)->first.chunk, 400);
  set.tick = 599;
  drop_unused_entries(set);
  // The three are 400, 401 and the remembered failure of 405.
  EXPECT_EQ(set.chunks.size(), 3u);
  set.tick = 600;
  drop_unused_entries(set);
  EXPECT_EQ(set.chunks.size(), 1u);  // 400, asked for at 300
  EXPECT_EQ(set.atlases.size(), 1u);
  EXPECT_EQ(chunk_entry_or_load(set, 401), chunk);  // built again, equal
  set.tick = 900;
  drop_unused_entries(set);
  EXPECT_EQ(set.chunks.size(), 1u);  // 401 again
  EXPECT_TRUE(set.chunks.contains(401));
}

TEST(AssetSet, SkyCellsByKey) {
  AssetSet set = new_asset_set(disc_with_chunks(), {});
  const VramImage vram = vram_image_view(std::vector<std::uint16_t>(1024 * 512, 0));
  const std::vector<std::uint8_t> empty_group(32, 0);
  const auto [key, entry] = sky_cell_entry_or_build(set, empty_group, {}, vram);
  EXPECT_EQ(key, sky_cell_key(empty_group, {}));
  ASSERT_NE(entry, nullptr);
  EXPECT_TRUE(set.atlases.contains(entry->atlas_key));
  // One byte short of the 32 that built above. The failure is filed under a key of its own, which
  // makes the second entry.
  const std::vector<std::uint8_t> cut(31, 0);
  EXPECT_EQ(sky_cell_entry_or_build(set, cut, {}, vram).second, nullptr);
  EXPECT_EQ(set.sky_cells.size(), 2u);
}

}  // namespace
}  // namespace tw::remaster::assets
