/*
 * Tests the audio reply, the WAV writer and the XA decoding on sound made in memory. audio_run
 * encodes a sine tone into chosen sectors of a stored run and fills in a matching StrMovie; the
 * decoding tests then hand decode_movie_audio a reader that expands those sectors on demand, which
 * lets them check the sectors asked for, the silence put in and the errors passed on. The WAV test
 * finishes with ffprobe when that tool is installed.
 */
#include "tw-core/movie/audio_reply.hpp"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "tw-core/movie/xa.hpp"
#include "tw-core/testing/str_runs.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::core::movie {
namespace {

TEST(AudioFrameCount, WorkedValues) {
  struct Case {
    std::uint64_t samples;
    std::uint8_t channels;
    std::uint64_t frames;
  };
  // The last case halves 2^33 + 3 to 2^32 + 1, which a 32-bit count would cut to 1.
  const Case cases[] = {{44100, 2, 22050}, {44100, 0, 44100}, {5, 2, 2}, {0, 2, 0}, {0, 0, 0}, {7, 1, 7},
                        {(std::uint64_t{1} << 33) + 3, 2, (std::uint64_t{1} << 32) + 1}};
  for (const auto& c : cases) EXPECT_EQ(audio_frame_count(c.samples, c.channels), c.frames) << c.samples;
}

TEST(MovieAudioReply, HeaderThenSamples) {
  const std::vector<std::int16_t> samples = {1, -1, 0x1234, -32768, 32767};
  const Bytes reply = movie_audio_reply(samples, 37800, 2);
  const Bytes expected = {0xA8, 0x93, 0, 0,  2,    0,    0, 0,    2,    0,    0,    0,    0,    0,
                          0,    0,    1, 0,  0xFF, 0xFF, 0x34, 0x12, 0x00, 0x80, 0xFF, 0x7F};
  EXPECT_EQ(reply, expected);  // the unpaired last sample is still sent

  const Bytes mono0 = movie_audio_reply(samples, 1, 0);
  EXPECT_EQ(load_u32le(mono0.data() + 4), 0u);  // the header keeps 0 channels
  EXPECT_EQ(load_u32le(mono0.data() + 8), 5u);

  const Bytes empty = movie_audio_reply({}, 44100, 2);
  ASSERT_EQ(empty.size(), 16u);
  EXPECT_EQ(load_u32le(empty.data() + 8), 0u);
  EXPECT_EQ(load_u32le(empty.data() + 12), 0u);
}

// A movie of `count` stored sectors from `first` whose audio sectors sit at
// `at` (a 440 Hz tone, 4-bit stereo) with the given coding byte.
struct AudioRun {
  StrMovie movie;
  // Indexed from 0, whereas the decoder asks for numbers that include movie.first_sector; a reader
  // has to subtract it.
  Bytes stored;
};
AudioRun audio_run(std::uint32_t first, std::vector<std::uint32_t> at, std::uint32_t stride, std::uint8_t coding) {
  // `at` has to be ascending and not empty: its last entry sets the length of the run.
  const std::uint32_t count = at.back() + 1;
  std::vector<Bytes> sectors(count, testing::str_padding_sector());
  XaChannelHistory history;
  std::uint32_t n = 0;
  for (const std::uint32_t s : at) {
    std::vector<std::int16_t> pcm(kXaSectorValues);
    // n runs on from sector to sector, and each step fills left and right alike, so frame n of the
    // tone is 8000 × sin(0.07n) across sector borders.
    for (std::size_t i = 0; i < pcm.size(); i += 2, ++n) pcm[i] = pcm[i + 1] = static_cast<std::int16_t>(8000 * std::sin(n * 0.07));
    // The payload is encoded the same way whatever `coding` says; with 0x14 the rate and sample
    // counts can be checked, but not the tone.
    const auto payload = encode_xa_sector(history, pcm);
    sectors[s] = testing::str_audio_sector(1, 1, coding, Bytes(payload.begin(), payload.end()));
  }
  AudioRun run;
  run.stored = testing::str_run(sectors);
  run.movie.first_sector = first;
  run.movie.sector_count = count;
  run.movie.audio_sectors = std::move(at);
  XaStreamInfo info;
  info.stride = stride;
  // Set to four sectors' worth for every run; the decoder uses it to reserve memory, not to set
  // the length.
  info.frames = 4 * 2016;
  run.movie.info.audio = info;
  return run;
}

TEST(DecodeMovieAudio, SectorsInOrderWithSilenceForMissingPlaces) {
  // Sectors at 7, 15 and 31 with stride 8: the place at 23 is missing.
  const AudioRun run = audio_run(100, {7, 15, 31}, 8, 0x01);
  std::vector<std::uint32_t> asked;
  const SectorReader read = [&](std::uint32_t s) -> Result<Bytes> {
    asked.push_back(s);
    auto stored = expand_str_sector(run.stored, s - 100);
    return stored;
  };
  const auto audio = decode_movie_audio(run.movie, read);
  ASSERT_TRUE(audio) << audio.error().text();
  // Each sector is read once, the first included, and the missing place isn't asked for.
  EXPECT_EQ(asked, (std::vector<std::uint32_t>{107, 115, 131}));
  EXPECT_EQ(audio->rate, 37800u);
  EXPECT_EQ(audio->channels, 2);
  ASSERT_EQ(audio->samples.size(), 4 * kXaSectorValues);
  const auto loud = [&](std::size_t from, std::size_t to) {
    std::int32_t peak = 0;
    for (std::size_t i = from; i < to; ++i) peak = std::max<std::int32_t>(peak, std::abs(audio->samples[i]));
    return peak;
  };
  EXPECT_GT(loud(0, 2 * kXaSectorValues), 4000);
  EXPECT_EQ(loud(2 * kXaSectorValues, 3 * kXaSectorValues), 0);
  EXPECT_GT(loud(3 * kXaSectorValues, 4 * kXaSectorValues), 4000);
  // The tone comes back on both channels.
  for (std::size_t i = 100; i < 3000; i += 7) {
    // The coding is lossy, hence a tolerance of a tenth of the amplitude. Frames up to 3000 pass
    // the border at 2016, so the history carried into the second sector counts too.
    EXPECT_NEAR(audio->samples[2 * i], 8000 * std::sin(i * 0.07), 800) << i;
    EXPECT_NEAR(audio->samples[2 * i + 1], 8000 * std::sin(i * 0.07), 800) << i;
  }
}

TEST(DecodeMovieAudio, CodingOfTheFirstSectorAndRefusals) {
  // 8-bit mono at 18.9 kHz: 2016 samples a sector, one channel.
  const AudioRun mono = audio_run(0, {0, 1}, 1, 0x14);
  const auto audio = decode_movie_audio(mono.movie, [&](std::uint32_t s) { return expand_str_sector(mono.stored, s); });
  ASSERT_TRUE(audio) << audio.error().text();
  EXPECT_EQ(audio->rate, 18900u);
  EXPECT_EQ(audio->channels, 1);
  EXPECT_EQ(audio->samples.size(), 2 * 2016u);

  StrMovie silent = mono.movie;
  silent.info.audio.reset();
  EXPECT_EQ(decode_movie_audio(silent, [&](std::uint32_t s) { return expand_str_sector(mono.stored, s); }).error().kind(),
            MovieErrorKind::NoAudio);
  // A sector that can't be read ends the decoding with its error.
  StrMovie past = mono.movie;
  // Sector 50 lies outside the two stored ones. The two sectors decoded before it are given up
  // with the error.
  past.audio_sectors.push_back(50);
  const auto cut = decode_movie_audio(past, [&](std::uint32_t s) { return expand_str_sector(mono.stored, s); });
  ASSERT_FALSE(cut);
  EXPECT_EQ(cut.error().kind(), MovieErrorKind::Core);
}

TEST(MovieWav, HeaderOfTheDecodedSoundReadByFfprobe) {
  struct Case {
    std::uint8_t channels;
    std::uint16_t written, align;
  };
  for (const Case c : {Case{1, 1, 2}, Case{2, 2, 4}, Case{0, 1, 2}}) {
    MovieAudio sound{{1, -2, 3, -4, 5, -6, 7, -8}, 18900, c.channels};
    const Bytes wav = encode_pcm_wav(sound);
    ASSERT_EQ(wav.size(), 44u + 16u);
    EXPECT_EQ(load_u16le(wav.data() + 22), c.written);
    EXPECT_EQ(load_u32le(wav.data() + 28), 18900u * c.align);
    EXPECT_EQ(load_u16le(wav.data() + 32), c.align);
    EXPECT_EQ(load_u32le(wav.data() + 40), 16u);
    EXPECT_EQ(static_cast<std::int16_t>(load_u16le(wav.data() + 46)), -2);
  }
  if (std::system("command -v ffprobe >/dev/null 2>&1") != 0) GTEST_SKIP() << "ffprobe is not installed";
  testing::TempDir dir;
  const auto path = dir.path() / "movie.wav";
  const Bytes wav = encode_pcm_wav({std::vector<std::int16_t>(37800, 100), 37800, 1});
  // The stream is a temporary, so the file is closed at the end of this statement, before ffprobe
  // opens it.
  std::ofstream(path, std::ios::binary).write(reinterpret_cast<const char*>(wav.data()), static_cast<std::streamsize>(wav.size()));
  const std::string command = "ffprobe -v error -show_entries stream=codec_name,channels,sample_rate,duration -of csv=p=0 '" + path.string() + "'";
  // pclose runs on every way out, also when an ASSERT returns early.
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
  ASSERT_TRUE(pipe);
  char line[256] = {};
  ASSERT_TRUE(std::fgets(line, sizeof line, pipe.get()));
  EXPECT_EQ(std::string(line), "pcm_s16le,37800,1,1.000000\n");
}

}  // namespace
}  // namespace tw::core::movie
