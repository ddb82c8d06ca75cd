/*
 * Builds small EXE and overlay images in memory, runs the table writers on them and checks the
 * result down to single bytes. The usual path is to read a row with the gamedata readers, change
 * some fields, write, put the returned bytes into a copy of the BootExe and read them back.
 * Several writers take a base file beside the project's current one; the base decides which
 * records count as shared or unchanged. Writers return new bytes and leave their const inputs
 * alone, so one fixture serves many cases. Refusals are compared by code and message, and inputs
 * with two faults pin the order of the checks.
 */
#include "tw-core/edit/tables/tables.hpp"

#include <gtest/gtest.h>

#include "tw-core/gamedata/items.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/gamedata/shops.hpp"
#include "tw-core/testing/gamedata_builders.hpp"

namespace tw::core::edit {
namespace {

using testing::GameExeTables;
namespace gd = gamedata;

// Texts after the toy roster (which ends at 0x801B70A0), each word-aligned.
constexpr std::uint32_t kHerb = 0x801B7100;      // "Herb" + 3 zero bytes: room 7
// Room is the text plus its zero byte, rounded up to a multiple of four, less that zero. Here 3 +
// 1 = 4 leaves 3, while "Herb" takes 5, rounded to 8, and leaves 7. The length cases below depend
// on these figures.
constexpr std::uint32_t kNut = 0x801B7108;       // "Nut": room 3
constexpr std::uint32_t kHeals = 0x801B710C;     // "Heals" + 2 zero bytes: room 7
constexpr std::uint32_t kLongName = 0x801B7114;  // "Long sword": room 11
constexpr std::uint32_t kExeEnd = 0x801B7200;

// Items 1 and 2 share the name "Herb"; items 1, 3 and 4 share the
// description "Heals"; item 5 is "Nut", item 6 "Long sword".
GameExeTables item_exe() {
  GameExeTables t;
  t.text(kHerb, "Herb").text(kNut, "Nut").text(kHeals, "Heals").text(kLongName, "Long sword");
  // 0xBEEF marks the unused word, so a write that cleared it instead of carrying it over would
  // show.
  t.item(1, {.name = kHerb, .price = 10, .cls = 0x0704, .unused = 0xBEEF, .desc = kHeals});
  // With .desc left unset the description reads back as an empty string, which is why the cases
  // for item 2 pass "" to leave it as it is.
  t.item(2, {.name = kHerb, .price = 12});
  t.item(3, {.desc = kHeals});
  t.item(4, {.desc = kHeals});
  t.item(5, {.name = kNut});
  t.item(6, {.name = kLongName});
  return t;
}

// The initialiser is positional, so its order must follow the declaration of ItemFields. Nearly
// everything here is a number, and a swapped pair would still compile.
ItemFields fields_of(const gd::ItemRow& r) {
  return {r.name, r.price, r.cls, r.stat, r.val, r.stat2, r.val2, r.elem, r.desc};
}

// The bytes that differ between two equally long files.
std::vector<std::size_t> changed_bytes(ByteSpan a, ByteSpan b) {
  std::vector<std::size_t> out;
  // The loop is bounded by a alone: b must be at least as long, and a longer tail in b would go
  // unreported.
  for (std::size_t i = 0; i < a.size(); ++i) {
    if (a[i] != b[i]) out.push_back(i);
  }
  return out;
}

TEST(EditFields, ReadStrictlyInObjectOrArrayForm) {
  struct Case {
    const char* text;
    bool ok;
  };
  // The extra key "x" in the first object is ignored, while a missing key or value is refused.
  // val2 is a signed byte, so -128 reads and 128 does not; price is 16 bits wide and stops at
  // 65535.
  const Case items[] = {
      {R"({"name":"Herb","price":1,"cls":2,"stat":3,"val":4,"stat2":5,"val2":-128,"elem":6,"desc":"d","x":0})", true},
      {R"(["Herb",1,2,3,4,5,-128,6,"d"])", true},
      {R"(["Herb",1,2,3,4,5,-128,6])", false},  // eight values
      {R"({"name":"Herb","price":1,"cls":2,"stat":3,"val":4,"stat2":5,"val2":0,"desc":"d"})", false},  // no elem
      {R"({"name":"Herb","price":1,"cls":2,"stat":3,"val":4,"stat2":5,"val2":128,"elem":6,"desc":"d"})", false},
      {R"({"name":"Herb","price":65536,"cls":2,"stat":3,"val":4,"stat2":5,"val2":0,"elem":6,"desc":"d"})", false},
  };
  for (const auto& c : items) EXPECT_EQ(json::from_text<ItemFields>(c.text).has_value(), c.ok) << c.text;

  // Four pairs are one too few, and 256 does not fit the single byte of a pair member.
  const Case others[] = {
      {R"({"pairs":[[5,6],[0,0],[0,0],[0,0],[0,0]],"arena":1,"flags":2,"area":3})", true},
      {R"({"pairs":[[5,6],[0,0],[0,0],[0,0]],"arena":1,"flags":2,"area":3})", false},  // four candidates
      {R"({"pairs":[[5,256],[0,0],[0,0],[0,0],[0,0]],"arena":1,"flags":2,"area":3})", false},
  };
  for (const auto& c : others) EXPECT_EQ(json::from_text<ZoneFields>(c.text).has_value(), c.ok) << c.text;
  EXPECT_FALSE(json::from_text<AbilityFields>(R"({"phases":[],"dims":[1,2]})"));  // dims are three
  auto abilities = json::from_text<AbilityFields>(R"({"phases":[],"dims":[1,2,3]})");
  ASSERT_TRUE(abilities);  // the phase count is the writer's check (TOY_PHASES)
  // The values follow declaration order, which is also the key order of the output: 6 is the
  // category, then 4 and 5 are the flags and the target.
  EXPECT_EQ(json::to_text(ToyFields{"Gear", 1, 2, 3, 6, 4, 5, "d"}),
            R"({"name":"Gear","pp":1,"hp":2,"maxHp":3,"category":6,"flags":4,"target":5,"desc":"d"})");
  EXPECT_EQ(json::to_text(ScriptedFields{0x101, 2, 3, 4}), R"({"map":257,"arena":2,"species":3,"area":4})");
}

TEST(ItemWrite, NumbersLandInTheirRowAndReadBack) {
  // The same image serves as project and base, so no text has an earlier address to return to, and
  // the null layout leaves the tables at their usual addresses.
  const release::BootExe exe = item_exe().boot_exe(nullptr, kExeEnd);
  auto before = gd::read_item_rows(exe, exe).value();
  ItemFields f = fields_of(before[1]);
  f.price = 0x1234;
  f.cls = 0x0800;
  f.stat = 1;
  // 200 does not fit a signed byte and -128 is the lowest signed one, so mixing up the signs of
  // val and val2 would fail the read-back.
  f.val = 200;
  f.stat2 = 2;
  f.val2 = -128;
  f.elem = 0x00A5;
  auto w = write_item_record(exe, exe, 1, f);
  ASSERT_TRUE(w) << w.error().message;
  EXPECT_TRUE(w->also.empty());
  // Only bytes 4 to 13 of row 1 moved: both text slots, the unused word and
  // every other row stay.
  const std::size_t row = 2048 + (gd::kItemTableAddress - testing::kGameExeLoadAddress) + 20;
  for (std::size_t at : changed_bytes(exe.bytes, w->bytes)) {
    EXPECT_GE(at, row + 4);
    EXPECT_LT(at, row + 14);
  }
  // Copying exe first keeps its layout, and then the bytes alone are replaced. The reader gets the
  // edited image as the project and the untouched one as the base.
  release::BootExe after = exe;
  after.bytes = w->bytes;
  auto rows = gd::read_item_rows(after, exe).value();
  EXPECT_EQ(fields_of(rows[1]), f);
  EXPECT_EQ(rows[1].unused, 0xBEEF);

  // Repeating the current values gives the same bytes.
  EXPECT_EQ(write_item_record(after, exe, 1, f).value().bytes, w->bytes);
}

// A changed text is settled in a fixed order. If some row already reads the same text, the slot is
// pointed at it; otherwise the text overwrites its current place if it fits the room, which
// changes the other rows reading that place, and they are listed in also. A text that does neither
// is refused, as the next test shows.
TEST(ItemWrite, TextsShareRepointOrRestore) {
  const release::BootExe base = item_exe().boot_exe(nullptr, kExeEnd);
  auto rows = gd::read_item_rows(base, base).value();
  struct Case {
    const char* what;
    std::uint16_t id;
    std::string name;
    std::string desc;
    std::vector<std::string> also;
    std::uint32_t name_ptr;  // where row `id`'s name slot points afterwards
    // Tells the two outcomes apart: an in-place write leaves the new text at kHerb, while a
    // re-point leaves "Herb" there for the other row.
    std::string name_at_herb;
  };
  // "Nut" would fit the 7 characters at kHerb, yet item 2 is re-pointed, so the search for an
  // existing text comes before the write in place. "Long sword" has 10 characters against item 5's
  // room of 3 and passes for the same reason. In also, a sharer of the name is listed by its row,
  // and a sharer of the description has the field added.
  const Case cases[] = {
      {"a shared name that fits changes both rows", 1, "Salve", "Heals", {"item 2"}, kHerb, "Salve"},
      {"a shared description that fits changes all three", 1, "Herb", "Cures", {"item 3's description", "item 4's description"}, kHerb, "Herb"},
      {"a shared name another row already reads only re-points", 2, "Nut", "", {}, kNut, "Herb"},
      {"a name longer than the room that a row reads re-points", 5, "Long sword", "", {}, kLongName, "Herb"},
      {"an unshared name that fits is written in place", 6, "Axe", "", {}, kLongName, "Herb"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ItemFields f = fields_of(rows[c.id]);
    f.name = c.name;
    f.desc = c.desc;
    auto w = write_item_record(base, base, c.id, f);
    ASSERT_TRUE(w) << w.error().message;
    EXPECT_EQ(w->also, c.also);
    release::BootExe after = base;
    after.bytes = w->bytes;
    auto back = gd::read_item_rows(after, base).value();
    EXPECT_EQ(back[c.id].name, c.name);
    EXPECT_EQ(back[c.id].desc, c.desc);
    EXPECT_EQ(back[c.id].name_ptr, c.name_ptr);
    EXPECT_EQ(gd::read_exe_string(after, kHerb), c.name_at_herb);
  }

  // Restoring the retail name after a change puts the base's address back.
  ItemFields f = fields_of(rows[2]);
  f.name = "Nut";
  // After this write item 2 points at kNut, while "Herb" is still in place for item 1. Project and
  // base then differ in that one pointer, so equality of the whole file proves that the second
  // write set it back to kHerb.
  release::BootExe project = base;
  project.bytes = write_item_record(base, base, 2, f).value().bytes;
  f.name = "Herb";
  auto restored = write_item_record(project, base, 2, f);
  ASSERT_TRUE(restored);
  EXPECT_EQ(restored->bytes, base.bytes);
}

TEST(ItemWrite, RefusesWithTheFirstFailingCheck) {
  const release::BootExe exe = item_exe().boot_exe(nullptr, kExeEnd);
  const ItemFields herb = fields_of(gd::read_item_rows(exe, exe).value()[1]);
  Bytes short_exe = exe.bytes;
  // 215 rows of 20 bytes are 4300, so this image stops one byte before the table ends. Row 1 is
  // complete in it, but the edit is still refused because the whole table has to be present.
  short_exe.resize(2048 + (gd::kItemTableAddress - testing::kGameExeLoadAddress) + 4299);
  struct Case {
    const char* what;
    Bytes project;
    std::uint16_t id;
    std::string name;
    std::string desc;
    std::string code;
    std::string message;
  };
  // The fields start from item 1's valid row, so a name or description fault stands alone.
  // "Healings" has 8 characters against 7 and "Nuts" 4 against 3. The message mentions other
  // records for the description, which items 1, 3 and 4 read, but not for item 5's name, which has
  // a single reader.
  const Case cases[] = {
      {"row 215", exe.bytes, 215, "Herb", "Heals", "TABLE_UNKNOWN_ENTRY", "There is no item 215 (0\u2013214)."},
      {"not an EXE", Bytes(4096, 0), 1, "Herb", "Heals", "EXE_BAD", "The project's EXE isn't a PS-X EXE."},
      {"rows past a short EXE", short_exe, 1, "Herb", "Heals", "EXE_BAD", "0x801b5614 is outside the EXE."},
      {"an accented letter", exe.bytes, 1, "Caf\u00e9", "Heals", "TEXT_CHARS",
       "The name can only use printable ASCII; \u201c\u00e9\u201d isn't one."},
      {"one past a shared room", exe.bytes, 1, "Herb", "Healings", "TEXT_LONG",
       "The description is 8 characters; its slot in the EXE holds 7 (and other records share it)."},
      {"one past the room", exe.bytes, 5, "Nuts", "", "TEXT_LONG",
       "The name is 4 characters; its slot in the EXE holds 3."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    ItemFields f = herb;
    f.name = c.name;
    f.desc = c.desc;
    auto w = write_item_record(c.project, exe.bytes, c.id, f);
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error().code, c.code);
    EXPECT_EQ(w.error().message, c.message);
  }
}

TEST(ItemWrite, FollowsAMovedTable) {
  auto l = std::make_shared<layout::Layout>();
  // Addresses from 0x801B5000 up to 0x801B7000 move by 0x20. That range takes in the item table
  // but not the text at 0x801B7100, so the row is built 0x20 higher while its name pointer stays
  // kHerb.
  l->main.push_back({0x801B5000, 0x801B7000, 0x20});
  GameExeTables t;
  t.text(kHerb, "Herb").item(3, {.name = kHerb, .price = 5}, gd::kItemTableAddress + 0x20);
  const release::BootExe exe = t.boot_exe(l, kExeEnd);
  ItemFields f{.name = "Herb", .price = 77, .desc = ""};
  auto w = write_item_record(exe, exe, 3, f);
  ASSERT_TRUE(w) << w.error().message;
  release::BootExe after = exe;
  after.bytes = w->bytes;
  // Writer and reader must both apply the layout: a write to the unmoved address would leave the
  // price at 5 here.
  EXPECT_EQ(gd::read_item_rows(after, exe).value()[3].price, 77);
}

TEST(DropWrite, ChecksCodeThenItemAndReadsBack) {
  const release::BootExe exe;
  // The 206 entries start as 3, so writing 3 again must give back the same file, and another value
  // must alter its own entry alone.
  const Bytes ovr4 = testing::drop_overlay(std::vector<std::uint16_t>(206, 3), {});
  struct Case {
    std::uint16_t code;
    std::int16_t item;
    const char* error;  // empty: accepted
  };
  // The accepted items are the ends of the two ranges, 0 to 214 and 500 to 516, and the refused
  // ones lie just outside them. Code 206 comes with item 999, which is wrong as well; the error
  // names the code, so the code is checked first.
  const Case cases[] = {
      {205, 0, ""},
      {1, 214, ""},
      {2, 500, ""},
      {3, 516, ""},
      {206, 999, "DROP_CODE Drop code 206 is past the table's 206 entries."},
      {4, 215, "DROP_ITEM Item 215 isn't one a drop can give (0\u2013214, or 500\u2013516 for key items)."},
      {4, 499, "DROP_ITEM Item 499 isn't one a drop can give (0\u2013214, or 500\u2013516 for key items)."},
      {4, 517, "DROP_ITEM Item 517 isn't one a drop can give (0\u2013214, or 500\u2013516 for key items)."},
      {4, -1, "DROP_ITEM Item -1 isn't one a drop can give (0\u2013214, or 500\u2013516 for key items)."},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.code);
    auto w = write_drop_code(exe, ovr4, c.code, c.item);
    if (*c.error) {
      ASSERT_FALSE(w);
      EXPECT_EQ(w.error().code + " " + w.error().message, c.error);
      continue;
    }
    ASSERT_TRUE(w) << w.error().message;
    // 0x1EAFC is the table's offset in ovr/4 and an entry is two bytes, so this turns a changed
    // byte into its code. Code 1 with item 214 changes the byte at offset 2 of the table, and 2 /
    // 2 = 1.
    for (std::size_t at : changed_bytes(ovr4, *w)) EXPECT_EQ((at - 0x1EAFC) / 2, c.code);
    auto remap = gd::read_drop_remap(exe, *w).value();
    EXPECT_EQ(remap[c.code], static_cast<std::uint16_t>(c.item));
  }
  // Code 205 is the last entry, at 205 × 2 = 410, and 516 (0x0204) puts a nonzero value in both of
  // its bytes.
  EXPECT_EQ(load_u16le(write_drop_code(exe, ovr4, 205, 516).value().data() + 0x1EAFC + 410), 516);
  // The same value gives the same bytes.
  EXPECT_EQ(write_drop_code(exe, ovr4, 7, 3).value(), ovr4);
}

TEST(DropWrite, RefusesShortFilesAndMovedTables) {
  const release::BootExe plain;
  // Room for ten entries and one odd byte. Code 9 uses bytes 18 and 19 and fits; code 10 needs 20
  // and 21 and lacks the second. The length check thus follows the entry being written, not the
  // full 206.
  const Bytes cut(0x1EAFC + 2 * 10 + 1, 0);
  EXPECT_TRUE(write_drop_code(plain, cut, 9, 1));
  auto past = write_drop_code(plain, cut, 10, 1);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().message, "ovr/4 is too short for the drop table.");

