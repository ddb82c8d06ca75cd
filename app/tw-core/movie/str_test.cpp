/*
 * Checks the STR movie parser from single sectors up to whole movies built in memory. Builders
 * make stored sectors, str_run joins them, and reader_of hands them to parse_str_movie one index
 * at a time, as an image would. The early tests cover error texts, the header check, raw sector
 * expansion and the layout arithmetic. The later ones parse short runs and compare frames, sector
 * counts, the chosen audio stream and the timing derived from it. Expected numbers depend on
 * sector positions, so inserting a sector into a run shifts indices, rates and offsets.
 */
#include "tw-core/movie/str.hpp"

#include <gtest/gtest.h>

#include "tw-core/json/record.hpp"
#include "tw-core/testing/str_runs.hpp"

namespace tw::core::movie {
namespace {

using testing::str_audio_sector;
using testing::str_other_sector;
using testing::str_padding_sector;
using testing::str_raw_sector;
using testing::str_run;
using testing::str_video_sector;
using testing::StrVideoChunk;

// The lambda holds its own copy of the bytes. parse passes in a temporary run, so a captured
// reference would dangle by the time the parser reads.
SectorReader reader_of(const Bytes& stored) {
  return [stored](std::uint32_t j) { return expand_str_sector(stored, j); };
}

// The run starts at sector 0 and the count is exact, so reads past the end do not occur here.
// ReadErrorEndsTheParse calls the parser directly to get one.
MovieResult<StrMovie> parse(const std::vector<Bytes>& sectors) {
  return parse_str_movie(reader_of(str_run(sectors)), 0, static_cast<std::uint32_t>(sectors.size()));
}

// The frame number doubles as qscale, so a test can tell from qscale_min and qscale_max which
// frames were counted.
Bytes chunk(std::uint32_t frame, std::uint16_t index, std::uint16_t count, std::uint16_t width = 16) {
  StrVideoChunk c;
  c.frame_number = frame;
  c.chunk_index = index;
  c.chunk_count = count;
  c.frame_size = 100;
  c.width = width;
  c.qscale = static_cast<std::uint16_t>(frame);
  return str_video_sector(c);
}

TEST(MovieError, Texts) {
  const std::vector<std::pair<MovieError, std::string>> cases{
      {MovieError::no_video(), "the extent holds no STR video sectors"},
      {MovieError::no_audio(), "the movie has no XA audio"},
      {MovieError::frame_range(7, 3), "frame 7 is past the end of the movie (3 frames)"},
      {MovieError::missing_chunk(4, 2), "frame 4 is missing chunk 2"},
      {MovieError::bad_frame(5, "x"), "frame 5 does not decode: x"},
      {MovieError::core(CoreError::sector_out_of_range(3, 2)), "sector 3 is past the end of the image (2 sectors)"},
  };
  for (const auto& [e, text] : cases) EXPECT_EQ(e.text(), text);
  EXPECT_EQ(MovieError::core(CoreError::sector_out_of_range(3, 2)).core_error()->code(), "SECTOR_OUT_OF_RANGE");
}

TEST(StrSectorHeader, AcceptsOnlyValidHeaders) {
  const Bytes good = chunk(3, 1, 2);
  // A stored sector is 2336 bytes. The video header starts after the first 8, which leaves 2328.
  const std::span<const std::uint8_t> data(good.data() + 8, 2328);
  const auto h = parse_str_sector_header(data);
  ASSERT_TRUE(h);
  EXPECT_EQ(h->frame_number, 3u);
  EXPECT_EQ(h->chunk_index, 1u);
  EXPECT_EQ(h->chunk_count, 2u);
  EXPECT_EQ(h->frame_size, 100u);
  EXPECT_EQ(h->qscale, 3u);
  EXPECT_EQ(h->version, 2u);
  // One byte less than 32 is too short to hold a header.
  EXPECT_FALSE(parse_str_sector_header(data.first(31)));
  for (const std::size_t at : {0u, 2u}) {
    Bytes bad = good;
    // Offsets are counted from the header, so the 8 leading bytes are added back. One flipped bit
    // at either place must be enough to refuse the sector.
    bad[8 + at] ^= 1;
    EXPECT_FALSE(parse_str_sector_header(std::span<const std::uint8_t>(bad.data() + 8, 2328))) << at;
  }
  // Indices run from 0 to count - 1, so index 2 of 2 is the first bad value.
  const Bytes index_past = chunk(3, 2, 2);
  EXPECT_FALSE(parse_str_sector_header(std::span<const std::uint8_t>(index_past.data() + 8, 2328)));
}

// The address is minute, second and frame in BCD, at 75 sectors a second with 150 added to the
// index. Index 4349 gives 4499 = 59 * 75 + 74, hence 00:59:74, and 4350 gives 4500, which carries
// into minute 1.
TEST(ExpandStrSector, AddressesAndBounds) {
  const struct {
    std::uint32_t index;
    std::array<std::uint8_t, 3> address;
  } cases[] = {{0, {0x00, 0x02, 0x00}}, {4349, {0x00, 0x59, 0x74}}, {4350, {0x01, 0x00, 0x00}}};
  for (const auto& c : cases) {
    // The buffer ends with the sector under test, which is why the last 2336 bytes can be compared
    // with str_raw_sector below.
    Bytes stored((c.index + 1) * kStoredSectorBytes, 0);
    // Twelve sync bytes and a four-byte header precede the stored data, so stored byte 2 must
    // appear at raw byte 18.
    stored[c.index * kStoredSectorBytes + 2] = 0x48;
    const auto raw = expand_str_sector(stored, c.index);
    ASSERT_TRUE(raw);
    ASSERT_EQ(raw->size(), kRawSectorBytes);
    EXPECT_EQ((*raw)[0], 0);
    EXPECT_EQ((*raw)[1], 0xFF);
    EXPECT_EQ((*raw)[11], 0);
    EXPECT_EQ((*raw)[12], c.address[0]) << c.index;
    EXPECT_EQ((*raw)[13], c.address[1]) << c.index;
    EXPECT_EQ((*raw)[14], c.address[2]) << c.index;
    EXPECT_EQ((*raw)[15], 2);
    EXPECT_EQ((*raw)[18], 0x48);
    EXPECT_EQ(*raw, str_raw_sector(Bytes(stored.end() - 2336, stored.end()), c.index));
  }
  // One byte short of a sector counts as no sector at all, so even index 0 is out of range.
  const auto none = expand_str_sector(Bytes(2335, 0), 0);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().message(), "sector 0 is past the end of the image (0 sectors)");
}

// A frame owns ten sectors, less those whose index modulo 8 is 7, which carry audio. Frame 3 spans
// 30 to 39 and loses both 31 and 39, leaving 8.
TEST(StrLayout, FrameSectorsStepsAndSlots) {
  EXPECT_EQ(movie_frame_sectors(0), (std::vector<std::uint32_t>{0, 1, 2, 3, 4, 5, 6, 8, 9}));
  EXPECT_EQ(movie_frame_sectors(1), (std::vector<std::uint32_t>{10, 11, 12, 13, 14, 16, 17, 18, 19}));
  EXPECT_EQ(movie_frame_sectors(3).size(), 8u);
  const std::vector<std::uint32_t> one{7};
  const std::vector<std::uint32_t> gapped{7, 15, 23, 39};
  const std::vector<std::uint32_t> tie{0, 4, 12, 16, 24};  // 4, 8, 4, 8: tie goes to 4
  const std::vector<std::uint32_t> gap12{7, 15, 27};
  // A single position has no step, and 0 stands for that.
  EXPECT_EQ(most_common_step(one), 0u);
  EXPECT_EQ(most_common_step(gapped), 8u);
  EXPECT_EQ(most_common_step(tie), 4u);
  EXPECT_EQ(count_audio_slots({}, 8), 0u);
  EXPECT_EQ(count_audio_slots(one, 0), 1u);
  EXPECT_EQ(count_audio_slots(gapped, 0), 4u);
  // A gap counts as the number of strides it spans: 8, 8 and 16 at stride 8 give 1 + 1 + 1 + 2 =
  // 5. Stride 0 falls back to counting positions.
  EXPECT_EQ(count_audio_slots(gapped, 8), 5u);
  // The gap of 12 is one and a half strides and rounds up to 2, so the total is 1 + 1 + 2 = 4.
  EXPECT_EQ(count_audio_slots(gap12, 8), 4u);
}

TEST(ParseStrMovie, AudioAndPaddingAloneIsNoMovie) {
  const auto m = parse({str_padding_sector(), str_audio_sector(1, 1, 1), str_other_sector()});
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().kind(), MovieErrorKind::NoVideo);
}

