#include <gtest/gtest.h>

#include <algorithm>

#include "tw-core/audio/midi_convert.hpp"

namespace tw::core::audio {
namespace {

MidiEvent on(std::uint32_t t, std::uint8_t key, std::uint8_t ch = 0, std::uint8_t vel = 127) {
  return {t, MidiNoteOn{ch, key, vel}};
}
MidiEvent off(std::uint32_t t, std::uint8_t key, std::uint8_t ch = 0) { return {t, MidiNoteOff{ch, key}}; }

MidiFile one_track(std::vector<MidiEvent> events) {
  MidiFile f;
  f.division = 480;
  f.tracks.push_back(std::move(events));
  return f;
}

std::vector<TsqSongEvent> events_of(const TsqSong& s) {
  std::vector<TsqSongEvent> out;
  for (const auto& i : s.items) {
    if (const auto* e = std::get_if<TsqSongEvent>(&i)) out.push_back(*e);
  }
  return out;
}

// A song past what a cue can hold is refused before its delays are laid
// out; one at the limit converts.
TEST(MidiToTsq, SongsPastACuesLengthAreRefusedUnbuilt) {
  MidiFile slow;
  slow.division = 1;
  // 16.7 s a tick: a note at the end of a 32-bit tick count lies 2^32 ticks of 1/60 s away.
  slow.tracks.push_back({{0, MidiTempo{0xFFFFFF}}, on(0, 60), off(0xFFFFFFFF, 60)});
  const auto r = midi_to_tsq(slow, {});
  ASSERT_FALSE(r);
  EXPECT_EQ(r.error(), "The song lasts 19884.1 hours, longer than the 38.5 hours a cue can hold.");
  // 500,000 us a quarter at division 1: 30 ticks of 1/60 s per MIDI tick.
  MidiFile at_limit;
  at_limit.division = 1;
  at_limit.tracks.push_back({on(0, 60), off(kMidiLongestSongTicks / 30, 60)});
  const auto fits = midi_to_tsq(at_limit, {});
  ASSERT_TRUE(fits) << fits.error();
  EXPECT_EQ(fits->second.ticks, kMidiLongestSongTicks / 30 * 30);
  at_limit.tracks[0].push_back(on(kMidiLongestSongTicks / 30, 62));
  at_limit.tracks[0].push_back(off(kMidiLongestSongTicks / 30 + 1, 62));
  EXPECT_EQ(midi_to_tsq(at_limit, {}).error(), "The song lasts 38.5 hours, longer than the 38.5 hours a cue can hold.");
}

TEST(MidiToTsq, QuarterNoteAndTrackBytes) {
  const auto r = midi_to_tsq(one_track({on(0, 60), off(480, 60)}), {});
  ASSERT_TRUE(r) << r.error();
  const auto& [song, rep] = *r;
  EXPECT_EQ(rep.ticks, 30u);  // a quarter note at 500,000 µs
  EXPECT_EQ(rep.tracks, 1u);
  EXPECT_EQ(rep.notes, 1u);
  EXPECT_EQ(rep.polyphony, 1u);
  EXPECT_FALSE(rep.loop_start);
  const auto ev = events_of(song);
  // E2 0, E0 127, E1 127 127, note 48, delay 30, F0, FF.
  ASSERT_EQ(ev.size(), 7u);
  EXPECT_EQ(ev[0].kind, kTsqSample);
  EXPECT_EQ(ev[1].a, 127);
  EXPECT_EQ(ev[3].kind, kTsqNote);
  EXPECT_EQ(ev[3].a, 48);
  EXPECT_EQ(ev[4].a, 30);
  EXPECT_EQ(ev[6].kind, kTsqEnd);
  EXPECT_TRUE(assemble_tsq_song(song));
  EXPECT_EQ(midi_to_tsq(one_track({on(0, 60)}), {}).error(), "The MIDI file has no notes.");
}

TEST(MidiToTsq, TemposTransposeAndPrograms) {
  MidiFile f = one_track({{0, MidiTempo{1000000}}, {0, MidiTempo{250000}}, on(0, 10), off(480, 10), on(480, 120),
                          off(960, 120), on(960, 107), off(1440, 107), on(1440, 60), off(1440, 60)});
  f.tracks.push_back({{0, MidiProgram{0, 9}}, on(0, 72, 0), off(480, 72, 0)});
  MidiImportOptions o;
  o.programs[9] = 4;
  const auto r = midi_to_tsq(f, o);
  ASSERT_TRUE(r) << r.error();
  const auto& rep = r->second;
  EXPECT_EQ(rep.ticks, 45u);  // 1440 ticks at 250,000 µs a quarter
  EXPECT_EQ(rep.transposed, 2u);
  EXPECT_EQ(rep.notes, 4u);  // the zero-length note is not placed
  ASSERT_EQ(rep.programs.size(), 2u);
  EXPECT_EQ(rep.programs[0], (MidiProgramUse{0, 0, 4, {1}}));  // track 0 keeps program 0
  EXPECT_EQ(rep.programs[1], (MidiProgramUse{9, 4, 1, {1}}));
  std::vector<int> numbers;
  for (const auto& e : events_of(r->first)) {
    if (e.kind == kTsqNote) numbers.push_back(e.a);
  }
  std::ranges::sort(numbers);
  EXPECT_EQ(numbers, (std::vector<int>{10, 60, 84, 95}));
}

TEST(MidiToTsq, LoopMarkersAndLegato) {
  MidiFile f = one_track({{0, MidiText{"Loop Start"}}, on(0, 60), off(480, 60), on(480, 62), off(960, 62),
                          {960, MidiText{"LOOP-END"}}, on(960, 64), off(1440, 64)});
  const auto r = midi_to_tsq(f, {});
  ASSERT_TRUE(r) << r.error();
  EXPECT_EQ(r->second.loop_start, 0u);
  EXPECT_EQ(r->second.loop_end, 60u);
  EXPECT_EQ(r->second.notes, 2u);  // the note at the loop end is dropped
  int offs = 0;
  for (const auto& e : events_of(r->first)) offs += e.kind == kTsqNoteOff;
  EXPECT_EQ(offs, 1);  // legato: no note-off between the two notes
  const auto bank = put_tsq_song(Bytes(208, 0), 1, r->first);
  ASSERT_TRUE(bank);
  const auto walk = walk_tsq_track(bank->bank, bank->offset + 96, 36000);
  EXPECT_EQ(walk.outcome, TsqWalkOutcome::Loop);
  EXPECT_EQ(walk.end_time, 60u);
  MidiImportOptions no;
  no.no_loop = true;
  EXPECT_FALSE(midi_to_tsq(f, no)->second.loop_start);
}

TEST(MidiToTsq, TwentyFourTracksAtMost) {
  std::vector<MidiEvent> ev;
  for (std::uint8_t k = 0; k < 25; ++k) ev.push_back(on(0, static_cast<std::uint8_t>(40 + k), k % 16));
  for (std::uint8_t k = 0; k < 25; ++k) ev.push_back(off(480, static_cast<std::uint8_t>(40 + k), k % 16));
  const auto r = midi_to_tsq(one_track(ev), {});
  ASSERT_TRUE(r);
  EXPECT_EQ(r->second.tracks, 24u);
  EXPECT_EQ(r->second.dropped, 1u);
  EXPECT_EQ(r->second.notes, 24u);
  EXPECT_EQ(r->second.polyphony, 25u);
}

}  // namespace
}  // namespace tw::core::audio