  auto l = std::make_shared<layout::Layout>();
  l->ovr[4] = {{0x801FDA00, 0x801FDC00, 8}};
  release::BootExe moved;
  // The layout is held by pointer, so the later change through l reaches moved without another
  // assignment.
  moved.layout = l;
  auto refused = write_drop_code(moved, testing::drop_overlay({}, {}), 1, 1);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "DATA_BAD_FORMAT");
  EXPECT_EQ(refused.error().message, "ovr/4: this base moves the drop remap; it can't be edited yet.");
  // A layout that leaves the table where it was is fine.
  l->ovr[4] = {{0x801FDC00, 0x801FDD00, 8}};
  EXPECT_TRUE(write_drop_code(moved, testing::drop_overlay({}, {}), 1, 1));
}

// Lists 0 {1, 2, 3} (shops 0 and 5), 1 {7} (every other shop), 2 {200, 214}
// (shop 22).
std::vector<std::size_t> shop_lists() {
  std::vector<std::size_t> out(23, 1);
  out[0] = out[5] = 0;
  out[22] = 2;
  return out;
}
// In the pool a list takes its items plus one closing byte, so these three need 4, 2 and 3 bytes.
const std::vector<Bytes> kLists = {{1, 2, 3}, {7}, {200, 214}};

gd::ShopTable read_back(const Bytes& ovr2) { return gd::read_shop_table(release::BootExe{}, ovr2).value(); }