TEST(ParseStrMovie, ReadErrorEndsTheParse) {
  const Bytes stored = str_run({chunk(1, 0, 1)});
  // One sector is stored but three are asked for. The read of sector 1 fails, and its core error
  // must come through unchanged instead of a shortened movie.
  const auto m = parse_str_movie(reader_of(stored), 0, 3);
  ASSERT_FALSE(m);
  EXPECT_EQ(m.error().kind(), MovieErrorKind::Core);
  EXPECT_EQ(m.error().text(), "sector 1 is past the end of the image (1 sectors)");
}

// Frames come out ordered by number, not by first appearance. Slots and header fields follow
// different rules for duplicates: the first sector keeps the slot, while a later chunk 0 still
// overwrites the width.
TEST(ParseStrMovie, ChunksAndClasses) {
  Bytes index_past = chunk(9, 2, 2);  // index not below its count: no header
  const auto m = parse({
      chunk(2, 1, 2, 32),        // 0: frame 2 chunk 1 seen first, chunk 0 never
      chunk(1, 0, 2),            // 1
      chunk(1, 0, 2, 48),        // 2: duplicate, the earlier keeps the slot
      chunk(1, 1, 2),            // 3
      chunk(1, 9, 10),           // 4: past the frame's slots, ignored but video
      index_past,                // 5: other (not all zero)
      str_padding_sector(),      // 6
      str_other_sector(),        // 7
  });
  ASSERT_TRUE(m);
  ASSERT_EQ(m->frames.size(), 2u);
  const StrFrame& f1 = m->frames[0];
  EXPECT_EQ(f1.frame_number, 1u);
  EXPECT_EQ(f1.chunk_sectors, (std::vector<std::int32_t>{1, 3}));
  EXPECT_EQ(f1.width, 48u) << "chunk 0 headers replace the entry's fields";
  const StrFrame& f2 = m->frames[1];
  // -1 marks a chunk that never arrived. With no chunk 0 for this frame, the width and qscale come
  // from chunk 1.
  EXPECT_EQ(f2.chunk_sectors, (std::vector<std::int32_t>{-1, 0}));
  EXPECT_EQ(f2.width, 32u);
  EXPECT_EQ(f2.qscale, 2u);
  // Sectors 0 to 4 are video, counting the duplicate and the chunk without a slot. The four
  // classes add up to the eight sectors parsed.
  EXPECT_EQ(m->info.video_sectors, 5u);
  EXPECT_EQ(m->info.other_sectors, 2u);
  EXPECT_EQ(m->info.empty_sectors, 1u);
  EXPECT_EQ(m->info.audio_sectors, 0u);
  EXPECT_EQ(m->info.incomplete_frames, 1u);
  EXPECT_EQ(m->info.first_frame, 1u);
  EXPECT_EQ(m->info.last_frame, 2u);
  EXPECT_EQ(m->info.qscale_min, 1u);
  EXPECT_EQ(m->info.qscale_max, 2u);
  EXPECT_FALSE(m->info.audio);
  // Without audio there is nothing to derive the drive speed from, so 2 is assumed and flagged.
  EXPECT_TRUE(m->info.speed_assumed);
  EXPECT_EQ(m->info.speed, 2);
}

