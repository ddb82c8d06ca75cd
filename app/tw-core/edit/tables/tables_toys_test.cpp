/*
 * Checks the two toy writers: one edits a roster row in the EXE, the other the ability block
 * inside a toy file. Roster rows share their texts with items and other rows, so an edit can reach
 * further than its own row, and the tests follow the pointers to see where a text landed. The
 * ability block is found through an offset in the file's header, and the bytes around and between
 * its fields have to survive. Successful ability writes also return notes about odd effects, which
 * do not stop the write.
 */
#include <gtest/gtest.h>

#include "tw-core/edit/tables/tables.hpp"
#include "tw-core/gamedata/text_fields.hpp"
#include "tw-core/testing/gamedata_builders.hpp"

namespace tw::core::edit {
namespace {

namespace gd = gamedata;
using testing::GameExeTables;

constexpr std::uint32_t kGear = 0x801B7100;   // "Gear": room 7; item 3 and toy row 0 share it
constexpr std::uint32_t kWinds = 0x801B7108;  // "Winds up": room 11; toy rows 0 and 2 share it
// 4 letters and the zero are 5 bytes, rounded up to 8, which leaves room for 7 characters.
constexpr std::uint32_t kBell = 0x801B7114;   // "Bell": toy row 1
constexpr std::uint32_t kToysExeEnd = 0x801B7200;

GameExeTables toy_exe() {
  GameExeTables t;
  t.text(kGear, "Gear").text(kWinds, "Winds up").text(kBell, "Bell");
  t.item(3, {.name = kGear});
  // row_byte and fx have no counterpart in ToyFields. Their marker values show whether a write
  // leaves them alone.
  t.toy(0, {.name = kGear, .pp = 1, .hp = 2, .max_hp = 3, .row_byte = 0xAB, .category = 6, .flags = 4, .target = 5,
            .fx = 0xFEEDF00D, .desc = kWinds});
  t.toy(1, {.name = kBell, .category = 7});
  // Row 2 has no name, so naming it later has to fill an unset pointer.
  t.toy(2, {.category = 8, .desc = kWinds});
  return t;
}

std::size_t roster_offset(std::uint8_t row) {
  // Skips the 2048-byte EXE header, then counts rows of 24 bytes. Row 72 would be the first one
  // past the roster.
  return 2048 + (gd::kToyRosterAddress - testing::kGameExeLoadAddress) + 24 * row;
}

std::string failure_of(const EditError& e) { return e.code + " " + e.message; }

TEST(ToyRowWrite, NumbersAndTextsLandInTheRow) {
  const release::BootExe exe = toy_exe().boot_exe(nullptr, kToysExeEnd);
  const ToyFields current{"Gear", 1, 2, 3, 6, 4, 5, "Winds up"};
  // The current values change nothing.
  auto same = write_toy_row(exe, exe, 0, current);
  ASSERT_TRUE(same) << same.error().message;
  EXPECT_EQ(same->bytes, exe.bytes);
  EXPECT_TRUE(same->also.empty());

  // No slot reads "Cog" or "Spins" yet, and they fit the rooms of 7 and 11, so both are written
  // over the old texts and the other readers are reported.
  const ToyFields next{"Cog", 0x1111, 0x2222, 0x3333, 8, 0x4444, 0x5555, "Spins"};
  auto w = write_toy_row(exe, exe, 0, next);
  ASSERT_TRUE(w) << w.error().message;
  // Both texts were shared, so they were written in place for all owners.
  EXPECT_EQ(w->also, (std::vector<std::string>{"item 3", "toy row 2's description"}));
  // The row starts with the name pointer and ends with the description pointer at byte 20. Both
  // are followed below instead of being compared with an address.
  const std::uint8_t* row = w->bytes.data() + roster_offset(0);
  EXPECT_EQ(load_u16le(row + 4), 0x1111);
  EXPECT_EQ(load_u16le(row + 6), 0x2222);
  EXPECT_EQ(load_u16le(row + 8), 0x3333);
  EXPECT_EQ(row[10], 0xAB);  // never written
  EXPECT_EQ(row[11], 8);
  EXPECT_EQ(load_u16le(row + 12), 0x4444);
  EXPECT_EQ(load_u16le(row + 14), 0x5555);
  EXPECT_EQ(load_u32le(row + 16), 0xFEEDF00Du);  // never written
  release::BootExe after = exe;
  after.bytes = w->bytes;
  EXPECT_EQ(gd::read_exe_string(after, load_u32le(row)), "Cog");
  EXPECT_EQ(gd::read_exe_string(after, load_u32le(row + 20)), "Spins");
  // Row 1 is untouched.
  EXPECT_TRUE(std::equal(exe.bytes.begin() + roster_offset(1), exe.bytes.begin() + roster_offset(2),
                         w->bytes.begin() + roster_offset(1)));

  // A name another slot already reads is pointed at, not copied.
  auto bell = write_toy_row(exe, exe, 2, {"Bell", 0, 0, 0, 8, 0, 0, "Winds up"});
  ASSERT_TRUE(bell);
  EXPECT_EQ(load_u32le(bell->bytes.data() + roster_offset(2)), kBell);
}

TEST(ToyRowWrite, RefusesInOrder) {
  const release::BootExe exe = toy_exe().boot_exe(nullptr, kToysExeEnd);
  Bytes short_exe = exe.bytes;
  // The roster is 72 × 24 = 1728 bytes, from 0x801B69E0 to 0x801B70A0, and the error names its
  // start. Row 1 is intact in this image but is still refused, because the whole roster has to be
  // present.
  short_exe.resize(roster_offset(71) + 10);  // ends inside row 71
  struct Case {
    const char* what;
    Bytes project;
    std::uint8_t row;
    std::uint8_t category;
    std::string name;
    const char* error;  // empty: written
  };
  // Row 72 comes with category 5, which is wrong too, and the row is what gets reported.
  const Case cases[] = {
      {"row 71", exe.bytes, 71, 6, "", ""},
      {"row 72", exe.bytes, 72, 5, "", "TABLE_UNKNOWN_ENTRY There is no roster row 72 (0\u201371)."},
      {"category 5", exe.bytes, 1, 5, "Bell",
       "TOY_CATEGORY Category 5 isn't one the game knows (6 support, 7 attack all, 8 special)."},
      {"category 9", exe.bytes, 1, 9, "Bell",
       "TOY_CATEGORY Category 9 isn't one the game knows (6 support, 7 attack all, 8 special)."},
      {"category 7", exe.bytes, 1, 7, "Bell", ""},
      {"not an EXE", Bytes(2047, 0), 1, 7, "Bell", "EXE_BAD The project's EXE isn't a PS-X EXE."},
      {"roster past the end", short_exe, 1, 7, "Bell", "EXE_BAD 0x801b69e0 is outside the EXE."},
      {"too long", exe.bytes, 1, 7, "Bell-ringer", "TEXT_LONG The name is 11 characters; its slot in the EXE holds 7."},
      {"not ASCII", exe.bytes, 1, 7, "B\u00e4ll",
       "TEXT_CHARS The name can only use printable ASCII; \u201c\u00e4\u201d isn't one."},
  };
  for (const auto& c : cases) {
    auto w = write_toy_row(c.project, exe.bytes, c.row, {c.name, 0, 0, 0, c.category, 0, 0, ""});
    // Success becomes an empty string, so one comparison covers both accepted and refused cases.
    EXPECT_EQ(w ? "" : failure_of(w.error()), c.error) << c.what;
  }
  // The base's EXE is checked too.
  auto bad_base = write_toy_row(exe.bytes, Bytes(10, 0), 1, {"Bell", 0, 0, 0, 7, 0, 0, ""});
  ASSERT_FALSE(bad_base);
  EXPECT_EQ(bad_base.error().message, "The project's EXE isn't a PS-X EXE.");
}

testing::ToyFileSpec toy_spec() {
  testing::ToyFileSpec t;
  t.phases[0].name = {'Z', 'a', 'p'};
  t.phases[1].name = {'B', 'o', 'p'};
  t.phases[2].effect = 0x28;
  t.unk84 = 0x01020304;
  t.legacy_id = 0x0506;
  t.dims = {7, 8, 9};
  t.model = Bytes(40, 0x77);  // bytes after the block that an edit must keep
  return t;
}

AbilityFields fields_of(const gd::ToyFile& f) {
  // The file's phases are copied into a vector, whose length can change; the refusal test uses
  // that to pass two or four of them.
  return {std::vector<gd::PhaseFields>(f.phases.begin(), f.phases.end()), f.dims};
}

TEST(ToyAbilitiesWrite, RewritesTheBlockOnly) {
  const Bytes file = testing::toy_file(toy_spec());
  const gd::ToyFile before = gd::parse_toy_header("toy/5", static_cast<std::uint32_t>(file.size()), file, false).value();

  auto same = write_toy_abilities(file, fields_of(before));
  ASSERT_TRUE(same) << same.error().message;
  EXPECT_EQ(same->bytes, file);

  AbilityFields f = fields_of(before);
  // The name uses all 19 characters, and 70000 with either sign needs more than 16 bits. Effect
  // 0x6F is 0x2F once 0x40 is taken off, so it brings no note.
  f.phases[0] = {"Nineteen characters", 1, 2, 0xA0B0C0D0, 3, 4, -70000, 70000, 5, 6, 0x6F};
  f.phases[2].name = "";
  f.dims = {100, 200, 300};
  auto w = write_toy_abilities(file, f);
  ASSERT_TRUE(w) << w.error().message;
  auto after = gd::parse_toy_header("toy/5", static_cast<std::uint32_t>(w->bytes.size()), w->bytes, false).value();
  EXPECT_EQ(fields_of(after), f);
  EXPECT_EQ(after.unk84, before.unk84);
  EXPECT_EQ(after.legacy_id, before.legacy_id);
  // The header holds the block's offset in the word at byte 4.
  const std::uint32_t o = load_u32le(file.data() + 4);
  for (std::size_t i = 0; i < file.size(); ++i) {
    // The block is three records of 44 bytes (0 to 131), then unk84 and legacy_id (132 to 137),
    // then three 16-bit dims (138 to 143). Bytes 21 and 22 of a record are not written either.
    // Block byte 65 is 44 + 21, for example, so it must keep its old value.
    const bool written = i >= o && i < o + 144 && (i - o >= 138 || ((i - o) % 44 != 21 && (i - o) % 44 != 22 &&
                                                                    i - o < 132));
    if (!written) {
      EXPECT_EQ(file[i], w->bytes[i]) << i;
    }
  }
  EXPECT_EQ(w->notes, (std::vector<std::string>{"Ability 2: effect 0x28 does nothing."}));
}

TEST(ToyAbilitiesWrite, RefusesBadBlocksAndPhases) {
  const Bytes file = testing::toy_file(toy_spec());
  const std::uint32_t o = load_u32le(file.data() + 4);
  const AbilityFields good =
      fields_of(gd::parse_toy_header("toy/5", static_cast<std::uint32_t>(file.size()), file, false).value());
  AbilityFields two = good;
  two.phases.pop_back();
  AbilityFields four = good;
  four.phases.push_back({});
  AbilityFields long_name = good;
  long_name.phases[1].name = "Twenty characters!!!";
  Bytes wild = file;
  // In 32 bits 0xFFFFFFF0 + 144 wraps to 0x80, which would look like a position inside the file.
  // The bounds check must not be fooled by that sum.
  store_u32le(wild.data() + 4, 0xFFFFFFF0);
  struct Case {
    const char* what;
    Bytes file;
    AbilityFields fields;
    const char* error;
  };
  // Seven bytes cannot hold the offset word at bytes 4 to 7, so the header check comes before the
  // block is looked for.
  const Case cases[] = {
      {"block ends at the end", Bytes(file.begin(), file.begin() + o + 144), good, ""},
      {"one byte short", Bytes(file.begin(), file.begin() + o + 143), good,
       "DATA_BAD_FORMAT The toy file's ability block runs past its end."},
      {"offset near 2^32", wild, good, "DATA_BAD_FORMAT The toy file's ability block runs past its end."},
      {"seven bytes", Bytes(7, 0), good, "DATA_BAD_FORMAT The toy file has no header."},
      {"two phases", file, two, "TOY_PHASES A toy has 3 ability records, not 2."},
      {"four phases", file, four, "TOY_PHASES A toy has 3 ability records, not 4."},
      {"a 20-character name", file, long_name, "TEXT_LONG The ability name is 20 characters; the field holds 19."},
  };
  for (const auto& c : cases) {
    auto w = write_toy_abilities(c.file, c.fields);
    EXPECT_EQ(w ? "" : failure_of(w.error()), c.error) << c.what;
  }
  // Toy files run from 0 to 72, one more than the roster's last row, 71.
  EXPECT_TRUE(check_toy_file_number(72));
  EXPECT_EQ(failure_of(check_toy_file_number(73).error()), "TABLE_UNKNOWN_ENTRY There is no toy/73 (0\u201372).");
}

TEST(ToyAbilitiesWrite, NotesNameOddEffects) {
  struct Case {
    std::array<std::uint16_t, 3> effects;
    std::vector<std::string> notes;
  };
  // An effect is judged without its 0x40 bit: 0x68 counts as 0x28, and 0x70 as 0x30, which is past
  // 0x2F although the note prints it as stored. Notes about effects past the end come first and
  // those about 0x28 after them, so in the last case ability 0 is listed behind 1 and 2.
  const Case cases[] = {
      {{0x00, 0x2F, 0x6F}, {}},
      {{0x30, 0x28, 0x68},
       {"Ability 0: effect 0x30 is past the battle code's last, 0x2f.", "Ability 1: effect 0x28 does nothing.",
        "Ability 2: effect 0x28 does nothing."}},
      {{0x28, 0x1234, 0x70},
       {"Ability 1: effect 0x1234 is past the battle code's last, 0x2f.",
        "Ability 2: effect 0x70 is past the battle code's last, 0x2f.", "Ability 0: effect 0x28 does nothing."}},
  };
  for (const auto& c : cases) {
    std::vector<gd::PhaseFields> phases(3);
    for (std::size_t k = 0; k < 3; ++k) phases[k].effect = c.effects[k];
    EXPECT_EQ(ability_notes(phases), c.notes);
  }
}

}  // namespace
}  // namespace tw::core::edit
