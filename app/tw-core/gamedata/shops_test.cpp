/*
 * Checks read_shop_table against a built overlay holding three known lists, once through a disc
 * view and otherwise mostly straight from bytes. The overlay has a 252-byte pool at 0x1DD04 and
 * the table of 23 pointers right behind it at 0x1DE00. The tests patch or cut those bytes to reach
 * the pool's edges, a missing terminator and truncated input. The last test shifts both areas by
 * 16 bytes and gives the reader a layout that describes the move.
 */
#include "tw-core/gamedata/shops.hpp"

#include <gtest/gtest.h>

#include "tw-core/json/record.hpp"
#include "tw-core/testing/gamedata_builders.hpp"

namespace tw::core::gamedata {
namespace {

using testing::GameExeTables;

// Lists 0 {1, 2, 3}, 1 {7}, 2 {200, 214}; shops 0 and 5 share list 0, every
// other shop list 1 except shop 22 (list 2).
std::vector<std::size_t> list_of_shop() {
  std::vector<std::size_t> out(23, 1);
  out[0] = out[5] = 0;
  out[22] = 2;
  return out;
}
const std::vector<Bytes> kLists = {{1, 2, 3}, {7}, {200, 214}};

TEST(ShopTable, ReadsListsSharingAndPoolUse) {
  GameExeTables tables;
  testing::DiscBuilder builder;
  tables.apply(builder).file("ovr/2", testing::shop_overlay(kLists, list_of_shop()));
  auto disc = testing::open_game_data_disc(builder.build());
  auto shops = read_shop_table(GameDataSource{disc->view(), disc->exe});
  ASSERT_TRUE(shops) << shops.error().message;
  EXPECT_EQ(shops->table_offset, 0x1DE00u);
  EXPECT_EQ(shops->pool_offset, 0x1DD04u);
  EXPECT_EQ(shops->pool_size, 252u);
  // The three lists with their terminators take 9 bytes, though 23 shops point at them.
  EXPECT_EQ(shops->pool_used, 4u + 2 + 3);
  ASSERT_EQ(shops->shops.size(), 23u);
  EXPECT_EQ(shops->shops[0].items, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(shops->shops[0].ptr, 0x801FCD04u);
  EXPECT_EQ(shops->shops[0].offset, 0x1DD04u);
  EXPECT_EQ(shops->shops[0].shared_with, (std::vector<std::uint8_t>{5}));
  EXPECT_EQ(shops->shops[5].shared_with, (std::vector<std::uint8_t>{0}));
  // Twenty shops use list 1 (23 less shops 0, 5 and 22), and a shop doesn't name itself, which
  // leaves 19.
  EXPECT_EQ(shops->shops[1].shared_with.size(), 19u);
  EXPECT_EQ(shops->shops[22].items, (std::vector<std::uint8_t>{200, 214}));
  EXPECT_TRUE(shops->shops[22].shared_with.empty());
  // List 2 starts after the 4 + 2 bytes of lists 0 and 1, so its offset is 0x1DD04 + 6 = 122122.
  EXPECT_EQ(json::to_text(shops->shops[22]),
            R"({"id":22,"ptr":2149567754,"offset":122122,"items":[200,214],"sharedWith":[]})");

  // The same bytes read directly give the same table.
  EXPECT_EQ(read_shop_table(disc->exe, testing::shop_overlay(kLists, list_of_shop())).value(), *shops);
}

TEST(ShopTable, RefusesPointersOutsideThePoolAndShortFiles) {
  release::BootExe exe;
  Bytes ovr2 = testing::shop_overlay(kLists, list_of_shop());
  struct Case {
    std::uint32_t ptr;
    bool ok;
  };
  // Both edges of the pool: its first and last byte are accepted, the byte before and the byte
  // after are refused.
  const Case cases[] = {{0x801FCD03, false}, {0x801FCD04, true}, {0x801FCDFF, true}, {0x801FCE00, false}};
  for (const auto& c : cases) {
    Bytes b = ovr2;
    // Shop 7's pointer sits at 0x1DE00 + 28, low byte first.
    for (unsigned k = 0; k < 4; ++k) b[0x1DE00 + 4 * 7 + k] = static_cast<std::uint8_t>(c.ptr >> (8 * k));
    auto r = read_shop_table(exe, b);
    EXPECT_EQ(r.has_value(), c.ok) << std::hex << c.ptr;
    if (!c.ok) {
      EXPECT_EQ(r.error().code, "DATA_BAD_FORMAT");
      EXPECT_EQ(r.error().message, fmt::format("shop 7 points outside the pool ({:#010x})", c.ptr));
    }
  }
  // A list without a terminator runs to the end of the region it was read from.
  Bytes full = ovr2;
  // With the pool full of 9s, the pointers behind it hold no zero byte either (shop 0's is 04 CD
  // 1F 80), so the list swallows the 92 table bytes too.
  std::fill(full.begin() + 0x1DD04, full.begin() + 0x1DE00, std::uint8_t{9});
  auto unterminated = read_shop_table(exe, full);
  ASSERT_TRUE(unterminated);
  EXPECT_EQ(unterminated->shops[0].items.size(), 252u + 92u);

  // Ending inside the pointer table fails instead of reading past the bytes.
  auto cut = read_shop_table(exe, ByteSpan(ovr2).first(0x1DE5B));
  // The table ends at 0x1DE5C, so the cut drops just the last byte of shop 22's pointer.
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().code, "DATA_BAD_FORMAT");

  // A staged ovr/2 ending before the pool: the checked read's text.
  GameExeTables tables;
  testing::DiscBuilder builder;
  auto disc = testing::open_game_data_disc(tables.apply(builder).build());
  overlay::StagedFiles staged;
  staged["ovr/2"] = std::make_shared<const Bytes>(Bytes(0x100));
  auto past = read_shop_table(GameDataSource{disc->view(&staged), disc->exe});
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().message, "ovr/2: offset 0x1dd04 is past the end (0x100)");
}

TEST(ShopTable, FollowsAMovedPoolAndTable) {
  auto l = std::make_shared<layout::Layout>();
  // One entry covers both the pool and the table, so they move together by 0x10.
  l->ovr[2] = {{0x801FCD00, 0x801FCE80, 0x10}};
  release::BootExe exe;
  exe.layout = l;
  // The same file shifted 16 bytes later, pointers moved with it.
  Bytes plain = testing::shop_overlay(kLists, list_of_shop());
  Bytes moved(plain.size() + 16, 0);
  std::copy(plain.begin() + 0x1DD04, plain.begin() + 0x1DE5C, moved.begin() + 0x1DD14);
  for (unsigned i = 0; i < 23; ++i) {
    const std::size_t at = 0x1DE10 + 4 * i;
    // Without the added 0x10, shop 0 would still point at 0x801FCD04, 16 bytes before its list.
    const std::uint32_t ptr = load_u32le(moved.data() + at) + 0x10;
    for (unsigned k = 0; k < 4; ++k) moved[at + k] = static_cast<std::uint8_t>(ptr >> (8 * k));
  }
  auto shops = read_shop_table(exe, moved);
  ASSERT_TRUE(shops) << shops.error().message;
  EXPECT_EQ(shops->pool_offset, 0x1DD14u);
  EXPECT_EQ(shops->table_offset, 0x1DE10u);
  EXPECT_EQ(shops->shops[22].items, (std::vector<std::uint8_t>{200, 214}));
}

}  // namespace
}  // namespace tw::core::gamedata
