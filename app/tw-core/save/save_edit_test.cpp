/*
 * Checks save editing from the inside out: the title bytes, then the slot edit, then the write
 * into a whole card, and last the JSON form of an edit. Most cases start from plain_edit, an edit
 * that is accepted, and change only what they are about. Expected offsets and sums are mostly
 * written out or computed apart from the code under test, so a wrong constant there doesn't hide
 * itself.
 */
#include "tw-core/save/save_edit.hpp"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <string>

#include "tw-core/json/record.hpp"
#include "tw-core/save/card.hpp"
#include "tw-core/save/game_save.hpp"
#include "tw-core/testing/save_cards.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::save {
namespace {

// Exactly the list sizes that a flag count of 512 takes: 16, 3 and 20. The 16,200 frames are 4
// minutes 30 seconds, shown as 00:04.
SaveEdit plain_edit() {
  SaveEdit e;
  e.knight_name = "Knight";
  e.baby_name = "Baby";
  e.third_name = "";
  e.rubies = 1000;
  e.play_frames = 16200;
  e.steps = 5;
  e.map = 3;
  e.x = -100;
  e.h = 20;
  e.z = 300;
  e.save_point = 9;
  e.flags.assign(16, 0);
  e.toys.assign(3, 0);
  e.items.assign(20, EditItem{});
  return e;
}

std::string title_text(const std::array<std::uint8_t, 64>& title) { return decode_save_title_fullwidth(title); }

// Sets just the three fields build_save_title reads.
Bytes slot_with(std::uint32_t frames, std::string_view name, std::uint8_t point) {
  return testing::SaveSlot().u32(0x004, frames).text(0x008, name).u8(0x028, point).bytes();
}

TEST(SaveTitleBuild, TheWorkedExampleFillsSixtyFourBytes) {
  const auto title = build_save_title(slot_with(16200, "Knight", 9), 0);
  EXPECT_EQ(title_text(title), "ＧＣ　　１　Ｋｎｉｇｈｔ　　Ｓａｎ　Ｃｌａｒｉａ　　　００：０４");
  // Bytes 62 and 63 are the 32nd character. Nonzero values show that the title fills its space
  // with no zero padding.
  EXPECT_NE(title[62], 0);
  EXPECT_NE(title[63], 0);
  // The first character is the wide G, 0x8266, stored high byte first.
  EXPECT_EQ(title[0], 0x82);
  EXPECT_EQ(title[1], 0x66);

  // Another decoder reads the bytes as the same text.
  if (std::system("iconv --version >/dev/null 2>&1") != 0) GTEST_SKIP() << "iconv is not installed";
  testing::TempDir dir;
  std::ofstream(dir / "title.bin", std::ios::binary)
      .write(reinterpret_cast<const char*>(title.data()), static_cast<std::streamsize>(title.size()));
  // CP932 is the Windows form of Shift-JIS, the encoding the title codes belong to. Only this part
  // depends on an outside tool; the checks above have already run when the test is skipped.
  const std::string cmd = "iconv -f CP932 -t UTF-8 '" + (dir / "title.bin").string() + "'";
  FILE* pipe = popen(cmd.c_str(), "r");
  ASSERT_NE(pipe, nullptr);
  std::string out;
  char buf[256];
  while (std::size_t n = std::fread(buf, 1, sizeof buf, pipe)) out.append(buf, n);
  EXPECT_EQ(pclose(pipe), 0);
  EXPECT_EQ(out, "ＧＣ　　１　Ｋｎｉｇｈｔ　　Ｓａｎ　Ｃｌａｒｉａ　　　００：０４");
}

TEST(SaveTitleBuild, NumbersNamesPlacesAndTimes) {
  struct Row {
    std::uint32_t frames;
    std::string_view name;
    std::uint8_t point;
    std::uint32_t file;
    std::string text;
  };
  // The first two rows lie one frame apart around 99 x 216,000 = 21,384,000. At 99 hours the line
  // has 6 + 8 + 12 + 5 = 31 characters, and at 98:59 it has 32. Save point 22 in the last row is
  // past the table, so its place column is twelve spaces.
  const Row rows[] = {
      // 99 hours exactly: no space before the hours.
      {21'384'000, "Al", 0, 0, "ＧＣ　　１　Ａｌ　　　　　　Ｋｅｒｐｌｅ　　　　　　９９：００"},
      {21'383'999, "Al", 0, 0, "ＧＣ　　１　Ａｌ　　　　　　Ｋｅｒｐｌｅ　　　　　　　９８：５９"},
      // Capped at 999:59.
      {0xFFFFFFFF, "Al", 0, 0, "ＧＣ　　１　Ａｌ　　　　　　Ｋｅｒｐｌｅ　　　　　　９９９：５９"},
      // File number 9 shows 10 without the extra space; names cut at 7, a '#' ends one.
      {0, "Sir Lancelot", 3, 9, "ＧＣ　１０　Ｓｉｒ　Ｌａｎ　Ｇｏｄ’ｓ　Ｔｏｗｅｒ　　００：００"},
      {0, "Ab#cd", 22, 41, "ＧＣ　４２　Ａｂ　　　　　　　　　　　　　　　　　　　００：００"},
  };
  for (const Row& r : rows) {
    const auto title = build_save_title(slot_with(r.frames, r.name, r.point), r.file);
    // Past 32 characters the title is cut; shorter ones end in zero bytes.
    EXPECT_EQ(title_text(title), r.text) << r.frames << " " << r.name;
  }
}

TEST(ApplySaveEdit, RefusesInOrderBeforeWriting) {
  struct Row {
    const char* what;
    std::size_t slot_size;
    std::uint32_t flag_count;
    // A plain function pointer is enough because none of the lambdas below captures anything.
    void (*change)(SaveEdit&);
    std::string message;
  };
  // Some rows carry two faults to pin the order of the checks: the short slot also has a bad save
  // point, the 19 items also come with point 22, and point 22 also comes with a 13-character name.
  // The message must be that of the earlier check.
  const Row rows[] = {
      {"short slot", 0x2FF, 512, [](SaveEdit& e) { e.save_point = 99; }, "slot is shorter than 0x300 bytes"},
      {"15 flags", 0x300, 512, [](SaveEdit& e) { e.flags.resize(15); },
       "expected 16 to 16 flag words, 3 toy words and 20 item slots"},
      {"17 flags at 512", 0x300, 512, [](SaveEdit& e) { e.flags.resize(17); },
       "expected 16 to 16 flag words, 3 toy words and 20 item slots"},
      {"22 flags at 672", 0x300, 672, [](SaveEdit& e) { e.flags.resize(22); },
       "expected 16 to 21 flag words, 3 toy words and 20 item slots"},
      {"2 toys", 0x300, 512, [](SaveEdit& e) { e.toys.resize(2); },
       "expected 16 to 16 flag words, 3 toy words and 20 item slots"},
      {"19 items, bad point", 0x300, 512, [](SaveEdit& e) { e.items.resize(19), e.save_point = 22; },
       "expected 16 to 16 flag words, 3 toy words and 20 item slots"},
      {"point 22", 0x300, 512, [](SaveEdit& e) { e.save_point = 22, e.knight_name = "#############"; },
       "save point 22 is not one of the 22 in OVR05"},
      {"13 letters", 0x300, 512, [](SaveEdit& e) { e.knight_name = "ABCDEFGHIJKLM"; },
       "\u201CABCDEFGHIJKLM\u201D must be at most 12 printable ASCII characters"},
      {"tab", 0x300, 512, [](SaveEdit& e) { e.baby_name = "Ba\tby"; },
       "\u201CBa\tby\u201D must be at most 12 printable ASCII characters"},
      {"accent", 0x300, 512, [](SaveEdit& e) { e.third_name = "Jos\xC3\xA9"; },
       "\u201CJos\xC3\xA9\u201D must be at most 12 printable ASCII characters"},
  };
  for (const Row& r : rows) {
    SaveEdit e = plain_edit();
    r.change(e);
    // Filled with 0xEE so that a stray write, zeros included, would show.
    Bytes slot(r.slot_size, 0xEE);
    const auto result = apply_save_edit(slot, e, r.flag_count);
    ASSERT_FALSE(result) << r.what;
    EXPECT_EQ(result.error(), EditError("SAVE_INVALID", r.message)) << r.what;
    // Only name refusals contain "must be". They are left out here because names are checked one
    // by one as they are written: when the baby name is refused, both knight name fields have
    // already changed.
    if (r.message.find("must be") == std::string::npos) {
      EXPECT_EQ(slot, Bytes(r.slot_size, 0xEE)) << r.what;
    }
  }
  // The bounds themselves are accepted.
  SaveEdit e = plain_edit();
  e.save_point = 21;
  e.knight_name = "ABCDEFGHIJKL";
  Bytes slot(0x300, 0);
  EXPECT_TRUE(apply_save_edit(slot, e, 512));
  // 672 flags take up to 21 words, so this is the upper bound, as 16 words are the lower one
  // above.
  e.flags.resize(21);
  EXPECT_TRUE(apply_save_edit(slot, e, 672));
}

TEST(ApplySaveEdit, WritesEachFieldAndNothingElse) {
  Bytes slot(0x300);
  // Each byte gets its top bit set, so none starts out as zero and the zero fill behind a short
  // name can be seen.
  for (std::size_t i = 0; i < slot.size(); ++i) slot[i] = static_cast<std::uint8_t>(0x80 | i);
  const Bytes before = slot;
  SaveEdit e = plain_edit();
  e.knight_name = "ABCDEFGHIJKL";
  e.baby_name = "Bo";
  e.third_name = "";
  e.rubies = 0x11223344;
  e.play_frames = 0x55667788;
  e.steps = 0x99AABBCC;
  e.map = 0x0102;
  // The negative values check that signed coordinates keep their bit pattern: -2 is stored as
  // 0xFFFE and -32768 as 0x8000.
  e.x = -2;
  e.h = 0x0304;
  e.z = -32768;
  e.save_point = 21;
  e.flags.resize(21);
  // Each word differs from the others, so two swapped words would fail.
  for (std::size_t i = 0; i < 21; ++i) e.flags[i] = 0xF0000000u + static_cast<std::uint32_t>(i);
  e.toys = {1, 2, 3};
  e.items[0] = {true, 7};
  e.items[19] = {false, 250};
  ASSERT_TRUE(apply_save_edit(slot, e, 672));

  // The expected slot is the old one with each field laid over it at a written-out offset; only
  // the flag words take their place from flag_word_offset. Whatever isn't laid over must come out
  // unchanged.
  Bytes want = before;
  auto put = [&](std::size_t at, ByteSpan bytes) { std::copy(bytes.begin(), bytes.end(), want.begin() + at); };
  auto u32 = [&](std::size_t at, std::uint32_t v) { store_u32le(want.data() + at, v); };
  auto u16 = [&](std::size_t at, std::uint16_t v) { store_u16le(want.data() + at, v); };
  const std::string_view full = "ABCDEFGHIJKL";
  put(0x174, ByteSpan(reinterpret_cast<const std::uint8_t*>(full.data()), 12));
  put(0x008, ByteSpan(reinterpret_cast<const std::uint8_t*>(full.data()), 12));
  put(0x19C, Bytes{'B', 'o', 0, 0, 0, 0, 0, 0, 0, 0, 0, 0});
  put(0x07C, Bytes(12, 0));
  u32(0x078, 0x11223344);
  u32(0x0FC, 0x55667788);
  // The play time goes to two places, and so do the knight name and the save point.
  u32(0x004, 0x55667788);
  u32(0x100, 0x99AABBCC);
  u16(0x088, 0x0102);
  u16(0x08A, 0xFFFE);
  u16(0x08C, 0x0304);
  u16(0x08E, 0x8000);
  want[0x123] = 21;
  want[0x028] = 21;
  for (std::uint32_t i = 0; i < 21; ++i) u32(*flag_word_offset(i), 0xF0000000u + i);
  u32(0x06C, 1);
  u32(0x070, 2);
  u32(0x074, 3);
  for (std::size_t k = 0; k < 20; ++k) {
    want[0x14C + 2 * k] = e.items[k].equipped ? 1 : 0;
    want[0x14D + 2 * k] = e.items[k].id;
  }
  for (std::size_t i = 0; i < slot.size(); ++i) ASSERT_EQ(slot[i], want[i]) << std::hex << i;

  // Sixteen words leave words 16 to 20 as they were.
  Bytes again = before;
  e.flags.resize(16);
  ASSERT_TRUE(apply_save_edit(again, e, 672));
  EXPECT_TRUE(std::equal(again.begin() + 0x1E0, again.begin() + 0x1FC, before.begin() + 0x1E0));
}

// GoogleTest makes a new fixture for each test, so each starts from an unedited sample card. On
// that card blocks 1 and 6 hold the USA saves.
class WriteGameSave : public ::testing::Test {
 protected:
  Bytes image = testing::sample_save_card();
};

TEST_F(WriteGameSave, RefusesBlocksThatAreNoUsaSave) {
  const std::pair<std::uint32_t, std::string> rows[] = {
      {0, "not a 128 KB card or no such block"},
      {16, "not a 128 KB card or no such block"},
      {2, "block 2 does not hold a Guardian's Crusade save"},   // another game
      {3, "block 3 does not hold a Guardian's Crusade save"},   // a continuation
      {4, "block 4 does not hold a Guardian's Crusade save"},   // a European save
      {9, "block 9 does not hold a Guardian's Crusade save"},   // free
  };
  const Bytes before = image;
  for (const auto& [block, message] : rows) {
    const auto r = write_game_save(image, block, plain_edit(), 512);
    ASSERT_FALSE(r) << block;
    EXPECT_EQ(r.error(), EditError("SAVE_INVALID", message));
  }
  // One byte short is enough to be refused, before the directory is read.
  Bytes short_image(image.begin(), image.end() - 1);
  EXPECT_EQ(write_game_save(short_image, 1, plain_edit(), 512).error().message, "not a 128 KB card or no such block");
  // A name refused after others were written leaves the card as it was.
  SaveEdit late = plain_edit();
  // The third name is the last to be written, so by then the other names are already in the
  // working copy.
  late.third_name = "Far too long a name";
  EXPECT_FALSE(write_game_save(image, 1, late, 512));
  EXPECT_EQ(image, before);
}

TEST_F(WriteGameSave, EditsOneBlockRefreshingTitleAndSum) {
  const Bytes before = image;
  // The second USA save is the one in block 6. It is copied out by value, because the decoded card
  // is gone at the end of this statement.
  const auto old = decode_card_saves(image, release::ReleaseId::Usa, 512)->saves.at(1);
  SaveEdit e = plain_edit();
  e.knight_name = "Percival";
  e.save_point = 3;
  // 5 hours and 7 minutes, which the title must show as 05:07.
  e.play_frames = 216000 * 5 + 3600 * 7;
  // Bit 3 of word 1 is flag 32 + 3 = 35, the one flag expected below.
  e.flags[1] = 0x8;
  ASSERT_TRUE(write_game_save(image, 6, e, 512));

  const auto saves = decode_card_saves(image, release::ReleaseId::Usa, 512)->saves;
  ASSERT_EQ(saves.size(), 2u);
  const SaveInfo& s = saves[1];
  EXPECT_EQ(s.body_sum, s.body_sum_fresh);
  // The sum is also compared with the test helper's own, since the decoder's fresh sum alone could
  // share a mistake with the writer.
  EXPECT_EQ(s.body_sum, testing::slot_body_sum(ByteSpan(image).subspan(6 * 8192, 8192)));
  // "Percival" has eight letters and the title shows seven. The place takes 11 of its 12 columns,
  // and the spare space before hours below 99 makes the second gap.
  EXPECT_EQ(s.title_fw, "ＧＣ　　６　Ｐｅｒｃｉｖａ　Ｇｏｄ’ｓ　Ｔｏｗｅｒ　　０５：０７");
  EXPECT_EQ(s.party[0].name, "Percival");
  EXPECT_EQ(s.flags_set, (std::vector<std::uint16_t>{35}));
  // The header sum and the levels aren't part of an edit, so they must match the save as it was.
  EXPECT_EQ(s.header_sum, old.header_sum);
  EXPECT_TRUE(s.header_ok);
  EXPECT_TRUE(s.backup_ok);
  EXPECT_EQ(s.level, old.level);
  EXPECT_EQ(s.party[0].level, old.party[0].level);

  // Only the block's title and slot changed; the card still reads soundly.
  for (std::size_t i = 0; i < image.size(); ++i) {
    // Written as plain numbers: 64 title bytes from 4, and 0x300 slot bytes from 0xC00.
    const bool title = i >= 6 * 8192 + 4 && i < 6 * 8192 + 68;
    const bool slot = i >= 6 * 8192 + 0xC00 && i < 6 * 8192 + 0xF00;
    if (!title && !slot) {
      ASSERT_EQ(image[i], before[i]) << i;
    }
  }
  const auto check = testing::check_card(image);
  EXPECT_TRUE(check.problems.empty());
  // All four files of the card are still there, the two that aren't USA saves among them.
  EXPECT_EQ(check.files.size(), 4u);

  // Writing the same edit again changes nothing.
  const Bytes once = image;
  // This holds only if neither the title nor the sum depends on what the last write left in them.
  ASSERT_TRUE(write_game_save(image, 6, e, 512));
  EXPECT_EQ(image, once);
}

TEST(SaveEditJson, ObjectOrArrayAllKeysRequired) {
  const std::string items = R"([)" + std::string([] {
    std::string s;
    // The first item has no comma before it, and it alone is equipped, so reading the list in the
    // wrong order would show.
    for (int k = 0; k < 20; ++k) s += k ? R"(,{"equipped":false,"id":0})" : R"({"equipped":true,"id":4})";
    return s;
  }()) + "]";
  const std::string flags = "[1,0,0,0,0,0,0,0,0,0,0,0,0,0,0,0]";
  // The unknown key "extra" must be passed over without an error.
  const std::string object = R"({"knightName":"K","babyName":"B","thirdName":"","rubies":1,"playFrames":2,"steps":3,)"
                             R"("map":4,"x":-5,"h":6,"z":7,"savePoint":8,"flags":)" +
                             flags + R"(,"toys":[0,0,0],"extra":true,"items":)" + items + "}";
  const auto read = json::from_text<SaveEdit>(object);
  ASSERT_TRUE(read) << read.error().to_string();
  EXPECT_EQ(read->x, -5);
  EXPECT_EQ(read->items[0], (EditItem{true, 4}));
  // In array form the values follow the field order of json_record, so reordering the fields there
  // changes this format. The single item is accepted: reading checks types and keys, and the list
  // sizes are left to apply_save_edit.
  const std::string array_form = R"(["K","B","",1,2,3,4,-5,6,7,8,)" + flags + R"(,[0,0,0],[[true,4]]])";
  const auto from_array = json::from_text<SaveEdit>(array_form);
  ASSERT_TRUE(from_array) << from_array.error().to_string();
  EXPECT_EQ(from_array->save_point, 8);

  EXPECT_FALSE(json::from_text<SaveEdit>(R"({"knightName":"K","knightName":"L"})"));
  // Eleven values where the record has fourteen fields: the three lists at the end are missing.
  EXPECT_FALSE(json::from_text<SaveEdit>(R"(["K","B","",1,2,3,4,-5,6,7,8])"));
  EXPECT_FALSE(json::from_text<SaveEdit>(R"({"knightName":"K"})"));
  // All fourteen values are there, but 256 doesn't fit the 8-bit save point. It must be refused
  // and not wrapped to 0.
  EXPECT_FALSE(json::from_text<SaveEdit>(R"(["K","B","",1,2,3,4,-5,6,7,256,[],[],[]])"));
}

}  // namespace
}  // namespace tw::core::save
