#include "tw-core/movie/audio_reply.hpp"

#include <gtest/gtest.h>

#include <vector>

namespace tw::core::movie {
namespace {

TEST(AudioFrameCount, WorkedValues) {
  struct Case {
    std::uint64_t samples;
    std::uint8_t channels;
    std::uint64_t frames;
  };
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

}  // namespace
}  // namespace tw::core::movie
