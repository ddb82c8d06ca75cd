/*
 * Checks the toy reader on a built disc with staged files, on an executable cut short, and on raw
 * bytes with bad offsets. One sample toy with distinct field values feeds the cases, so a field
 * read from the wrong place shows up. Files are cut at exact byte counts to pin the boundary
 * between a decoded block and none. JSON is compared as literal text, which fixes the key names
 * and their order.
 */
#include "tw-core/gamedata/toys.hpp"

#include <gtest/gtest.h>

#include "tw-core/json/record.hpp"
#include "tw-core/testing/gamedata_builders.hpp"

namespace tw::core::gamedata {
namespace {

using testing::GameExeTables;
using testing::ToyFileSpec;

// Both rooms equal the text with its terminator rounded up to four bytes, less one: 5 becomes 8,
// room 7, and 9 becomes 12, room 11.
constexpr std::uint32_t kGear = 0x801B7100;     // "Gear": room 7
constexpr std::uint32_t kWinds = 0x801B7108;    // "Winds up": room 11
constexpr std::uint32_t kToysExeEnd = 0x801B7200;

// In the first phase, min is negative to check the sign and max is above 65535 to check that all
// 32 bits are read.
ToyFileSpec sample_toy() {
  ToyFileSpec t;
  t.phases[0] = {.name = {'S', 'p', 'i', 'n'}, .flag = 1, .attr = 2, .resist = 0x01020304, .status = 5,
                 .target = 6, .min = -1, .max = 70000, .timing = 8, .kind = 9, .effect = 0x2F};
  t.phases[1].name = Bytes(20, 'A');  // fills the field: no terminator
  t.phases[2].name = {0, 'X'};        // empty
  t.unk84 = 0xCAFEBABE;
  t.legacy_id = 77;
  t.dims = {10, 20, 30};
  return t;
}

// Owns the staged bytes. The disc view takes a pointer to `files`, so this object must outlive the
// view; put returns itself so that calls chain.
struct Staged {
  overlay::StagedFiles files;
  Staged& put(const std::string& id, Bytes bytes) {
    files[id] = std::make_shared<const Bytes>(std::move(bytes));
    return *this;
  }
};

TEST(ToyRoster, JoinsRowsWithTheirFilesAndListsToy72) {
  GameExeTables exe;
  exe.text(kGear, "Gear").text(kWinds, "Winds up");
  exe.toy(0, {.name = kGear, .pp = 5, .hp = 6, .max_hp = 7, .row_byte = 8, .category = 7, .flags = 0x102,
              .target = 3, .fx = 0xDEADBEEF, .desc = kWinds});
  exe.toy(71, {.name = kGear});
  testing::DiscBuilder builder;
  exe.apply(builder).file("toy/0", testing::toy_file(sample_toy()));
  auto disc = testing::open_game_data_disc(builder.build());

  const Bytes whole = testing::toy_file(sample_toy());
  // The 168-byte section starts at 32 and so ends at 200. Its block takes the first 144 bytes and
  // ends at 176, which is why cutting 24 bytes keeps it whole and cutting 25 doesn't.
  const std::uint32_t block_end = 32 + 168;  // the empty pose section, then the ability section
  Staged staged;
  staged.put("toy/1", Bytes(whole.begin(), whole.begin() + block_end - 24))  // block ends exactly at the end
      .put("toy/2", Bytes(whole.begin(), whole.begin() + block_end - 25))    // one byte short
      .put("toy/3", Bytes(7, 0))                                             // no room for the offset
      .put("toy/72", whole);

  // Row 0 comes off the disc through the ranged reads, while rows 1 to 3 and toy/72 are decoded
  // from staged bytes, so one call covers both routes.
  auto toys = read_toy_roster(GameDataSource{disc->view(&staged.files), disc->exe}, disc->exe);
  ASSERT_TRUE(toys) << toys.error().message;
  ASSERT_EQ(toys->roster.size(), 72u);
  const ToyRosterRow& r0 = toys->roster[0];
  EXPECT_EQ(r0.name, "Gear");
  EXPECT_EQ(r0.desc, "Winds up");
  EXPECT_EQ(r0.name_room, 7);
  EXPECT_EQ(r0.desc_room, 11);
  EXPECT_EQ(r0.fx, 0xDEADBEEFu);
  ASSERT_TRUE(r0.file);
  EXPECT_EQ(r0.file->asset, "toy/0");
  EXPECT_EQ(r0.file->size, 2048u);  // sectors × 2048 from the disc
  const PhaseFields& spin = r0.file->phases[0];
  EXPECT_EQ(spin, (PhaseFields{"Spin", 1, 2, 0x01020304, 5, 6, -1, 70000, 8, 9, 0x2F}));
  EXPECT_EQ(r0.file->phases[1].name, std::string(20, 'A'));
  EXPECT_EQ(r0.file->phases[2].name, "");
  EXPECT_EQ(r0.file->unk84, 0xCAFEBABEu);
  EXPECT_EQ(r0.file->legacy_id, 77);
  EXPECT_EQ(r0.file->dims, (std::array<std::uint16_t, 3>{10, 20, 30}));

  ASSERT_TRUE(toys->roster[1].file);
  EXPECT_EQ(toys->roster[1].file->size, block_end - 24);
  EXPECT_FALSE(toys->roster[2].file);
  EXPECT_FALSE(toys->roster[3].file);
  EXPECT_FALSE(toys->roster[4].file);  // the disc's filler has no block
  // Row 71 was given no description address; a zero pointer reads as empty text with no room, not
  // as an error.
  EXPECT_EQ(toys->roster[71].desc, "");
  EXPECT_EQ(toys->roster[71].desc_room, 0);
  ASSERT_EQ(toys->unlisted.size(), 1u);
  EXPECT_EQ(toys->unlisted[0].asset, "toy/72");

  // Without toy/72's block the list is empty.
  staged.put("toy/72", Bytes(100, 0xFF));
  // The 100 bytes of FF give the offset 0xFFFFFFFF, which can't hold a block, so the file is left
  // out without failing the read.
  auto none = read_toy_roster(GameDataSource{disc->view(&staged.files), disc->exe}, disc->exe);
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->unlisted.empty());

