/*
 * Checks the boot record and area pack table operations on small executables built in memory.
 * brimvale_exe leaves 2048 bytes for the header, puts a record 0x100 and a table 0x200 into what
 * follows, and attaches a layout declaring them; tests then change that layout or cut the bytes to
 * reach the refusals. Because writes answer bare bytes, with_bytes puts them back under the same
 * layout before they are read again.
 */
#include "tw-core/edit/boot/boot_tables.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "tw-core/layout/layout.hpp"

namespace tw::core::edit::boot {
namespace {

constexpr std::uint32_t kBootLoad = 0x80010000;
constexpr std::uint32_t kBootRecordAt = 0x80010100;  // file offset 2048 + 0x100
constexpr std::uint32_t kAreaTableAt = 0x80010200;   // file offset 2048 + 0x200

// A Brimvale-shaped executable: a boot record and an area pack table of
// `capacity` entries, the first `named` of them naming chunks 1330, 1331, …
// with packs 40, 41, …
release::BootExe brimvale_exe(std::uint32_t capacity, std::uint32_t named, bool with_boot = true) {
  release::BootExe exe;
  exe.bytes.assign(2048 + 0x200 + 4 * capacity + 16, 0);
  // The load address goes into the header at byte 24, lowest byte first (00 00 01 80), as well as
  // into load_address below, so the bytes and the field agree.
  for (int i = 0; i < 4; ++i) exe.bytes[24 + i] = static_cast<std::uint8_t>(kBootLoad >> (8 * i));
  exe.load_address = kBootLoad;
  for (std::uint32_t i = 0; i < named; ++i) {
    store_u16le(exe.bytes.data() + 2048 + 0x200 + 4 * i, static_cast<std::uint16_t>(1330 + i));
    store_u16le(exe.bytes.data() + 2048 + 0x200 + 4 * i + 2, static_cast<std::uint16_t>(40 + i));
  }
  auto layout = std::make_shared<layout::Layout>();
  if (with_boot) layout->boot = kBootRecordAt;
  layout->area_packs = {true, kAreaTableAt, capacity};
  exe.layout = std::move(layout);
  return exe;
}

// The copy shares the original's layout pointer, so only the bytes differ between the two.
release::BootExe with_bytes(const release::BootExe& exe, Bytes bytes) {
  release::BootExe out = exe;
  out.bytes = std::move(bytes);
  return out;
}

// The pairs sit on both sides of the rounding borders: 255 + 256 = 511 gives 0 and 256 + 256 = 512
// gives 1, while 3839 stays in facing 7 and 3840 wraps to 0. 65535 shows that an angle beyond one
// turn of 4096 is folded too.
TEST(BootTables, FacingIsTheNearestEighth) {
  const struct {
    std::uint16_t angle;
    std::uint8_t facing;
  } cases[] = {{0, 0}, {255, 0}, {256, 1}, {512, 1}, {2560, 5}, {3583, 7}, {3839, 7}, {3840, 0}, {4095, 0}, {65535, 0}};
  for (const auto& c : cases) EXPECT_EQ(facing_of_angle(c.angle), c.facing) << c.angle;
  for (std::uint8_t f = 0; f < kFacings; ++f) EXPECT_EQ(facing_of_angle(angle_of_facing(f)), f);
}

TEST(BootTables, TheBootRecordRoundTripsAndLeavesTheRestAlone) {
  const release::BootExe exe = brimvale_exe(4, 0);
  const gamedata::BootRecord record{1330, -12, 40, 700, angle_of_facing(3)};
  auto written = write_boot_record(exe, record);
  ASSERT_TRUE(written) << written.error().message;
  const release::BootExe after = with_bytes(exe, *written);
  EXPECT_EQ(gamedata::read_boot_record(after), record);
  for (std::size_t i = 0; i < exe.bytes.size(); ++i) {
    // These ten bytes are the record itself; every byte outside them must match the input.
    if (i >= 2048 + 0x100 && i < 2048 + 0x100 + 10) continue;
    ASSERT_EQ(after.bytes[i], exe.bytes[i]) << "byte " << i;
  }

  release::BootExe retail = exe;
  retail.layout = nullptr;
  auto refused = write_boot_record(retail, record);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "BOOT_NEEDS_BRIMVALE");
  EXPECT_EQ(refused.error().message,
            "Moving the start needs a Brimvale base with a boot map (v1, shift-safe); this EXE has none.");
}

TEST(BootTables, ABootMapNeedsBothKeys) {
  EXPECT_TRUE(exe_has_area_pack_table(brimvale_exe(4, 0)));
  EXPECT_FALSE(exe_has_area_pack_table(brimvale_exe(4, 0, false)));
  release::BootExe no_table = brimvale_exe(4, 0);
  // The executable holds its layout through a shared pointer, so a copy of the layout is changed
  // and attached in its place.
  auto layout = std::make_shared<layout::Layout>(*no_table.layout);
  layout->area_packs = {};
  no_table.layout = layout;
  EXPECT_FALSE(exe_has_area_pack_table(no_table));
  no_table.layout = nullptr;
  EXPECT_FALSE(exe_has_area_pack_table(no_table));
}

TEST(BootTables, AreaPackTableReadsInsideTheFileOnly) {
  const release::BootExe exe = brimvale_exe(5, 2);
  auto table = read_area_pack_table(exe);
  ASSERT_TRUE(table);
  EXPECT_EQ(table->offset, 2048u + 0x200);
  const std::vector<container::ChunkPack> want = {{1330, 40}, {1331, 41}, {0, 0}, {0, 0}, {0, 0}};
  EXPECT_EQ(table->entries, want);
  EXPECT_EQ(area_pack_of(exe, 1331), 41);
  EXPECT_EQ(area_pack_of(exe, 1332), std::nullopt);
  EXPECT_EQ(area_pack_of(exe, 0), std::nullopt);  // empty entries name no chunk

  release::BootExe cut = exe;
  // One byte short of the fifth entry's end: the whole table is refused, so even chunk 1330 in the
  // first entry finds no pack. Giving that byte back makes the table readable again.
  cut.bytes.resize(2048 + 0x200 + 4 * 5 - 1);
  EXPECT_EQ(read_area_pack_table(cut), std::nullopt);
  EXPECT_EQ(area_pack_of(cut, 1330), std::nullopt);
  cut.bytes.resize(2048 + 0x200 + 4 * 5);
  EXPECT_TRUE(read_area_pack_table(cut));
}

TEST(BootTables, SetAreaPack) {
  struct Case {
    std::string name;
    std::uint32_t capacity, named;
    std::uint16_t chunk;
    std::optional<std::uint16_t> pack;
    std::string error;                         // the code, or empty
    std::vector<container::ChunkPack> after;  // the named entries in table order
  };
  const std::vector<Case> cases = {
      {"adds into the first empty entry", 4, 2, 1400, 9, "", {{1330, 40}, {1331, 41}, {1400, 9}}},
      {"changes in place", 4, 2, 1331, 7, "", {{1330, 40}, {1331, 7}}},
      {"changes in place when full", 40, 40, 1369, 3, "", {}},
      {"a new chunk in a full table", 40, 40, 1400, 9, "BOOT_AREA_FULL", {}},
      {"takes out", 4, 2, 1330, std::nullopt, "", {{1331, 41}}},
      {"chunk 0", 4, 2, 0, 9, "BOOT_AREA_CHUNK", {}},
      {"no table", 0xFFFFFF, 0, 1400, 9, "BOOT_NEEDS_BRIMVALE", {}},
  };
  for (const Case& c : cases) {
    // A capacity of 0xFFFFFF marks the case without a table: the executable is built with four
    // entries and its layout then loses the declaration.
    release::BootExe exe = brimvale_exe(c.capacity == 0xFFFFFF ? 4 : c.capacity, c.named);
    if (c.capacity == 0xFFFFFF) {
      auto layout = std::make_shared<layout::Layout>(*exe.layout);
      layout->area_packs = {};
      exe.layout = layout;
    }
    auto out = set_area_pack(exe, c.chunk, c.pack);
    if (!c.error.empty()) {
      ASSERT_FALSE(out) << c.name;
      EXPECT_EQ(out.error().code, c.error) << c.name;
      continue;
    }
    ASSERT_TRUE(out) << c.name << ": " << out.error().message;
    // The expected lists hold no empty entries, so taking out 1330 leaves just {1331, 41},
    // although its zeroed slot still comes first in the table.
    const std::vector<container::ChunkPack> named = container::nonzero_id_pairs(with_bytes(exe, *out));
    // This case is picked by its name and has no list of its own: chunk 1369 = 1330 + 39 is the
    // last of the forty entries, index 39. Under another name it would be compared with its empty
    // list and fail.
    if (c.name == "changes in place when full") {
      ASSERT_EQ(named.size(), 40u);
      EXPECT_EQ(named[39], (container::ChunkPack{1369, 3}));
    } else {
      EXPECT_EQ(named, c.after) << c.name;
    }
  }
}

TEST(BootTables, AreaErrorsSayWhatToDo) {
  auto full = set_area_pack(brimvale_exe(40, 40), 1400, 9);
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().message, "The base's area pack table is full (40 areas). Take an area's entry out first.");
  auto zero = set_area_pack(brimvale_exe(4, 0), 0, 9);
  ASSERT_FALSE(zero);
  EXPECT_EQ(zero.error().message, "Chunk 0 is in the OVR02 pack table; the area table names chunks it leaves out.");
}

// Only 1330 and 1331 are named and two entries are free, so this also shows that a removal leaves
// the free ones alone.
TEST(BootTables, TakingOutAnAbsentChunkKeepsEveryByte) {
  const release::BootExe exe = brimvale_exe(4, 2);
  auto out = set_area_pack(exe, 1400, std::nullopt);
  ASSERT_TRUE(out);
  EXPECT_EQ(*out, exe.bytes);
}

}  // namespace
}  // namespace tw::core::edit::boot
