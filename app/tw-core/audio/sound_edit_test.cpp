/*
 * Exercises sound effect removal, file packing and added-cue detection on small banks built in
 * memory. effects_tsq and effects_tvb form the shared fixture: their cues overlap in the samples
 * they play, so removing one cue or another leads to different results in the voice bank. Edited
 * files are mostly checked by parsing them again through view_of, so packing and parsing are
 * tested together.
 */
#include <gtest/gtest.h>

#include "tw-core/audio/sound_edit.hpp"
#include "tw-core/audio/tsq.hpp"
#include "tw-core/audio/voice_bank.hpp"
#include "tw-core/testing/audio_banks.hpp"

namespace tw::core::audio {
namespace {

using testing::adpcm_tone;
using testing::battle_package;
using testing::sequence_voice_file;
using testing::tsq_bank;
using testing::tvb_bank;

// cue 1: sample 1; cue 2: samples 2 and 3; cue 3: sample 1; cue 4: sample 4
// (whose bytes slot 5 shares); cue 6: a song playing sample 0.
Bytes effects_tsq() {
  // Each 0xE2 is followed by a sample number. The body starts at offset 208, and these 20 bytes
  // put cue 6 at 228; the lone zero pads cue 2 from 7 to 8 bytes, so cue 3 starts at 220.
  Bytes body = {0xE2, 0x01, 0x90, 0xFF, 0xE2, 0x02, 0x90, 0xE2, 0x03, 0x91, 0xFF, 0x00,
                0xE2, 0x01, 0x92, 0xFF, 0xE2, 0x04, 0x90, 0xFF};
  Bytes table(96, 0);
  // Sets the second half of all 24 four-byte entries to 96, the table's own length, which leads to
  // the song bytes appended right after it.
  for (std::size_t i = 0; i < 24; ++i) store_u16le(table.data() + 4 * i + 2, 96);
  body.insert(body.end(), table.begin(), table.end());
  body.insert(body.end(), {0xE2, 0x00, 0x90, 0xFF});
  return tsq_bank({{1, 1, 208}, {2, 2, 212}, {3, 3, 220}, {4, 4, 224}, {6, 0, 228}}, body);
}

Bytes effects_tvb() {
  // The tones are 2, 2, 3, 1 and 2 blocks of 16 bytes, 160 in all. Slots 4 and 5 share the last
  // one.
  return tvb_bank({{{0}, adpcm_tone(2, 1), 1}, {{1}, adpcm_tone(2, 2), 2}, {{2}, adpcm_tone(3, 3), 3},
                   {{3}, adpcm_tone(1, 4), 4}, {{4, 5}, adpcm_tone(2, 5), 5}});
}

SoundSlotEntry music_entry() { return {"bgm/5", {100}, 5, BankKind::Music}; }

// The 24-byte gap after the two offsets puts the sequence at 32 instead of 8.
std::vector<Bytes> edited_music_files() { return {sequence_voice_file(effects_tsq(), effects_tvb(), 24)}; }

// Parses the changed files as if they were the whole bank. This works because packing returns
// every file of the entry, in order. A failed parse is recorded and gives an empty view instead of
// dereferencing nothing.
BankView view_of(const SoundSlotEntry& e, const std::vector<BankFileChange>& changes) {
  std::vector<Bytes> files;
  for (const auto& c : changes) files.push_back(c.bytes);
  auto v = parse_voice_bank(e, files);
  EXPECT_TRUE(v);
  return v.value_or(BankView{});
}

TEST(RemoveSoundEffect, TakesOutOnlySamplesNothingElsePlays) {
  const auto entry = music_entry();
  const auto files = edited_music_files();
  const auto before = parse_voice_bank(entry, files);
  ASSERT_TRUE(before);

  const auto two = remove_sound_effect(entry, files, 2);
  ASSERT_TRUE(two) << two.error().message;
  const auto v2 = view_of(entry, *two);
  const auto h2 = parse_voice_bank_header(v2.tvb);
  ASSERT_TRUE(h2);
  // A slot whose offset equals the data size holds no sample.
  EXPECT_EQ(h2->offsets[2], h2->data_size);
  EXPECT_EQ(h2->offsets[3], h2->data_size);
  // Samples 2 and 3 took 3 + 1 blocks, so 6 of the 10 remain.
  EXPECT_EQ(h2->data_size, 16u * (2 + 2 + 2));
  // Byte 10 is the second half of cue 2's four-byte entry: 2 * 4 + 2.
  EXPECT_EQ(load_u16le(v2.tsq.data() + 8 + 2), kTsqFreeOffset);
  EXPECT_EQ(tsq_cue_samples(v2.tsq, 3), (std::set<std::uint8_t>{1}));

  // Sample 1 is still played by cue 3: the voice bank stays as it was.
  const auto one = remove_sound_effect(entry, files, 1);
  ASSERT_TRUE(one);
  const auto v1 = view_of(entry, *one);
  // Only header and data are compared, 2048 + 160 bytes, since the parsed voice bank also carries
  // the file's padding.
  const std::size_t whole = 2048 + parse_voice_bank_header(before->tvb)->data_size;
  EXPECT_TRUE(std::equal(before->tvb.begin(), before->tvb.begin() + static_cast<std::ptrdiff_t>(whole), v1.tvb.begin()));
  EXPECT_LT(v1.tsq.size(), before->tsq.size() + 4);

  // Slot 4 shares its bytes with slot 5: only marked unused.
  const auto four = remove_sound_effect(entry, files, 4);
  ASSERT_TRUE(four);
  const auto h4 = parse_voice_bank_header(view_of(entry, *four).tvb);
  ASSERT_TRUE(h4);
  EXPECT_EQ(h4->offsets[4], h4->data_size);
  EXPECT_EQ(h4->data_size, 16u * 10);
  // Slot 5 still starts after the 2 + 2 + 3 + 1 blocks before it.
  EXPECT_EQ(h4->offsets[5], 16u * 8);
}

TEST(RemoveSoundEffect, TheOnlySampleLeavesTheSilentLoopBlock) {
  const SoundSlotEntry entry{"npcsnd/1", {7}, 1, BankKind::NpcSound};
  const std::vector<Bytes> files = {
      sequence_voice_file(tsq_bank({{1, 1, 208}}, {0xE2, 0x00, 0x90, 0xFF}), tvb_bank({{{0}, adpcm_tone(4, 9), 0}}))};
  const auto out = remove_sound_effect(entry, files, 1);
  ASSERT_TRUE(out);
  const auto h = parse_voice_bank_header(view_of(entry, *out).tvb);
  ASSERT_TRUE(h);
  // One 16-byte block stays in the bank although no slot uses it: slot 0's offset equals the data
  // size.
  EXPECT_EQ(h->data_size, 16u);
  EXPECT_EQ(h->offsets[0], 16u);
}

TEST(RemoveSoundEffect, Errors) {
  const auto entry = music_entry();
  const auto files = edited_music_files();
  struct Case {
    SoundSlotEntry entry;
    std::vector<Bytes> files;
    std::uint64_t cue;
    std::string code;
    std::string message;
  };
  // Matches the toy layout of 8 sections with the sequence at 3 and the voice bank at 5, so the
  // bank parses and cue 1 is found before packing refuses the role.
  const Bytes toy = battle_package(8, 3, 5, effects_tsq(), effects_tvb());
  // The ten zero bytes fail because a sequence offset of 0 is under 8. Cue 6 exists but is a song,
  // and cue 7 isn't listed at all.
  const std::vector<Case> cases = {
      {entry, {Bytes(10, 0)}, 1, "BANK_BAD", "bgm/5's sound bank doesn't parse."},
      {entry, files, 0, "SOUND_NOT_FOUND", "bgm/5 has no sound effect at cue 0."},
      {entry, files, 51, "SOUND_NOT_FOUND", "bgm/5 has no sound effect at cue 51."},
      {entry, files, 6, "SOUND_NOT_FOUND", "bgm/5 has no sound effect at cue 6."},
      {entry, files, 7, "SOUND_NOT_FOUND", "bgm/5 has no sound effect at cue 7."},
      {{"toy/1", {9}, 1, BankKind::Toy}, {toy}, 1, "SOUND_BANK_KIND",
       "toy/1 is a battle bank: new sounds go into music, system, field or NPC sound banks."},
  };
  for (const auto& c : cases) {
    const auto r = remove_sound_effect(c.entry, c.files, c.cue);
    ASSERT_FALSE(r) << c.message;
    EXPECT_EQ(r.error(), (EditError{c.code, c.message}));
  }
}

TEST(PackBankFiles, ByRole) {
  const Bytes tvb = effects_tvb();
  // System pair: 4096 bytes fit exactly; one more is refused.
  const SoundSlotEntry sys{"sys/0", {1, 2}, 0, BankKind::SystemSe};
  const std::vector<Bytes> sys_files = {Bytes(4096, 0), tvb};
  const auto ok = pack_bank_files(sys, sys_files, 0, 0, Bytes(4096, 7), tvb);
  ASSERT_TRUE(ok);
  ASSERT_EQ(ok->size(), 2u);
  EXPECT_EQ((*ok)[0].bytes, Bytes(4096, 7));
  EXPECT_EQ((*ok)[1].index, 1u);
  EXPECT_EQ((*ok)[1].bytes.size() % 2048, 0u);
  const auto big = pack_bank_files(sys, sys_files, 0, 0, Bytes(4097, 7), tvb);
  ASSERT_FALSE(big);
  EXPECT_EQ(big.error(), (EditError{"SEQ_BUDGET", "SE.TSQ is loaded into 0x1000 B; the new one is 4097 B."}));
  const auto empty = pack_bank_files(sys, sys_files, 0, 0, {}, tvb);
  ASSERT_TRUE(empty);
  // Padding an empty sequence adds nothing, so the first file stays empty.
  EXPECT_TRUE((*empty)[0].bytes.empty());

  // Field bank: the TSQ fills its fixed region; the bytes before it stay.
  const SoundSlotEntry field{"sys/8", {3}, 8, BankKind::FieldSe};
  const std::vector<Bytes> field_files = {sequence_voice_file(effects_tsq(), tvb, 16, 400)};
  // The two offsets take 8 bytes and the gap 16, so the sequence starts at 24 and its 400-byte
  // region ends at 424.
  const std::uint32_t tsq_at = 24;
  const std::uint32_t tvb_at = 424;
  const auto exact = pack_bank_files(field, field_files, tsq_at, tvb_at, Bytes(400, 9), tvb);
  ASSERT_TRUE(exact);
  const Bytes& f = (*exact)[0].bytes;
  EXPECT_TRUE(std::equal(f.begin(), f.begin() + 24, field_files[0].begin()));
  // The last byte of the region, directly before the voice bank.
  EXPECT_EQ(f[423], 9);
  EXPECT_TRUE(std::equal(tvb.begin(), tvb.end(), f.begin() + 424));
  const auto shorter = pack_bank_files(field, field_files, tsq_at, tvb_at, Bytes(10, 9), tvb);
  ASSERT_TRUE(shorter);
  // Ten bytes from 24 end at 33, so 34 is the first cleared byte.
  EXPECT_EQ((*shorter)[0].bytes[34], 0);  // the rest of the region cleared
  const auto over = pack_bank_files(field, field_files, tsq_at, tvb_at, Bytes(401, 9), tvb);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(), (EditError{"SEQ_BUDGET", "SE2's sequence holds 400 B; the new one is 401 B."}));