// The declared count is kept for reporting, but the slots stay within the two sectors parsed.
// Otherwise a few bytes of input could demand a large allocation per frame.
TEST(ParseStrMovie, DeclaredChunkCountDoesNotSizeTheSlots) {
  const auto m = parse({chunk(1, 0, 65535), chunk(2, 0, 65535)});
  ASSERT_TRUE(m);
  EXPECT_EQ(m->frames[0].chunk_count, 65535u);
  EXPECT_EQ(m->frames[0].chunk_sectors.size(), 2u);
  EXPECT_EQ(m->info.incomplete_frames, 2u);
  EXPECT_EQ(m->info.chunks_max, 65535u);
}

TEST(ParseStrMovie, OneFrameOneAudioSector) {
  const auto m = parse({chunk(1, 0, 1), str_audio_sector(1, 1, 0x01), str_padding_sector()});
  ASSERT_TRUE(m);
  // Three sectors for one frame, at the assumed 150 sectors a second, give 50 frames a second.
  EXPECT_DOUBLE_EQ(m->info.sectors_per_frame, 3.0);
  EXPECT_DOUBLE_EQ(m->info.fps, 50.0);
  ASSERT_TRUE(m->info.audio);
  // One audio sector has no neighbour to measure a stride from, so the speed must be assumed here
  // even though audio exists.
  EXPECT_EQ(m->info.audio->stride, 0u);
  EXPECT_TRUE(m->info.speed_assumed);
  EXPECT_EQ(m->info.audio->frames, 2016u);
  EXPECT_EQ(m->info.audio->channels, 2);
  EXPECT_EQ(m->audio_sectors, (std::vector<std::uint32_t>{1}));
  // The offset runs from the last sector of the first frame, 0, to the first audio sector, 1.
  EXPECT_DOUBLE_EQ(m->info.audio->offset, 1.0 / 150.0);
}

