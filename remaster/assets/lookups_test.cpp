/*
 * Tests how a frame's draws are gathered into ordered sets and how references and keys lead back
 * to the entries of an asset set. The first test builds its draws by hand and needs no set. The
 * second fills a set from an in-memory disc, a model scan and a sky cell; those loading calls come
 * first, because the lookups after them are expected to find what they left in the set.
 */
#include "assets/lookups.hpp"

#include <gtest/gtest.h>

#include "testing/game_files.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/testing/models.hpp"

namespace tw::remaster::assets {
namespace {

SceneDraw scene_draw(AssetRef ref, std::uint64_t atlas) {
  SceneDraw d;
  d.asset = ref;
  d.atlas = atlas;
  return d;
}
CharacterDraw character_draw(std::uint64_t model, std::uint64_t atlas) {
  CharacterDraw d;
  d.asset = ModelRef{model};
  d.atlas = atlas;
  return d;
}

TEST(RendererLookups, FrameSetsComeOnceInReferenceOrder) {
  // Chunk 401 drawn twice; sky cells before models in the draws, after them in the set.
  const std::vector<SceneDraw> scene{scene_draw(ChunkRef{401, 9}, 30), scene_draw(SkyCellRef{2}, 10),
                                     scene_draw(ChunkRef{400, 99}, 20), scene_draw(ChunkRef{401, 9}, 30),
                                     scene_draw(SkyCellRef{1}, 40)};
  // The largest 64-bit key is drawn first but must come last among the models, so keys have to
  // compare as unsigned.
  const std::vector<CharacterDraw> characters{character_draw(0xFFFF'FFFF'FFFF'FFFF, 20), character_draw(5, 50)};
  EXPECT_EQ(draw_refs_of_frame(scene, characters),
            (std::vector<AssetRef>{ChunkRef{400, 99}, ChunkRef{401, 9}, ModelRef{5}, ModelRef{0xFFFF'FFFF'FFFF'FFFF},
                                   SkyCellRef{1}, SkyCellRef{2}}));
  // Seven draws give five keys: 30 belongs to the repeated chunk, 20 to a chunk and a model.
  EXPECT_EQ(atlas_keys_of_frame(scene, characters), (std::vector<std::uint64_t>{10, 20, 30, 40, 50}));
  EXPECT_TRUE(draw_refs_of_frame({}, {}).empty());
  EXPECT_TRUE(atlas_keys_of_frame({}, {}).empty());
}

TEST(RendererLookups, EntriesByReferenceAndKeyWithTheirLabels) {
  auto disc = std::make_shared<testing::GameFiles>();
  disc->files["chunk/401"] = core::testing::varied_world_chunk(401);
  const std::vector<std::uint8_t> model = core::testing::tmd_every_class(false, 6);
  const std::uint64_t key = *tmd_content_key(model);
  DiscModelScan scan;
  scan_file_models(scan, "toy/3", model, 10);
  AssetSet set = new_asset_set(disc, std::move(scan));
  const auto chunk = chunk_entry_or_load(set, 401);
  ASSERT_TRUE(chunk);
  EXPECT_FALSE(chunk_entry_or_load(set, 402));
  // No RAM bytes are passed, so the model has to come from the scan moved into the set.
  ASSERT_NE(model_entry_or_build(set, key), nullptr);
  EXPECT_EQ(model_entry_or_build(set, 0xABC), nullptr);
  const VramImage vram = vram_image_view(std::vector<std::uint16_t>(1024 * 512, 0));
  const auto [sky, sky_entry] = sky_cell_entry_or_build(set, std::vector<std::uint8_t>(32, 0), {}, vram);
  ASSERT_NE(sky_entry, nullptr);

  // A chunk is found by its number whatever file key the reference carries.
  EXPECT_EQ(asset_entry_by_id(set, ChunkRef{401, 0}), &set.chunks.at(401)->mesh);
  // Addresses are compared, so a lookup must return the entry the set holds and not a copy.
  EXPECT_EQ(chunk_entry(set, 401), &*set.chunks.at(401));
  EXPECT_EQ(asset_entry_by_id(set, ModelRef{key}), &set.models.at(key)->render_mesh);
  EXPECT_EQ(asset_entry_by_id(set, SkyCellRef{sky}), &set.sky_cells.at(sky)->mesh);
  // 402 and 0xABC were asked for above and failed, 403 and 0xDEF never were; both cases must give
  // null.
  for (const AssetRef& absent : {AssetRef{ChunkRef{402, 0}}, AssetRef{ChunkRef{403, 0}}, AssetRef{ModelRef{0xABC}},
                                 AssetRef{ModelRef{0xDEF}}, AssetRef{SkyCellRef{sky + 1}}}) {
    EXPECT_EQ(asset_entry_by_id(set, absent), nullptr);
  }
  EXPECT_EQ(chunk_entry(set, 402), nullptr);
  EXPECT_EQ(asset_entry_by_key(set, chunk->second), &set.atlases.at(chunk->second));
  EXPECT_EQ(asset_entry_by_key(set, 12345), nullptr);

  struct Label {
    AssetRef ref;
    std::string text;
  };
  // A model the scan knows is labelled by its origin, an unknown one by its key in 16 hex digits.
  for (const Label& l : {Label{ChunkRef{401, 1}, "chunk/401"}, Label{ModelRef{key}, "toy/3@0x0"},
                         Label{ModelRef{0xABC}, "model 0000000000000abc"},
                         Label{SkyCellRef{0x12}, "sky cell 0000000000000012"}}) {
    EXPECT_EQ(asset_ref_label(set, l.ref), l.text);
  }
}

}  // namespace
}  // namespace tw::remaster::assets
