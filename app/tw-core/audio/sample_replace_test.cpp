#include <cstdio>

#include <gtest/gtest.h>

#include <limits>

#include <cmath>
#include <numbers>

#include <fmt/format.h>

#include "tw-core/audio/adpcm.hpp"
#include "tw-core/audio/sample_replace.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/audio/voice_bank.hpp"
#include "tw-core/container/offset_table.hpp"
#include "tw-core/testing/audio_banks.hpp"
#include "tw-core/testing/containers.hpp"

namespace tw::core::audio {
namespace {

using testing::adpcm_tone;
using testing::wav_pcm16;

// 40 blocks whose block 36 starts the loop and whose end block repeats.
Bytes looping_sample() {
  Bytes b(40 * 16, 0);
  b[36 * 16 + 1] = 0x06;
  b[39 * 16 + 1] = 0x03;
  return b;
}

Bytes replace_bank_tvb() {
  return testing::tvb_bank({{{0}, adpcm_tone(2, 1), 1},
                            {{3, 7, 9}, adpcm_tone(3, 2), 2},
                            {{4}, looping_sample(), 3},
                            {{5}, adpcm_tone(2, 4, true), 4}});
}

const Bytes kTsq = testing::tsq_bank({{1, 1, 208}}, {0xE2, 0x03, 0x90, 0xFF});

SoundSlotEntry music() { return {"bgm/2", {5}, 2, BankKind::Music}; }
std::vector<Bytes> music_files() { return {testing::sequence_voice_file(kTsq, replace_bank_tvb(), 8)}; }

// Stands in for the model library's section writer: rebuilds the offset table.
EditResult<Bytes> fake_sections(ByteSpan file, BankKind role, std::size_t section, ByteSpan bytes) {
  const std::size_t count = role == BankKind::Toy ? 8 : role == BankKind::Enemy ? 7 : 6;
  const auto parts = container::split_offset_table(file, count);
  if (!parts) return edit_error("MODEL_BAD", "no sections");
  std::vector<Bytes> out;
  for (std::size_t i = 0; i < count; ++i) {
    const auto& p = (*parts)[i];
    out.emplace_back(file.begin() + p.offset, file.begin() + p.offset + p.size);
  }
  out[section].assign(bytes.begin(), bytes.end());
  return testing::offset_table_file(out);
}

Bytes tone_wav(std::size_t n, std::uint32_t rate, double amp) {
  std::vector<std::int16_t> v(n);
  for (std::size_t i = 0; i < n; ++i) {
    v[i] = static_cast<std::int16_t>(std::lround(amp * 32767 * std::sin(2 * std::numbers::pi * 440 * double(i) / rate)));
  }
  return wav_pcm16(v, 1, rate);
}

auto replace(const SoundSlotEntry& e, const std::vector<Bytes>& files, std::uint64_t slot, const Bytes& wav,
             const ReplaceOptions& o = {}) {
  return replace_bank_sample(e, files, slot, wav, o, fake_sections);
}

// The report the page reads, key by key; an exact encoding's infinite SNR is null.
TEST(ReplaceBankSample, ReportJson) {
  ReplaceReport r{5, {6}, 22050, 0.5f, 64, 80, 28, true, std::numeric_limits<float>::infinity(), false, 4096, 8192, {}};
  EXPECT_EQ(json::to_text(r), R"({"slot":5,"aliases":[6],"rate":22050,"seconds":0.5,"bytesBefore":64,"bytesAfter":80,)"
                              R"("loopStart":28,"wasLooped":true,"snrDb":null,"clipped":false,"bankAdpcm":4096,)"
                              R"("fileBytes":8192,"budgets":[]})");
}

TEST(ReplaceBankSample, SharedSlotAndReadBack) {
  const auto files = music_files();
  const auto r = replace(music(), files, 7, tone_wav(22050, 22050, 0.5));
  ASSERT_TRUE(r) << r.error().message;
  const auto& [changes, rep] = *r;
  ASSERT_EQ(changes.size(), 1u);
  EXPECT_EQ(changes[0].index, 0u);
  EXPECT_EQ(changes[0].bytes.size() % 2048, 0u);
  EXPECT_EQ(rep.aliases, (std::vector<std::uint32_t>{3, 9}));
  EXPECT_EQ(rep.rate, 22050u);
  EXPECT_EQ(rep.bytes_before, 48u);
  EXPECT_FALSE(rep.loop_start);
  EXPECT_FALSE(rep.was_looped);
  EXPECT_FLOAT_EQ(rep.seconds, 1.0f);
  EXPECT_GT(rep.snr_db, 30.0f);
  const auto v = parse_voice_bank(music(), std::vector<Bytes>{changes[0].bytes});
  ASSERT_TRUE(v);
  const auto h = parse_voice_bank_header(v->tvb);
  EXPECT_EQ(h->offsets[3], h->offsets[7]);
  EXPECT_EQ(h->offsets[9], h->offsets[7]);
  EXPECT_EQ(rep.bank_adpcm, h->data_size);
  EXPECT_EQ(rep.budgets, spu_budget_table(*v, h->data_size).budgets);

  // The system pair: only sys/1 changes.
  const SoundSlotEntry sys{"sys/0", {1, 2}, 0, BankKind::SystemSe};
  const auto s = replace(sys, {kTsq, replace_bank_tvb()}, 0, tone_wav(100, 22050, 0.5));
  ASSERT_TRUE(s) << s.error().message;
  EXPECT_EQ(s->first[0].index, 1u);
}

TEST(ReplaceBankSample, Loops) {
  const auto files = music_files();
  ReplaceOptions o;
  o.rate = 11025;
  const auto kept = replace(music(), files, 4, tone_wav(44100, 22050, 0.5), o);
  ASSERT_TRUE(kept) << kept.error().message;
  EXPECT_TRUE(kept->second.was_looped);
  EXPECT_EQ(kept->second.loop_start, 476u);  // 11025 × (1008 − 28) / 22050 = 490, to whole blocks
  const auto early = replace(music(), files, 5, tone_wav(1000, 22050, 0.5));  // loop start 0
  ASSERT_TRUE(early);
  EXPECT_EQ(early->second.loop_start, 0u);
  o.looping.value = edit::looping::From{1000000};
  o.rate = 22050;
  const auto far = replace(music(), files, 0, tone_wav(5000, 22050, 0.5), o);
  ASSERT_TRUE(far);
  EXPECT_EQ(far->second.loop_start, 4984u);
  o.looping.value = edit::looping::Off{};
  EXPECT_FALSE(replace(music(), files, 4, tone_wav(1000, 22050, 0.5), o)->second.loop_start);
}

TEST(ReplaceBankSample, RatesGainAndExactness) {
  const auto files = music_files();
  ReplaceOptions o;
  o.rate = 500;
  EXPECT_EQ(replace(music(), files, 0, tone_wav(100, 8000, 0.5), o)->second.rate, 1000u);
  o.rate = 96000;
  EXPECT_EQ(replace(music(), files, 0, tone_wav(100, 8000, 0.5), o)->second.rate, 48000u);
  o.rate.reset();
  o.gain = 2.0f;
  EXPECT_TRUE(replace(music(), files, 0, tone_wav(2205, 22050, 0.6), o)->second.clipped);
  const auto one = replace(music(), files, 0, wav_pcm16({1000}, 1, 44100));
  ASSERT_TRUE(one);
  EXPECT_GT(one->second.seconds, 0.0f);
  const auto silent = replace(music(), files, 0, wav_pcm16(std::vector<std::int16_t>(300, 0), 1, 22050));
  ASSERT_TRUE(silent);
  EXPECT_TRUE(std::isinf(silent->second.snr_db));
}

TEST(ReplaceBankSample, Errors) {
  const auto files = music_files();
  const Bytes junk = {1, 2, 3};
  const auto e = [](const auto& r) { return r.error(); };
  EXPECT_EQ(e(replace(music(), {Bytes(4, 0)}, 0, junk)), (EditError{"BANK_BAD", "bgm/2's sound bank doesn't parse."}));
  EXPECT_EQ(e(replace(music(), files, 128, junk)), (EditError{"SAMPLE_UNUSED", "Slot 128 holds no sample."}));
  EXPECT_EQ(e(replace(music(), files, 6, junk)), (EditError{"SAMPLE_UNUSED", "Slot 6 holds no sample."}));
  EXPECT_EQ(e(replace(music(), files, 0, junk)), (EditError{"WAV_BAD", "Not a WAV file (no RIFF/WAVE header)."}));
  EXPECT_EQ(e(replace(music(), files, 0, wav_pcm16({}, 1, 22050))), (EditError{"WAV_EMPTY", "The WAV has no samples."}));
  // Too long for the room the slot has: refused by its length, before the
  // sound is resampled. The room comes from the limits the bank is held to
  // after the splice (the music bank's SPU range, not only the voice bank's
  // 0x80000 bytes), so the length a refusal gives fits: a WAV of that length
  // is taken.
  ReplaceOptions o;
  o.rate = 48000;
  EXPECT_EQ(e(replace(music(), files, 0, tone_wav(48000 * 20, 48000, 0.5), o)),
            (EditError{"SAMPLE_TOO_LONG", "The WAV (48000 Hz) is 20.0 s long, too long for the 4.1 s the bank has room for as a 48000 Hz sample."}));
  EXPECT_TRUE(replace(music(), files, 0, tone_wav(48000 * 41 / 10, 48000, 0.5), o));
  // Ten minutes at 1000 Hz would be 13 million samples at 22050 Hz.
  EXPECT_EQ(e(replace(music(), files, 0, tone_wav(600 * 1000, 1000, 0.5))),
            (EditError{"SAMPLE_TOO_LONG", "The WAV (1000 Hz) is 600.0 s long, too long for the 9.0 s the bank has room for as a 22050 Hz sample."}));
  EXPECT_TRUE(replace(music(), files, 0, tone_wav(9 * 1000, 1000, 0.5)));
  EXPECT_TRUE(replace(music(), files, 0, tone_wav(9 * 22050, 22050, 0.5)));
  {
    // The shortest 11025 Hz WAV the room refuses: its sentence names the
    // file's own rate and two figures that differ, though the two lengths
    // are a sample apart.
    std::uint32_t taken = 9 * 11025;
    std::uint32_t refused = 10 * 11025;
    ASSERT_TRUE(replace(music(), files, 0, tone_wav(taken, 11025, 0.5)));
    ASSERT_FALSE(replace(music(), files, 0, tone_wav(refused, 11025, 0.5)));
    while (refused - taken > 1) {
      const std::uint32_t mid = taken + (refused - taken) / 2;
      (replace(music(), files, 0, tone_wav(mid, 11025, 0.5)) ? taken : refused) = mid;
    }
    const EditError just_over = e(replace(music(), files, 0, tone_wav(refused, 11025, 0.5)));
    EXPECT_EQ(just_over.code, "SAMPLE_TOO_LONG");
    EXPECT_TRUE(just_over.message.starts_with("The WAV (11025 Hz) is ")) << just_over.message;
    EXPECT_TRUE(just_over.message.ends_with(" the bank has room for as a 22050 Hz sample.")) << just_over.message;
    double wav_s = 0;
    double room_s = 0;
    ASSERT_EQ(std::sscanf(just_over.message.c_str(), "The WAV (11025 Hz) is %lf s long, too long for the %lf s", &wav_s,
                          &room_s),
              2)
        << just_over.message;
    EXPECT_GT(wav_s, room_s) << just_over.message;
  }
  // Rates past what a sample is made from, read from the header alone: a
  // 4 KB file at 1 Hz would resample to 44 million samples.
  for (const std::uint32_t rate : {1u, 999u, 192001u, 4294967295u}) {
    EXPECT_EQ(e(replace(music(), files, 0, wav_pcm16(std::vector<std::int16_t>(2000, 100), 1, rate))),
              (EditError{"WAV_RATE", fmt::format("The WAV plays at {} Hz; save it at 1000 to 192000 Hz.", rate)}));
  }
  for (const std::uint32_t rate : {1000u, 192000u}) {
    EXPECT_TRUE(replace(music(), files, 0, wav_pcm16(std::vector<std::int16_t>(2000, 100), 1, rate))) << rate;
  }
  // A voice bank cut short of its data: refused before splicing, the files untouched.
  Bytes cut = replace_bank_tvb();
  cut.resize(cut.size() - 16);
  const std::vector<Bytes> short_files = {testing::sequence_voice_file(kTsq, cut)};
  Bytes short_tvb = short_files[0];
  short_tvb.resize(8 + kTsq.size() + cut.size());
  const std::vector<Bytes> exact = {short_tvb};
  EXPECT_EQ(e(replace(music(), exact, 0, tone_wav(100, 22050, 0.5))),
            (EditError{"BANK_BAD", "The voice bank doesn't parse."}));
  EXPECT_EQ(exact[0], short_tvb);
  // An NPC bank over its 16 KiB: a hard budget line.
  const SoundSlotEntry npc{"npcsnd/1", {3}, 1, BankKind::NpcSound};
  EXPECT_EQ(e(replace(npc, files, 0, tone_wav(44100, 22050, 0.5))),
            (EditError{"SAMPLE_TOO_LONG", "The WAV (22050 Hz) is 2.0 s long, too long for the 1.2 s the bank has room for as a 22050 Hz sample."}));
  const auto fits = replace(npc, files, 0, tone_wav(22050 * 12 / 10, 22050, 0.5));
  EXPECT_TRUE(fits) << fits.error().message;
  // A limit the sample's length doesn't move (a sequence too large for its
  // buffer) is the budget's refusal, whatever the length.
  const SoundSlotEntry npc_big_tsq{"npcsnd/1", {3}, 1, BankKind::NpcSound};
  Bytes big_tsq = kTsq;
  big_tsq.resize(0x800, 0);
  const std::vector<Bytes> big_files = {testing::sequence_voice_file(big_tsq, replace_bank_tvb())};
  const auto budget = replace(npc_big_tsq, big_files, 0, tone_wav(100, 22050, 0.5));
  ASSERT_FALSE(budget);
  EXPECT_EQ(budget.error().code, "SAMPLE_BUDGET") << budget.error().message;
  EXPECT_TRUE(budget.error().message.starts_with("TSQ buffer 0x410: ")) << budget.error().message;
}

TEST(ReplaceBankSample, BattleBanksThroughTheSectionWriter) {
  // Enemy banks have a soft SPU line: over it, the replacement still passes.
  const Bytes pkg = testing::battle_package(7, 2, 4, kTsq, replace_bank_tvb(), 6, "Gorm");
  const SoundSlotEntry enemy{"enemy/4", {9}, 4, BankKind::Enemy};
  const auto r = replace(enemy, {pkg}, 0, tone_wav(44100, 22050, 0.5));
  ASSERT_TRUE(r) << r.error().message;
  EXPECT_GT(r->second.budgets[0].value, r->second.budgets[0].max);
  EXPECT_TRUE(r->second.budgets[0].soft);
  const auto v = parse_voice_bank(enemy, std::vector<Bytes>{r->first[0].bytes});
  ASSERT_TRUE(v);
  EXPECT_EQ(v->name, "Gorm");
  // The section writer's error is returned as it is.
  const auto failing = replace_bank_sample(enemy, std::vector<Bytes>{pkg}, 0, tone_wav(100, 22050, 0.5), {},
                                           [](ByteSpan, BankKind, std::size_t, ByteSpan) -> EditResult<Bytes> {
                                             return edit_error("MODEL_LAYOUT", "Section 4 doesn't fit.");
                                           });
  EXPECT_EQ(failing.error(), (EditError{"MODEL_LAYOUT", "Section 4 doesn't fit."}));
}

}  // namespace
}  // namespace tw::core::audio
