// Seeds for the STR parse target: a two-frame movie from the encoder, with
// sound, and a hand-built run of every sector kind from the shared builders.

#include <cmath>

#include "fuzz_seeds.hpp"
#include "tw-core/movie/encode.hpp"
#include "tw-core/testing/str_runs.hpp"

namespace movie = tw::core::movie;
namespace testing = tw::core::testing;

// The encoded movie is added only when the encoder succeeds, so a failure leaves the target with
// the hand-built seed alone.
TW_FUZZ_SEEDS(str_parse) {
  movie::StrEncodeSettings s;
  s.width = 32;
  s.height = 16;
  // 4032 interleaved values are 2016 stereo pairs, which fill one XA sector.
  std::vector<std::int16_t> pcm(4032);
  for (std::size_t i = 0; i < pcm.size(); ++i) pcm[i] = static_cast<std::int16_t>(9000 * std::sin(static_cast<double>(i) / 20.0));
  const auto encoded = movie::encode_str_movie(
      s, 2,
      [](std::uint32_t b, std::uint32_t e) {
        std::vector<tw::core::Bytes> v;
        for (std::uint32_t f = b; f < e; ++f) {
          tw::core::Bytes p(32 * 16 * 4);
          // The cast wraps modulo 256, and the 40 added per frame keeps the two pictures
          // different.
          for (std::size_t i = 0; i < p.size(); ++i) p[i] = static_cast<std::uint8_t>(i * 7 + f * 40);
          v.push_back(std::move(p));
        }
        return std::expected<std::vector<tw::core::Bytes>, std::string>(std::move(v));
      },
      std::span<const std::int16_t>(pcm));
  tw::fuzz_seeds::Seeds seeds;
  if (encoded) seeds.push_back({"encoded-2-frames", encoded->sectors});
  testing::StrVideoChunk c;
  c.chunk_count = 2;
  c.frame_size = 40;
  c.data.assign(40, 0x5A);
  // Copying c and changing just the index keeps both chunks in one two-chunk frame. The audio,
  // padding and other sectors then fall between its halves, so the parser has to join them across
  // the gap.
  tw::core::Bytes second = testing::str_video_sector([&] { auto d = c; d.chunk_index = 1; return d; }());
  seeds.push_back({"kinds", testing::str_run({testing::str_video_sector(c), testing::str_audio_sector(1, 1, 0x01),
                                              testing::str_padding_sector(), testing::str_other_sector(), second})});
  return seeds;
}
