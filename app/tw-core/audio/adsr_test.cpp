#include <gtest/gtest.h>

#include "tw-core/audio/adsr.hpp"

namespace tw::core::audio {
namespace {

TEST(AdsrEnvelope, WordZero) {
  const auto v = render_adsr_envelope(0);
  EXPECT_EQ(v.ms, (std::array<float, 4>{0.07f, 0.09f, 450.0f, 0.05f}));
  // 3 + 4 + 19845 + 2 samples.
  EXPECT_FLOAT_EQ(v.marks[0], 0.0002f);
  EXPECT_FLOAT_EQ(v.marks[1], 0.0004f);
  EXPECT_FLOAT_EQ(v.marks[2], 0.9999f);
  EXPECT_EQ(v.env.size(), 134u);
  EXPECT_EQ(v.env[0], 0);  // the attack's first sample
  EXPECT_EQ(v.env[67], 100);  // sustained at full level
  EXPECT_EQ(v.sustain_level, 6);  // 0x800 of 0x7FFF
  EXPECT_FALSE(v.sustain_down);
  EXPECT_EQ(v.sustain_fade_ms, 0.0f);
}

TEST(AdsrEnvelope, SlowPhasesAndDecreasingSustain) {
  // Attack shift 31 (a step every 2^20 samples) fills its 3 s cap with silence.
  const auto slow = render_adsr_envelope(0x7C00);
  EXPECT_FLOAT_EQ(slow.ms[0], 3000.0f);
  EXPECT_EQ(slow.env[0], 0);
  // Linear decreasing sustain at shift 13: a step every 4 samples of 8 × 2^0 less...
  const std::uint32_t down = (1u << 30) | (13u << 24);
  const auto d = render_adsr_envelope(down);
  EXPECT_TRUE(d.sustain_down);
  EXPECT_FALSE(d.sustain_exp);
  // From 0x800: 2048 / 8 steps of 4 samples = 1024 samples.
  EXPECT_FLOAT_EQ(d.sustain_fade_ms, 23.0f);
  // Exponential decreasing sustain never quite reaches silence: capped at 10 s.
  const auto e = render_adsr_envelope(down | (1u << 31) | (0x1Fu << 24));
  EXPECT_TRUE(e.sustain_exp);
  EXPECT_LE(e.sustain_fade_ms, 10000.0f);
}

}  // namespace
}  // namespace tw::core::audio