// A movie in the interleave the game uses, audio with the given coding info.
std::vector<Bytes> interleaved(std::uint32_t frames, std::uint8_t coding) {
  std::vector<Bytes> s;
  for (std::uint32_t f = 0; f < frames; ++f) {
    const auto slots = movie_frame_sectors(f);
    for (std::uint32_t i = 10 * f; i < 10 * f + 10; ++i) {
      if (i % 8 == 7) {
        s.push_back(str_audio_sector(1, 1, coding));
      } else {
        // The search cannot miss, because movie_frame_sectors leaves out just the indices that the
        // audio branch takes. The position in the list is the chunk index.
        const auto k = static_cast<std::uint16_t>(std::find(slots.begin(), slots.end(), i) - slots.begin());
        s.push_back(chunk(f + 1, k, static_cast<std::uint16_t>(slots.size())));
      }
    }
  }
  return s;
}

// Speed is stride * rate / sample frames per sector. Stereo holds 2016, so 8 * 37800 / 2016 = 150
// sectors a second, speed 2. Mono holds 4032 in the same sector, which halves that to 75, speed 1.
TEST(ParseStrMovie, SpeedFromTheAudioStream) {
  const struct {
    std::uint8_t coding;
    std::uint8_t speed;
    std::uint32_t rate;
    std::uint8_t channels;
  } cases[] = {
      {0x01, 2, 37800, 2},  // 37,800 Hz stereo, stride 8: 150 sectors a second
      {0x05, 1, 18900, 2},  // 18,900 Hz stereo: 75
      {0x09, 2, 37800, 2},  // rate bits 2 read as 37,800
      {0x02, 1, 37800, 1},  // channel bits 2 read as mono: 75 sectors a second
  };
  for (const auto& c : cases) {
    const auto m = parse(interleaved(4, c.coding));
    ASSERT_TRUE(m);
    ASSERT_TRUE(m->info.audio);
    EXPECT_EQ(m->info.speed, c.speed) << int(c.coding);
    EXPECT_FALSE(m->info.speed_assumed);
    EXPECT_EQ(m->info.audio->rate, c.rate);
    EXPECT_EQ(m->info.audio->channels, c.channels);
    EXPECT_EQ(m->info.audio->stride, 8u);
    // Forty sectors hold audio at 7, 15, 23, 31 and 39.
    EXPECT_EQ(m->info.audio->sectors, 5u);
  }
  const auto m = parse(interleaved(4, 0x01));
  EXPECT_EQ(m->info.frames, 4u);
  EXPECT_DOUBLE_EQ(m->info.sectors_per_frame, 10.0);
  EXPECT_DOUBLE_EQ(m->info.fps, 15.0);
  EXPECT_EQ(m->info.chunks_min, 8u);
  EXPECT_EQ(m->info.chunks_max, 9u);
  EXPECT_EQ(m->info.incomplete_frames, 0u);
  EXPECT_EQ(m->info.audio->frames, 5u * 2016u);
  // The first audio sector, 7, precedes the end of the first frame, 9, so the offset is negative.
  EXPECT_DOUBLE_EQ(m->info.audio->offset, (7.0 - 9.0) / 150.0);
}