// The two files passed are the project's overlay and the base's, and the last argument says
// whether the edited shop leaves the list it shares. Without a split the edit reaches each shop
// that points at the list, and sharers names the others. With a split the edited shop gets a list
// of its own and the old one stays for the rest.
TEST(ShopWrite, SharedListsChangeTogetherOrSplit) {
  const release::BootExe exe;
  const Bytes ovr2 = testing::shop_overlay(kLists, shop_lists());
  // The repeated 4 checks that duplicates and order survive the write.
  const std::vector<std::uint8_t> herbs = {4, 4, 9};

  auto together = write_shop_list(exe, ovr2, ovr2, 5, herbs, false);
  ASSERT_TRUE(together) << together.error().message;
  EXPECT_EQ(together->sharers, (std::vector<std::uint8_t>{0}));
  auto t = read_back(together->bytes);
  EXPECT_EQ(t.shops[0].items, herbs);
  EXPECT_EQ(t.shops[5].items, herbs);
  EXPECT_EQ(t.shops[0].ptr, t.shops[5].ptr);

  auto apart = write_shop_list(exe, ovr2, ovr2, 5, herbs, true);
  ASSERT_TRUE(apart) << apart.error().message;
  EXPECT_TRUE(apart->sharers.empty());
  auto a = read_back(apart->bytes);
  EXPECT_EQ(a.shops[0].items, (std::vector<std::uint8_t>{1, 2, 3}));
  EXPECT_EQ(a.shops[5].items, herbs);
  // The split-off list sits right after the list it came from (aligned).
  EXPECT_EQ(a.shops[0].offset, 0x1DD04u);
  EXPECT_EQ(a.shops[5].offset, 0x1DD08u);
  EXPECT_EQ(a.shops[1].offset, 0x1DD0Cu);
  EXPECT_EQ(a.shops[22].items, (std::vector<std::uint8_t>{200, 214}));
  // Four lists with their closing bytes: {1, 2, 3} takes 4, herbs 4, {7} 2 and {200, 214} 3, which
  // is 13. Padding between lists is not counted.
  EXPECT_EQ(a.pool_used, 4u + 4 + 2 + 3);

  // Split on a shop that shares nothing is a plain edit.
  EXPECT_EQ(write_shop_list(exe, ovr2, ovr2, 22, herbs, true).value().bytes,
            write_shop_list(exe, ovr2, ovr2, 22, herbs, false).value().bytes);

  // Shops the base shares are joined again once they read the same, unless
  // the edit splits them; without base bytes they never are.
  const Bytes split = apart->bytes;
  auto joined = write_shop_list(exe, split, ovr2, 5, {{1, 2, 3}}, false);
  ASSERT_TRUE(joined);
  EXPECT_EQ(read_back(joined->bytes).shops[5].ptr, read_back(joined->bytes).shops[0].ptr);
  auto kept = write_shop_list(exe, split, ovr2, 5, {{1, 2, 3}}, true);
  EXPECT_NE(read_back(kept->bytes).shops[5].ptr, read_back(kept->bytes).shops[0].ptr);
  auto no_base = write_shop_list(exe, split, std::nullopt, 5, {{1, 2, 3}}, false);
  EXPECT_NE(read_back(no_base->bytes).shops[5].ptr, read_back(no_base->bytes).shops[0].ptr);
  // Identical lists of shops the base keeps apart stay apart.
  auto same = write_shop_list(exe, ovr2, ovr2, 22, {{7}}, false);
  EXPECT_NE(read_back(same->bytes).shops[22].ptr, read_back(same->bytes).shops[1].ptr);
}

