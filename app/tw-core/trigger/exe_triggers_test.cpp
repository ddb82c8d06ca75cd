/*
 * Builds small executables in memory and checks which trigger records come out of them. The helper
 * writes lists and one warp target at their retail addresses, and the tests then read them in
 * place, cut short, unterminated, below the load address or shifted by a layout.
 */
#include "tw-core/trigger/exe_triggers.hpp"

#include <gtest/gtest.h>

#include "tw-core/testing/pack_builder.hpp"

namespace tw::core::trigger {
namespace {

constexpr std::uint32_t kLoad = 0x80010000;

// File data begins 2048 bytes in, so the load address itself maps to offset 2048. The address must
// not be below kLoad, or the subtraction wraps.
std::size_t file_offset(std::uint32_t address) { return address - kLoad + 2048; }

release::BootExe exe_with_lists() {
  release::BootExe exe;
  exe.load_address = kLoad;
  // Leaves room for four warp targets, so index 2 is readable while index 1000 falls past the end.
  exe.bytes.assign(file_offset(kWarpTargetTable) + 10 * 4, 0);
  // Chunk 188's warp list: two records, then the end mark.
  const std::size_t list = file_offset(0x801B71D0);
  testing::poke_u16(exe.bytes, list, 100);
  testing::poke_u16(exe.bytes, list + 2, static_cast<std::uint16_t>(-50));
  testing::poke_u32(exe.bytes, list + 4, 2);
  testing::poke_u16(exe.bytes, list + 8, 7);
  testing::poke_u32(exe.bytes, list + 12, 1000);  // an entry outside the file: left out
  testing::poke_u16(exe.bytes, list + 16, 0x7FFF);
  // Entry 2 of the ten-byte targets, matching the index in the first record.
  const std::size_t target = file_offset(kWarpTargetTable) + 20;
  testing::poke_u16(exe.bytes, target, 3);
  testing::poke_u16(exe.bytes, target + 2, 321);
  testing::poke_u16(exe.bytes, target + 4, static_cast<std::uint16_t>(-10));
  testing::poke_u16(exe.bytes, target + 6, 20);
  testing::poke_u16(exe.bytes, target + 8, 0x55);
  // Chunk 43's script list: one record, then the end mark.
  const std::size_t script = file_offset(0x801B7178);
  testing::poke_u16(exe.bytes, script, 1);
  testing::poke_u16(exe.bytes, script + 2, 2);
  testing::poke_u32(exe.bytes, script + 4, 0x80123456);
  testing::poke_u16(exe.bytes, script + 8, 0x7FFF);
  return exe;
}

TEST(ExeTriggers, WarpAndScriptLists) {
  const auto exe = exe_with_lists();
  const auto warps = exe_triggers_for_chunk(exe, 188);
  // Two records precede the end mark, but the one with index 1000 is left out.
  ASSERT_EQ(warps.size(), 1u);
  EXPECT_EQ(warps[0].addr, 0x801B71D0u);
  EXPECT_EQ(warps[0].kind, ExeTriggerKind::Warp);
  EXPECT_EQ(warps[0].x, 100);
  EXPECT_EQ(warps[0].z, -50);
  EXPECT_EQ(warps[0].index, 2u);
  EXPECT_EQ(warps[0].facing, 3);
  EXPECT_EQ(warps[0].to, 321);
  EXPECT_EQ(warps[0].tx, -10);
  EXPECT_EQ(warps[0].tz, 20);
  EXPECT_EQ(warps[0].flags, 0x55);
  EXPECT_TRUE(exe_triggers_for_chunk(exe, 189).empty());

  const auto scripts = exe_triggers_for_chunk(exe, 43);
  ASSERT_EQ(scripts.size(), 1u);
  EXPECT_EQ(scripts[0].code, 0x80123456u);
  EXPECT_EQ(scripts[0].addr, 0x801B7178u);
}

TEST(ExeTriggers, ListsEndAtTheFileAndAtSixteenRecords) {
  release::BootExe exe;
  exe.load_address = kLoad;
  // The fill makes each x word 0x0101, never the end mark, and there is room for 20 records, so
  // only the limit of 16 can stop the reader.
  exe.bytes.assign(file_offset(0x801B7188) + 8 * 20, 0x01);  // no end mark at all
  EXPECT_EQ(exe_triggers_for_chunk(exe, 39).size(), 16u);
  exe.bytes.resize(file_offset(0x801B7188) + 8 * 3 + 7);  // the fourth record is cut
  EXPECT_EQ(exe_triggers_for_chunk(exe, 39).size(), 3u);
  exe.load_address = 0x801B7190;  // the list lies below the load address
  EXPECT_TRUE(exe_triggers_for_chunk(exe, 39).empty());
}

TEST(ExeTriggers, AddressesMoveThroughTheLayout) {
  auto exe = exe_with_lists();
  auto moved = std::make_shared<layout::Layout>();
  moved->main = {{0x801B7000, 0x801B7300, 0x10}};
  // Move every byte of the executable up by 0x10.
  exe.bytes.insert(exe.bytes.begin() + static_cast<std::ptrdiff_t>(file_offset(0x801B7000)), 0x10, 0);
  // The layout must agree with the bytes shifted above, since both the list and the target table
  // are now found 0x10 higher.
  exe.layout = moved;
  const auto warps = exe_triggers_for_chunk(exe, 188);
  ASSERT_EQ(warps.size(), 1u);
  EXPECT_EQ(warps[0].addr, 0x801B71E0u);
  // Reading 321 here shows that the target table's address was translated too, not just the
  // list's.
  EXPECT_EQ(warps[0].to, 321);
}

}  // namespace
}  // namespace tw::core::trigger
