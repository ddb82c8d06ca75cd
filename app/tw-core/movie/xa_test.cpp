/*
 * Checks the XA decoder against hand-made groups and the encoder against the decoder. The
 * hand-made groups set a few bytes, so an expected sample can be worked out from one nibble and
 * one shift. The encoder tests feed silence, a square wave and a changing tone, then decode the
 * result with a separate history. Equal histories at the end show that both sides rebuilt the same
 * last samples.
 */
#include "tw-core/movie/xa.hpp"

#include <cmath>
#include <numbers>
#include <cstring>

#include <gtest/gtest.h>

namespace tw::core::movie {
namespace {

// start continues the time axis from an earlier call. The right channel has half the level,
// another pitch and a phase shift, so swapped channels would show up.
std::vector<std::int16_t> tone(std::size_t pairs, double hz, double amp, std::size_t start = 0) {
  std::vector<std::int16_t> out;
  for (std::size_t i = start; i < start + pairs; ++i) {
    const double t = static_cast<double>(i) / 37800.0;
    out.push_back(static_cast<std::int16_t>(amp * std::sin(2 * std::numbers::pi * hz * t)));
    out.push_back(static_cast<std::int16_t>(amp * 0.5 * std::sin(2 * std::numbers::pi * hz * 1.5 * t + 1)));
  }
  return out;
}

TEST(XaDecode, ShiftsAboveTwelveReadAsNine) {
  std::array<std::uint8_t, 128> g{};
  g[16] = 0x01;  // unit 0, sample 0: nibble 1
  std::vector<std::int16_t> nine, thirteen;
  for (const std::uint8_t shift : {9, 13, 14, 15}) {
    // The high bits of the parameter stay 0, which selects filter 0, so the result depends on the
    // shift alone: 4096 >> 9 = 8.
    g[4] = shift;
    XaChannelHistory h;
    std::vector<std::int16_t> out;
    decode_xa_sound_group(h, g, {4, false}, out);
    ASSERT_EQ(out.size(), 8u * 28u);
    EXPECT_EQ(out[0], 4096 >> 9) << int(shift);
  }
}

TEST(XaDecode, GroupCountsAndLayouts) {
  XaChannelHistory h;
  std::vector<std::int16_t> out;
  // 2324 bytes hold 18 groups of 128 with 20 left over, 200 hold one, and 127 hold none.
  decode_xa_sound_group(h, std::vector<std::uint8_t>(2324, 0), {4, true}, out);
  EXPECT_EQ(out.size(), 18u * 8u * 28u);
  out.clear();
  decode_xa_sound_group(h, std::vector<std::uint8_t>(200, 0), {4, true}, out);
  EXPECT_EQ(out.size(), 8u * 28u);
  out.clear();
  decode_xa_sound_group(h, std::vector<std::uint8_t>(127, 0), {4, true}, out);
  EXPECT_TRUE(out.empty());

  // 8-bit mono: 4 units one after another; unit i's sample j is byte i of row j.
  std::array<std::uint8_t, 128> g{};
  for (std::size_t j = 0; j < 28; ++j)
    for (std::size_t i = 0; i < 4; ++i) g[16 + 4 * j + i] = static_cast<std::uint8_t>(i + 1);
  // Assigning {} resets the history before the call. The output is still empty from the check
  // above, so indices start at 0.
  decode_xa_sound_group(h = {}, g, {8, false}, out);
  ASSERT_EQ(out.size(), 4u * 28u);
  for (std::size_t i = 0; i < 4; ++i) EXPECT_EQ(out[i * 28 + 5], static_cast<std::int16_t>((i + 1) * 256)) << i;

  // 4-bit stereo: units 0 and 1 interleave left and right; odd units take high nibbles.
  std::array<std::uint8_t, 128> s{};
  s[16] = 0x21;  // row 0: unit 0 nibble 1, unit 1 nibble 2
  s[4] = 4;      // unit 0 shift 4
  s[5] = 4;
  out.clear();
  decode_xa_sound_group(h = {}, s, {4, true}, out);
  // Nibble 1 becomes 4096 and nibble 2 becomes 8192. Shift 4 reduces them to 256 on the left and
  // 512 on the right.
  EXPECT_EQ(out[0], 4096 >> 4);
  EXPECT_EQ(out[1], 8192 >> 4);
}

TEST(XaEncode, SilenceAndSquareWave) {
  XaChannelHistory h;
  const auto silent = encode_xa_sector(h, {});
  for (const std::uint8_t b : silent) ASSERT_EQ(b, 0);

  std::vector<std::int16_t> square;
  // i / 2 is the pair index, so both channels flip together after 40 pairs.
  for (std::size_t i = 0; i < kXaSectorValues; ++i) square.push_back((i / 2 / 40) % 2 ? 32767 : -32768);
  XaChannelHistory enc, dec;
  const auto p = encode_xa_sector(enc, square);
  std::vector<std::int16_t> out;
  decode_xa_sound_group(dec, p, {4, true}, out);
  ASSERT_EQ(out.size(), kXaSectorValues);
  double err = 0;
  for (std::size_t i = 0; i < out.size(); ++i) err += std::abs(static_cast<double>(out[i]) - square[i]);
  // The bound is loose because a full-scale jump is hard to follow: at shift 0 the residual moves
  // in steps of 4096 and reaches no higher than 7 * 4096 = 28672.
  EXPECT_LT(err / static_cast<double>(out.size()), 4000.0);
  // The 18 groups end at byte 2304, and the rest of the payload stays zero.
  for (std::size_t i = 2304; i < p.size(); ++i) EXPECT_EQ(p[i], 0);
  for (std::size_t g = 0; g < 18; ++g) {
    const std::uint8_t* grp = p.data() + g * 128;
    EXPECT_EQ(0, std::memcmp(grp, grp + 4, 4));
    EXPECT_EQ(0, std::memcmp(grp + 12, grp + 8, 4));
    // The filter sits in bits 4 and 5, so the two bits above it must be clear.
    for (std::size_t i = 0; i < 8; ++i) EXPECT_EQ(grp[4 + i] & 0xC0, 0);
  }
}

TEST(XaEncode, DecodeReproducesTheReconstructionsAcrossSectors) {
  // The encoder's history holds its last reconstructions; the decoder's,
  // carried the same way, must end each sector on exactly the same values,
  // and the decoded sound stays close to the input.
  XaChannelHistory enc, dec;
  double signal = 0, noise = 0;
  for (std::size_t sector = 0; sector < 6; ++sector) {
    const auto pcm = tone(2016, 440 + 100 * static_cast<double>(sector), 12000, sector * 2016);
    const auto payload = encode_xa_sector(enc, pcm);
    std::vector<std::int16_t> out;
    decode_xa_sound_group(dec, payload, {4, true}, out);
    ASSERT_EQ(out.size(), pcm.size());
    EXPECT_EQ(dec.s, enc.s) << sector;
    // The final left and right samples are the newest history entries, slots 0 and 1.
    EXPECT_EQ(out[out.size() - 2], enc.s[0]);
    EXPECT_EQ(out[out.size() - 1], enc.s[1]);
    for (std::size_t i = 0; i < pcm.size(); ++i) {
      signal += static_cast<double>(pcm[i]) * pcm[i];
      noise += (static_cast<double>(pcm[i]) - out[i]) * (static_cast<double>(pcm[i]) - out[i]);
    }
  }
  // 30 dB means the noise power, summed over all six sectors, is below a thousandth of the signal
  // power.
  EXPECT_GT(10 * std::log10(signal / noise), 30.0);
}

}  // namespace
}  // namespace tw::core::movie
