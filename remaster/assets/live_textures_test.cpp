/*
 * Checks the live tile refresh from its parts up to the whole. Hand-placed tiles and areas test
 * the overlap rule at its edges, then a numbered VRAM image tests sampling and wrapping. The
 * remaining tests share a small asset set with one atlas, and follow its pixels, live tile list
 * and stamp through repeated refreshes, including one where a tile does not fit.
 */
#include "assets/live_textures.hpp"

#include <gtest/gtest.h>

#include "testing/game_files.hpp"

namespace tw::remaster::assets {
namespace {

using core::model::AtlasTile;

// Bits 7 and 8 of the page word choose the depth: 0x0100 gives 2 and 0x0080 gives 1, while leaving
// both clear means 4 bits.
constexpr std::uint16_t k15Bit = 0x0100;
constexpr std::uint16_t k8Bit = 0x0080;
constexpr std::uint16_t kClutRow480 = 0x7800;  // x 0, y 480

TEST(LiveTextures, WhichTilesTouchADynamicArea) {
  struct Case {
    const char* what;
    AtlasTile tile;
    VramRect area;
    bool touches;
  };
  // Page 9 starts at column 9 * 64 = 576, and 64 texels at 4 per word fill 16 columns.
  const AtlasTile four_bit{0x0009, kClutRow480, 0, 0, 64, 1, 0, 0};  // columns 576 to 591
  // The CLUT cases use areas on row 480, far from the texel rows, so only the palette can decide
  // them. The lower page case adds v0 2 to the page's row 256 and lands on row 258.
  const Case cases[] = {
      {"4-bit window's last column", four_bit, {591, 0, 4, 4}, true},
      {"just past it", four_bit, {592, 0, 4, 4}, false},
      {"just before it", four_bit, {572, 0, 4, 4}, false},
      {"its 16-entry CLUT", four_bit, {8, 480, 4, 1}, true},
      {"past the 16 entries", four_bit, {16, 480, 4, 1}, false},
      {"an 8-bit CLUT's 256 entries", {0x0009 | k8Bit, kClutRow480, 0, 0, 8, 1, 0, 0}, {200, 480, 1, 1}, true},
      {"no CLUT for 15 bits", {0x0009 | k15Bit, kClutRow480, 0, 0, 8, 1, 0, 0}, {0, 480, 16, 1}, false},
      {"15-bit texels", {0x0009 | k15Bit, kClutRow480, 0, 0, 8, 1, 0, 0}, {583, 0, 1, 1}, true},
      {"width 0 counts one column", {0x0009, kClutRow480, 0, 0, 0, 0, 0, 0}, {576, 0, 1, 1}, true},
      {"height 0 counts one row", {0x0009, kClutRow480, 0, 0, 4, 0, 0, 5}, {576, 6, 1, 1}, false},
      {"lower page row", {0x0019, kClutRow480, 0, 0, 4, 4, 0, 2}, {576, 258, 1, 1}, true},
  };
  for (const Case& c : cases) {
    // The extra area at the origin touches none of these tiles, so a hit must come from the second
    // area in the list.
    EXPECT_EQ(texture_window_touches(std::vector<VramRect>{{0, 0, 1, 1}, c.area}, c.tile), c.touches) << c.what;
  }
  EXPECT_FALSE(texture_window_touches({}, four_bit));
}

// Multiplying by an odd number keeps the 16-bit values distinct over 65536 words, or 64 rows, so a
// read from a nearby wrong word shows up.
std::vector<std::uint16_t> numbered_vram() {
  std::vector<std::uint16_t> words(1024 * 512);
  for (std::size_t i = 0; i < words.size(); ++i) words[i] = static_cast<std::uint16_t>(i * 37 + 1);
  return words;
}

// Ten columns from u 250 and two rows from v 255 both run past 255. The expected pixels come from
// the same sampler with the wrapped coordinates written out, so the test covers the coordinates
// and byte order, not the sampler.
TEST(LiveTextures, RebakedTilesWrapWithinTheirPage) {
  const VramImage vram = vram_image_view(numbered_vram());
  const AtlasTile tile{k15Bit, 0, 0, 0, 10, 2, 250, 255};
  const std::vector<std::uint8_t> pixels = rebake_tile(tile, vram);
  ASSERT_EQ(pixels.size(), 10u * 2 * 4);
  const std::uint8_t us[] = {250, 251, 252, 253, 254, 255, 0, 1, 2, 3};
  const std::uint8_t vs[] = {255, 0};
  for (std::size_t j = 0; j < 2; ++j) {
    for (std::size_t c = 0; c < 10; ++c) {
      const std::uint32_t px = core::vram::vram_sample_texel(vram, k15Bit, 0, us[c], vs[j]);
      for (std::size_t b = 0; b < 4; ++b) {
        EXPECT_EQ(pixels[(j * 10 + c) * 4 + b], static_cast<std::uint8_t>(px >> (8 * b))) << j << "," << c;
      }
    }
  }
  EXPECT_TRUE(rebake_tile({k15Bit, 0, 0, 0, 0, 3, 0, 0}, vram).empty());
  EXPECT_TRUE(rebake_tile({k15Bit, 0, 0, 0, 3, 0, 0, 0}, vram).empty());
}

// An asset set with one filed atlas, and the VRAM words its refreshes read. Tests change the set
// or the words between refreshes to see what is worked out again.
struct LiveSet {
  AssetSet set = new_asset_set(std::make_shared<testing::GameFiles>(), {});
  std::vector<std::uint16_t> words = numbered_vram();
  std::uint64_t key = 0;
  std::vector<SceneDraw> draws;

