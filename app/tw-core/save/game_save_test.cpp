/*
 * Builds save blocks from a SaveBlockSpec, decodes them and compares the result with the values
 * put in. rich_save supplies the block for the field, flag, refusal and body-sum tests, so a
 * change to one of its values has to be carried into their expected results. The remaining tests
 * call the title, icon, file-number and name helpers directly with input at the edges of their
 * ranges.
 */
#include "tw-core/save/game_save.hpp"

#include <gtest/gtest.h>

#include <string>

#include "tw-core/json/record.hpp"
#include "tw-core/testing/save_cards.hpp"
#include "tw-core/text/shift_jis.hpp"

namespace tw::core::save {
namespace {

using testing::SaveBlockSpec;
using testing::SaveSlot;

const std::string kDot = "\xC2\xB7";

// Values are placed at the raw slot offsets that decode_game_save reads. The ones at 0x004 and
// 0x008 have no field of their own in SaveInfo and show up just in the raw slot copy.
SaveBlockSpec rich_save() {
  SaveBlockSpec spec;
  spec.header_version = 7;
  // Full-width G and C, which the ASCII title shows as "GC".
  spec.title = testing::title_codes({0x8266, 0x8262});
  SaveSlot& s = spec.slot;
  s.u16(0x002, 42).u32(0x004, 1234).text(0x008, "Knight").u8(0x028, 9);
  // Uses the first and last words of the slot and both sides of the gap after word 15. The set
  // bits are flags 0 and 31, 15 * 32 + 1 = 481, 16 * 32 = 512, and 20 * 32 + 31 = 671.
  s.flag_word(0, 0x80000001).flag_word(15, 0x2).flag_word(16, 0x1).flag_word(20, 0x80000000);
  // One bit in each toy word: 0, 32 + 31 = 63 and 64 + 2 = 66.
  s.u32(0x6C, 0x1).u32(0x70, 0x80000000).u32(0x74, 0x4);
  // 0xFFFE and 0x8000 must come back as -2 and -32768, which shows that positions are read as
  // signed.
  s.u32(0x078, 987654).text(0x07C, "Jonah").u16(0x088, 77).u16(0x08A, 0xFFFE).u16(0x08C, 300).u16(0x08E, 0x8000);
  // 0x094 and 0x0FB are the first and last of the objective's 104 bytes, so a range off by one at
  // either end would lose a marker.
  s.u8(0x094, 0xAB).u8(0x0FB, 0xCD).u32(0x0FC, 216000).u32(0x100, 31337).text(0x104, "San Claria");
  // 0x172 is 0x14C + 2 * 19, the last item pair. Its first byte is 0 while its id is 9, which
  // catches the two being swapped.
  s.u8(0x124, 1).u8(0x125, 200).u8(0x14C, 2).u8(0x14D, 17).u8(0x172, 0).u8(0x173, 9);
  s.text(0x174, "Knight").u16(0x174 + 12, 120).u16(0x174 + 14, 30).u16(0x174 + 16, 150).u16(0x174 + 18, 40);
  s.u16(0x174 + 20, 12).u16(0x174 + 22, 5).u16(0x174 + 24, 6).u16(0x174 + 26, 7).u16(0x174 + 28, 8);
  s.u8(0x174 + 30, 9).u8(0x174 + 31, 3).u32(0x174 + 32, 0xDEADBEEF).u32(0x174 + 36, 0xFFFFFFFF);
  s.text(0x19C, "Baby").u16(0x19C + 20, 3);
  return spec;
}

TEST(DecodeGameSave, ReadsEverySlotField) {
  const Bytes block = testing::save_block(rich_save());
  // The release prefix takes 18 characters, which leaves "04" as the file number.
  const auto s = decode_game_save(3, "BASLUSP00811KNIGHT04", block, 672);
  ASSERT_TRUE(s);
  EXPECT_EQ(s->block, 3u);
  EXPECT_EQ(s->file_no, 4u);
  EXPECT_EQ(s->level, 42);
  EXPECT_EQ(s->location_index, 9);
  EXPECT_EQ(s->flags_set, (std::vector<std::uint16_t>{0, 31, 481, 512, 671}));
  EXPECT_EQ(s->toys_owned, (std::vector<std::uint16_t>{0, 63, 66}));
  EXPECT_EQ(s->rubies, 987654u);
  EXPECT_EQ(s->third_name, "Jonah");
  EXPECT_EQ(s->map, 77);
  EXPECT_EQ(s->position, (std::array<std::int16_t, 3>{-2, 300, -32768}));
  ASSERT_EQ(s->objective.size(), 104u);
  EXPECT_EQ(s->objective.front(), 0xAB);
  EXPECT_EQ(s->objective.back(), 0xCD);
  EXPECT_EQ(s->play_frames, 216000u);
  EXPECT_EQ(s->steps, 31337u);
  EXPECT_EQ(s->location, "San Claria");
  ASSERT_EQ(s->key_items.size(), 20u);
  ASSERT_EQ(s->items.size(), 20u);
  EXPECT_EQ(s->key_items[0], (SaveItem{1, 200}));
  EXPECT_EQ(s->items[0], (SaveItem{2, 17}));
  EXPECT_EQ(s->items[19], (SaveItem{0, 9}));
  ASSERT_EQ(s->party.size(), 2u);
  EXPECT_EQ(s->party[0], (PartyMember{"Knight", 120, 30, 150, 40, 12, 5, 6, 7, 8, 9, 3, 0xDEADBEEF, -1}));
  EXPECT_EQ(s->party[1].name, "Baby");
  EXPECT_EQ(s->party[1].level, 3);
  EXPECT_EQ(s->slot, Bytes(block.begin() + 0xC00, block.begin() + 0xF00));
  EXPECT_TRUE(s->header_ok);
  EXPECT_TRUE(s->backup_ok);
  EXPECT_TRUE(s->backup_equal);
  EXPECT_EQ(s->header_magic, kGameHeaderMagic);
  EXPECT_EQ(s->header_version, 7u);
  // Recomputed by the test helper from the block's own header bytes, so the stored sum is checked
  // without going through save_header_valid.
  EXPECT_EQ(s->header_sum, testing::game_header_sum(ByteSpan(block).subspan(0x400, 128)));
  EXPECT_EQ(s->body_sum, s->body_sum_fresh);

  // The summary's keys come in the page's order.
  const std::string text = json::to_text(*s);
  // The expected text stops before the full-width title's value, which keeps non-ASCII bytes out
  // of the comparison.
  EXPECT_TRUE(text.starts_with(R"({"block":3,"fileName":"BASLUSP00811KNIGHT04","title":"GC","titleFw":)"))
      << text.substr(0, 100);
  EXPECT_NE(text.find(R"("party":[{"name":"Knight","hp":120,"pp":30,"maxHp":150,"maxPp":40,"level":12,)"),
            std::string::npos);
}

TEST(DecodeGameSave, FlagWordsFollowTheProfile) {
  const Bytes block = testing::save_block(rich_save());
  // 512 flags read words 0 to 15 only; anything up to 543 still gives 16 words.
  for (std::uint32_t flags : {512u, 543u}) {
    EXPECT_EQ(decode_game_save(1, "", block, flags)->flags_set, (std::vector<std::uint16_t>{0, 31, 481}));
  }
  // 544 is the first count that fills word 16, so flag 512 appears. Flag 671 is still missing
  // because word 20 isn't read.
  EXPECT_EQ(decode_game_save(1, "", block, 544)->flags_set, (std::vector<std::uint16_t>{0, 31, 481, 512}));
  // Past 672 the slot has no room: the same 21 words.
  EXPECT_EQ(decode_game_save(1, "", block, 9999)->flags_set.back(), 671);

  struct Row {
    std::uint32_t word;
    std::optional<std::size_t> offset;
  };
  // Takes the ends of each run of offsets and the first word past them. 15 and 16 are neighbours
  // as words but lie at 0x68 and 0x1E0, so one formula for the whole range would fail here.
  for (const Row& r : {Row{0, 0x2C}, Row{15, 0x68}, Row{16, 0x1E0}, Row{17, 0x1EC}, Row{20, 0x1F8}, Row{21, {}}}) {
    EXPECT_EQ(flag_word_offset(r.word), r.offset) << r.word;
  }
}

TEST(DecodeGameSave, RefusesOnlyShortOrUnmarkedBlocks) {
  Bytes block = testing::save_block(rich_save());
  // One byte short of a block.
  EXPECT_FALSE(decode_game_save(1, "", ByteSpan(block).first(8191), 512));
  Bytes no_sc = block;
  no_sc[1] = 'D';
  EXPECT_FALSE(decode_game_save(1, "", no_sc, 512));

  // Broken sums are reported, never refused.
  SaveBlockSpec broken = rich_save();
  // Just the main header is spoiled, so the backup stays valid and the two no longer match.
  broken.break_header_sum = true;
  // The builder must not refresh the body sum here, or it would replace the value put at 0x2F4 on
  // the next line.
  broken.fresh_body_sum = false;
  broken.slot.u32(0x2F4, 0x12345678);
  const auto s = decode_game_save(1, "", testing::save_block(broken), 512);
  ASSERT_TRUE(s);
  EXPECT_FALSE(s->header_ok);
  EXPECT_TRUE(s->backup_ok);
  EXPECT_FALSE(s->backup_equal);
  EXPECT_EQ(s->body_sum, 0x12345678u);
  EXPECT_NE(s->body_sum_fresh, s->body_sum);

  // A wrong magic fails the header even with a matching sum.
  Bytes header(128, 0);
  // Little-endian 0x58285593, one above the magic. The sum is stored after these bytes are set, so
  // the magic is the one thing wrong.
  header[0] = 0x93;
  header[1] = 0x55;
  header[2] = 0x28;
  header[3] = 0x58;
  store_u32le(header.data() + 124, testing::game_header_sum(header));
  EXPECT_FALSE(save_header_valid(header));
  header[0] = 0x92;
  // Word 0 is part of the sum, so correcting the magic calls for a new sum before the header can
  // pass.
  store_u32le(header.data() + 124, testing::game_header_sum(header));
  EXPECT_TRUE(save_header_valid(header));
  EXPECT_FALSE(save_header_valid(ByteSpan(header).first(127)));
}

TEST(BodySum, CountsTheSlotWithoutItsStoredSumOrLastWord) {
  Bytes block = testing::save_block(rich_save());
  const std::uint32_t sum = save_slot_checksum(block);
  EXPECT_EQ(sum, testing::slot_body_sum(block));
  // Bytes that must not count: the stored sum at 0xC00 + 0x2F4, the first and last bytes of the
  // slot's final word, and the neighbours just before and after the slot.
  for (std::size_t at : {0xEF4, 0xEFC, 0xEFF, 0xBFF, 0xF00}) {
    Bytes changed = block;
    changed[at] ^= 0xFF;
    EXPECT_EQ(save_slot_checksum(changed), sum) << std::hex << at;
  }
  // Bytes that must count: the slot's first, the last one before the stored sum, and both ends of
  // the word after it. Flipping one bit changes a single word, so the 32-bit sum is bound to
  // differ.
  for (std::size_t at : {0xC00, 0xEF3, 0xEF8, 0xEFB}) {
    Bytes changed = block;
    changed[at] ^= 0x01;
    EXPECT_NE(save_slot_checksum(changed), sum) << std::hex << at;
  }
}

// Rows cover the punctuation codes, both ends of the digit and letter ranges, and two codes
// outside the table. kDot marks codes that have no ASCII reading, although some of them do have a
// full-width one.
TEST(SaveTitle, ReadsEachCodeBothWays) {
  struct Row {
    std::uint16_t code;
    std::string ascii;
    char32_t wide;
  };
  const Row rows[] = {
      {0x8140, " ", U'\u3000'}, {0x8143, kDot, U'\uFF0C'}, {0x8144, ".", U'\uFF0E'}, {0x8145, kDot, U'\u30FB'},
      {0x8146, ":", U'\uFF1A'}, {0x8148, kDot, U'\uFF1F'}, {0x8149, "!", U'\uFF01'}, {0x815E, "/", U'\uFF0F'},
      {0x8166, kDot, U'\u2019'}, {0x817B, kDot, U'\uFF0B'}, {0x817C, "-", U'\uFF0D'}, {0x8195, kDot, U'\uFF06'},
      {0x824F, "0", U'\uFF10'}, {0x8258, "9", U'\uFF19'}, {0x8260, "A", U'\uFF21'}, {0x8279, "Z", U'\uFF3A'},
      {0x8281, "a", U'\uFF41'}, {0x829A, "z", U'\uFF5A'}, {0x82A0, kDot, U'\u30FB'}, {0x0041, kDot, U'\u30FB'},
  };
  for (const Row& r : rows) {
    const Bytes title = testing::title_codes({r.code});
    EXPECT_EQ(decode_save_title(title), r.ascii) << std::hex << r.code;
    const std::string fw = decode_save_title_fullwidth(title);
    // Each mapped code is the character the Shift_JIS decoder gives it.
    if (r.code != 0x82A0 && r.code != 0x0041) {
      EXPECT_EQ(text::decode_wide_char(static_cast<std::uint8_t>(r.code >> 8), static_cast<std::uint8_t>(r.code)),
                r.wide)
          << std::hex << r.code;
    }
    // Spells out the three-byte UTF-8 form by hand. That is enough because the wide values in the
    // table lie between U+2019 and U+FF5A.
    std::string expected;
    const char32_t c = r.wide;
    expected.push_back(static_cast<char>(0xE0 | (c >> 12)));
    expected.push_back(static_cast<char>(0x80 | ((c >> 6) & 0x3F)));
    expected.push_back(static_cast<char>(0x80 | (c & 0x3F)));
    EXPECT_EQ(fw, expected) << std::hex << r.code;
  }
  // Reading stops at 0x0000; without one it runs to the 64th byte.
  EXPECT_EQ(decode_save_title(testing::title_codes({0x8260, 0x0000, 0x8261})), "A");
  // One code more than the 32 a title holds, with no zero among them, so the cap is what ends the
  // reading.
  std::vector<std::uint16_t> full(33, 0x8261);
  EXPECT_EQ(decode_save_title(testing::title_codes(full)), std::string(32, 'B'));
}

TEST(SaveIcon, ConvertsPaletteAndNibbles) {
  SaveBlockSpec spec;
  // Entry 0 is zero and so transparent; the others try full white, the smallest red, a green with
  // bit 15 set, and full blue.
  spec.palette = {0x0000, 0x7FFF, 0x0001, 0x8000 | (4 << 5), 31 << 10};
  // Low nibble first, so 0x21 0x43 draws entries 1, 2, 3 and 4 from left to right. The pixel after
  // them uses entry 0.
  spec.icon_frames[0] = {0x21, 0x43};
  // Entry 0 and then entry 1. The pixels differ from frame 0's, so reading the wrong frame would
  // show.
  spec.icon_frames[2] = {0x10};
  const Bytes block = testing::save_block(spec);
  const auto f0 = decode_icon_frame(block, 0);
  ASSERT_EQ(f0.size(), 1024u);
  auto pixel = [](const std::vector<std::uint8_t>& f, std::size_t i) {
    return std::array<std::uint8_t, 4>{f[4 * i], f[4 * i + 1], f[4 * i + 2], f[4 * i + 3]};
  };
  using P = std::array<std::uint8_t, 4>;
  EXPECT_EQ(pixel(f0, 0), (P{255, 255, 255, 255}));  // low nibble 1 on the left
  EXPECT_EQ(pixel(f0, 1), (P{8, 0, 0, 255}));        // entry 2: red 1 -> 8
  EXPECT_EQ(pixel(f0, 2), (P{0, 33, 0, 255}));       // entry 3: green 4 -> 33, bit 15 ignored
  EXPECT_EQ(pixel(f0, 3), (P{0, 0, 255, 255}));      // entry 4: blue 31 -> 255
  EXPECT_EQ(pixel(f0, 4), (P{0, 0, 0, 0}));          // entry 0: transparent
  const auto f2 = decode_icon_frame(block, 2);
  EXPECT_EQ(pixel(f2, 0), (P{0, 0, 0, 0}));
  EXPECT_EQ(pixel(f2, 1), (P{255, 255, 255, 255}));

  // The low nibble alone sets the count: 0 is raised to 1, and 7 and 15 are lowered to 3.
  for (const auto& [flag, frames] : {std::pair{0x10, 1u}, {0x11, 1u}, {0x12, 2u}, {0x13, 3u}, {0x17, 3u}, {0x1F, 3u}}) {
    spec.icon_flag = static_cast<std::uint8_t>(flag);
    const auto s = decode_game_save(1, "", testing::save_block(spec), 512);
    ASSERT_TRUE(s);
    EXPECT_EQ(s->icon_frames.size(), frames) << flag;
    // The single icon stays frame 0 whatever the count says.
    EXPECT_EQ(s->icon_rgba, f0);
  }
}

TEST(SaveNames, FileNumbersAndFields) {
  // The last name has 19 characters, enough to pass the length test, so it is the unknown prefix
  // that gives 0. 4294967295 is the largest number that fits, and one more gives 0. A '+' may
  // stand before digits but not alone.
  const std::pair<std::string_view, std::uint32_t> numbers[] = {
      {"BASLUSP00811KNIGHT07", 7},  {"BESLES-01793KNIGHT+12", 12},   {"BISLPS-01531KNIGHT4294967295", 4294967295},
      {"BASLUSP00811KNIGHT", 0},    {"BASLUSP00811KNIGHT-1", 0},     {"BASLUSP00811KNIGHT+", 0},
      {"BASLUSP00811KNIGHT4294967296", 0}, {"BASLUSP00811KNIGHT1a", 0}, {"BASLUS-00001OTHER07", 0},
  };
  for (const auto& [name, n] : numbers) EXPECT_EQ(save_file_number(name), n) << name;

  // Fills a 12-byte name field with no zero byte, so reading must end at the field's edge.
  const Bytes twelve{'A', 'B', 'C', 'D', 'E', 'F', 'G', 'H', 'I', 'J', 'K', 'L'};
  EXPECT_EQ(name_field_text(twelve), "ABCDEFGHIJKL");
  // 0x1F is just below the printable range and '~' is its last character; the 'Z' after the zero
  // byte must not appear.
  EXPECT_EQ(name_field_text(Bytes{'A', 0xFF, 0x1F, '~', 0, 'Z'}), "A" + kDot + kDot + "~");
  EXPECT_EQ(name_field_text(Bytes{}), "");
}

}  // namespace
}  // namespace tw::core::save
