/*
 * Runs the item-row, drop-remap and joined-table readers on small executables and overlay bytes
 * built in memory. item_tables() supplies the executable for the row test and the join test, and
 * the other two build their own. Errors are compared by their exact text, so a reworded message
 * breaks these tests.
 */
#include "tw-core/gamedata/items.hpp"

#include <gtest/gtest.h>

#include "tw-core/gamedata/locations.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/testing/gamedata_builders.hpp"

namespace tw::core::gamedata {
namespace {

using testing::GameExeTables;

constexpr std::uint32_t kStrings = 0x80100000;

// Row 2 borrows row 1's name address so that sharing shows up, and row 214 is the last row, which
// proves the whole table is read. Rows not set here keep address 0 for both texts.
GameExeTables item_tables() {
  GameExeTables t;
  t.text(kStrings, "Herb").text(kStrings + 8, "Heals 30 HP").text(kStrings + 0x20, "Moon Key");
  t.item(1, {.name = kStrings, .price = 10, .cls = 1292, .stat = 6, .val = 30, .stat2 = 2, .val2 = -3,
             .elem = 0x81, .unused = 0xBEEF, .desc = kStrings + 8});
  t.item(2, {.name = kStrings, .desc = 0x80000000});
  t.item(214, {.name = kStrings + 0x20, .cls = 512});
  return t;
}

TEST(ItemTable, ReadsRowsTextsRoomsAndSharing) {
  const GameExeTables t = item_tables();
  const release::BootExe disc_exe = t.boot_exe();
  // The project's EXE renames the herb in place; rooms still come from the disc's.
  GameExeTables changed = item_tables();
  changed.text(kStrings, "Tea");
  const release::BootExe project = changed.boot_exe();

  auto rows = read_item_rows(project, disc_exe);
  ASSERT_TRUE(rows) << rows.error().message;
  ASSERT_EQ(rows->size(), 215u);
  const ItemRow& herb = rows->at(1);
  EXPECT_EQ(herb.id, 1);
  EXPECT_EQ(herb.name, "Tea");
  EXPECT_EQ(herb.desc, "Heals 30 HP");
  EXPECT_EQ(herb.price, 10);
  EXPECT_EQ(herb.cls, 1292);
  EXPECT_EQ(herb.stat, 6);
  EXPECT_EQ(herb.val, 30);
  EXPECT_EQ(herb.stat2, 2);
  EXPECT_EQ(herb.val2, -3);
  EXPECT_EQ(herb.elem, 0x81);
  EXPECT_EQ(herb.unused, 0xBEEF);
  EXPECT_EQ(herb.name_ptr, kStrings);
  EXPECT_EQ(herb.name_room, 7);  // "Herb" and three zeros on the disc; "Tea" would say 3
  // The 11 characters and their terminator end at kStrings + 20; the gap from there to "Moon Key"
  // at kStrings + 32 is not counted as room.
  EXPECT_EQ(herb.desc_room, 11);
  EXPECT_EQ(herb.name_shared, 1);
  EXPECT_EQ(herb.desc_shared, 0);
  EXPECT_EQ(rows->at(2).desc, "");  // an address outside the EXE
  EXPECT_EQ(rows->at(2).desc_room, 0);
  EXPECT_EQ(rows->at(0).name, "");  // address 0
  // Of 215 rows, 1, 2 and 214 have a name address; the other 212 hold 0, so row 0 shares it with
  // 211.
  EXPECT_EQ(rows->at(0).name_shared, 211);
  EXPECT_EQ(rows->at(214).name, "Moon Key");

  const std::string json = json::to_text(herb);
  // Forty characters end inside the class value, so 1292 shows only its first two digits.
  EXPECT_EQ(json.substr(0, 40), R"({"id":1,"name":"Tea","price":10,"cls":12)");
  EXPECT_NE(json.find(R"("val2":-3,"elem":129,"unused":48879,"desc":"Heals 30 HP","namePtr":2148532224)"),
            std::string::npos);
}

TEST(ItemTable, ATableOutsideTheExeFails) {
  GameExeTables t;
  // One byte short of the 4300 that 215 rows of 20 bytes need.
  t.bytes_at(kItemTableAddress, Bytes(kItemRowSize * kItemRowCount - 1));
  const release::BootExe exe = t.boot_exe();
  auto rows = read_item_rows(exe, exe);
  ASSERT_FALSE(rows);
  EXPECT_EQ(rows.error().code, "EXE_ADDRESS");
  EXPECT_EQ(rows.error().message, "address 0x801b5614 is outside the executable");
}

TEST(DropRemap, ReadsRawCodesAtThePlacedOffset) {
  std::vector<std::uint16_t> remap(206);
  for (std::uint16_t c = 0; c < 206; ++c) remap[c] = static_cast<std::uint16_t>(c * 3);
  remap[205] = 516;
  const Bytes ovr4 = testing::drop_overlay(remap, {});
  release::BootExe exe;
  EXPECT_EQ(read_drop_remap(exe, ovr4).value(), remap);

  // A layout moving overlay 4's data by 2 bytes reads one entry later.
  auto l = std::make_shared<layout::Layout>();
  // The range holds only the first four bytes of the remap, yet the whole table is read 2 bytes
  // later, because its start alone decides the move.
  l->ovr[4] = {{0x801FDA00, 0x801FDB00, 2}};
  exe.layout = l;
  auto moved = read_drop_remap(exe, ovr4).value();
  EXPECT_EQ(moved[0], 3);
  EXPECT_EQ(moved[204], 516);

  release::BootExe plain;
  // Ends on the last byte of the remap: 206 codes of two bytes are 412.
  const Bytes exact(ovr4.begin(), ovr4.begin() + 0x1EAFC + 412);
  EXPECT_TRUE(read_drop_remap(plain, exact));
  auto shorter = read_drop_remap(plain, ByteSpan(exact).first(exact.size() - 1));
  ASSERT_FALSE(shorter);
  EXPECT_EQ(shorter.error().code, "DATA_BAD_FORMAT");
  EXPECT_EQ(shorter.error().message, "ovr/4 is too short for the drop remap");
}

TEST(ItemTable, JoinsRowsAndDropRemap) {
  const release::BootExe exe = item_tables().boot_exe();
  std::vector<std::uint16_t> remap(206, 7);
  remap[1] = 500;
  auto table = read_item_table(exe, exe, testing::drop_overlay(remap, {}));
  ASSERT_TRUE(table) << table.error().message;
  EXPECT_EQ(table->items.size(), 215u);
  EXPECT_EQ(table->drop_remap, remap);
  const std::string json = json::to_text(*table);
  EXPECT_EQ(json.substr(0, 10), R"({"items":[)");
  EXPECT_NE(json.find(R"("dropRemap":[7,500,7,)"), std::string::npos);
  // A short ovr/4 fails the whole read.
  auto short_ovr = read_item_table(exe, exe, Bytes(0x1EAFC));
  ASSERT_FALSE(short_ovr);
  EXPECT_EQ(short_ovr.error().message, "ovr/4 is too short for the drop remap");
}

}  // namespace
}  // namespace tw::core::gamedata
