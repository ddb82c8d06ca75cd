/*
 * Checks sound effect streams byte by byte, then adds sounds to small synthetic banks and parses
 * the changed files again to see what was stored. Most cases start from one music bank with slots
 * 0 and 1 and cue 1 in use, so a new sound is expected in slot 2 and cue 50. The last test takes
 * an added sound out of one bank and carries it into another where its slot is taken.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tw-core/audio/sound_add.hpp"
#include "tw-core/audio/tsq.hpp"
#include "tw-core/audio/voice_bank.hpp"
#include "tw-core/testing/audio_banks.hpp"

namespace tw::core::audio {
namespace {

using testing::adpcm_tone;
using testing::sequence_voice_file;
using testing::tsq_bank;
using testing::tvb_bank;
using testing::wav_pcm16;

// amp is in 16-bit units, and the first sample is always 0, which matters where the trim is
// measured.
std::vector<std::int16_t> tone_pcm16(std::size_t n, std::uint32_t rate, double amp = 12000, double hz = 440) {
  std::vector<std::int16_t> v(n);
  for (std::size_t i = 0; i < n; ++i) {
    v[i] = static_cast<std::int16_t>(std::lround(amp * std::sin(2 * std::numbers::pi * hz * double(i) / rate)));
  }
  return v;
}

// Both channels are equal, so mixing them down gives back the mono signal exactly.
std::vector<std::int16_t> stereo(const std::vector<std::int16_t>& mono) {
  std::vector<std::int16_t> out;
  for (const auto v : mono) {
    out.push_back(v);
    out.push_back(v);
  }
  return out;
}

// bgm/5: cue 1 plays slot 1; slots 0 and 1 used.
SoundSlotEntry music_slot() { return {"bgm/5", {40}, 5, BankKind::Music}; }
// The two tones are 2 and 3 blocks of 16 bytes, 80 bytes of sample data in all, which the free
// space in the budget message depends on.
std::vector<Bytes> music_slot_files() {
  return {sequence_voice_file(tsq_bank({{1, 0x0101, 208}}, {0xE2, 0x01, 0x90, 0x10, 0xFF}),
                              tvb_bank({{{0}, adpcm_tone(2, 1), 7}, {{1}, adpcm_tone(3, 2), 8}}))};
}

// Does what a caller does with the result: replaces files by index and leaves the others alone.
std::vector<Bytes> applied(std::span<const Bytes> files, const std::vector<BankFileChange>& changes) {
  std::vector<Bytes> out(files.begin(), files.end());
  for (const auto& c : changes) out[c.index] = c.bytes;
  return out;
}

TEST(SoundEffectProgram, Streams) {
  EXPECT_EQ(sound_effect_program(5, 0x0800, 0x80, 100, true, false),
            (Bytes{0xF0, 0xE9, 0xE0, 0x80, 0xE2, 0x05, 0xE5, 0x00, 0x08, 0x7F, 0xF8, 0xFC, 0xFF}));
  const Bytes ticks61 = sound_effect_program(5, 0x0800, 0x80, 61, false, true);
  EXPECT_EQ(ticks61[1], 0xE8);
  // Index 9 is past the fixed prefix, so only the delays and the ending are compared; 61 is 0x3D.
  EXPECT_EQ(Bytes(ticks61.begin() + 9, ticks61.end()), (Bytes{0x3D, 0xF0, 0xFF}));
  // 300 = 127 + 127 + 46, and 46 is 0x2E.
  const Bytes ticks300 = sound_effect_program(1, 1, 1, 300, false, false);
  EXPECT_EQ(Bytes(ticks300.begin() + 9, ticks300.end()), (Bytes{0x7F, 0x7F, 0x2E, 0xF0, 0xFF}));
  // Zero ticks must still leave a delay of one.
  const Bytes none = sound_effect_program(1, 1, 1, 0, false, false);
  EXPECT_EQ(Bytes(none.begin() + 9, none.end()), (Bytes{0x01, 0xF0, 0xFF}));
  // The looping stream plays: its jump lands on the delay.
  const Bytes loop = sound_effect_program(5, 0x0800, 0x80, 0, true, false);
  // In a bank without cues the appended stream begins at 208, which is where the walk starts.
  const Bytes bank = *append_tsq_cue(tsq_bank({}, {}), 3, 0x90, loop);
  const auto walk = walk_tsq_track(bank, 208, 1000);
  EXPECT_EQ(walk.outcome, TsqWalkOutcome::Loop);
}

TEST(AddSoundEffect, AddsReadsBackAndReports) {
  const auto files = music_slot_files();
  const auto wav = wav_pcm16(stereo(tone_pcm16(11025, 22050)), 2, 22050);
  const auto r = add_sound_effect(music_slot(), files, wav, "wav", {});
  ASSERT_TRUE(r) << r.error().message;
  // Cues are given out from the highest free number, slots from the lowest free one above 0.
  EXPECT_EQ(r->cue, 50u);
  EXPECT_EQ(r->slot, 2u);
  EXPECT_EQ(r->rate, 22050.0);
  EXPECT_EQ(r->request, 50 + 256 * 2);
  EXPECT_EQ(r->sound_slot, 2);
  EXPECT_EQ(r->spu_cap, 0x1C000u);
  EXPECT_NEAR(r->source_seconds, 0.5, 1e-9);
  EXPECT_GT(r->snr_db, 20.0f);
  // The tone peaks at 12000 / 32768 = 0.366, so the gain is about 2.43, or 7.7 dB. The tolerance
  // allows for a sampled peak slightly below the sine's own.
  EXPECT_NEAR(r->gain_db, 20 * std::log10(0.891 / (12000.0 / 32768)), 0.05);
  EXPECT_FALSE(r->clipped);
  const auto view = parse_voice_bank(music_slot(), applied(files, r->changes));
  ASSERT_TRUE(view);
  const auto stream = tsq_sound_stream(view->tsq, 50);
  ASSERT_TRUE(stream);
  EXPECT_EQ(stream->first, 0x0090);
  EXPECT_EQ(stream->second[3], 128);  // volume 0.5
  EXPECT_EQ(stream->second[5], 2);
  // The pitch word follows the E5 at index 6, low byte first; 2048 is the default 22050 Hz.
  EXPECT_EQ(load_u16le(stream->second.data() + 7), 2048);
  const auto h = parse_voice_bank_header(view->tvb);
  EXPECT_EQ(h->adsr[2], kSoundEffectAdsr);
  EXPECT_EQ(r->bank_adpcm, h->data_size);
  EXPECT_EQ(r->tsq_bytes, view->tsq.size());

  // The same signal as mono gives the same bank.
  const auto mono = add_sound_effect(music_slot(), files, wav_pcm16(tone_pcm16(11025, 22050), 1, 22050), "wav", {});
  ASSERT_TRUE(mono);
  EXPECT_EQ(mono->changes, r->changes);
}

TEST(AddSoundEffect, TrimmingRatesAndVolume) {
  const auto files = music_slot_files();
  // One second of silence on each side of a 0.1 s tone.
  std::vector<std::int16_t> padded(44100, 0);
  const auto t = tone_pcm16(4410, 44100);
  padded.insert(padded.end(), t.begin(), t.end());
  padded.resize(padded.size() + 44100, 0);
  SoundOptions o;
  o.rate = 48000;  // clamped to 44,100: pitch 4096, no resampling
  o.volume = 2;
  const auto r = add_sound_effect(music_slot(), files, wav_pcm16(padded, 1, 44100), "wav", o);
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_EQ(r->rate, 44100.0);
  // First sample above 0.003 is at 1 (the tone starts at 0), the last near the end.
  EXPECT_NEAR(r->seconds * 44100, 4410 + 2 * 441, 3);
  const auto v = parse_voice_bank(music_slot(), applied(files, r->changes));
  // A volume of 2 is limited to 1 before scaling, so the byte is 255 and doesn't wrap.
  EXPECT_EQ(tsq_sound_stream(v->tsq, 50)->second[3], 255);

  o.keep_silence = true;
  // The request is raised to 4000 Hz, and 4000 × 4096 / 44100 = 371.5 rounds to 372.
  o.rate = 0;  // 4,000 Hz: pitch 372
  o.volume.reset();
  const auto kept = add_sound_effect(music_slot(), files, wav_pcm16(padded, 1, 44100), "wav", o);
  ASSERT_TRUE(kept) << kept.error().message;
  EXPECT_EQ(kept->rate, 372 * 44100.0 / 4096);
  // With the silence kept, all 92610 samples count, 2.1 s.
  EXPECT_NEAR(kept->seconds, padded.size() / 44100.0, 0.01);

  // Silence is not trimmed, not amplified, and encodes perfectly.
  const auto quiet = add_sound_effect(music_slot(), files, wav_pcm16(std::vector<std::int16_t>(500, 0), 1, 22050), "wav", {});
  ASSERT_TRUE(quiet) << quiet.error().message;
  EXPECT_EQ(quiet->gain_db, 0.0f);
  // All-zero input decodes to zeros, so there is no error and the ratio is infinite.
  EXPECT_TRUE(std::isinf(quiet->snr_db));
}

TEST(AddSoundEffect, LengthLimit) {
  // A square wave: every sample is above the trim threshold.
  const auto square = [](std::size_t n) {
    std::vector<std::int16_t> v(n);
    for (std::size_t i = 0; i < n; ++i) v[i] = (i / 10) % 2 ? 8000 : -8000;
    return v;
  };
  SoundOptions o;
  // The low rate keeps 30 s at roughly 69 KB, within the music bank's 0x1C000 bytes. At the
  // default rate it would be about 378 KB, and the budget would refuse it before the length limit
  // could be shown to pass.
  o.rate = 4000;
  // 30000 samples at 1000 Hz are exactly 30 s, the longest length accepted; 100 more make 30.1 s.
  const auto exact = add_sound_effect(music_slot(), music_slot_files(), wav_pcm16(square(30000), 1, 1000), "wav", o);
  ASSERT_TRUE(exact) << exact.error().message;
  const auto over = add_sound_effect(music_slot(), music_slot_files(), wav_pcm16(square(30100), 1, 1000), "wav", o);
  ASSERT_FALSE(over);
  EXPECT_EQ(over.error(),
            (EditError{"SOUND_LONG", "The sound is 30.1 s; sound effects stop at 30 s. Stream it as music instead."}));
}

TEST(AddSoundEffect, Errors) {
  const auto wav = wav_pcm16(tone_pcm16(2205, 22050), 1, 22050);
  const auto r = [&](const SoundSlotEntry& e, const std::vector<Bytes>& files, ByteSpan audio) {
    return add_sound_effect(e, files, audio, "wav", {});
  };
  // The package holds valid banks, so the entry's kind alone causes the refusal.
  const auto toy = testing::battle_package(8, 3, 5, tsq_bank({}, {}), tvb_bank({}));
  EXPECT_EQ(r({"toy/1", {1}, 1, BankKind::Toy}, {toy}, wav).error().code, "SOUND_BANK_KIND");
  EXPECT_EQ(r(music_slot(), {Bytes(16, 0)}, wav).error(), (EditError{"BANK_BAD", "bgm/5's sound bank doesn't parse."}));
  // The bank is good here, so the error comes from the decoder; only the fixed start of its
  // message is checked.
  const auto bad = r(music_slot(), music_slot_files(), Bytes(100, 3));
  EXPECT_EQ(bad.error().code, "AUDIO_BAD");
  EXPECT_TRUE(bad.error().message.starts_with("Not an audio file Tarnwick can read ("));

  std::vector<testing::TvbSample> all;
  // Fills slots 1 to 127 and leaves 0 empty, and the bank must still count as full because slot 0
  // is never offered.
  for (std::uint32_t s = 1; s < 128; ++s) all.push_back({{s}, adpcm_tone(1, s), 0});
  const auto full = r(music_slot(), {sequence_voice_file(tsq_bank({}, {}), tvb_bank(all))}, wav);
  EXPECT_EQ(full.error(), (EditError{"SOUND_NO_SLOT", "bgm/5 has no free sample slot (128 used)."}));

  std::vector<testing::TsqCue> cues;
  // All fifty cues share one stream at 208. The voice bank is empty, so the slot search succeeds
  // and the cue search is what fails.
  for (std::uint8_t c = 1; c <= 50; ++c) cues.push_back({c, 1, 208});
  const auto busy = r(music_slot(), {sequence_voice_file(tsq_bank(cues, {0xFF}), tvb_bank({}))}, wav);
  EXPECT_EQ(busy.error(), (EditError{"SOUND_NO_CUE", "bgm/5 has no free cue (1–50 all used)."}));

  // Two seconds do not fit an NPC bank's 16 KiB.
  const SoundSlotEntry npc{"npcsnd/3", {2}, 3, BankKind::NpcSound};
  const auto long_wav = wav_pcm16(tone_pcm16(44100, 22050), 1, 22050);
  // 44100 samples at 28 to a block are 1575 blocks, 25200 bytes, against a limit of 16384. The
  // 16304 bytes reported free are that limit less the 80 already in the bank.
  const auto budget = r(npc, music_slot_files(), long_wav);
  ASSERT_FALSE(budget);
  EXPECT_EQ(budget.error().code, "SOUND_BUDGET");
  EXPECT_TRUE(budget.error().message.starts_with("SPU 0x59710–0x5D710: ")) << budget.error().message;
  EXPECT_NE(budget.error().message.find(", the game stops at 16384 B (16304 B were free; this sound needs "),
            std::string::npos)
      << budget.error().message;
}

TEST(BankSounds, ExtractAndCarryIntoAnotherVersion) {
  const auto files = music_slot_files();
  // Builds the source bank by a real add, so the sound to be carried sits in slot 2 and cue 50.
  const auto added = add_sound_effect(music_slot(), files, wav_pcm16(tone_pcm16(2205, 22050), 1, 22050), "wav", {});
  ASSERT_TRUE(added);
  const auto project = applied(files, added->changes);
  const auto sound = extract_sound_effect(music_slot(), project, 50);
  ASSERT_TRUE(sound);
  EXPECT_EQ(sound->first_word, 0x0090);
  ASSERT_EQ(sound->samples.size(), 1u);
  EXPECT_EQ(sound->samples[0].slot, 2u);
  EXPECT_EQ(sound->samples[0].adsr, kSoundEffectAdsr);
  // A cue that the bank doesn't have gives nullopt, not an empty sound.
  EXPECT_FALSE(extract_sound_effect(music_slot(), project, 49));

  // A new disc version whose slot 2 is taken: the sample moves to slot 3, the
  // stream follows; cue 50 is free there and is kept.
  const std::vector<Bytes> disc = {sequence_voice_file(
      tsq_bank({{1, 0x0101, 208}}, {0xE2, 0x01, 0x90, 0x10, 0xFF}),
      tvb_bank({{{0}, adpcm_tone(2, 1), 7}, {{1}, adpcm_tone(3, 2), 8}, {{2}, adpcm_tone(1, 3), 9}}))};
  const std::vector<BankSound> sounds = {*sound};
  const auto carried = add_bank_sample(music_slot(), disc, sounds);
  ASSERT_TRUE(carried) << carried.error().message;
  const auto v = parse_voice_bank(music_slot(), applied(disc, *carried));
  ASSERT_TRUE(v);
  // Read from the stream, so this shows that its E2 operand was changed from 2 to 3 along with the
  // sample's move.
  EXPECT_EQ(tsq_cue_samples(v->tsq, 50), (std::set<std::uint8_t>{3}));
  const auto back = extract_sound_effect(music_slot(), applied(disc, *carried), 50);
  ASSERT_TRUE(back);
  // Moving to another slot must leave the encoded bytes as they were.
  EXPECT_EQ(back->samples[0].adpcm, sound->samples[0].adpcm);

  // With no sounds the call succeeds even without files, since it returns before parsing them.
  EXPECT_TRUE(add_bank_sample(music_slot(), std::vector<Bytes>{}, std::vector<BankSound>{})->empty());
}

}  // namespace
}  // namespace tw::core::audio