// The text is compared whole, so key order and number formatting are part of what is fixed. Two
// sectors at 150 a second give the duration of 1/75, and 2016 / 37800 gives the audio seconds.
TEST(StrInfo, JsonKeysInOrder) {
  const auto m = parse({chunk(1, 0, 1), str_audio_sector(1, 1, 0x01)});
  ASSERT_TRUE(m);
  json::Writer w;
  json::write(w, m->info);
  EXPECT_EQ(w.text(),
            "{\"lba\":0,\"sectors\":2,\"width\":16,\"height\":16,\"frames\":1,\"firstFrame\":1,\"lastFrame\":1,"
            "\"sectorsPerFrame\":2.0,\"speed\":2,\"speedAssumed\":true,\"fps\":75.0,\"duration\":0.013333333333333334,"
            "\"versions\":[2],\"qscaleMin\":1,\"qscaleMax\":1,\"chunksMin\":1,\"chunksMax\":1,\"maxFrameBytes\":100,"
            "\"videoSectors\":1,\"audioSectors\":1,\"emptySectors\":0,\"otherSectors\":0,\"incompleteFrames\":0,"
            "\"audio\":{\"file\":1,\"channel\":1,\"rate\":37800,\"channels\":2,\"bits\":4,\"emphasis\":false,"
            "\"sectors\":1,\"stride\":0,\"firstSector\":1,\"frames\":2016,\"seconds\":0.05333333333333334,"
            "\"offset\":0.006666666666666667,\"otherSectors\":0}}");
  const auto none = parse({chunk(1, 0, 1)});
  json::Writer w2;
  json::write(w2, none->info);
  // A movie without sound keeps the audio key and writes null.
  EXPECT_TRUE(w2.text().ends_with(",\"audio\":null}"));
}

// Three streams have two sectors each. File 2 channel 0 appears first and has the lowest channel,
// yet file 1 channel 2 wins: the lower file decides, then the lower channel. The four sectors of
// the losing streams are counted as other.
TEST(ParseStrMovie, StreamTieBreaks) {
  const auto m = parse({chunk(1, 0, 1), str_audio_sector(2, 0, 1), str_audio_sector(1, 3, 1),
                        str_audio_sector(1, 2, 1), str_audio_sector(1, 3, 1), str_audio_sector(1, 2, 1),
                        str_audio_sector(2, 0, 1)});
  ASSERT_TRUE(m);
  ASSERT_TRUE(m->info.audio);
  EXPECT_EQ(m->info.audio->file, 1);
  EXPECT_EQ(m->info.audio->channel, 2);
  EXPECT_EQ(m->audio_sectors, (std::vector<std::uint32_t>{3, 5}));
  EXPECT_EQ(m->info.audio->other_sectors, 4u);
}

}  // namespace
}  // namespace tw::core::movie