  // An 8 x 4 atlas: tile 0 reads columns 544 to 547 of rows 256 to 259 (in
  // the field texture area), tile 1 columns 0 to 3 of rows 0 to 3; tile 2,
  // empty, reads the area too.
  LiveSet() {
    Atlas a;
    a.width = 8;
    a.height = 4;
    a.pixels.assign(8 * 4 * 4, 0);
    // Page word 0x0018 starts at column 8 * 64 = 512, row 256, and u0 32 brings the window to
    // column 544.
    a.tiles = {{0x0018 | k15Bit, 0, 0, 0, 4, 4, 32, 0}, {k15Bit, 0, 4, 0, 4, 4, 0, 0}, {0x0018 | k15Bit, 0, 0, 0, 0, 0, 32, 0}};
    key = add_atlas(set, a);
    SceneDraw d;
    d.atlas = key;
    draws = {d, d};
  }
  std::vector<AtlasUpdate> refresh() {
    // A new source for each refresh takes the words as they are now, so a test's edits to them are
    // seen.
    CaptureTextureSource source(words);
    return refresh_live_textures(set, draws, {}, source);
  }
  // Cuts the 4 x 4 block at column x out of the 8-wide atlas: 16 bytes from each row.
  std::vector<std::uint8_t> rect(std::uint32_t x) const {
    const Atlas& a = set.atlases.at(key);
    std::vector<std::uint8_t> out;
    for (std::uint32_t y = 0; y < 4; ++y) {
      const auto row = a.pixels.begin() + (y * 8 + x) * 4;
      out.insert(out.end(), row, row + 16);
    }
    return out;
  }
};

TEST(LiveTextures, DrawnAtlasesRebakeTheirLiveTiles) {
  LiveSet s;
  const VramImage vram = vram_image_view(s.words);
  const std::vector<AtlasUpdate> updates = s.refresh();
  ASSERT_EQ(updates.size(), 2u);  // the atlas drawn twice is refreshed once
  EXPECT_EQ(updates[0], (AtlasUpdate{rebake_tile(s.set.atlases.at(s.key).tiles[0], vram), s.key, 0, 0, 0, 4, 4}));
  // The empty tile overlaps the area because its size counts as 1 x 1 there, yet its update
  // carries no pixels.
  EXPECT_EQ(updates[1], (AtlasUpdate{{}, s.key, 2, 0, 0, 0, 0}));
  EXPECT_EQ(s.rect(0), updates[0].pixels);
  EXPECT_EQ(s.rect(4), std::vector<std::uint8_t>(64, 0));  // not live: left as baked
  EXPECT_EQ(s.set.atlases.at(s.key).live_tiles, (std::vector<std::uint64_t>{0, 2}));
  EXPECT_EQ(s.set.atlases.at(s.key).stamp, 1u);

  // Every capture that draws it re-bakes, whether or not the VRAM moved.
  s.words[256 * 1024 + 544] ^= 0x7FFF;
  EXPECT_EQ(s.refresh().size(), 2u);
  EXPECT_NE(s.rect(0), updates[0].pixels);

  // A new dynamic area makes the drawn atlas work its live tiles out again.
  s.set.dynamic_areas.push_back({0, 0, 1, 1});
  // Without this step the atlas's stamp would still match and tile 1 would stay out of the list.
  ++s.set.generation;
  EXPECT_EQ(s.refresh().size(), 3u);
  EXPECT_EQ(s.set.atlases.at(s.key).live_tiles, (std::vector<std::uint64_t>{0, 1, 2}));
  EXPECT_EQ(s.set.atlases.at(s.key).stamp, 2u);
}

TEST(LiveTextures, NothingLiveMakesNoTextureSource) {
  LiveSet s;
  // Replaces the areas before the first refresh, while the atlas has no list yet, so the
  // generation need not change.
  s.set.dynamic_areas = {{1000, 500, 1, 1}};
  CaptureTextureSource source(s.words);
  EXPECT_TRUE(refresh_live_textures(s.set, s.draws, {}, source).empty());
  EXPECT_FALSE(source.made());
  // An atlas that is not filed is passed over.
  std::vector<SceneDraw> unknown = s.draws;
  // The second draw still names the filed atlas, so the refresh has to skip one key and go on with
  // the other.
  unknown[0].atlas = s.key + 1;
  EXPECT_TRUE(refresh_live_textures(s.set, unknown, {}, source).empty());
}

TEST(LiveTextures, ATileOutsideItsAtlasIsNeverWritten) {
  LiveSet s;
  // Only the place in the atlas changes, not the VRAM window, so the tile stays live and reaches
  // the bounds check.
  s.set.atlases.at(s.key).tiles[0].x = 6;  // 6 + 4 columns in an 8-wide atlas
#ifdef NDEBUG
  const std::vector<AtlasUpdate> updates = s.refresh();
  // With asserts off, the bad tile is left out and the loop goes on to tile 2, which is empty and
  // writes nothing.
  ASSERT_EQ(updates.size(), 1u);
  EXPECT_EQ(updates[0].tile, 2u);
  EXPECT_EQ(s.set.atlases.at(s.key).pixels, std::vector<std::uint8_t>(8 * 4 * 4, 0));
#else
  EXPECT_DEATH(s.refresh(), "inside its atlas");
#endif
}

}  // namespace
}  // namespace tw::remaster::assets