// Lists are laid out on four-byte boundaries as long as that fits the pool's 252 bytes. When the
// padding makes them too long they are packed back to back, and the edit is refused when even that
// is too long. No base is passed here, so lists with equal contents stay separate, and the sums
// depend on that.
TEST(ShopWrite, PacksAlignedWhenItCanAndRefusesAFullPool) {
  const release::BootExe exe;
  // 23 lists of one item; shop 22 then takes 16: 22 × 4 + 20 bytes padded.
  std::vector<Bytes> ones(23, Bytes{9});
  std::vector<std::size_t> own23(23);
  for (std::size_t i = 0; i < 23; ++i) own23[i] = i;
  auto w = write_shop_list(exe, testing::shop_overlay(ones, own23), std::nullopt, 22, Bytes(16, 5), false);
  ASSERT_TRUE(w) << w.error().message;
  auto t = read_back(w->bytes);
  // This counts 22 × 2 + 17 = 61 bytes of lists. With padding they span 108, well within the pool,
  // so the aligned form is used.
  EXPECT_EQ(t.pool_used, 22u * 2 + 17);
  for (const auto& s : t.shops) EXPECT_EQ((s.offset - 0x1DD04) % 4, 0u) << int(s.id);
  EXPECT_EQ(t.shops[22].offset, 0x1DD04u + 22 * 4);

  // Fill the pool: 15 lists of 16 items (17 bytes each, 255 > 252 packed).
  std::vector<Bytes> big(14, Bytes(16, 8));
  big.push_back(Bytes(12, 8));  // 14 × 17 + 13 = 251 packed, 14 × 20 + 16 aligned > 252
  // Shops 0 to 13 have a list each, and shops 14 to 22 share the last one. Editing shop 14 without
  // a split therefore resizes that one list and adds none.
  std::vector<std::size_t> own(23, 14);
  for (std::size_t i = 0; i < 14; ++i) own[i] = i;
  const Bytes full = testing::shop_overlay(big, own);
  // 252 exactly fits, packed back to back.
  auto fit = write_shop_list(exe, full, std::nullopt, 14, Bytes(13, 8), false);
  ASSERT_TRUE(fit) << fit.error().message;
  auto ft = read_back(fit->bytes);
  EXPECT_EQ(ft.pool_used, 252u);
  // An offset of 17 rather than 20 shows that the padding was dropped.
  EXPECT_EQ(ft.shops[1].offset, 0x1DD04u + 17);
  // 253 is refused.
  auto over = write_shop_list(exe, full, std::nullopt, 14, Bytes(14, 8), false);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error().code, "SHOP_POOL");
  EXPECT_EQ(over.error().message, "The shop lists need 253 B; the pool holds 252 B. Shorten a list or share one.");
}

