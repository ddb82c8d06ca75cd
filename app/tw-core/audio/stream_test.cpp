/*
 * Checks stream building, preview, restamping, the ring budget and the music bank rebuild against
 * figures that can be worked out by hand. Songs are generated sine tones, and banks come from the
 * testing helpers, so no sound files are needed. Most stream cases build a file first and then
 * read it back through the decoder, the information reader or the WAV reader, which ties the
 * writer and the readers to one layout. Error texts are compared too, so rewording a message means
 * changing it here.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tw-core/audio/sound_bank.hpp"
#include "tw-core/audio/stream.hpp"
#include "tw-core/audio/tsq.hpp"
#include "tw-core/audio/voice_bank.hpp"
#include "tw-core/audio/wav.hpp"
#include "tw-core/testing/audio_banks.hpp"

namespace tw::core::audio {
namespace {

// Makes a 330 Hz tone on the left and 495 Hz on the right, so swapped channels would differ. Both
// sides are filled whatever `channels` says; that argument sets just the reported count.
DecodedAudio song(double seconds, std::uint32_t rate, double amp = 0.5, std::uint16_t channels = 2) {
  DecodedAudio a;
  a.rate = rate;
  a.channels = channels;
  const auto n = static_cast<std::size_t>(seconds * rate);
  for (std::size_t i = 0; i < n; ++i) {
    const double t = double(i) / rate;
    a.left.push_back(static_cast<float>(amp * std::sin(2 * std::numbers::pi * 330 * t)));
    a.right.push_back(static_cast<float>(amp * std::sin(2 * std::numbers::pi * 495 * t)));
  }
  return a;
}

// The ring ends exactly at the region's limit, 65536 + 24 * 2048 = 114688, and has the fewest
// frames the head check accepts.
const StreamRing kRing{65536, 24, 3};

TEST(StreamSong, LoopingStereoWorkedExample) {
  const auto s = build_stream_song(song(1.3, 22050), {}, kRing, "Theme");
  ASSERT_TRUE(s) << s.error();
  const Head& h = s->report.head;
  EXPECT_EQ(h.pitch, 2048);
  EXPECT_EQ(h.seg_vbl, 9956);
  EXPECT_EQ(h.flags, 1);
  EXPECT_EQ(h.loop_sector, 0u);
  EXPECT_EQ(h.channels, 2);
  EXPECT_EQ(h.sectors, 16u);  // 1.3 s of 22050 Hz fill round(28665 / 1792) = 16 sectors
  EXPECT_EQ(h.volume, 13106);  // round(0.8 * 16383)
  EXPECT_EQ(h.ring_offset, 65536u);
  EXPECT_EQ(h.ring_frames, 24);
  EXPECT_EQ(h.bounce, 3);
  EXPECT_NEAR(s->report.tempo_change, (16.0 * 1792 / 28665 - 1) * 100, 1e-9);
  EXPECT_EQ(s->report.loop_seconds, 0.0);
  // One head sector and 16 audio sectors.
  EXPECT_EQ(s->report.bytes, 2048u * 17);
  EXPECT_EQ(s->file.size(), 2048u * 17);
  EXPECT_NEAR(s->report.ahead_seconds, 8.0 * 1792 / 22050, 1e-9);
  EXPECT_GT(s->report.snr_db, 25.0);
  EXPECT_EQ(head_text(h),
            "Head { channels: 2, flags: 1, bounce: 3, pitch: 2048, volume: 13106, sectors: 16, loop_sector: 0, "
            "ring_offset: 65536, ring_frames: 24, seg_vbl: 9956 }");

  // Build, then preview: every sector decodes on its own and follows the song.
  const auto p = decode_stream_song(s->file, 0);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->head, h);
  ASSERT_EQ(p->channels.size(), 2u);
  EXPECT_EQ(p->channels[0].size(), 16u * 1792);
  const auto info = read_stream_info(s->file);
  ASSERT_TRUE(info);
  EXPECT_EQ(info->title, "Theme");
  // The preview carries on into the loop.
  EXPECT_EQ(decode_stream_song(s->file, 0.5)->channels[1].size(), 16u * 1792 + 11025);
  const auto wav = read_wav(*stream_preview_wav(s->file, 0));
  ASSERT_TRUE(wav);
  EXPECT_EQ(wav->rate, 22050u);
  EXPECT_EQ(wav->left.size(), 16u * 1792);
  // Exact equality holds because the WAV carries the decoded 16-bit samples unchanged, and
  // dividing by 32768 loses nothing in a float.
  EXPECT_EQ(wav->left[100], p->channels[0][100] / 32768.0f);
}

TEST(StreamSong, MonoOnceAtFullRate) {
  StreamOptions o;
  o.rate = 44100;
  o.stereo = false;
  o.looping.kind = StreamLoopKind::Off;
  const auto s = build_stream_song(song(0.5, 44100), o, kRing, std::nullopt);
  ASSERT_TRUE(s);
  const Head& h = s->report.head;
  EXPECT_EQ(h.pitch, 4096);
  EXPECT_EQ(h.flags, 0);
  EXPECT_EQ(h.loop_sector, 0u);
  EXPECT_EQ(h.sectors, 7u);  // 22050 samples round up to 7 × 3584
  EXPECT_EQ(s->report.tempo_change, 0.0);
  EXPECT_FALSE(s->report.loop_seconds);
  const auto p = decode_stream_song(s->file, 10);
  ASSERT_TRUE(p);
  EXPECT_EQ(p->channels[0].size(), 7u * 3584);  // no loop: no extra
  // The source ends at frame 22050, inside the ADPCM block that covers 22036 to 22063. Starting at
  // 22100 passes over that block and the next one, where the codec's history may still sound.
  for (std::size_t i = 22100; i < p->channels[0].size(); ++i) ASSERT_EQ(p->channels[0][i], 0) << i;
  EXPECT_FALSE(read_stream_info(s->file)->title);
}

TEST(StreamSong, GainRatesAndLoopPoint) {
  StreamOptions o;
  const auto quiet = build_stream_song(song(0.2, 22050, 0.05), o, kRing, std::nullopt);
  ASSERT_TRUE(quiet);
  // 0.891 / 0.05 would be 17.82, so the limit of 8 applies: 20 * log10(8) = 18.06 dB.
  EXPECT_NEAR(quiet->report.gain_db, 18.06, 0.005);
  const auto silent = build_stream_song(song(0.2, 22050, 0.0001), o, kRing, std::nullopt);
  // This peak doesn't exceed the 0.0001 threshold, so the gain stays at 1, which is 0 dB.
  EXPECT_EQ(silent->report.gain_db, 0.0);
  o.rate = 96000;
  EXPECT_EQ(build_stream_song(song(0.2, 22050), o, kRing, std::nullopt)->report.head.pitch, 4096);
  o.rate = 4000;
  // 4000 is raised to the lowest rate, 8000 Hz, and 8000 * 4096 / 44100 = 743.04 rounds to 743.
  EXPECT_EQ(build_stream_song(song(0.2, 22050), o, kRing, std::nullopt)->report.head.pitch, 743);
  // Looping from past the end loops from the last source frame: a one-sector body.
  o.rate = 22050;
  o.looping = {StreamLoopKind::From, 100.0};
  const auto late = build_stream_song(song(1.0, 22050), o, kRing, std::nullopt);
  ASSERT_TRUE(late);
  EXPECT_EQ(late->report.head.sectors - late->report.head.loop_sector, 1u);
  EXPECT_EQ(build_stream_song(DecodedAudio{}, {}, kRing, std::nullopt).error(), "The file has no audio in it.");
  // Only the offset is wrong here: 100 isn't a multiple of 64.
  const auto bad = build_stream_song(song(0.2, 22050), {}, StreamRing{100, 24, 1}, std::nullopt);
  ASSERT_FALSE(bad);
  EXPECT_TRUE(bad.error().starts_with("The stream header doesn't hold together: Head { channels: 2, ")) << bad.error();
}

TEST(StreamSong, RestampAndBrokenFiles) {
  const auto s = build_stream_song(song(0.3, 22050), {}, kRing, std::nullopt);
  ASSERT_TRUE(s);
  const auto moved = restamp_stream_header(s->file, {0, 56, 5});
  ASSERT_TRUE(moved);
  EXPECT_EQ(read_stream_info(*moved)->head.ring_frames, 56);
  // The head fields end at byte 28; everything after them must be untouched.
  EXPECT_TRUE(std::equal(moved->begin() + 28, moved->end(), s->file.begin() + 28));
  EXPECT_EQ(*restamp_stream_header(s->file, kRing), s->file);
  // Each ring breaks a single rule: 23 frames is one too few, offset 100 is off the 64-byte step,
  // 65600 + 49152 runs 64 bytes past the region, and a bounce of 0 is below the minimum of 1.
  for (const StreamRing bad : {StreamRing{0, 23, 1}, StreamRing{100, 24, 1}, StreamRing{65600, 24, 1}, StreamRing{0, 24, 0}}) {
    EXPECT_FALSE(restamp_stream_header(s->file, bad));
  }
  EXPECT_FALSE(restamp_stream_header(Bytes(27, 0), kRing));
  Bytes cut = s->file;
  // One missing byte leaves the last sector incomplete, which is enough to refuse the whole
  // stream.
  cut.pop_back();
  EXPECT_FALSE(decode_stream_song(cut, 0));
  EXPECT_FALSE(stream_preview_wav(cut, 0));
  // A head that declares billions of sectors over a short file: nothing, and
  // nothing allocated for them.
  Bytes huge = s->file;
  store_u32le(huge.data() + 12, 0xFFFFFFFF);
  EXPECT_FALSE(decode_stream_song(huge, 0));
  // A title too long for the metadata is cut and then reads as none.
  const auto titled = build_stream_song(song(0.2, 22050), {}, kRing, std::string(3000, 'a'));
  ASSERT_TRUE(titled);
  EXPECT_FALSE(read_stream_info(titled->file)->title);
  EXPECT_FALSE(read_stream_info(Bytes(2047, 0)));
}

TEST(StreamRingBudget, Limits) {
  // 10240 - 100 leaves 10140 bytes, which hold four whole 2 KB pieces.
  EXPECT_EQ(stream_bank_budget(65536, 100), (StreamRing{65536, 24, 4}));
  // Even with no samples the ring starts at 64, and the remaining 114624 bytes hold 55 whole
  // sectors, one fewer than kWholeRegionRing has.
  EXPECT_EQ(stream_bank_budget(0, 0), (StreamRing{64, 55, 5}));
  EXPECT_EQ(stream_bank_budget(65537, 100).error(),
            "The bank's other cues keep 64 KB of samples, which leaves 47 KB of its 112 KB for the stream; it needs 48 "
            "KB. Stream more of its songs, or replace samples with shorter ones.");
  EXPECT_EQ(stream_bank_budget(100, 8192)->bounce, 1);
  EXPECT_EQ(stream_bank_budget(100, 8193).error(),
            "The bank's sequences take 8193 of the 10240 bytes the game keeps for them; the stream needs the last 2 KB "
            "to read through. Stream more of its songs.");
}

TEST(RebuildMusicBank, DropsStreamedCuesAndUnplayedSamples) {
  using testing::adpcm_tone;
  // cue 1 (effect) plays 1; cue 2 (effect) plays 2; slot 3 nobody plays.
  const Bytes tsq = testing::tsq_bank({{1, 1, 208}, {2, 2, 212}}, {0xE2, 0x01, 0x90, 0xFF, 0xE2, 0x02, 0x91, 0xFF});
  const Bytes tvb = testing::tvb_bank(
      {{{1}, adpcm_tone(2, 1), 0}, {{2}, adpcm_tone(3, 2), 0}, {{3}, adpcm_tone(4, 3), 0}});
  const Bytes file = testing::sequence_voice_file(tsq, tvb, 0);
  const auto none = rebuild_music_bank(file, {});
  ASSERT_TRUE(none) << none.error();
  EXPECT_EQ(none->file.size() % 2048, 0u);
  // 80 bytes are five 16-byte blocks, the 2 and 3 of the tones still played. The unplayed sample
  // goes even though no cue was removed.
  EXPECT_EQ(none->data_size, 80u);  // slot 3 dropped
  EXPECT_EQ(none->sequence_bytes, tsq.size());
  const std::vector<std::uint64_t> two = {2};
  const auto out = stream_ring_for_bank(file, two);
  ASSERT_TRUE(out) << out.error();
  // Removing cue 2 must take its sample along: the 80 bytes from before would have pushed the ring
  // to 128.
  EXPECT_EQ(out->ring.ring_offset, 64u);
  const auto v = parse_voice_bank({"bgm/3", {1}, 3, BankKind::Music}, std::vector<Bytes>{out->file});
  ASSERT_TRUE(v);
  EXPECT_EQ(list_tsq_cues(v->tsq).size(), 1u);

  EXPECT_EQ(rebuild_music_bank(Bytes(7, 0), {}).error(), "The music file is too short to be a bank.");
  Bytes wrong = file;
  store_u32le(wrong.data(), 9);
  EXPECT_EQ(rebuild_music_bank(wrong, {}).error(), "The music file isn't a TSQ + TVB pair.");
  const std::vector<std::uint64_t> bad_cue = {60};
  EXPECT_EQ(rebuild_music_bank(file, bad_cue).error(), "Cue 60 can't be taken out of the sequence bank.");
  Bytes broken = file;
  // The voice bank follows the 8 bytes of offsets and the sequences, and its data size sits at
  // byte 1020 of its header. The new value claims far more bytes than the file has.
  store_u32le(broken.data() + 8 + tsq.size() + 1020, 0x90000);
  EXPECT_EQ(rebuild_music_bank(broken, {}).error(), "The music file's voice bank doesn't parse.");
}

}  // namespace
}  // namespace tw::core::audio
