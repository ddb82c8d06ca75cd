/*
 * Checks the summary, waveform buckets, PCM reply and WAV export on small hand-made banks whose
 * results can be worked out on paper. The last test runs both slot functions on one parsed bank,
 * then reads the exported file back through read_wav, so writer and reader are held to each other.
 */
#include <gtest/gtest.h>

#include "tw-core/audio/adpcm.hpp"
#include "tw-core/audio/view.hpp"
#include "tw-core/audio/wav.hpp"
#include "tw-core/testing/audio_banks.hpp"

namespace tw::core::audio {
namespace {

TEST(BankViews, SummaryCountsCuesSlotsAndOffsets) {
  BankView v;
  v.id = "bgm/4";
  v.index = 4;
  v.role = BankKind::Music;
  v.file_sectors = 2;
  v.tsq = testing::tsq_feature_bank();
  // Slots 0 and 1 share a 32-byte sample and slot 5 has one of 16 bytes: three used slots, two
  // distinct offsets, 48 bytes.
  v.tvb = testing::tvb_bank({{{0, 1}, testing::adpcm_tone(2, 1), 0}, {{5}, testing::adpcm_tone(1, 2), 0}});
  const auto s = bank_summary(v);
  EXPECT_EQ(s.kind, "music");
  EXPECT_EQ(s.songs, 1);
  EXPECT_EQ(s.sfx, 5);
  EXPECT_EQ(s.used_slots, 3);
  EXPECT_EQ(s.offsets, 2);
  EXPECT_EQ(s.adpcm_bytes, 48u);
  EXPECT_EQ(s.role, "Area BGM · slot 2");
  EXPECT_EQ(s.spu_cap, 0x1C000u);
  EXPECT_EQ(s.name, std::nullopt);
  v.role = BankKind::SystemSe;
  EXPECT_EQ(bank_summary(v).name, "SE.TSQ + SE.TVB");
  v.role = BankKind::Music;
  v.tvb.resize(100);  // invalid header: no data, no slots
  const auto bad = bank_summary(v);
  EXPECT_EQ(bad.adpcm_bytes, 0u);
  EXPECT_EQ(bad.used_slots, 0);
}

TEST(BankViews, WaveformBuckets) {
  EXPECT_TRUE(sample_waveform_buckets({}, 4).empty());
  const std::vector<std::int16_t> ramp = {-100, 0, 50, 100};
  EXPECT_TRUE(sample_waveform_buckets(ramp, 0).empty());
  // The buckets are {-100, 0} and {50, 100}. With a peak of 100 each sample is its own percentage,
  // and the larger comes first.
  EXPECT_EQ(sample_waveform_buckets(ramp, 2), (std::vector<std::int8_t>{0, -100, 100, 50}));
  // More buckets than samples: each covers at least one sample.
  EXPECT_EQ(sample_waveform_buckets(ramp, 8).size(), 16u);
  const std::vector<std::int16_t> quiet = {1, -1};
  EXPECT_EQ(sample_waveform_buckets(quiet, 1), (std::vector<std::int8_t>{100, -100}));  // peak below 2 counts as 1
}

TEST(BankViews, PcmReplyAndWavExport) {
  Bytes looped(3 * 16, 0);
  // The second byte of a 16-byte block holds its flags: 0x06 marks the loop start here, and 0x03
  // in the third block ends the sample with a repeat. Three blocks of 28 samples give the 84
  // below.
  looped[1] = 0x06;
  looped[16 * 2 + 1] = 0x03;
  looped[16 * 2 + 5] = 0x77;  // some sound
  const Bytes tvb = testing::tvb_bank({{{2}, looped, 0xABCD1234}, {{3}, Bytes(32, 0), 1}});
  const auto h = parse_voice_bank_header(tvb);
  ASSERT_TRUE(h);
  const auto reply = sample_pcm_reply(*h, 2);
  ASSERT_TRUE(reply);
  EXPECT_EQ(load_u32le(reply->data()), 84u);
  EXPECT_EQ(static_cast<std::int32_t>(load_u32le(reply->data() + 4)), 0);
  EXPECT_EQ(load_u32le(reply->data() + 8), 1u);
  EXPECT_EQ(load_u32le(reply->data() + 12), 0xABCD1234u);
  EXPECT_EQ(reply->size(), 16u + 2 * 84);
  const auto silent = sample_pcm_reply(*h, 3);  // no end flag: one-shot, silent
  ASSERT_TRUE(silent);
  EXPECT_EQ(static_cast<std::int32_t>(load_u32le(silent->data() + 4)), -1);
  EXPECT_EQ(load_u32le(silent->data() + 8), 2u);
  EXPECT_FALSE(sample_pcm_reply(*h, 4));

  const Bytes empty = write_wav_mono16({}, 22050);
  ASSERT_EQ(empty.size(), 44u);
  EXPECT_EQ(load_u32le(empty.data() + 4), 36u);
  EXPECT_EQ(load_u32le(empty.data() + 40), 0u);
  const auto wav = export_bank_sample_wav(*h, 2, 11025);
  ASSERT_TRUE(wav);
  const auto back = read_wav(*wav);
  ASSERT_TRUE(back);
  EXPECT_EQ(back->rate, 11025u);
  const auto pcm = decode_spu_adpcm(looped).pcm;
  ASSERT_EQ(back->left.size(), pcm.size());
  // Exact equality holds because dividing a 16-bit value by a power of two loses nothing in a
  // float.
  for (std::size_t i = 0; i < pcm.size(); ++i) EXPECT_EQ(back->left[i], pcm[i] / 32768.0f);
  // Slot 127 is a valid number, but this bank leaves it unused.
  EXPECT_FALSE(export_bank_sample_wav(*h, 127, 11025));
}

}  // namespace
}  // namespace tw::core::audio