TEST(ShopWrite, RefusesBadEditsInOrder) {
  const release::BootExe exe;
  const Bytes ovr2 = testing::shop_overlay(kLists, shop_lists());
  Bytes bad_ptr = ovr2;
  // The pointers start at 0x1DE00, four bytes a shop, right behind the pool (0x1DD04 + 252). Shop
  // 3's pointer is broken while the edit below is for shop 22, so the pointers of other shops are
  // checked too.
  store_u32le(bad_ptr.data() + 0x1DE00 + 4 * 3, 0x801FCE00);
  auto l = std::make_shared<layout::Layout>();
  l->ovr[2] = {{0x801FCD00, 0x801FCE80, 0x10}};
  release::BootExe moved;
  moved.layout = l;
  struct Case {
    const release::BootExe* exe;
    Bytes file;
    std::uint8_t id;
    Bytes items;
    const char* error;
  };
  // Shop 23 has an empty list but is refused for its number, and seventeen zeros are refused for
  // the length, not for item 0. In {1, 215, 0} the first bad item is the one named.
  const Case cases[] = {
      {&exe, ovr2, 23, {}, "TABLE_UNKNOWN_ENTRY There is no shop 23 (0\u201322)."},
      {&exe, ovr2, 22, {}, "SHOP_EMPTY A shop needs at least one item."},
      {&exe, ovr2, 22, Bytes(17, 0), "SHOP_LONG A shop shows at most 16 items; this list has 17."},
      {&exe, ovr2, 22, {1, 215, 0}, "SHOP_ITEM Item 215 can't be sold (1\u2013214)."},
      {&exe, ovr2, 22, {0}, "SHOP_ITEM Item 0 can't be sold (1\u2013214)."},
      {&moved, ovr2, 22, {1}, "DATA_BAD_FORMAT ovr/2: this base moves the shop lists; it can't be edited yet."},
      {&exe, Bytes(ovr2.begin(), ovr2.end() - 1), 22, {1}, "DATA_BAD_FORMAT ovr/2 is too short for the shop table."},
      {&exe, bad_ptr, 22, {1}, "DATA_BAD_FORMAT Shop 3 points outside the pool (0x801fce00)."},
  };
  for (const auto& c : cases) {
    auto w = write_shop_list(*c.exe, c.file, std::nullopt, c.id, c.items, false);
    ASSERT_FALSE(w) << c.error;
    EXPECT_EQ(w.error().code + " " + w.error().message, c.error);
  }
  // The limits pass: sixteen items of the highest number, and a single item of the lowest.
  EXPECT_TRUE(write_shop_list(exe, ovr2, std::nullopt, 22, Bytes(16, 214), false));
  EXPECT_TRUE(write_shop_list(exe, ovr2, std::nullopt, 22, Bytes{1}, false));
}

