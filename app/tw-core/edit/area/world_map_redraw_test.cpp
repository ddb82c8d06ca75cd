/*
 * Runs the redraw over pictures filled with sea and land maps built in memory, then reads single
 * pixels back. Many cases fill chunk 0, which wins pixels 7 to 13 of row 7, so (7, 7) shows the
 * voted index and pixel 14 the shore. The helpers find a pixel by stride and offset as the redraw
 * does, so they serve both layouts.
 */
#include "tw-core/edit/area/world_map_redraw.hpp"

#include <map>

#include <gtest/gtest.h>

#include "tw-core/testing/kit_chunks.hpp"

namespace tw::core::edit {
namespace {

// Must equal the CLUT length in the kit's picture, or the pixel helpers read at the wrong place.
constexpr std::uint32_t kClutLen = 44;
constexpr std::size_t kData = 20 + kClutLen;

Bytes picture(std::uint32_t stride, std::uint32_t offset, std::uint8_t fill) {
  return testing::world_map_picture(stride, offset, fill);
}

int pixel(const Bytes& b, std::uint32_t stride, std::uint32_t offset, std::uint32_t px, std::uint32_t py) {
  const std::uint8_t v = b[kData + offset + py * stride + px / 2];
  return px % 2 == 0 ? (v & 0xF) : (v >> 4);
}

// The value must fit in four bits: for an even px, a larger one would spill into the neighbour's
// half.
void set_pixel(Bytes& b, std::uint32_t stride, std::uint32_t offset, std::uint32_t px, std::uint32_t py, int value) {
  std::uint8_t& v = b[kData + offset + py * stride + px / 2];
  v = px % 2 == 0 ? static_cast<std::uint8_t>((v & 0xF0) | value) : static_cast<std::uint8_t>((v & 0x0F) | (value << 4));
}

LandMap whole_chunk(std::uint8_t material, std::int8_t level) {
  LandMap m;
  m.tiles.assign(1024, LandTile{material, level, 0, 0});
  return m;
}

// The lookup holds a reference, so the map must outlive it; the tests keep it in a named local.
LandMapLookup lookup(const std::map<std::uint32_t, LandMap>& maps) {
  return [&maps](std::uint32_t c) -> const LandMap* {
    auto it = maps.find(c);
    return it == maps.end() ? nullptr : &it->second;
  };
}

// First pixel right of (7, 7) on row 7 that is not land, in a chunk-0 painting.
std::uint32_t first_open(const Bytes& b, std::uint32_t stride, std::uint32_t offset, int land) {
  // Row 7 must hold another value further right, which ends the loop. With chunk 0 full that is
  // pixel 14, where one sample column of three is land: 3 votes of 9.
  std::uint32_t x = 7;
  while (pixel(b, stride, offset, x, 7) == land) ++x;
  return x;
}

TEST(WorldMapRedraw, NoLandIsUnchanged) {
  const Bytes in = picture(128, 0, 14);
  const std::map<std::uint32_t, LandMap> none;
  EXPECT_EQ(redraw_world_map_picture(in, 128, 0, lookup(none)), in);
  LandMap one = whole_chunk(0, 0);
  // World tile y 2, x 1 is row 15 - 2 and column 16 + 1 of chunk 0. Its one vote is under the five
  // a pixel needs.
  one.tiles[13 * 32 + 17] = {1, 0, 0, 0};  // a single tile under pixel (7, 7)
  const std::map<std::uint32_t, LandMap> single{{0, one}};
  EXPECT_EQ(redraw_world_map_picture(in, 128, 0, lookup(single)), in);
}

TEST(WorldMapRedraw, IndicesByMaterialAndLevel) {
  struct Case {
    std::uint8_t material;
    std::int8_t level;
    int want;
  };
  // Levels 2 to 5 test the limits of the level rule, and material 2 at level 7 shows that its
  // material wins over the level.
  const Case cases[] = {{1, 0, 8}, {3, 0, 8}, {6, 0, 8}, {7, -1, 8}, {1, 5, 3}, {1, 4, 3},
                        {1, 2, 4}, {3, 3, 4}, {4, 6, 5}, {2, 0, 6}, {2, 7, 6}, {5, 0, 13}};
  const Bytes in = picture(128, 0, 14);
  for (const auto& c : cases) {
    const std::map<std::uint32_t, LandMap> maps{{0, whole_chunk(c.material, c.level)}};
    const auto out = redraw_world_map_picture(in, 128, 0, lookup(maps));
    ASSERT_TRUE(out);
    EXPECT_EQ(pixel(*out, 128, 0, 7, 7), c.want) << int(c.material) << " " << int(c.level);
    const std::uint32_t x = first_open(*out, 128, 0, c.want);
    EXPECT_EQ(pixel(*out, 128, 0, x, 7), c.want == 13 ? 14 : 13);  // coast, but not around water
    // Coast is one pixel wide: pixel 15 touches coast but no land.
    EXPECT_EQ(pixel(*out, 128, 0, x + 1, 7), 14);
    EXPECT_EQ(pixel(*out, 128, 0, 128, 128), 14);
  }
}

TEST(WorldMapRedraw, BlocksAndRetailPixels) {
  // A 5 × 5 block always wins some pixel.
  LandMap block = whole_chunk(0, 0);
  // In the world the block is rows 65 to 69 and columns 68 to 72. Pixel (38, 36) samples columns
  // 69 to 71 and rows 65 to 67, so it gets all nine votes.
  for (int r = 10; r < 15; ++r)
    for (int c = 20; c < 25; ++c) block.tiles[static_cast<std::size_t>(r * 32 + c)] = {1, 0, 0, 0};
  const std::map<std::uint32_t, LandMap> maps{{40, block}};
  Bytes in = picture(128, 0, 14);
  const auto out = redraw_world_map_picture(in, 128, 0, lookup(maps));
  ASSERT_TRUE(out);
  EXPECT_NE(*out, in);
  std::size_t land = 0;
  for (std::uint32_t y = 0; y < 256; ++y)
    for (std::uint32_t x = 0; x < 256; ++x) land += pixel(*out, 128, 0, x, y) == 8;
  EXPECT_GE(land, 1u);

  // Retail land never changes; a retail coast pixel stays 13 near new land.
  Bytes mixed = picture(128, 0, 14);
  set_pixel(mixed, 128, 0, 7, 7, 2);
  set_pixel(mixed, 128, 0, 200, 200, 13);
  const std::map<std::uint32_t, LandMap> chunk0{{0, whole_chunk(1, 0)}};
  const auto out2 = redraw_world_map_picture(mixed, 128, 0, lookup(chunk0));
  ASSERT_TRUE(out2);
  EXPECT_EQ(pixel(*out2, 128, 0, 7, 7), 2);
  EXPECT_EQ(pixel(*out2, 128, 0, 8, 7), 8);
  EXPECT_EQ(pixel(*out2, 128, 0, 200, 200), 13);
  EXPECT_EQ(pixel(mixed, 128, 0, 8, 7), 14);  // the input is not changed
}

TEST(WorldMapRedraw, WideLayout) {
  const std::map<std::uint32_t, LandMap> maps{{0, whole_chunk(4, 0)}};
  Bytes in = picture(256, 128, 14);
  const auto out = redraw_world_map_picture(in, 256, 128, lookup(maps));
  ASSERT_TRUE(out);
  EXPECT_EQ(pixel(*out, 256, 128, 7, 7), 5);
  // The picture takes the right 128 bytes of each 256-byte row; the left ones are outside it and
  // must stay 0.
  for (std::uint32_t y = 0; y < 256; ++y)
    for (std::uint32_t x = 0; x < 128; ++x) EXPECT_EQ((*out)[kData + y * 256 + x], 0) << x << "," << y;
}

TEST(WorldMapRedraw, RefusesOtherFiles) {
  const Bytes good = picture(128, 0, 14);
  Bytes magic = good;
  magic[0] = 0x11;
  Bytes huge_clut = good;  // a length that wraps 32-bit sums round to a small one
  // In 32 bits the needed length would come to 32787, less than the file's 32832, and the length
  // check would pass.
  huge_clut[8] = 0xFF, huge_clut[9] = 0xFF, huge_clut[10] = 0xFF, huge_clut[11] = 0xFF;
  const std::vector<Bytes> cases{Bytes(19, 0), magic, Bytes(good.begin(), good.end() - 1), huge_clut};
  const std::map<std::uint32_t, LandMap> none;
  for (const auto& b : cases) {
    const auto r = redraw_world_map_picture(b, 128, 0, lookup(none));
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, "MAP_TIM");
    EXPECT_EQ(r.error().message, "The world map picture isn't the 256 × 256 4bpp TIM retail has.");
  }
  // Exactly long enough: the last row's 128 bytes end the file.
  EXPECT_TRUE(redraw_world_map_picture(Bytes(good.begin(), good.end()), 128, 0, lookup(none)));
  // One byte of offset asks for 32833 bytes of a 32832-byte file.
  EXPECT_FALSE(redraw_world_map_picture(good, 128, 1, lookup(none)));
}

}  // namespace
}  // namespace tw::core::edit
