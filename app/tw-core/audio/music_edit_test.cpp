/*
 * Checks how the music table is found, listed and edited, which cues may be streamed, and what
 * taking streamed cues out of a bank yields. The table tests pair a layout with an executable
 * built from the slots they name, then read each edit back through list_music_zones. Edits return
 * new bytes, so a test chains the result of one step into the next while the first executable
 * stays as the reference.
 */
#include <gtest/gtest.h>

#include "tw-core/audio/music_edit.hpp"
#include "tw-core/layout/layout.hpp"
#include "tw-core/testing/audio_banks.hpp"

namespace tw::core::audio {
namespace {

// The slot count is what the layout claims, independent of how many slots exe_with writes, so a
// test can declare a table longer than the file.
layout::Layout base_layout(std::uint32_t slots) {
  layout::Layout l;
  l.spare_files = {true, 0x80100000, 8};
  l.music = {true, testing::kAudioExeMusic, slots};
  return l;
}

Bytes exe_with(std::vector<std::array<std::uint8_t, 4>> slots) { return testing::audio_exe({}, slots); }

Bytes music_file() { return testing::song_music_bank(); }

TEST(MusicTable, FindingAndListing) {
  const auto l = base_layout(3);
  const Bytes exe = exe_with({{3, 2, 7, 0}, {0, 0, 0, 0}, {4, 5, 9, 1}});
  EXPECT_TRUE(has_music_table(exe, &l));
  EXPECT_EQ(music_table_size(exe, &l), 3u);
  // The middle slot has cue 0 and is left out, so a table of size 3 lists two entries.
  EXPECT_EQ(list_music_zones(exe, &l), (std::vector<MusicTableEntry>{{3, 2, 7, 0}, {4, 5, 9, 1}}));

  auto no_spare = l;
  no_spare.spare_files.present = false;
  EXPECT_FALSE(has_music_table(exe, &no_spare));
  EXPECT_EQ(set_music_zone(exe, &no_spare, 1, 2, 3, 0).error(), music_needs_brimvale_error());
  auto past = base_layout(100);  // runs past the end of the file
  EXPECT_FALSE(has_music_table(exe, &past));
  EXPECT_EQ(music_table_size(exe, &past), 0u);
  EXPECT_FALSE(has_music_table(exe, nullptr));
  // A 31-byte file ends long before the 2048-byte header that precedes the table's data.
  EXPECT_FALSE(has_music_table(Bytes(31, 0), &l));
}

TEST(MusicTable, SetAndClear) {
  const auto l = base_layout(2);
  const Bytes exe = exe_with({{3, 2, 7, 0}, {0, 0, 0, 0}});
  // The same bank and cue: the same slot, new file and flags.
  const auto same = set_music_zone(exe, &l, 3, 2, 8, 1);
  ASSERT_TRUE(same);
  EXPECT_EQ(list_music_zones(*same, &l), (std::vector<MusicTableEntry>{{3, 2, 8, 1}}));
  // This takes the last free slot, which is why the next song is refused with MUSIC_FULL.
  const auto second = set_music_zone(*same, &l, 4, 5, 9, 0);
  ASSERT_TRUE(second);
  const auto full = set_music_zone(*second, &l, 6, 1, 10, 0);
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error(), (EditError{"MUSIC_FULL", "The base streams at most 2 songs; take one out first."}));
  const auto cleared = set_music_zone(*second, &l, 3, 2, std::nullopt, 0);
  ASSERT_TRUE(cleared);
  EXPECT_EQ(list_music_zones(*cleared, &l), (std::vector<MusicTableEntry>{{4, 5, 9, 0}}));
  // The cleared first slot is reused, so the new song lists ahead of {4, 5, 9, 0}.
  const auto again = set_music_zone(*cleared, &l, 6, 1, 10, 0);
  ASSERT_TRUE(again);
  EXPECT_EQ(list_music_zones(*again, &l)[0], (MusicTableEntry{6, 1, 10, 0}));
  // Clearing what is not there changes nothing; cue 0 is refused even then.
  EXPECT_EQ(*set_music_zone(exe, &l, 9, 9, std::nullopt, 0), exe);
  EXPECT_EQ(set_music_zone(exe, &l, 9, 0, std::nullopt, 0).error(),
            (EditError{"MUSIC_CUE", "Cue 0 is the sequence bank's dummy."}));
  // Only the slot's bytes change.
  Bytes expected = exe;
  // The file offset is the 2048-byte header, plus the table's distance from the load address, plus
  // 4 to pass the occupied first slot. The flags byte is already 0, so only three bytes differ.
  const std::size_t at = 2048 + (testing::kAudioExeMusic - testing::kAudioExeLoad) + 4;
  expected[at] = 4;
  expected[at + 1] = 5;
  expected[at + 2] = 9;
  EXPECT_EQ(*set_music_zone(exe, &l, 4, 5, 9, 0), expected);
}

TEST(MusicTable, CheckStreamCue) {
  const Bytes m = music_file();
  EXPECT_FALSE(check_stream_cue(3, 2, m));
  // Banks 0 and 60 are the two ends of the accepted range.
  EXPECT_FALSE(check_stream_cue(0, 5, m));
  EXPECT_FALSE(check_stream_cue(60, 5, m));
  struct Case {
    std::uint32_t bank;
    std::uint64_t cue;
    Bytes music;
    EditError error;
  };
  // The first two cases use cue 2, which is a song in this file, so the bank number alone causes
  // the refusal. The 7-byte file yields an empty song list, not an error of its own.
  const std::vector<Case> cases = {
      {61, 2, m, {"MUSIC_BGM", "bgm/61 isn't a music file (bgm/0 to bgm/60)."}},
      {57, 2, m,
       {"MUSIC_FLIGHT",
        "bgm/57 is the flight's music bank, which uses both of the game's music banks at once; it can't be streamed."}},
      {3, 1, m, {"MUSIC_NOT_A_SONG", "Cue 1 of bgm/3 isn't a song (songs: [2, 5])."}},
      {3, 2, Bytes(7, 0), {"MUSIC_NOT_A_SONG", "Cue 2 of bgm/3 isn't a song (songs: [])."}},
  };
  for (const auto& c : cases) EXPECT_EQ(check_stream_cue(c.bank, c.cue, c.music), c.error) << c.error.message;
}

TEST(MusicTable, StripStreamedCues) {
  const Bytes m = music_file();
  const auto none = strip_streamed_cues(5, m, {});
  ASSERT_TRUE(none);
  EXPECT_EQ(none->file, m);
  EXPECT_EQ(none->ring, kWholeRegionRing);
  EXPECT_FALSE(none->whole_region);
  const std::vector<std::uint64_t> two = {2};
  // The same file and cue go to banks 0 and 4, so the bank number alone decides between the whole
  // region and a ring starting at offset 64.
  const auto common = strip_streamed_cues(0, m, two);
  ASSERT_TRUE(common);
  EXPECT_TRUE(common->whole_region);
  EXPECT_EQ(common->ring, kWholeRegionRing);
  const auto area = strip_streamed_cues(4, m, two);
  ASSERT_TRUE(area);
  EXPECT_FALSE(area->whole_region);
  EXPECT_EQ(area->ring.ring_offset, 64u);
  const std::vector<std::uint64_t> bad = {70};
  EXPECT_EQ(strip_streamed_cues(4, m, bad).error(),
            (EditError{"MUSIC_BANK", "Cue 70 can't be taken out of the sequence bank."}));
}

}  // namespace
}  // namespace tw::core::audio