// The numbers all differ, so two swapped fields would fail the read-back. The affinity needs all
// 32 bits and the experience is negative, which checks width and sign.
gd::TemplateFields baby() {
  gd::TemplateFields t;
  t.name = "Baby";
  t.hp = 900;  // above maxHp: stored as given
  t.pp = 2;
  t.max_hp = 30;
  t.max_pp = 4;
  t.level = 99;
  t.spd = 5;
  t.atk = 6;
  t.def = 7;
  t.pp_stat = 8;
  t.luck = 9;
  t.element = 10;
  t.affinity = 0xA1B2C3D4;
  t.exp = -5;
  return t;
}

TEST(TemplateRow, WritesTheWholeRowAndReadsItBack) {
  Bytes rows(80, 0);
  const char knight[] = "Knight";
  // Six letters are copied without a closing zero; the zero fill of rows ends the name.
  std::copy(knight, knight + 6, rows.begin());
  store_u16le(rows.data() + 20, 1);
  // The reader must stop at the end of the twelve-byte field when no zero comes. The writer is
  // stricter and takes at most 11 characters, as the refusal test shows.
  std::fill(rows.begin() + 40, rows.begin() + 52, 'Z');  // row 1: a twelve-byte name, no zero
  const Bytes exe = GameExeTables().templates(rows).exe(kExeEnd);

  EXPECT_EQ(read_template_row(exe, 0).value().name, "Knight");
  EXPECT_EQ(read_template_row(exe, 1).value().name, std::string(12, 'Z'));  // 40 bytes on

  auto w = write_template_row(exe, 1, baby());
  ASSERT_TRUE(w) << w.error().message;
  // Rows are 40 bytes long, so the last term selects the second one.
  const std::size_t row1 = 2048 + (gd::kTemplatesAddress - testing::kGameExeLoadAddress) + 40;
  for (std::size_t at : changed_bytes(exe, *w)) {
    EXPECT_GE(at, row1);
    EXPECT_LT(at, row1 + 40);
  }
  EXPECT_EQ(read_template_row(*w, 1).value(), baby());
  EXPECT_EQ(read_template_row(*w, 0).value(), read_template_row(exe, 0).value());
  // The same values again: the same bytes.
  EXPECT_EQ(write_template_row(*w, 1, baby()).value(), *w);
  // A name whose Latin-1 reading is the text is kept as it is.
  Bytes latin = *w;
  // 0xE9 is "é" in Latin-1, and "aby" remains from the write above. The new name equals what the
  // field already reads and the other fields are unchanged, so the result must equal the input
  // even though the name is not ASCII.
  latin[row1] = 0xE9;
  gd::TemplateFields accented = baby();
  accented.name = "\u00e9aby";
  EXPECT_EQ(write_template_row(latin, 1, accented).value(), latin);
}

