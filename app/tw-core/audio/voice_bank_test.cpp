/*
 * Holds the TVB readers and writers to one small bank whose layout three_samples fixes, so each
 * expected offset can be worked out by hand. The readers run on the whole bank and on a shortened
 * one. The writers are judged by the new data size, the offsets and the bytes that moved, and a
 * table of unfit banks and slots covers the refusals. The last test takes a sample through
 * encoder, writer, parser and decoder.
 */
#include <gtest/gtest.h>

#include "tw-core/audio/adpcm.hpp"
#include "tw-core/audio/voice_bank.hpp"
#include "tw-core/testing/audio_banks.hpp"

namespace tw::core::audio {
namespace {

using testing::adpcm_tone;
using testing::tvb_bank;

// Three samples: slots 0 and 5 share 32 bytes at 0, slot 1 has 48 at 32,
// slot 2 has 16 at 80; data size 96.
Bytes three_samples() {
  return tvb_bank({{{0, 5}, adpcm_tone(2, 1), 0x11111111}, {{1}, adpcm_tone(3, 2), 0x22222222},
                   {{2}, adpcm_tone(1, 3), 0x33333333}});
}

// This and data_size read the raw bytes, so a writer's output is checked without relying on the
// parser.
std::uint32_t offset_of(const Bytes& tvb, std::uint32_t slot) { return load_u32le(tvb.data() + 4 * slot); }
std::uint32_t data_size(const Bytes& tvb) { return load_u32le(tvb.data() + 1020); }

// Compares the header parts that repacking and replacing must leave alone: the gap after the
// offset table, and everything from the ADSR words to the end of the header. The offsets and the
// data size between them are left out because they change. It does not suit a bank after an add,
// which writes an ADSR word.
bool uninterpreted_kept(const Bytes& a, const Bytes& b) {
  return std::equal(a.begin() + 512, a.begin() + 1020, b.begin() + 512) &&
         std::equal(a.begin() + 1024, a.begin() + 2048, b.begin() + 1024);
}

TEST(VoiceBankReading, ExtentsSpansAndSharing) {
  Bytes tvb = three_samples();
  const auto h = parse_voice_bank_header(tvb);
  ASSERT_TRUE(h);
  EXPECT_EQ(voice_bank_distinct_offsets(*h), (std::vector<std::uint32_t>{0, 32, 80}));
  EXPECT_EQ(voice_bank_slots_at_offset(*h, 0), (std::vector<std::uint32_t>{0, 5}));
  // Slot 1 ends where the next distinct offset, 80, begins.
  EXPECT_EQ(voice_bank_slot_extent(*h, 1), (ByteRange{32, 80}));
  EXPECT_EQ(voice_bank_slot_extent(*h, 5), (ByteRange{0, 32}));
  EXPECT_FALSE(voice_bank_slot_extent(*h, 3));    // unused
  EXPECT_FALSE(voice_bank_slot_extent(*h, 128));  // no such slot
  const auto spans = voice_bank_sample_spans(*h);
  ASSERT_TRUE(spans[5]);
  EXPECT_EQ(spans[5]->first, 0u);
  EXPECT_EQ(spans[5]->shares, (std::vector<std::uint32_t>{0}));
  EXPECT_EQ(spans[2]->size, 16u);
  EXPECT_FALSE(spans[3]);

  // A file cut short clips the extents but not the spans' sizes.
  tvb.resize(2048 + 40);
  // Parsing still succeeds with 40 of the 96 declared bytes. A new parse is needed because the
  // earlier header keeps the old lengths.
  const auto cut = parse_voice_bank_header(tvb);
  ASSERT_TRUE(cut);
  EXPECT_EQ(voice_bank_slot_extent(*cut, 1), (ByteRange{32, 40}));
  EXPECT_FALSE(voice_bank_slot_extent(*cut, 2));  // starts past the bytes present
  EXPECT_EQ(voice_bank_sample_spans(*cut)[1]->size, 48u);
}

TEST(VoiceBankWriters, RepackKeepsMarkedSamplesInOrder) {
  const Bytes tvb = three_samples();
  std::array<bool, kVoiceBankSlots> keep{};
  keep[5] = true;  // keeps the shared sample through one of its slots
  keep[2] = true;
  const auto out = repack_voice_bank(tvb, keep);
  ASSERT_TRUE(out);
  // The shared 32 bytes and slot 2's 16 remain; slot 1's 48 are dropped.
  EXPECT_EQ(data_size(*out), 48u);
  EXPECT_EQ(offset_of(*out, 5), 0u);
  EXPECT_EQ(offset_of(*out, 0), 48u);  // not marked: unused
  EXPECT_EQ(offset_of(*out, 2), 32u);
  EXPECT_EQ(offset_of(*out, 1), 48u);
  // Slot 2's bytes, once at 80, must now make up all of the data from 32 on.
  EXPECT_TRUE(std::equal(out->begin() + 2048 + 32, out->end(), tvb.begin() + 2048 + 80));
  EXPECT_TRUE(uninterpreted_kept(tvb, *out));

  const auto empty = repack_voice_bank(tvb, {});
  ASSERT_TRUE(empty);
  EXPECT_EQ(data_size(*empty), 16u);
  // Every offset equals the data size of 16, so no slot is used.
  for (std::uint32_t s = 0; s < 128; ++s) EXPECT_EQ(offset_of(*empty, s), 16u);
  EXPECT_TRUE(std::equal(empty->begin() + 2048, empty->end(), kSilentLoopBlock.begin()));
}

TEST(VoiceBankWriters, RemoveSharedOnlyUnmarksTheSlot) {
  const Bytes tvb = three_samples();
  const auto out = remove_voice_bank_sample(tvb, 5);
  ASSERT_TRUE(out);
  // Slot 0 still uses the bytes, so nothing moves and slot 5 merely gets the unused mark, 96.
  EXPECT_EQ(out->size(), tvb.size());
  EXPECT_EQ(offset_of(*out, 5), 96u);
  EXPECT_EQ(offset_of(*out, 0), 0u);
  EXPECT_EQ(data_size(*out), 96u);

  const auto alone = remove_voice_bank_sample(tvb, 1);
  ASSERT_TRUE(alone);
  // Slot 1 was the only user of its 48 bytes, so they go: 96 - 48 leaves 48, and slot 2 moves from
  // 80 to 32.
  EXPECT_EQ(data_size(*alone), 48u);
  EXPECT_EQ(offset_of(*alone, 2), 32u);
  EXPECT_EQ(offset_of(*alone, 1), 48u);
}

TEST(VoiceBankWriters, ReplaceMovesLaterSamplesByTheDelta) {
  const Bytes tvb = three_samples();
  const Bytes adpcm(20, 0x42);  // padded to 32
  const auto out = replace_voice_bank_sample(tvb, 1, adpcm);
  ASSERT_TRUE(out);
  EXPECT_EQ(data_size(*out), 80u);
  EXPECT_EQ(offset_of(*out, 1), 32u);
  EXPECT_EQ(offset_of(*out, 2), 64u);
  EXPECT_EQ(offset_of(*out, 7), 80u);  // unused ones move too
  EXPECT_EQ(offset_of(*out, 0), 0u);
  // Index 19 is the last of the 20 bytes given; the zero padding starts at 20.
  EXPECT_EQ((*out)[2048 + 32 + 19], 0x42);
  EXPECT_EQ((*out)[2048 + 32 + 20], 0x00);
  EXPECT_TRUE(std::equal(out->begin() + 2048 + 64, out->end(), tvb.begin() + 2048 + 80));
  EXPECT_TRUE(uninterpreted_kept(tvb, *out));

  // Replacing a shared sample changes it for every slot that plays it.
  const auto shared = replace_voice_bank_sample(tvb, 5, Bytes(64, 1));
  ASSERT_TRUE(shared);
  // Slots 0 and 5 both stay at 0. The sample grows from 32 to 64 bytes, which pushes slot 1 from
  // 32 to 64.
  EXPECT_EQ(offset_of(*shared, 0), 0u);
  EXPECT_EQ(offset_of(*shared, 1), 64u);
}

TEST(VoiceBankWriters, AddAppendsAndSetsTheAdsrWord) {
  const Bytes tvb = three_samples();
  const auto out = add_voice_bank_sample(tvb, 9, Bytes(17, 7), 0xDEADBEEF);
  ASSERT_TRUE(out);
  // 17 bytes are padded to 32, and 96 + 32 = 128.
  EXPECT_EQ(data_size(*out), 128u);
  EXPECT_EQ(offset_of(*out, 9), 96u);
  // Slot 10 was unused at 96. Left there it would now share the sample of slot 9.
  EXPECT_EQ(offset_of(*out, 10), 128u);
  EXPECT_EQ(offset_of(*out, 2), 80u);
  EXPECT_EQ(load_u32le(out->data() + 1024 + 36), 0xDEADBEEFu);
  EXPECT_EQ(out->size(), 2048u + 128u);
}

TEST(VoiceBankWriters, RefusalsTable) {
  const Bytes tvb = three_samples();
  Bytes short_file = tvb;
  // 50 of the 96 data bytes remain. This bank still parses, so the refusals further down come from
  // the writers' own length checks.
  short_file.resize(2048 + 50);
  Bytes bad_offset = tvb;
  // One past the data size; 96 itself would just mean unused.
  store_u32le(bad_offset.data() + 4 * 3, 97);
  Bytes too_big = tvb;
  store_u32le(too_big.data() + 1020, 0x80001);
  const Bytes tiny(2047, 0);
  // In the good bank slot 0 is used and slot 3 unused, as each operation wants, so the refusals
  // are due to the bank and not to the slot.
  for (const Bytes* bank : std::initializer_list<const Bytes*>{&tiny, &bad_offset, &too_big}) {
    EXPECT_FALSE(repack_voice_bank(*bank, {}));
    EXPECT_FALSE(remove_voice_bank_sample(*bank, 0));
    EXPECT_FALSE(replace_voice_bank_sample(*bank, 0, Bytes(16)));
    EXPECT_FALSE(add_voice_bank_sample(*bank, 3, Bytes(16), 0));
  }
  EXPECT_FALSE(remove_voice_bank_sample(tvb, 3));         // unused
  EXPECT_FALSE(remove_voice_bank_sample(tvb, 128));       // no such slot
  EXPECT_FALSE(replace_voice_bank_sample(tvb, 3, Bytes(16)));
  EXPECT_FALSE(add_voice_bank_sample(tvb, 1, Bytes(16), 0));  // used
  EXPECT_FALSE(add_voice_bank_sample(tvb, 200, Bytes(16), 0));
  EXPECT_FALSE(remove_voice_bank_sample(short_file, 5));  // shared: needs the whole data
  EXPECT_FALSE(replace_voice_bank_sample(short_file, 1, Bytes(16)));
  EXPECT_FALSE(add_voice_bank_sample(short_file, 3, Bytes(16), 0));
  std::array<bool, kVoiceBankSlots> keep{};
  keep[2] = true;  // starts at 80, past the 50 bytes present
  EXPECT_FALSE(repack_voice_bank(short_file, keep));
  // Past 0x80000 bytes of data the result is written but no longer parses.
  const auto big = add_voice_bank_sample(tvb, 3, Bytes(kVoiceBankMaxData), 0);
  ASSERT_TRUE(big);
  // 96 bytes plus 0x80000 exceed the parser's limit.
  EXPECT_FALSE(parse_voice_bank_header(*big));
}

TEST(VoiceBankWriters, ReadBackDecodesTheNewSample) {
  std::vector<std::int16_t> pcm(500);
  // A sawtooth from -2000 to 1999. Its 500 samples are not a multiple of the 28 in a block, so the
  // last block is only partly filled.
  for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<std::int16_t>((i * 97) % 4000 - 2000);
  const Bytes adpcm = encode_spu_adpcm(pcm, false, 0);
  const auto out = add_voice_bank_sample(three_samples(), 40, adpcm, 0);
  ASSERT_TRUE(out);
  // The parsed header borrows from out, which must stay alive until the decoding below is done.
  const auto h = parse_voice_bank_header(*out);
  ASSERT_TRUE(h);
  const auto ext = voice_bank_slot_extent(*h, 40);
  ASSERT_TRUE(ext);
  const auto a = decode_spu_adpcm(h->data.subspan(ext->first, ext->second - ext->first));
  // ADPCM loses detail, so the result is compared with the decoded input and not with pcm.
  EXPECT_EQ(a.pcm, decode_spu_adpcm(adpcm).pcm);
}

}  // namespace
}  // namespace tw::core::audio