  // A missing file is written as null rather than dropped from the object.
  EXPECT_EQ(json::to_text(toys->roster[3]),
            R"({"row":3,"name":"","pp":0,"hp":0,"maxHp":0,"rowByte":0,"category":0,"flags":0,"target":0,"fx":0,)"
            R"("desc":"","namePtr":0,"descPtr":0,"nameRoom":0,"descRoom":0,"file":null})");
  EXPECT_EQ(json::to_text(spin),
            R"({"name":"Spin","flag":1,"attr":2,"resist":16909060,"status":5,"target":6,"min":-1,"max":70000,)"
            R"("timing":8,"kind":9,"effect":47})");
}

TEST(ToyRoster, RosterMustLieInTheExecutable) {
  testing::DiscBuilder builder;
  auto disc = testing::open_game_data_disc(builder.build());
  // 72 rows of 24 bytes need 1728, so an image ending at 1727 misses the table's last byte.
  const release::BootExe short_exe = GameExeTables().boot_exe(nullptr, kToyRosterAddress + 1727);
  auto toys = read_toy_roster(GameDataSource{disc->view(), short_exe}, short_exe);
  ASSERT_FALSE(toys);
  EXPECT_EQ(toys.error().code, "EXE_ADDRESS");
  EXPECT_EQ(toys.error().message, "address 0x801b69e0 is outside the executable");
}

TEST(ToyHeader, BlockOffsetsAreCheckedWithoutOverflow) {
  const Bytes whole = testing::toy_file(sample_toy());
  struct Case {
    const char* what;
    Bytes file;
    bool block;
  };
  Bytes wild = whole;
  // In 32 bits, 0xFFFFFFC0 + 144 wraps to 80, which would seem to lie inside the file; the fit
  // check must not add that way.
  store_u32le(wild.data() + 4, 0xFFFFFFC0);
  const Case cases[] = {
      {"whole", whole, true},
      {"seven bytes", Bytes(whole.begin(), whole.begin() + 7), false},
      {"offset near 2^32", wild, false},
      {"empty", {}, false},
  };
  for (const auto& c : cases) {
    auto f = parse_toy_header("toy/9", static_cast<std::uint32_t>(c.file.size()), c.file, false);
    EXPECT_EQ(f.has_value(), c.block) << c.what;
  }
}

}  // namespace
}  // namespace tw::core::gamedata
