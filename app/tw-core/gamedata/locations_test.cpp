/*
 * Pins the edges of address placement, checked file reads, text decoding and pointer lists. Most
 * tests set up a bare executable, a layout or a few bytes by hand and compare exact results, often
 * one step on either side of a limit. Layouts are attached through the executable's layout
 * pointer, which is how the functions under test find their ranges.
 */
#include "tw-core/gamedata/locations.hpp"

#include <gtest/gtest.h>

#include "tw-core/testing/gamedata_builders.hpp"
#include "tw-core/text/shift_jis.hpp"

namespace tw::core::gamedata {
namespace {

using testing::GameExeTables;

// Makes a layout with one main range and no overlay ranges.
std::shared_ptr<const layout::Layout> main_range(std::uint32_t start, std::uint32_t end, std::int64_t delta) {
  auto l = std::make_shared<layout::Layout>();
  l->main.push_back({start, end, delta});
  return l;
}

TEST(GameAddresses, MainRangesMoveOnlyTheAddressesTheyHold) {
  struct Case {
    std::shared_ptr<const layout::Layout> layout;
    std::uint32_t expected;
  };
  // The last two cases sit on the limits: a range ending at the table's address leaves it alone,
  // and a range of one byte starting there moves it.
  const Case cases[] = {
      {nullptr, kItemTableAddress},
      {main_range(0x801B0000, 0x801B6000, 0x40), kItemTableAddress + 0x40},
      {main_range(0x801B0000, kItemTableAddress, 0x40), kItemTableAddress},  // end is exclusive
      {main_range(kItemTableAddress, kItemTableAddress + 1, -0x10), kItemTableAddress - 0x10},
  };
  for (const auto& c : cases) {
    release::BootExe exe;
    exe.layout = c.layout;
    EXPECT_EQ(relocate_exe_address(exe, kItemTableAddress), c.expected);
  }
  // The first containing range wins.
  auto two = std::make_shared<layout::Layout>();
  // Both ranges hold the item table; the result is +8, neither +0x40 nor the sum of the two.
  two->main = {{0x80000000, 0x80200000, 8}, {0x801B0000, 0x801B6000, 0x40}};
  release::BootExe exe;
  exe.layout = two;
  EXPECT_EQ(relocate_exe_address(exe, kItemTableAddress), kItemTableAddress + 8);
}

TEST(GameAddresses, ExeOffsetsStayInsideTheFile) {
  const release::BootExe exe = GameExeTables().bytes_at(0x80010000, Bytes(16, 1)).boot_exe();
  // The file has 2048 bytes ahead of the loaded data, so load address 0x80010000 is found at
  // offset 2048.
  ASSERT_EQ(exe.bytes.size(), 2048u + 16);
  EXPECT_EQ(exe_offset(exe, 0x80010000), 2048u);
  EXPECT_EQ(exe_offset(exe, 0x8001000F), 2063u);
  EXPECT_EQ(exe_offset(exe, 0x80010010), std::nullopt);  // the offset equals the length
  EXPECT_EQ(exe_offset(exe, 0x8000FFFF), std::nullopt);  // below the load address
  EXPECT_EQ(exe_offset(exe, 0xFFFFFFFF), std::nullopt);

  // Eight bytes remain from 0x80010008, so a length of 9 fails by one and 8 just fits.
  auto table = exe_table_at(exe, 0x80010008, 9);
  ASSERT_FALSE(table);
  EXPECT_EQ(table.error().code, "EXE_ADDRESS");
  EXPECT_EQ(table.error().message, "address 0x80010008 is outside the executable");
  EXPECT_EQ(exe_table_at(exe, 0x80010008, 8).value().size(), 8u);
}

TEST(GameAddresses, OverlayRangesAddTheirDeltaToTheUnmovedOffset) {
  auto l = std::make_shared<layout::Layout>();
  // This range covers the drop remap at 0x801FDAFC but ends before the pointer list at 0x801FDC98.
  l->ovr[4] = {{0x801FD000, 0x801FDB00, 0x20}};
  // A range of a single byte is enough to move the shop table, and it leaves the pool just below
  // it in place.
  l->ovr[2] = {{0x801FCE00, 0x801FCE01, -4}};
  release::BootExe exe;
  EXPECT_EQ(overlay_offset(exe, 4, kDropRemapAddress), 0x1EAFCu);
  exe.layout = l;
  EXPECT_EQ(overlay_offset(exe, 4, kDropRemapAddress), 0x1EAFCu + 0x20);
  EXPECT_EQ(overlay_offset(exe, 4, kOvr4PointerListAddress), 0x1EC98u);  // outside the range
  EXPECT_EQ(overlay_offset(exe, 3, kDropRemapAddress), 0x1EAFCu);        // no ranges for overlay 3
  EXPECT_EQ(overlay_offset(exe, 2, kShopTableAddress), 0x1DE00u - 4);
  EXPECT_EQ(overlay_offset(exe, 2, kShopPoolAddress), 0x1DD04u);
}

TEST(GameAddresses, CheckedRangeReadAllowsTheEndButNotPastIt) {
  GameExeTables tables;
  testing::DiscBuilder builder;
  auto disc = testing::open_game_data_disc(tables.apply(builder).build());
  overlay::StagedFiles staged;
  staged["ovr/4"] = std::make_shared<const Bytes>(Bytes(100, 7));
  // The source refers to the disc's executable and is handed the staged files by pointer, so both
  // must stay alive while it is used.
  const GameDataSource source{disc->view(&staged), disc->exe};

  // Only 4 of the 10 bytes asked for exist after offset 96 in the 100-byte staged file.
  EXPECT_EQ(read_game_file_range_checked(source, "ovr/4", 96, 10).value(), Bytes(4, 7));  // clamped
  EXPECT_TRUE(read_game_file_range_checked(source, "ovr/4", 100, 10).value().empty());
  auto past = read_game_file_range_checked(source, "ovr/4", 101, 1);
  ASSERT_FALSE(past);
  EXPECT_EQ(past.error().code, "DATA_BAD_FORMAT");
  EXPECT_EQ(past.error().message, "ovr/4: offset 0x65 is past the end (0x64)");
  // A file the disc doesn't have keeps the size lookup's own code.
  auto missing = read_game_file_range_checked(source, "nope/1", 0, 1);
  ASSERT_FALSE(missing);
  EXPECT_NE(missing.error().code, "DATA_BAD_FORMAT");
}

TEST(GameText, ExeStringsDecodeByTheReleasesEncoding) {
  GameExeTables tables;
  tables.text(0x80010000, "Herb\xE9").bytes_at(0x80010010, {0x83, 0x41, 0x82, 0xA0, 0x83});
  release::BootExe exe = tables.boot_exe();
  EXPECT_EQ(read_exe_string(exe, 0), std::nullopt);
  EXPECT_EQ(read_exe_string(exe, 0x80000000), std::nullopt);
  EXPECT_EQ(read_exe_string(exe, 0x80010000), "Herb\u00E9");  // Latin-1
  // Starting four bytes in skips "Herb"; an address inside a string is as good as its start.
  EXPECT_EQ(read_exe_string(exe, 0x80010004), "\u00E9");
  // No terminator before the end: the text runs to the end.
  EXPECT_EQ(read_exe_string(exe, 0x80010012), "\u0082\u00A0\u0083");

  // The same bytes now pair up: 0x83 0x41 and 0x82 0xA0 are one kana each, and the last 0x83 has
  // no trail.
  exe.release = release::ReleaseId::Jp;
  EXPECT_EQ(read_exe_string(exe, 0x80010010), "\u30A2\u3042\uFFFD");  // a lone lead at the end
}

TEST(GameText, ShiftJisFollowsTheWhatwgDecoder) {
  struct Case {
    Bytes bytes;
    std::string text;
  };
  const Case cases[] = {
      {{'A', 0x80, 0xA1, 0xDF}, "A\u0080\uFF61\uFF9F"},
      {{0x83, 0x80}, "\u30E0"},
      {{0x82, 0x41}, "\uFFFDA"},     // no character: an ASCII trail is read again
      {{0x81, 0xFF}, "\uFFFD"},      // bad trail above 0x7F is taken with the lead
      {{0xA0, 0xFD, 'x'}, "\uFFFD\uFFFDx"},
      {{0xF0, 0x40}, "\uE000"},      // user-defined rows
  };
  for (const auto& c : cases) EXPECT_EQ(decode_game_text(c.bytes, true), c.text);
}

TEST(RamPointerList, StopsAtTheFirstWordOutsideRam) {
  struct Case {
    std::vector<std::uint32_t> words;
    std::size_t count;
  };
  // In the third case a valid word follows the zero, but the list has already stopped and stays
  // empty.
  const Case cases[] = {
      {{0x80000000, 0x801FFFFF, 0x7FFFFFFF, 0x80001000}, 2},
      {{0x80100000, 0x80200000, 0x80100000}, 1},
      {{0x00000000, 0x80100000}, 0},
      {{0x80100000, 0x80100004}, 2},  // ends with the bytes
  };
  for (const auto& c : cases) {
    Bytes b(c.words.size() * 4 + 3, 0xFF);  // three bytes left over are not a word
    for (std::size_t i = 0; i < c.words.size(); ++i) {
      // Stores each word lowest byte first, the order the reader expects.
      for (unsigned k = 0; k < 4; ++k) b[4 * i + k] = static_cast<std::uint8_t>(c.words[i] >> (8 * k));
    }
    auto list = read_ram_pointer_list(b, 0);
    EXPECT_EQ(list.size(), c.count);
    // The result must be a prefix of the input, with no later word picked up after the stop.
    EXPECT_TRUE(std::equal(list.begin(), list.end(), c.words.begin()));
  }
}

TEST(ModuleEntryMap, EmptyWithoutOverlayRangesAndMergedWhenPlaced) {
  EXPECT_EQ(module_entry_rows().size(), 78u);
  // The last word, 0x10, has its top bit clear and ends the pointer list after two entries.
  const Bytes ovr4 = testing::drop_overlay({}, {0x80100000, 0x80100010, 0x10});
  release::BootExe exe;
  auto plain = read_ovr4_pointer_table(exe, ovr4);
  EXPECT_EQ(plain.pointers, (std::vector<std::uint32_t>{0x80100000, 0x80100010}));
  EXPECT_TRUE(plain.entries.empty());

  auto l = std::make_shared<layout::Layout>();
  // For overlay 20 this holds the entries at 0x8014F004 and 0x8014F00C, which move to 0x8014F014
  // and 0x8014F01C.
  l->ovr[20] = {{0x8014F000, 0x8014F010, 0x10}};
  exe.layout = l;
  auto moved = read_ovr4_pointer_table(exe, ovr4);
  const auto bit = [](std::initializer_list<unsigned> ns) {
    std::uint32_t m = 0;
    for (unsigned n : ns) m |= 1u << n;
    return m;
  };
  EXPECT_EQ(moved.entries.at(0x8014F004), bit({7, 8, 9, 10, 11, 19, 25}));
  EXPECT_EQ(moved.entries.at(0x8014F014), bit({20}));
  EXPECT_EQ(moved.entries.at(0x8014F00C), bit({6}));
  EXPECT_EQ(moved.entries.at(0x8014F01C), bit({18, 20, 22}));  // merged with the row already there
  // Overlays without ranges still appear in the map, at their USA address.
  EXPECT_EQ(moved.entries.at(0x801519D8), bit({11, 14}));
  // The start of a range is not an entry point and gets no key.
  EXPECT_EQ(moved.entries.count(0x8014F000), 0u);
}

}  // namespace
}  // namespace tw::core::gamedata