  // Music: the layout is rewritten without the old gap.
  const auto music = pack_bank_files(music_entry(), edited_music_files(), 32, 32 + 400, effects_tsq(), tvb);
  ASSERT_TRUE(music);
  const Bytes& m = (*music)[0].bytes;
  EXPECT_EQ(load_u32le(m.data()), 8u);
  EXPECT_EQ(load_u32le(m.data() + 4), 8u + effects_tsq().size());
  EXPECT_TRUE(std::equal(tvb.begin(), tvb.end(), m.begin() + 8 + static_cast<std::ptrdiff_t>(effects_tsq().size())));
  EXPECT_EQ(m.size() % 2048, 0u);
}

TEST(AddedSoundCues, OnlyEffectsTheDiscDoesNotList) {
  const auto entry = music_entry();
  const auto disc = edited_music_files();
  Bytes tsq = effects_tsq();
  // Cue 9 is appended before cue 8, yet the result is expected in ascending order.
  tsq = *append_tsq_cue(tsq, 9, 0x0109, Bytes{0xE2, 0x01, 0x90, 0xFF});
  tsq = *append_tsq_cue(tsq, 6, 0x0106, Bytes{0xE2, 0x01, 0x90, 0xFF});  // the disc's song cue, now an effect
  tsq = *append_tsq_cue(tsq, 8, 0x0108, Bytes{0xE2, 0x01, 0x90, 0xFF});
  const std::vector<Bytes> project = {sequence_voice_file(tsq, effects_tvb())};
  EXPECT_EQ(added_sound_cues(entry, project, disc), (std::vector<std::uint64_t>{8, 9}));
  // Four bytes can't hold both offsets, so the searched bank doesn't parse and no cue is reported.
  EXPECT_TRUE(added_sound_cues(entry, std::vector<Bytes>{Bytes(4, 0)}, disc).empty());
}

}  // namespace
}  // namespace tw::core::audio
