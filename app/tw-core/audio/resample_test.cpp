#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "tw-core/audio/resample.hpp"

namespace tw::core::audio {
namespace {

std::vector<float> tone(std::size_t n, double cycles_per_sample) {
  std::vector<float> v(n);
  for (std::size_t i = 0; i < n; ++i) v[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * cycles_per_sample * i));
  return v;
}

TEST(ResampleHann, LengthsAndIdentity) {
  const auto in = tone(1001, 0.01);
  EXPECT_EQ(resample_hann(in, 44100, 44100), in);
  EXPECT_EQ(resample_hann(in, 44100, 22050).size(), 501u);  // 500.5 rounds away from zero
  EXPECT_TRUE(resample_hann({}, 8000, 16000).empty());
  const std::vector<float> one = {0.3f};
  for (const float v : resample_hann(one, 8000, 32000)) EXPECT_FLOAT_EQ(v, 0.3f);
  EXPECT_EQ(resample_hann(one, 32000, 8000).size(), 1u);
  // A low tone keeps its shape: output j matches the tone at input position j / ratio.
  const auto up = resample_hann(in, 22050, 44100);
  ASSERT_EQ(up.size(), 2002u);
  for (std::size_t j = 200; j < 1800; j += 97) {
    EXPECT_NEAR(up[j], 0.5 * std::sin(2 * std::numbers::pi * 0.01 * (j / 2.0)), 2e-3) << j;
  }
}

TEST(ResampleSinc, LengthsAlignmentAndCutoff) {
  EXPECT_TRUE(resample_sinc(tone(10, 0.1), 0).empty());
  EXPECT_TRUE(resample_sinc(tone(10, 0.1), -1).empty());
  EXPECT_TRUE(resample_sinc({}, 1).empty());
  EXPECT_EQ(resample_sinc(std::vector<float>{0.5f}, 0.5).size(), 1u);
  const auto in = tone(2000, 0.02);
  const auto same = resample_sinc(in, 1.0);
  ASSERT_EQ(same.size(), in.size());
  for (std::size_t i = 100; i < 1900; i += 101) EXPECT_NEAR(same[i], in[i], 2e-3) << i;
  // Near the Nyquist frequency the 0.94 cut-off removes most of a tone.
  const auto high = tone(2000, 0.495);
  const auto filtered = resample_sinc(high, 1.0);
  double e = 0;
  for (std::size_t i = 100; i < 1900; ++i) e += filtered[i] * filtered[i];
  EXPECT_LT(e / 1800, 0.125 * 0.25);  // at least 6 dB down
  const auto down = resample_sinc(in, 37800.0 / 44100.0);
  EXPECT_EQ(down.size(), static_cast<std::size_t>(std::lround(2000 * 37800.0 / 44100.0)));
}

}  // namespace
}  // namespace tw::core::audio