TEST(TemplateRow, RefusesIndexLevelNameAndPlace) {
  const Bytes exe = GameExeTables().templates({}).exe(kExeEnd);
  // This image ends at the table's address, so not even the table's first byte is present.
  const Bytes no_table = GameExeTables().exe(gd::kTemplatesAddress);
  // Two rows need 80 bytes. With 79, row 0 can be edited and row 1 lacks its last byte: the length
  // is checked for the addressed row, not for the whole table as with items.
  const Bytes half = GameExeTables().exe(gd::kTemplatesAddress + 79);
  struct Case {
    const char* what;
    Bytes exe;
    std::uint8_t index;
    std::uint16_t level;
    std::string name;
    const char* error;  // empty: written
  };
  const Case cases[] = {
      {"index 2", exe, 2, 5, "A", "TABLE_UNKNOWN_ENTRY There is no party template 2 (0 Knight, 1 Baby)."},
      {"level 0", exe, 0, 0, "A", "LEVEL_RANGE Level 0 is outside 1\u201399."},
      {"level 100", exe, 0, 100, "A", "LEVEL_RANGE Level 100 is outside 1\u201399."},
      {"level 1", exe, 0, 1, "A", ""},
      {"eleven characters", exe, 0, 99, "Elevenchars", ""},
      {"twelve characters", exe, 0, 99, "Twelve chars", "TEXT_LONG The name is 12 characters; the field holds 11."},
      {"not an EXE", Bytes(2048, 0), 0, 5, "A", "EXE_BAD The project's EXE isn't a PS-X EXE."},
      {"table past the end", no_table, 0, 5, "A", "EXE_BAD 0x801b552c is outside the EXE."},
      {"row 1 past the end", half, 1, 5, "A", "EXE_BAD The party templates are outside the EXE."},
      {"row 0 before the end", half, 0, 5, "A", ""},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    gd::TemplateFields f = baby();
    f.level = c.level;
    f.name = c.name;
    auto w = write_template_row(c.exe, c.index, f);
    if (!*c.error) {
      ASSERT_TRUE(w) << w.error().message;
      // An accepted edit has to read back equal in every field, including the hp that exceeds
      // max_hp.
      EXPECT_EQ(read_template_row(*w, c.index).value(), f);
      continue;
    }
    ASSERT_FALSE(w);
    EXPECT_EQ(w.error().code + " " + w.error().message, c.error);
  }
  EXPECT_EQ(read_template_row(exe, 2).error().message, "There is no party template 2 (0 Knight, 1 Baby).");
  EXPECT_EQ(read_template_row(half, 1).error().message, "The party templates are outside the EXE.");
}

TEST(TableEdit, ReadsEveryVariantByItsTagAndRefusesBadBodies) {
  // The tag comes after the items here, so the reader has to find "table" wherever it stands in
  // the object before it can pick the variant.
  auto shop = json::from_text<Edit>(R"({"items":[1,2],"table":"shop","id":4})");
  ASSERT_TRUE(shop) << shop.error().message;
  EXPECT_EQ(*shop, (Edit{ShopEdit{4, {1, 2}, false}}));  // split absent: false
  // Item -1 parses because the reader checks only that it fits 16 signed bits; write_drop_code is
  // what refuses it.
  auto drop = json::from_text<Edit>(R"({"table":"drop","code":5,"item":-1})");
  ASSERT_TRUE(drop);
  EXPECT_EQ(*drop, (Edit{DropEdit{5, -1}}));
  // The written form reads back as the same edit.
  const Edit behaviour{BehaviourEdit{0x105, 0xFFFFFFFF}};
  EXPECT_EQ(json::from_text<Edit>(json::to_text(behaviour)), behaviour);

  struct Refused {
    const char* text;
    const char* message;  // the start of the reader's message
  };
  const Refused refused[] = {
      {R"({"table":"weapon","id":1})", "unknown variant `weapon`, expected one of `item`, `drop`, `shop`, `toy`, "
                                       "`abilities`, `species`, `zone`, `story`, `behaviour`, `scripted`, `template`"},
      {R"({"id":1})", "missing field `table`"},
      {R"({"table":"species","id":300,"fields":{"group":[1,2,3,4],"level":1}})", ""},  // id is one byte
      {R"({"table":"drop","code":5})", "missing field `item`"},
      {R"({"table":"drop","code":5,"item":40000})", ""},
      {R"({"table":"behaviour","id":1,"value":-1})", ""},
      {R"({"table":"template","index":0,"fields":{"name":"K"}})", "missing field"},
  };
  for (const Refused& r : refused) {
    auto got = json::from_text<Edit>(r.text);
    ASSERT_FALSE(got) << r.text;
    // rfind from position 0 returns 0 exactly when the message starts with the given text. An
    // empty text matches whatever message comes, so those cases check just that the body is
    // refused.
    EXPECT_EQ(got.error().message.rfind(r.message, 0), 0u) << r.text << ": " << got.error().message;
  }
}

