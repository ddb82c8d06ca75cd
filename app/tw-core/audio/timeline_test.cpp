/*
 * Checks timelines on small hand-made banks, then whole bank views and their JSON text. The
 * CueTimeline tests pass their own pitch table and slot facts, so the expected ticks can be worked
 * out by hand. The BankDetail tests give no pitch table, so they also cover the computed one.
 */
#include <gtest/gtest.h>

#include "tw-core/audio/timeline.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/testing/audio_banks.hpp"

namespace tw::core::audio {
namespace {

// Only note 48 has a pitch, at the value that plays a sample at its natural speed; other notes get
// pitch 0.
std::vector<std::uint16_t> flat_pitch() {
  std::vector<std::uint16_t> p(128, 0);
  p[48] = 4096;
  return p;
}

TEST(CueTimeline, NoteLengths) {
  // E2 0, note 48, delay 127 ×2, F0, FF.
  const Bytes tsq = testing::tsq_bank({{1, 1, 208}}, {0xE2, 0x00, 0xB0, 0x7F, 0x7F, 0xF0, 0xFF});
  // The last field marks a sound effect, so offset 208 is read as a single stream and not as a
  // track table.
  const TsqCueEntry cue{1, 1, 208, true};
  std::vector<SlotFacts> facts(128);
  // 44100 samples are one second at pitch 4096, or 60 ticks, well before the note-off at tick 254.
  facts[0] = {44100, SlotPlay::OneShot};
  const auto one_shot = build_cue_timeline(tsq, cue, flat_pitch(), facts);
  ASSERT_EQ(one_shot.tracks.size(), 1u);
  EXPECT_EQ(one_shot.tracks[0].notes, (std::vector<std::int32_t>{0, 60, 48, 0}));  // 44,100 samples at 4096
  EXPECT_EQ(one_shot.tracks[0].label, "s0");
  // No pan or expression event occurs, so the starting values give 200 * 64 = 12800 a side.
  EXPECT_EQ(one_shot.tracks[0].vol, (std::vector<std::uint16_t>{12800, 12800}));
  // Two delays of 127. The end tick comes from the events, not from the shorter note.
  EXPECT_EQ(one_shot.ticks, 254u);
  EXPECT_EQ(one_shot.note_ons, 1u);
  EXPECT_EQ(one_shot.note_offs, 1u);
  EXPECT_EQ(one_shot.active, 1);
  facts[0].play = SlotPlay::Looping;
  // A looping sample holds until the note-off, so the end moves from 60 to 254.
  EXPECT_EQ(build_cue_timeline(tsq, cue, flat_pitch(), facts).tracks[0].notes[1], 254);
  facts[0].play = SlotPlay::Unused;
  // An unused slot falls back to the fixed 18 ticks.
  EXPECT_EQ(build_cue_timeline(tsq, cue, flat_pitch(), facts).tracks[0].notes[1], 18);

  // A delay of 16 and an end with no note between them, so the label comes from the ending byte.
  const Bytes silent = testing::tsq_bank({{1, 1, 208}}, {0x10, 0xFF});
  const auto s = build_cue_timeline(silent, cue, flat_pitch(), facts);
  EXPECT_EQ(s.tracks[0].label, "FF end");
  EXPECT_EQ(s.tracks[0].stop, "end");
  EXPECT_EQ(s.active, 0);
}

TEST(CueTimeline, SongWithForkAndLoop) {
  const Bytes bank = testing::tsq_feature_bank();
  std::vector<SlotFacts> facts(128, SlotFacts{1000, SlotPlay::OneShot});
  // The false in the cue entry makes it a song, whose offset leads to a table of tracks.
  const auto v = build_cue_timeline(bank, {6, 0, 244, false}, flat_pitch(), facts);
  ASSERT_EQ(v.tracks.size(), 25u);  // 24 table entries, then the forked path
  EXPECT_EQ(v.tracks[0].label, "s1");
  EXPECT_EQ(v.tracks[1].label, "s2");
  EXPECT_EQ(v.tracks[1].stop, "loop");
  // A loop tick of 0 is a real value here, distinct from an unset one.
  EXPECT_EQ(v.tracks[1].loop_tick, 0u);
  EXPECT_EQ(v.tracks[2].label, "FF end");
  // Forked paths are queued behind the table's tracks, which puts the first of them at index 24.
  EXPECT_TRUE(v.tracks[24].spawned);
  EXPECT_EQ(v.tracks[24].label, "\u21B3s2");
  EXPECT_EQ(v.tracks[24].notes[0], 12);  // forked at tick 12
  EXPECT_TRUE(v.loop);
  EXPECT_EQ(v.loop_tick, 0u);
  EXPECT_EQ(v.spawns, 1u);
  EXPECT_EQ(v.kind, "song");
}

TEST(BankDetail, SamplesAdsrAndCues) {
  BankView b;
  b.id = "bgm/4";
  b.index = 4;
  b.tsq = testing::tsq_feature_bank();
  // Slots 1 and 2 share a tone and its ADSR word. Slot 3 has 32 zero bytes, which decode to
  // silence, and a word of its own.
  b.tvb = testing::tvb_bank({{{1, 2}, testing::adpcm_tone(3, 1), 0}, {{3}, Bytes(32, 0), 0x1234}});
  const auto d = bank_view(b, {});
  ASSERT_TRUE(d);
  EXPECT_EQ(d->pitch[48], 4096);  // the computed table
  ASSERT_TRUE(d->samples[1] && d->samples[2] && d->samples[3]);
  // Slot 0 was given no sample, so its entry stays empty instead of shifting the others down.
  EXPECT_FALSE(d->samples[0]);
  EXPECT_TRUE(d->samples[1]->first);
  EXPECT_FALSE(d->samples[2]->first);
  EXPECT_EQ(d->samples[2]->shares, (std::vector<std::uint16_t>{1}));
  EXPECT_FALSE(d->samples[1]->own_adsr);  // equal ADSR words
  EXPECT_TRUE(d->samples[3]->silent);
  EXPECT_TRUE(d->samples[3]->wave.empty());
  // Two values for each bucket: 22 * 2 = 44 here and 134 * 2 = 268 below.
  EXPECT_EQ(d->samples[1]->mini.size(), 44u);
  EXPECT_EQ(d->samples[1]->wave.size(), 268u);
  EXPECT_EQ(d->samples[3]->adsr, "00001234");
  // Three slots but two distinct ADSR words, so two envelopes.
  EXPECT_EQ(d->adsr.size(), 2u);
  EXPECT_EQ(d->silent, 1);
  EXPECT_EQ(d->cues.size(), 6u);
  EXPECT_EQ(d->empty_cues, 44);
  // Ten bytes cannot hold a voice bank header, so there is no view at all.
  b.tvb.resize(10);
  EXPECT_FALSE(bank_view(b, {}));
  b.tvb = testing::tvb_bank({});
  // A TSQ cut this short lists no cues, yet the view is still built, with all 50 places empty.
  b.tsq.resize(100);
  const auto none = bank_view(b, {});
  ASSERT_TRUE(none);
  EXPECT_EQ(none->empty_cues, 50);
}

// The page reads these keys; their names, order and forms are the contract.
TEST(BankDetail, JsonForm) {
  BankView b;
  b.id = "bgm/4";
  b.index = 4;
  // Both cues point at offset 208. The nonzero word 0x0231 (561) makes the first an effect, and
  // the zero word makes the second a song.
  b.tsq = testing::tsq_bank({{1, 0x0231, 208}, {2, 0, 208}}, {0xE2, 0x00, 0xB0, 0x7F, 0xF0, 0xFF});
  b.tvb = testing::tvb_bank({{{1, 2}, testing::adpcm_tone(3, 1), 0x1FC080FF}, {{0}, Bytes(32, 0), 0x1234}});
  const auto d = bank_view(b, {});
  ASSERT_TRUE(d);
  // The summary is serialised on its own as well, so the prefix check follows it if its fields
  // change. Its closing brace is dropped before the comparison.
  const std::string json = json::to_text(*d);
  const std::string summary = json::to_text(d->summary);
  // The summary's keys first, as the summary writes them, then the view's.
  ASSERT_TRUE(json.starts_with(summary.substr(0, summary.size() - 1) + ",\"tsqOffset\":")) << json;
  EXPECT_TRUE(summary.starts_with(R"({"id":"bgm/4","kind":"music","index":4,"name":null,"soundSlot":)")) << summary;
  for (const char* key : {R"("cue":1,"kind":"sfx","flag":561,"offset":208,)", R"("cue":2,"kind":"song","flag":0,)",
                          R"("samples":[{"offset":)", R"(,null,null,)", R"("adsr":{"00001234":{"ms":[)",
                          R"(},"1FC080FF":{)", R"("loopTick":null,"active":1,)", R"("pitch":[256,)",
                          R"("mini":[],"wave":[]})", R"("placement":{"soundSlot":)"}) {
    EXPECT_NE(json.find(key), std::string::npos) << key;
  }
  EXPECT_EQ(d->pitch[0], 256);
  EXPECT_EQ(d->pitch[48], 4096);
  // Note 72 is two octaves above 48, and 4096 * 4 = 16384 is held at 16383. The higher notes stay
  // at that cap.
  EXPECT_EQ(d->pitch[72], 16383);
  EXPECT_EQ(d->pitch[127], 16383);
  EXPECT_TRUE(json.ends_with(",16383,16383]}")) << json.substr(json.size() - 40);
  EXPECT_EQ(json::to_text(d->placement).find(R"({"soundSlot":)"), 0u);

  // Budget rows are written as the library gives them, over the limit too.
  Placement p{3, "music slot 3", 0x1000, 0x2000, "0x1000-0x3000", true, {}};
  EXPECT_EQ(json::to_text(p), R"({"soundSlot":3,"role":"music slot 3","spuBase":4096,"spuCap":8192,)"
                              R"("spuRange":"0x1000-0x3000","spuDerived":true,"budgets":[]})");
  // The value 9000 exceeds the maximum of 8192 and must come out unclamped.
  p.budgets.push_back({"SPU 0x1000", 9000, 8192, false, true});
  EXPECT_TRUE(json::to_text(p).ends_with(
      R"("budgets":[{"label":"SPU 0x1000","value":9000,"max":8192,"derived":false,"soft":true}]})"));
  // The JSON form and bank_kind_name give the names separately, so both are held to the same list.
  for (const auto& [kind, name] : std::vector<std::pair<BankKind, std::string>>{
           {BankKind::Music, "\"music\""}, {BankKind::SystemSe, "\"systemSe\""}, {BankKind::FieldSe, "\"fieldSe\""},
           {BankKind::NpcSound, "\"npcSound\""}, {BankKind::Toy, "\"toy\""}, {BankKind::Enemy, "\"enemy\""},
           {BankKind::BabyForm, "\"babyForm\""}}) {
    EXPECT_EQ(json::to_text(kind), name);
    EXPECT_EQ("\"" + std::string(bank_kind_name(kind)) + "\"", name);
  }
}

}  // namespace
}  // namespace tw::core::audio
