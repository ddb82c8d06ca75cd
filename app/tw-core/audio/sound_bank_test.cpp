/*
 * Checks the voice bank header rules first, then parse_voice_bank on each of its three layouts.
 * The files are built in memory by the testing helpers, so each expected offset, extent and sector
 * count follows from the sizes passed in. Refusals are mostly tables of inputs that each break one
 * rule, with the case's text printed on failure.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "tw-core/audio/sound_bank.hpp"
#include "tw-core/audio/voice_bank.hpp"
#include "tw-core/testing/containers.hpp"

namespace tw::core::audio {
namespace {

using testing::banked_file;
using testing::index_block;
using testing::indexed_sound_file;
using testing::offset_table_file;

Bytes text_bytes(std::string_view s) { return Bytes(s.begin(), s.end()); }

// A name section: two bytes, then the text.
Bytes name_section(std::string_view text, std::size_t size = 24) {
  // Text that doesn't fit grows the section, and the zero fill ends shorter names. Twenty
  // characters at size 22 leave no room for a zero, which exercises the length limit.
  Bytes b(std::max(size, text.size() + 2), 0);
  b[0] = 0xAA;
  b[1] = 0xBB;
  std::copy(text.begin(), text.end(), b.begin() + 2);
  return b;
}

TEST(VoiceBankHeader, Validity) {
  struct Case {
    const char* what;
    Bytes tvb;
    bool valid;
  };
  // Offset 33 is past the 32 bytes of data. An offset equal to the data size is accepted, as the
  // 64 of 64 case shows.
  Bytes big_offset = index_block(32, {0, 33});
  const Case cases[] = {
      {"header only, no data", index_block(0), true},
      {"header only, a data size over what is present", index_block(64, {0, 64}), true},
      {"one byte short of a header", Bytes(2047, 0), false},
      {"data size at the limit", index_block(0x80000), true},
      {"data size past the limit", index_block(0x80001), false},
      {"an offset past the data size", big_offset, false},
  };
  // Only the 2048-byte header has to be present: a block that declares data it doesn't carry still
  // parses.
  for (const auto& c : cases) EXPECT_EQ(parse_voice_bank_header(c.tvb).has_value(), c.valid) << c.what;

  const Bytes tvb = indexed_sound_file(48);
  const auto h = parse_voice_bank_header(tvb);
  ASSERT_TRUE(h.has_value());
  EXPECT_EQ(h->data_size, 48u);
  EXPECT_EQ(h->offsets[1], 24u);
  EXPECT_EQ(h->available, 48u);
  EXPECT_EQ(h->usable, 48u);
  // The header declares 64 bytes but none follow it, so nothing is usable.
  EXPECT_EQ(parse_voice_bank_header(index_block(64))->usable, 0u);
}

TEST(ParseVoiceBank, SequenceAndVoiceBankFile) {
  const Bytes file = banked_file(8, 40, 96);  // TSQ [8, 40), TVB from 40
  const SoundSlotEntry entry{"bgm/3", {300}, 3, BankKind::Music};
  const Bytes files[] = {file};
  const auto view = parse_voice_bank(entry, files);
  ASSERT_TRUE(view.has_value());
  EXPECT_EQ(view->id, "bgm/3");
  EXPECT_EQ(view->tsq, Bytes(file.begin() + 8, file.begin() + 40));
  EXPECT_EQ(view->tvb, Bytes(file.begin() + 40, file.end()));
  EXPECT_EQ(view->tsq_offset, 8u);
  EXPECT_EQ(view->tvb_offset, 40u);
  // 2184 bytes in all, which rounds up to the 2 sectors checked next.
  EXPECT_EQ(view->file_bytes, 40u + 2048 + 96);
  EXPECT_EQ(view->file_sectors, 2u);
  EXPECT_FALSE(view->separate_tsq_file);
  EXPECT_FALSE(view->name.has_value());

  Bytes truncated = file;
  // Leaves 2047 bytes from offset 40, one short of a voice bank header.
  truncated.resize(40 + 2047);
  Bytes offsets_reversed = file;
  // Both offsets stay inside the file, so only their order is wrong.
  store_u32le(offsets_reversed.data(), 40);
  store_u32le(offsets_reversed.data() + 4, 8);
  const std::pair<const char*, Bytes> refused[] = {
      {"TSQ inside the header", banked_file(4, 40, 96)},
      {"TSQ offset equal to the TVB offset", banked_file(40, 40, 96)},
      {"TSQ after the TVB", offsets_reversed},
      {"shorter than the TVB header", truncated},
      {"shorter than the offsets", Bytes{8, 0, 0, 0}},
      {"the TVB fails its checks", banked_file(8, 40, 0x80001)},
  };
  for (const auto& [what, bytes] : refused) {
    const Bytes one[] = {bytes};
    EXPECT_FALSE(parse_voice_bank(entry, one).has_value()) << what;
  }
  // With no files at all the parser has to return before it touches the first one.
  EXPECT_FALSE(parse_voice_bank(entry, {}).has_value());
}

TEST(ParseVoiceBank, SystemPair) {
  // The sequence content is arbitrary, since the parser only locates it. 3000 bytes take 2
  // sectors.
  const Bytes tsq = text_bytes(std::string(3000, 'q'));
  const Bytes tvb = indexed_sound_file(64);
  const SoundSlotEntry entry{"sys/0", {2, 3}, 0, BankKind::SystemSe};
  const Bytes files[] = {tsq, tvb};
  const auto view = parse_voice_bank(entry, files);
  ASSERT_TRUE(view.has_value());
  EXPECT_TRUE(view->separate_tsq_file);
  EXPECT_EQ(view->tsq, tsq);
  EXPECT_EQ(view->tvb, tvb);
  EXPECT_EQ(view->tsq_file_sectors, 2u);
  EXPECT_EQ(view->tsq_offset, 0u);
  EXPECT_EQ(view->tvb_offset, 0u);
  // The extent covers the voice file alone: the 3000 bytes of sequence aren't counted.
  EXPECT_EQ(view->file_bytes, 2048u + 64);
  EXPECT_EQ(view->file_sectors, 2u);  // of sys/1
  // The system role needs both files, so the first one alone is refused.
  EXPECT_FALSE(parse_voice_bank(entry, std::span(files, 1)).has_value());
}

TEST(ParseVoiceBank, BattlePackagesAndTheirNames) {
  const Bytes tsq = text_bytes("TSQ!");
  const Bytes tvb = indexed_sound_file(32);
  // Filler for the sections the parser doesn't read; a wrong section index would pick up these
  // bytes and fail the comparisons.
  const Bytes x = {1, 2, 3, 4};
  struct Case {
    const char* what;
    SoundSlotEntry entry;
    std::vector<Bytes> sections;
    std::size_t tsq_at;  // section indexes
    std::size_t tvb_at;
    std::optional<std::string> name;
  };
  // The toy case has a well-formed name section that must stay unread, and baby form 0 has the
  // same sections as form 2 but must give no name. A bad name leaves the bank itself valid.
  const Case cases[] = {
      {"toy", {"toy/1", {9}, 1, BankKind::Toy}, {x, x, x, tsq, x, tvb, name_section("Ignored"), x}, 3, 5, std::nullopt},
      {"enemy", {"enemy/5", {9}, 5, BankKind::Enemy}, {x, x, tsq, x, tvb, x, name_section("  Cave Bat ")}, 2, 4,
       "Cave Bat"},
      {"enemy name of 20 characters, no zero", {"enemy/5", {9}, 5, BankKind::Enemy},
       {x, x, tsq, x, tvb, x, name_section("ABCDEFGHIJKLMNOPQRST", 22)}, 2, 4, "ABCDEFGHIJKLMNOPQRST"},
      {"enemy name section of 21 bytes", {"enemy/5", {9}, 5, BankKind::Enemy},
       {x, x, tsq, x, tvb, x, name_section("Bat", 21)}, 2, 4, std::nullopt},
      {"enemy name with a byte outside printable ASCII", {"enemy/5", {9}, 5, BankKind::Enemy},
       {x, x, tsq, x, tvb, x, name_section("Bat\x7F")}, 2, 4, std::nullopt},
      {"enemy name starting with a zero", {"enemy/5", {9}, 5, BankKind::Enemy},
       {x, x, tsq, x, tvb, x, name_section("")}, 2, 4, std::nullopt},
      {"baby form", {"pb/2", {9}, 2, BankKind::BabyForm}, {x, x, tsq, tvb, x, name_section("Wing")}, 2, 3, "Wing"},
      {"baby form 0 has no name", {"pb/0", {9}, 0, BankKind::BabyForm}, {x, x, tsq, tvb, x, name_section("Wing")}, 2,
       3, std::nullopt},
  };
  for (const auto& c : cases) {
    const Bytes file = offset_table_file(c.sections);
    const Bytes files[] = {file};
    const auto view = parse_voice_bank(c.entry, files);
    ASSERT_TRUE(view.has_value()) << c.what;
    EXPECT_EQ(view->tsq, tsq) << c.what;
    EXPECT_EQ(view->tvb, tvb) << c.what;
    EXPECT_EQ(view->name, c.name) << c.what;
    // The table holds one 4-byte offset per section, so section 3's offset is read at byte 12.
    EXPECT_EQ(view->tsq_offset, load_u32le(file.data() + 4 * c.tsq_at)) << c.what;
    EXPECT_EQ(view->tvb_offset, load_u32le(file.data() + 4 * c.tvb_at)) << c.what;
    EXPECT_EQ(view->file_bytes, file.size()) << c.what;
  }

  const SoundSlotEntry enemy{"enemy/5", {9}, 5, BankKind::Enemy};
  // Two sections where an enemy package needs seven.
  const Bytes too_few = offset_table_file({x, x});
  // The section count is right here, but section 4, the enemy voice bank, declares one byte of
  // data over the limit.
  const Bytes bad_tvb = offset_table_file({x, x, tsq, x, index_block(0x80001), x, x});
  for (const Bytes* bytes : {&too_few, &bad_tvb}) {
    const Bytes one[] = {*bytes};
    EXPECT_FALSE(parse_voice_bank(enemy, one).has_value());
  }
}

}  // namespace
}  // namespace tw::core::audio