// A zone table where zone 1 plays song 4 and spare zones 0x28 to 0x3F are
// all zero, with sys/9 and sys/10 at different T.
struct ZoneFiles {
  Bytes sys9;
  Bytes sys10;
  Bytes base;
};
ZoneFiles zone_files() {
  testing::GhostTable table;
  // A zone record is 13 bytes: five pairs, then the arena, the song in byte 11 and the area. This
  // one holds the pair 2, 3, arena 1, song 4 and area 9.
  table.zone(1, {{{2, 3}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}}, 1, 4, 9);
  ZoneFiles f{testing::ghost_npc(0x40, table), testing::ghost_npc(0x80, table), {}};
  f.base = f.sys9;
  return f;
}

// The lookup first accepts zone 1 if it plays the song, then a spare zone that already holds the
// wanted record, and in both cases returns no write. Otherwise it takes the first spare that still
// equals the base and returns new bytes for both files.
TEST(ZoneForSong, ReusesZoneOneOrAMatchingSpareThenTakesAnUnchangedOne) {
  ZoneFiles f = zone_files();
  // Zone records start 640 bytes after T, which is 0x40 in one file and 0x80 in the other. Zone z
  // then lies 13 × z further on.
  const std::size_t zone_at9 = 0x40 + 640, zone_at10 = 0x80 + 640;

  auto same = find_or_add_zone_record(f.sys9, f.base, f.sys10, 4);
  ASSERT_TRUE(same);
  EXPECT_EQ(same->zone, 1);
  EXPECT_FALSE(same->write);

  // Spare zone 0x28 changed by the project (not to the wanted record): skipped.
  f.sys9[zone_at9 + 13 * 0x28] = 0x55;
  auto first = find_or_add_zone_record(f.sys9, f.base, f.sys10, 7);
  ASSERT_TRUE(first) << first.error().message;
  EXPECT_EQ(first->zone, 0x29);
  ASSERT_TRUE(first->write);
  // Zone 1's record with byte 11 the song, in both copies at their own T.
  const Bytes wanted{2, 3, 0, 0, 0, 0, 0, 0, 0, 0, 1, 7, 9};
  struct Copy {
    const Bytes& written;
    const Bytes& before;
    std::size_t zones;
  };
  for (const Copy& c : {Copy{first->write->sys9, f.sys9, zone_at9}, Copy{first->write->sys10, f.sys10, zone_at10}}) {
    EXPECT_EQ(Bytes(c.written.begin() + c.zones + 13 * 0x29, c.written.begin() + c.zones + 13 * 0x2A), wanted);
    // The spare zone was all zero and the wanted record has five nonzero bytes, so exactly five
    // bytes may differ.
    EXPECT_EQ(changed_bytes(c.written, c.before).size(), 5u);  // 2, 3, 1, 7, 9: nothing else moved
  }

  // A second house with the same song finds that zone; another song takes the next.
  const Bytes sys9 = first->write->sys9, sys10 = first->write->sys10;
  auto again = find_or_add_zone_record(sys9, f.base, sys10, 7);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->zone, 0x29);
  EXPECT_FALSE(again->write);
  auto other = find_or_add_zone_record(sys9, f.base, sys10, 8);
  ASSERT_TRUE(other);
  EXPECT_EQ(other->zone, 0x2A);
}

TEST(ZoneForSong, RefusesShortFilesAndAFullTable) {
  const ZoneFiles f = zone_files();
  Bytes full = f.sys9;
  // The first byte becomes the zone number, 0x28 or more. It differs from the base's 0, so the
  // zone is not unchanged, and from the wanted record's 2, so it is no match either. 0x28 to 0x3F
  // are the 24 zones in the message.
  for (unsigned z = 0x28; z <= 0x3F; ++z) full[0x40 + 640 + 13 * z] = static_cast<std::uint8_t>(z);
  struct Case {
    Bytes sys9;
    Bytes sys10;
    EditError error;
  };
  // Zone 1 occupies bytes 653 to 665 after T, so a file cut at 665 lacks its last byte. In the cut
  // at zone 0x30, zone 0x28 is present and free but the call still refuses, so the whole spare
  // range must be in the file. The last case has a good sys9 and a sys10 that ends where its zones
  // begin, so both copies are checked.
  const Case cases[] = {
      {Bytes(35, 0), f.sys10, {"DATA_BAD_FORMAT", "The zone table's file has no ghost.npc header."}},
      {Bytes(f.sys9.begin(), f.sys9.begin() + 0x40 + 665), f.sys10,
       {"DATA_BAD_FORMAT", "The zone table runs past its file."}},
      // Zone 1 readable, the spare zones past the end.
      {Bytes(f.sys9.begin(), f.sys9.begin() + 0x40 + 640 + 13 * 0x30), f.sys10,
       {"DATA_BAD_FORMAT", "The zone table runs past its file."}},
      {full, f.sys10,
       {"MUSIC_ZONES_FULL", "Every spare zone (0x28\u20130x3F) already plays another song or was changed; houses can "
                            "play 24 songs of their own."}},
      {f.sys9, Bytes(f.sys10.begin(), f.sys10.begin() + 0x80 + 640),
       {"DATA_BAD_FORMAT", "sys/10: table T runs past the file."}},
  };
  for (const Case& c : cases) {
    auto got = find_or_add_zone_record(c.sys9, f.base, c.sys10, 7);
    ASSERT_FALSE(got) << c.error.message;
    EXPECT_EQ(got.error(), c.error);
  }
}

}  // namespace
}  // namespace tw::core::edit
