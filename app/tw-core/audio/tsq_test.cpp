/*
 * Checks the TSQ operations against a small fixed bank and a few hand-built ones, with exact
 * offsets and byte counts as expected values. Event decoding comes first, then listing, tracing
 * and walking, and the tests that cut, append and assemble use those readers to judge their
 * results. The feature bank holds cues 1 to 6, with cue 6 a song whose table is at 244, and ends
 * at byte 361; a change to its layout shifts most numbers below. Tests that edit a bank work on a
 * copy, so no test depends on another.
 */
#include <gtest/gtest.h>

#include <fmt/format.h>

#include "tw-core/audio/tsq.hpp"
#include "tw-core/testing/audio_banks.hpp"

namespace tw::core::audio {
namespace {

using testing::tsq_bank;
using testing::tsq_feature_bank;

// A header entry takes 4 bytes, the first word and then the offset, so cue 9 has its first word at
// byte 36 and its offset at 38. There is no length check: the bank must hold the entry.
std::uint16_t entry_offset(const Bytes& b, std::uint64_t cue) { return load_u16le(b.data() + 4 * cue + 2); }

TEST(TsqEvents, OpcodesDecodeToKindsAndEncodeBack) {
  struct Case {
    Bytes bytes;
    TsqEvent event;
  };
  // Each expected event reads kind, a, d, next. Two-byte operands are little-endian, so E3 34 12
  // gives d = 0x1234, while pan puts its two single bytes in a and d. Opcodes without a kind of
  // their own, such as EB and F4, decode as end markers that keep the opcode in a, which lets them
  // encode back to the same byte.
  const std::vector<Case> cases = {
      {{0x05}, {0, 5, 0, 1}},           {{0x93}, {1, 0x13, 0, 1}},        {{0xE0, 0x40}, {2, 0x40, 0, 2}},
      {{0xE1, 0x10, 0x20}, {3, 0x10, 0x20, 3}}, {{0xE2, 0x07}, {4, 7, 0, 2}}, {{0xE3, 0x34, 0x12}, {5, 0, 0x1234, 3}},
      {{0xE4, 0x01, 0x02}, {6, 0, 0x0201, 3}}, {{0xE5, 0x00, 0x10}, {7, 0, 0x1000, 3}}, {{0xE6, 9}, {8, 9, 0, 2}},
      {{0xE7, 9}, {9, 9, 0, 2}},        {{0xE8}, {10, 0, 0, 1}},          {{0xE9}, {11, 0, 0, 1}},
      {{0xEA, 0x00, 0x08}, {12, 0, 0x0800, 3}}, {{0xF0}, {13, 0, 0, 1}},   {{0xF1, 3}, {14, 3, 0, 2}},
      {{0xF8, 0xFC, 0xFF}, {15, 0, 0xFFFC, 3}}, {{0xF9, 0x04, 0x00}, {16, 0, 4, 3}}, {{0xFF}, {17, 0xFF, 0, 1}},
      {{0xEB}, {17, 0xEB, 0, 1}},       {{0xF4}, {17, 0xF4, 0, 1}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(parse_tsq_event(c.bytes, 0), c.event) << int(c.bytes[0]);
    EXPECT_EQ(encode_tsq_event(c.event.kind, c.event.a, c.event.d), c.bytes) << int(c.bytes[0]);
    // Cut one byte short, the event does not decode.
    if (c.bytes.size() > 1) {
      EXPECT_EQ(parse_tsq_event(ByteSpan(c.bytes).first(c.bytes.size() - 1), 0).kind, kTsqNoEvent);
    }
  }
  // An offset equal to the bank's size gives no event, just as a cut event does.
  EXPECT_EQ(parse_tsq_event(Bytes{0x01}, 1).kind, kTsqNoEvent);
  EXPECT_EQ(encode_tsq_event(3, 1, 0x1234), (Bytes{0xE1, 1, 0x34}));  // pan keeps d's low byte
}

TEST(TsqCues, ListingStreamsAndFreeCue) {
  const Bytes bank = tsq_feature_bank();
  const auto cues = list_tsq_cues(bank);
  ASSERT_EQ(cues.size(), 6u);
  EXPECT_EQ(cues[5], (TsqCueEntry{6, 0, 244, false}));
  EXPECT_TRUE(cues[0].sound_effect);
  // Cues 7 to 50 are all free here, so the search hands out the highest free number, not the
  // first.
  EXPECT_EQ(find_free_tsq_cue(bank), 50u);

  const auto one = tsq_sound_stream(bank, 1);
  ASSERT_TRUE(one);
  EXPECT_EQ(one->first, 0x0101);
  EXPECT_EQ(one->second, (Bytes{0xE2, 0x01, 0x90, 0x10, 0xE0, 0x40, 0xF0, 0xFF}));
  const auto loop = tsq_sound_stream(bank, 3);  // loops on itself: up to and with the F8
  ASSERT_TRUE(loop);
  EXPECT_EQ(loop->second.size(), 8u);
  EXPECT_FALSE(tsq_sound_stream(bank, 4));  // jumps forwards into another stream
  EXPECT_FALSE(tsq_sound_stream(bank, 6));  // a song
  EXPECT_FALSE(tsq_sound_stream(bank, 7));  // free
  EXPECT_FALSE(tsq_sound_stream(bank, 51));

  Bytes beyond = bank;
  // An offset equal to the bank's size points one past the last byte. That is enough to drop cue 5
  // from the list and leave its trace empty.
  store_u16le(beyond.data() + 4 * 5 + 2, static_cast<std::uint16_t>(bank.size()));
  EXPECT_EQ(list_tsq_cues(beyond).size(), 5u);
  EXPECT_TRUE(trace_tsq_cue(beyond, 5).references.empty());
}

TEST(TsqCues, TraceAndExtent) {
  const Bytes bank = tsq_feature_bank();
  const auto song = trace_tsq_cue(bank, 6);
  EXPECT_EQ(song.table, 244u);
  EXPECT_EQ(song.references.size(), 1u + 24u + 2u);  // header, 24 entries, the fork and the jump
  EXPECT_TRUE(song.spans.contains(357));               // the forked path
  EXPECT_TRUE(song.spans.contains(360));               // the unused tracks' end
  EXPECT_EQ(song.spans.at(350), 3u);
  const auto four = trace_tsq_cue(bank, 4);
  EXPECT_TRUE(four.spans.contains(238));  // followed into cue 5's stream
  // Cue 4 joins cue 5's stream at 238, past the two-byte sample select at 236. Those two bytes
  // therefore belong to cue 5 alone, which the cut and sample tests rely on.
  EXPECT_FALSE(four.spans.contains(236));
  // The extent is one past the last reached byte: the unused tracks' end marker at 360 is one byte
  // long.
  EXPECT_EQ(tsq_used_extent(bank), 361u);
  EXPECT_TRUE(trace_tsq_cue(bank, 0).references.empty());
  EXPECT_EQ(trace_tsq_cue(bank, 7).spans.size(), 0u);
}

TEST(TsqWalk, OutcomesAndTimes) {
  const Bytes bank = tsq_feature_bank();
  const auto t0 = walk_tsq_track(bank, 340, 36000);
  EXPECT_EQ(t0.outcome, TsqWalkOutcome::End);
  EXPECT_EQ(t0.end_time, 0x30u);
  ASSERT_EQ(t0.events.size(), 4u);  // E2, note, F0, FF: delays are not listed
  EXPECT_EQ(t0.events[2], (TsqWalkEvent{344, 0x30, kTsqNoteOff, 0, 0}));

  const auto t1 = walk_tsq_track(bank, 346, 36000);
  EXPECT_EQ(t1.outcome, TsqWalkOutcome::Loop);
  EXPECT_EQ(t1.loop_time, 0u);  // back to the note first met at time 0
  EXPECT_EQ(t1.end_time, 24u);
  // A loop's end offset is where the jump lands, here the note at 348, not the place of the jump
  // itself.
  EXPECT_EQ(t1.end_offset, 348u);

  const auto self_loop = walk_tsq_track(bank, 216, 36000);
  EXPECT_EQ(self_loop.outcome, TsqWalkOutcome::Loop);
  EXPECT_EQ(self_loop.loop_time, 0u);

  const auto forward = walk_tsq_track(bank, 228, 36000);  // cue 4 jumps on into cue 5
  EXPECT_EQ(forward.outcome, TsqWalkOutcome::End);
  // Time carries on across the jump: the delays of both streams add up to 40 ticks.
  EXPECT_EQ(forward.end_time, 8u + 16u + 16u);

  // Byte 0x00 is a delay of 0 ticks, and it ends the walk as a stall. The slow bank below stalls
  // for another reason: its delays of 127 ticks pass the limit of 100 before the end marker is
  // met.
  const Bytes stall = tsq_bank({{1, 1, 208}}, {0x90, 0x00});
  EXPECT_EQ(walk_tsq_track(stall, 208, 100).outcome, TsqWalkOutcome::Stall);
  const Bytes past = tsq_bank({{1, 1, 208}}, {0xF8, 0x40, 0x00});
  const auto trunc = walk_tsq_track(past, 208, 100);
  EXPECT_EQ(trunc.outcome, TsqWalkOutcome::Truncated);
  // Jump distances count from the byte after the three-byte jump: 208 + 3 + 0x40 = 275, which lies
  // past the bank. The walk reports that target as its end.
  EXPECT_EQ(trunc.end_offset, 211u + 0x40u);
  const Bytes slow = tsq_bank({{1, 1, 208}}, {0x7F, 0x7F, 0xFF});
  EXPECT_EQ(walk_tsq_track(slow, 208, 100).outcome, TsqWalkOutcome::Stall);

  const auto entries = tsq_track_entries(bank, 244, 0, 24);
  ASSERT_EQ(entries.size(), 24u);
  EXPECT_EQ(entries[1], (std::pair<std::uint8_t, std::uint64_t>{0x80, 346}));
  EXPECT_EQ(entries[23], (std::pair<std::uint8_t, std::uint64_t>{0, 360}));
}

// What a cue plays, independent of where its bytes lie: per path, the events
// met with their operands (jump distances left out), the outcome and times.
std::vector<std::string> cue_signature(ByteSpan bank, std::uint64_t cue) {
  std::vector<std::uint64_t> starts;
  const auto tr = trace_tsq_cue(bank, cue);
  if (tr.table) {
    for (const auto& [byte, start] : tsq_track_entries(bank, *tr.table, 0, 24)) starts.push_back(start);
  } else if (!tr.spans.empty()) {
    // Spans are sorted by offset, so the first one is the effect's start only while the stream
    // never jumps back to before it, as holds for the cues compared here.
    starts.push_back(tr.spans.begin()->first);
  }
  std::vector<std::string> out;
  for (const auto s : starts) {
    const auto w = walk_tsq_track(bank, s, 36000);
    std::string line = fmt::format("{}/{}/{}:", int(w.outcome), w.loop_time, w.end_time);
    for (const auto& e : w.events) {
      // A cut may change a jump's distance without changing what is played: cue 4's jump goes from
      // 2 to 0 when cue 5 is cut. Comparing distances would report that as a difference.
      const bool jumpy = e.kind == kTsqJump || e.kind == kTsqFork;
      line += fmt::format(" {}.{}.{}@{}", e.kind, e.a, jumpy ? 0 : e.d, e.time);
    }
    out.push_back(line);
  }
  return out;
}

TEST(TsqCut, EveryOtherCueKeepsItsEvents) {
  const Bytes bank = tsq_feature_bank();
  // Cues 1 and 2 share all their bytes and cues 4 and 5 share some, so this also covers cuts that
  // must leave part or all of the cue's stream in place.
  for (std::uint64_t removed = 1; removed <= 6; ++removed) {
    const auto cut = cut_tsq_cue(bank, removed);
    ASSERT_TRUE(cut) << removed;
    EXPECT_EQ(cut->bank.size() + cut->removed, bank.size());
    for (std::uint64_t k = 1; k <= 6; ++k) {
      if (k == removed) continue;
      EXPECT_EQ(cue_signature(cut->bank, k), cue_signature(bank, k)) << "cut " << removed << ", cue " << k;
    }
  }
}

TEST(TsqCut, RemovedBytesTable) {
  const Bytes bank = tsq_feature_bank();
  struct Case {
    std::uint64_t cue;
    std::uint64_t removed;
  };
  const std::vector<Case> cases = {
      {1, 0},       // cue 2 plays the same bytes
      {3, 8 + 4},   // its stream and the padding after it
      {5, 2},       // cue 4 keeps the bytes from the note on
      {6, 96 + 6 + 11 + 3 + 1},
      {7, 0},       // free
  };
  for (const auto& c : cases) {
    const auto cut = cut_tsq_cue(bank, c.cue);
    ASSERT_TRUE(cut);
    EXPECT_EQ(cut->removed, c.removed) << c.cue;
  }
  EXPECT_EQ(cut_tsq_cue(bank, 7)->bank, bank);

  const auto five = cut_tsq_cue(bank, 5);
  EXPECT_EQ(entry_offset(five->bank, 6), 242u);
  EXPECT_EQ(entry_offset(five->bank, 5), 236u);  // its own entry is left for the caller
  // Cue 4's jump is at 233 and counts from 236. Its target moves from 238 to 236 as two bytes go,
  // so the distance falls from 2 to 0.
  EXPECT_EQ(load_u16le(five->bank.data() + 234), 0u);  // cue 4's jump now lands right after it
}

TEST(TsqCut, JumpIntoRemovedBytesGoesToTheFreeMarker) {
  // cue 2 at 208 jumps to 213, the last byte, whose event is cut off; cue 1
  // at 211 is removed together with that byte.
  const Bytes bank = tsq_bank({{1, 1, 211}, {2, 2, 208}}, {0xF8, 0x02, 0x00, 0xE9, 0xFF, 0xE3});
  const auto cut = cut_tsq_cue(bank, 1);
  ASSERT_TRUE(cut);
  // Cue 1 reaches 211 and 212. Byte 213 goes too, since no event that decodes covers it.
  EXPECT_EQ(cut->removed, 3u);
  // The jump's old target no longer exists, so it is aimed at 0xCC = 204, inside the header.
  // Counted from 211 the distance is -7, hence the signed read.
  EXPECT_EQ(static_cast<std::int16_t>(load_u16le(cut->bank.data() + 209)), 0xCC - 211);
}

TEST(TsqCut, RemoveWritesTheFreeEntryAndPads) {
  const Bytes bank = tsq_feature_bank();
  const auto out = remove_tsq_cue(bank, 3);
  ASSERT_TRUE(out);
  EXPECT_EQ(out->size() % 4, 0u);
  EXPECT_EQ(load_u16le(out->data() + 12), kTsqFreeWord);
  EXPECT_EQ(entry_offset(*out, 3), kTsqFreeOffset);
  // Removing cue 3 takes out 12 bytes, so every later offset drops by 12. The 349 bytes left are
  // then padded to 352.
  EXPECT_EQ(entry_offset(*out, 4), 228u - 12u);
  EXPECT_EQ(find_free_tsq_cue(*out), 50u);
  EXPECT_EQ(load_u16le(out->data()), 0x5A5A);  // entries 0 and 51 kept
  EXPECT_EQ(load_u16le(out->data() + 206), 0x5A5A);
}

TEST(TsqAppend, AfterTheUsedExtent) {
  Bytes bank = tsq_feature_bank();
  bank.insert(bank.end(), {0xAB, 0xCD, 0xEF});  // left-over bytes no cue reaches
  const Bytes stream = {0xE2, 0x05, 0x90, 0x10, 0xFF};
  const auto out = append_tsq_cue(bank, 7, 0x0107, stream);
  ASSERT_TRUE(out);
  // The extent 361 is rounded up to 364 for the new stream, and its end at 369 is padded to 372.
  EXPECT_EQ(entry_offset(*out, 7), 364u);
  EXPECT_EQ(out->size(), 372u);
  EXPECT_EQ((*out)[361], 0xAB);  // up to the next multiple of 4 the old bytes stay
  EXPECT_EQ((*out)[363], 0xEF);
  EXPECT_EQ(tsq_sound_stream(*out, 7)->second, stream);

  // A first word of zero would mark the cue as a song, so an effect may not use it.
  EXPECT_FALSE(append_tsq_cue(bank, 7, 0, stream));
  EXPECT_FALSE(append_tsq_cue(bank, 51, 1, stream));
  // From 364 this stream would end at exactly 65536 bytes, which is refused. The next one, four
  // bytes shorter, ends at 65532 and is accepted.
  EXPECT_FALSE(append_tsq_cue(bank, 7, 1, Bytes(0x10000 - 364, 0xFF)));
  EXPECT_TRUE(append_tsq_cue(bank, 7, 1, Bytes(0x10000 - 368, 0xFF)));
}

TEST(TsqSong, AssembleEmptyAndRefusals) {
  const auto empty = assemble_tsq_song({});
  ASSERT_TRUE(empty);
  ASSERT_EQ(empty->size(), 97u);
  // Track offsets count from the start of the table, so all 24 unused entries share the single end
  // marker right after its 96 bytes.
  for (std::size_t i = 0; i < 24; ++i) EXPECT_EQ(load_u16le(empty->data() + 4 * i + 2), 96u);
  EXPECT_EQ(empty->back(), 0xFF);

  TsqSong too_many;
  too_many.tracks.resize(25);
  // Label 0 is the default start of all 25 tracks. Defining it leaves the track count as the only
  // ground for refusal.
  too_many.items.push_back(TsqSongLabel{0});
  EXPECT_FALSE(assemble_tsq_song(too_many));
  TsqSong unknown{{{0x80, 1}}, {TsqSongLabel{0}}};
  EXPECT_FALSE(assemble_tsq_song(unknown));
  TsqSong bad_jump{{{0x80, 0}}, {TsqSongLabel{0}, TsqSongJump{9}}};
  EXPECT_FALSE(assemble_tsq_song(bad_jump));
  TsqSong far{{{0x80, 0}}, {TsqSongLabel{0}}};
  // 20000 events of 3 bytes make 60000 bytes, within 64 KiB but well beyond the 32768 bytes a jump
  // can go back.
  for (int i = 0; i < 20000; ++i) far.items.push_back(TsqSongEvent{kTsqPitchNote, 0, 0x1000});
  far.items.push_back(TsqSongJump{0});
  EXPECT_FALSE(assemble_tsq_song(far));  // farther back than a signed 16-bit distance
}

TsqSong looping_song() {
  TsqSong s;
  s.tracks = {{0x80, 1}, {0x80, 2}};
  // Track one enters at label 1 but loops to label 3, so its sample select plays once. Track two
  // forks into label 1, which makes the two tracks share bytes.
  s.items = {TsqSongLabel{1}, TsqSongEvent{kTsqSample, 3, 0}, TsqSongLabel{3}, TsqSongEvent{kTsqNote, 40, 0},
             TsqSongEvent{kTsqDelay, 30, 0}, TsqSongJump{3}, TsqSongLabel{2}, TsqSongEvent{kTsqSample, 1, 0},
             TsqSongFork{1}, TsqSongEvent{kTsqDelay, 10, 0}, TsqSongEvent{kTsqEnd, 0xFF, 0}};
  return s;
}

TEST(TsqSong, PutTwiceGivesTheSameBank) {
  const Bytes bank = tsq_feature_bank();
  const auto once = put_tsq_song(bank, 9, looping_song());
  ASSERT_TRUE(once);
  EXPECT_EQ(once->offset, 364u);
  EXPECT_EQ(once->removed, 0u);
  EXPECT_EQ(entry_offset(once->bank, 9), 364u);
  EXPECT_EQ(load_u16le(once->bank.data() + 36), 0u);
  const auto twice = put_tsq_song(once->bank, 9, looping_song());
  ASSERT_TRUE(twice);
  EXPECT_EQ(twice->bank, once->bank);
  // The second put first cuts the song already at cue 9, so it takes out as many bytes as it adds
  // and lands on the same offset.
  EXPECT_EQ(twice->removed, twice->added);

  const auto walk = walk_tsq_track(once->bank, 364 + 96, 36000);
  EXPECT_EQ(walk.outcome, TsqWalkOutcome::Loop);
  EXPECT_EQ(walk.end_time, 30u);
  EXPECT_EQ(tsq_cue_samples(once->bank, 9), (std::set<std::uint8_t>{1, 3}));

  // Replacing the bank's own song keeps the other cues.
  const auto replaced = put_tsq_song(bank, 6, looping_song());
  ASSERT_TRUE(replaced);
  for (std::uint64_t k = 1; k <= 5; ++k) EXPECT_EQ(cue_signature(replaced->bank, k), cue_signature(bank, k));
}

TEST(TsqSamples, ByCueAndRange) {
  const Bytes bank = tsq_feature_bank();
  EXPECT_EQ(tsq_cue_samples(bank, 4), (std::set<std::uint8_t>{4}));  // the jump lands after cue 5's E2
  EXPECT_EQ(tsq_cue_samples(bank, 6), (std::set<std::uint8_t>{1, 2}));
  // The end of the range is exclusive: 1 to 7 covers cues 1 to 6.
  EXPECT_EQ(tsq_samples_of_cues(bank, 1, 7), (std::set<std::uint8_t>{1, 2, 3, 4}));
}

TEST(TsqShortBank, NothingFromFewerThanTheHeader) {
  // One byte short of the 208-byte header. Readers answer with an empty list or 0, while the
  // operations that return an optional give none.
  const Bytes bank(207, 0);
  EXPECT_TRUE(list_tsq_cues(bank).empty());
  EXPECT_FALSE(cut_tsq_cue(bank, 1));
  EXPECT_FALSE(remove_tsq_cue(bank, 1));
  EXPECT_FALSE(append_tsq_cue(bank, 1, 1, Bytes{0xFF}));
  EXPECT_FALSE(put_tsq_song(bank, 1, {}));
  EXPECT_FALSE(find_free_tsq_cue(bank));
  EXPECT_EQ(tsq_used_extent(bank), 0u);
}

}  // namespace
}  // namespace tw::core::audio
