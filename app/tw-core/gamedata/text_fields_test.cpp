#include "tw-core/gamedata/text_fields.hpp"

#include <gtest/gtest.h>

#include "tw-core/gamedata/locations.hpp"
#include "tw-core/testing/gamedata_builders.hpp"
#include "tw-core/text/shift_jis.hpp"

namespace tw::core::gamedata {
namespace {

using testing::GameExeTables;

constexpr std::uint32_t kFieldStrings = 0x80100000;
constexpr std::uint32_t kRosterEnd = kToyRosterAddress + kToyRowSize * kToyRowCount;

TEST(TextRoom, CountsTheTerminatorAndPaddingToTheNextWord) {
  GameExeTables t;
  t.bytes_at(kFieldStrings, {'H', 'e', 'r', 'b', 0, 0, 0, 0, 'A', 'x', 'e', 0, 'S', 'w', 'o', 'r', 'd', 's', 0, 0, 'X'})
      .bytes_at(kFieldStrings + 0x20, {'a', 'b', 0, 0, 0, 0, 0, 0, 0})  // unaligned start: end at the next word
      .bytes_at(kFieldStrings + 0x40, {'n', 'o', 'z', 'e', 'r', 'o'});
  const release::BootExe exe = t.boot_exe();
  struct Case {
    std::uint32_t address;
    unsigned room;
  };
  const Case cases[] = {
      {kFieldStrings, 7},             // four letters, three zeros
      {kFieldStrings + 8, 3},         // three letters, aligned terminator
      {kFieldStrings + 12, 7},        // six letters, terminator and one zero
      {kFieldStrings + 0x21, 2},      // "b" at an odd address: terminator and padding to 0x24
      {kFieldStrings + 0x40, 0},      // no terminator before the end
      {0x80000000, 0},           // outside
      {kFieldStrings + 4, 3},         // an empty text in the padding
  };
  for (const auto& c : cases) EXPECT_EQ(exe_text_room(exe, c.address), c.room) << std::hex << c.address;
  EXPECT_EQ(exe_text_at(exe, kFieldStrings + 8), (Bytes{'A', 'x', 'e'}));
  EXPECT_EQ(exe_text_at(exe, kFieldStrings + 0x40), std::nullopt);
}

TEST(TextRoom, WriteInPlaceZeroesTheRoomAndRefusesOutsideAddresses) {
  GameExeTables t;
  t.bytes_at(kFieldStrings, {'H', 'e', 'r', 'b', 0, 0, 0, 0, 'N'});
  release::BootExe exe = t.boot_exe();
  ASSERT_TRUE(write_text_in_place(exe, kFieldStrings, "Tea", 7));
  EXPECT_EQ(exe_text_at(exe, kFieldStrings), (Bytes{'T', 'e', 'a'}));
  EXPECT_EQ(exe.bytes[*exe_offset(exe, kFieldStrings + 8)], 'N');
  auto bad = write_text_in_place(exe, 0x80000010, "x", 1);
  ASSERT_FALSE(bad);
  EXPECT_EQ(bad.error().code, "EXE_BAD");
  EXPECT_EQ(bad.error().message, "0x80000010 is outside the EXE.");
}

TEST(NameField, DecodesTheGamesKanaPairs) {
  EXPECT_EQ(decode_name_field(Bytes{0x83, 0x41, 0x82, 0xA0}, false), "\u30A2\u3042");
  EXPECT_EQ(decode_name_field(Bytes{'A', 0x83}, false), "A\uFFFD");
  EXPECT_EQ(decode_name_field(Bytes{0x81, 0x5B, 0x84, 0x40, 'b', 0, 'c'}, false), "\u30FC\uFFFDb");
  // The katakana after the gap read as the Shift_JIS decoder reads them.
  for (std::uint8_t t = 0x40; t <= 0x96; ++t) {
    if (t == 0x7F) continue;
    const std::string got = decode_name_field(Bytes{0x83, t}, false);
    std::string want;
    append_utf8(want, text::decode_wide_char(0x83, t).value());
    EXPECT_EQ(got, want) << std::hex << unsigned{t};
  }
  EXPECT_EQ(decode_name_field(Bytes{0x83, 0x97}, false), "\uFFFD");
  EXPECT_EQ(decode_name_field(Bytes{0x88, 0x9F}, true), "\u4E9C");  // wide: the decoder itself
}

TEST(NameField, WritesWithinTheWidthAndChecksCharacters) {
  struct Case {
    std::string text;
    const char* code;  // none: written
    std::string message;
  };
  const Case cases[] = {
      {"Sevenly", nullptr, ""},
      {"Eightish", "TEXT_LONG", "The name is 8 characters; the field holds 7."},
      {"Caf\u00E9", "TEXT_CHARS", "The name can only use printable ASCII; \u201c\u00E9\u201d isn't one."},
      {"Tab\there", "TEXT_CHARS", "The name can only use printable ASCII; \u201cU+0009\u201d isn't one."},
      {"evil\u202Egnp", "TEXT_CHARS", "The name can only use printable ASCII; \u201cU+202E\u201d isn't one."},
  };
  for (const auto& c : cases) {
    Bytes field = {'O', 'l', 'd', 0, 9, 9, 9, 9};
    auto r = write_name_field(field, c.text, "The name");
    if (!c.code) {
      ASSERT_TRUE(r) << c.text;
      EXPECT_EQ(field, (Bytes{'S', 'e', 'v', 'e', 'n', 'l', 'y', 0}));
      continue;
    }
    ASSERT_FALSE(r) << c.text;
    EXPECT_EQ(r.error().code, c.code);
    EXPECT_EQ(r.error().message, c.message);
    EXPECT_EQ(field, (Bytes{'O', 'l', 'd', 0, 9, 9, 9, 9}));
  }
  // The name the field shows, as the game's pairs or as Latin-1, changes nothing.
  Bytes kana = {0x83, 0x41, 0, 5};
  EXPECT_TRUE(write_name_field(kana, "\u30A2", "The name"));
  Bytes latin = {0xE9, 0, 5, 5};
  EXPECT_TRUE(write_name_field(latin, "\u00E9", "The name"));
  EXPECT_EQ(kana, (Bytes{0x83, 0x41, 0, 5}));
  EXPECT_EQ(latin, (Bytes{0xE9, 0, 5, 5}));
}

// Items 0 to 3 and toy row 0 over a small string area:
//   kStrings+0x00 "Herb" (room 7)  items 0 and 1 share it
//   kStrings+0x08 "Nut"  (room 3)  item 2; toy row 0's description
//   kStrings+0x0C "Longer name" item 3
struct Texts {
  GameExeTables tables;
  Texts() {
    tables.text(kFieldStrings, "Herb").text(kFieldStrings + 8, "Nut").text(kFieldStrings + 12, "Longer name");
    tables.item(0, {.name = kFieldStrings}).item(1, {.name = kFieldStrings}).item(2, {.name = kFieldStrings + 8});
    tables.item(3, {.name = kFieldStrings + 12});
    tables.words_at(kToyRosterAddress + 20, {kFieldStrings + 8});
  }
  release::BootExe exe() const { return tables.boot_exe(nullptr, kRosterEnd); }
};

std::uint32_t slot_of_item(const release::BootExe& exe, std::uint32_t row, std::uint32_t field = 0) {
  return *exe_offset(exe, kItemTableAddress) + row * kItemRowSize + field;
}
std::uint32_t slot_value(const release::BootExe& exe, std::uint32_t slot) { return *read_u32le(exe.bytes, slot); }

TEST(ExeText, SharedTextsChangeTogetherOrRepoint) {
  const Texts t;
  const release::BootExe base = t.exe();

  {  // Same text: nothing changes.
    release::BootExe p = base;
    std::vector<std::string> also;
    ASSERT_TRUE(write_exe_text(p, base, slot_of_item(p, 0), "Herb", "The name", also));
    EXPECT_EQ(p.bytes, base.bytes);
    EXPECT_TRUE(also.empty());
  }
  {  // A shared text that fits changes in place for both.
    release::BootExe p = base;
    std::vector<std::string> also;
    ASSERT_TRUE(write_exe_text(p, base, slot_of_item(p, 1), "Berries", "The name", also));
    EXPECT_EQ(slot_value(p, slot_of_item(p, 1)), kFieldStrings);
    EXPECT_EQ(read_exe_string(p, kFieldStrings), "Berries");
    EXPECT_EQ(also, (std::vector<std::string>{"item 0"}));
  }
  {  // Another item's text: only this slot moves.
    release::BootExe p = base;
    std::vector<std::string> also;
    ASSERT_TRUE(write_exe_text(p, base, slot_of_item(p, 0), "Nut", "The name", also));
    EXPECT_EQ(slot_value(p, slot_of_item(p, 0)), kFieldStrings + 8);
    EXPECT_EQ(slot_value(p, slot_of_item(p, 1)), kFieldStrings);
    EXPECT_EQ(read_exe_string(p, kFieldStrings), "Herb");
    EXPECT_TRUE(also.empty());
  }
  {  // Too long: the suffix tells of the sharers.
    release::BootExe p = base;
    std::vector<std::string> also;
    auto r = write_exe_text(p, base, slot_of_item(p, 0), "Eightish", "The name", also);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, "TEXT_LONG");
    EXPECT_EQ(r.error().message, "The name is 8 characters; its slot in the EXE holds 7 (and other records share it).");
    auto alone = write_exe_text(p, base, slot_of_item(p, 2), "Nuts", "The name", also);
    ASSERT_FALSE(alone);  // shared with toy row 0's description, so the suffix again
    EXPECT_EQ(alone.error().message, "The name is 4 characters; its slot in the EXE holds 3 (and other records share it).");
    auto single = write_exe_text(p, base, slot_of_item(p, 3), "Longer name!", "The name", also);
    ASSERT_FALSE(single);
    EXPECT_EQ(single.error().message, "The name is 12 characters; its slot in the EXE holds 11.");
  }
  {  // A shared slot of a toy row is named as one.
    release::BootExe p = base;
    std::vector<std::string> also;
    ASSERT_TRUE(write_exe_text(p, base, slot_of_item(p, 2), "Fig", "The name", also));
    EXPECT_EQ(also, (std::vector<std::string>{"toy row 0's description"}));
  }
  {  // Restoring the retail text points back at the base's address.
    release::BootExe p = base;
    std::vector<std::string> also;
    ASSERT_TRUE(write_exe_text(p, base, slot_of_item(p, 0), "Nut", "The name", also));
    ASSERT_TRUE(write_exe_text(p, base, slot_of_item(p, 0), "Herb", "The name", also));
    EXPECT_EQ(p.bytes, base.bytes);
  }
  {  // Characters are checked before anything else is looked at.
    release::BootExe p = base;
    std::vector<std::string> also;
    auto r = write_exe_text(p, base, slot_of_item(p, 0), "\u00C5", "The description", also);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, "TEXT_CHARS");
    EXPECT_EQ(r.error().message, "The description can only use printable ASCII; \u201c\u00C5\u201d isn't one.");
  }
  {  // A slot no other record uses: a text that fits is written in place even
     // when another slot already shows it; one past the room re-points to an
     // equal text instead of failing.
    Texts lone;
    lone.tables.text(kFieldStrings + 24, "Fig").item(4, {.name = kFieldStrings + 24});
    const release::BootExe lone_base = lone.exe();
    release::BootExe p = lone_base;
    std::vector<std::string> also;
    ASSERT_TRUE(write_exe_text(p, lone_base, slot_of_item(p, 4), "Nut", "The name", also));
    EXPECT_EQ(slot_value(p, slot_of_item(p, 4)), kFieldStrings + 24);
    EXPECT_EQ(read_exe_string(p, kFieldStrings + 24), "Nut");
    EXPECT_EQ(read_exe_string(p, kFieldStrings + 8), "Nut");
    ASSERT_TRUE(write_exe_text(p, lone_base, slot_of_item(p, 4), "Longer name", "The name", also));
    EXPECT_EQ(slot_value(p, slot_of_item(p, 4)), kFieldStrings + 12);
    EXPECT_EQ(read_exe_string(p, kFieldStrings + 24), "Nut");  // the old text stays where it was
    EXPECT_TRUE(also.empty());
  }
  {  // A slot whose address holds no text (0 here, item 0's description) is
     // never taken as an empty text to point at: the game would read its name
     // from whatever lies there. The emptied text is written in place.
    release::BootExe p = base;
    std::vector<std::string> also;
    ASSERT_TRUE(write_exe_text(p, base, slot_of_item(p, 0), "", "The name", also));
    EXPECT_EQ(slot_value(p, slot_of_item(p, 0)), kFieldStrings);
    EXPECT_EQ(read_exe_string(p, kFieldStrings), "");
    EXPECT_EQ(also, (std::vector<std::string>{"item 1"}));
  }
  {  // A project EXE too short for the toy roster is refused.
    const release::BootExe short_exe = t.tables.boot_exe();
    release::BootExe p = short_exe;
    std::vector<std::string> also;
    auto r = write_exe_text(p, base, slot_of_item(p, 1), "Berries", "The name", also);
    ASSERT_FALSE(r);
    EXPECT_EQ(r.error().code, "EXE_BAD");
    EXPECT_EQ(r.error().message, "0x801b69e0 is outside the EXE.");
  }
}

}  // namespace
}  // namespace tw::core::gamedata
