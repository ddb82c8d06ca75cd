/*
 * Tests the SPU ADPCM codec with hand-built 16-byte blocks, with encoder output checked for its
 * flags, and with round trips measured as signal-to-noise ratio. The helpers make the input and
 * read back noise or flag bytes. A block yields 28 samples, so expected lengths and loop points
 * are multiples of 28. The decoder that returns samples and the one that writes little-endian
 * bytes are held to the same output, on chosen streams and on seeded random ones.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <numbers>
#include <optional>
#include <random>
#include <vector>

#include "tw-core/audio/adpcm.hpp"

namespace tw::core::audio {
namespace {

// Rounds to the nearest value. `amp` has to stay within 32767, since the cast to 16 bits does not
// clamp.
std::vector<std::int16_t> sine(std::size_t n, double freq, double amp, double rate = 44100) {
  std::vector<std::int16_t> out(n);
  for (std::size_t i = 0; i < n; ++i) {
    out[i] = static_cast<std::int16_t>(std::lround(amp * std::sin(2 * std::numbers::pi * freq * i / rate)));
  }
  return out;
}

// `head` holds the filter in its high nibble and the shift in its low one, so 0x44 is filter 4
// with shift 4. `fill` sets the 14 data bytes, two 4-bit samples in each.
Bytes block(std::uint8_t head, std::uint8_t flags, std::uint8_t fill = 0) {
  Bytes b(16, fill);
  b[0] = head;
  b[1] = flags;
  return b;
}

// Ratio of signal power to error power in decibels. `got` needs at least as many samples as `ref`;
// extra ones are not read. The floor under the noise keeps an exact match from dividing by zero.
double snr_db(std::span<const std::int16_t> ref, std::span<const std::int16_t> got) {
  double sig = 0;
  double noise = 0;
  for (std::size_t i = 0; i < ref.size(); ++i) {
    sig += double(ref[i]) * ref[i];
    const double d = double(ref[i]) - got[i];
    noise += d * d;
  }
  return 10 * std::log10(sig / std::max(noise, 1e-9));
}

std::vector<std::uint8_t> flags_of(const Bytes& adpcm) {
  std::vector<std::uint8_t> out;
  for (std::size_t i = 0; i + 16 <= adpcm.size(); i += 16) out.push_back(adpcm[i + 1]);
  return out;
}

TEST(SpuAdpcmDecode, ZeroBlockIsSilenceAndPartBlockIgnored) {
  Bytes b = block(0, 0);
  b.resize(16 + 15, 0x77);
  const auto d = decode_spu_adpcm(b);
  EXPECT_EQ(d.blocks, 1u);
  EXPECT_EQ(d.pcm, std::vector<std::int16_t>(28, 0));
  EXPECT_FALSE(d.loop_end);
  EXPECT_FALSE(d.loop_start);
  EXPECT_FALSE(d.repeat);
  EXPECT_EQ(d.peak, 0);
}

TEST(SpuAdpcmDecode, ShiftsAboveTwelveReadAsNineAndFiltersAboveFourAsFour) {
  // Nibble 1 everywhere (0x11): with shift 9 each step adds 4096 >> 9 = 8 plus the prediction.
  for (const std::uint8_t head : {0x0D, 0x0E, 0x0F}) {
    const auto a = decode_spu_adpcm(block(head, 0x01, 0x11));
    const auto b = decode_spu_adpcm(block(0x09, 0x01, 0x11));
    EXPECT_EQ(a.pcm, b.pcm) << int(head);
    EXPECT_EQ(a.pcm[0], 8);
  }
  for (const std::uint8_t filter : {5, 9, 15}) {
    const auto a = decode_spu_adpcm(block(static_cast<std::uint8_t>(filter << 4 | 4), 0x01, 0x11));
    const auto b = decode_spu_adpcm(block(0x44, 0x01, 0x11));
    EXPECT_EQ(a.pcm, b.pcm) << int(filter);
  }
}

TEST(SpuAdpcmDecode, NegativeFullScaleClampsAndPeaksAt32768) {
  // Nibble 8 = -8: -32768 >> 0; filter 1 would push below, the clamp holds.
  const auto d = decode_spu_adpcm(block(0x10, 0x01, 0x88));
  EXPECT_EQ(d.pcm[0], -32768);
  EXPECT_EQ(d.pcm[1], -32768);
  EXPECT_EQ(d.peak, 32768);
}

TEST(SpuAdpcmDecode, LoopStartFirstOnlyAndEndStops) {
  Bytes b = block(0, 0x04);
  // The second block repeats the start flag and must not move the loop start from 0. The third
  // ends the stream at 3 * 28 = 84 with the repeat bit set, so the fourth adds nothing.
  for (const auto& blk : {block(0, 0x04), block(0, 0x03), block(0, 0x00)}) b.insert(b.end(), blk.begin(), blk.end());
  const auto d = decode_spu_adpcm(b);
  EXPECT_EQ(d.loop_start, 0u);
  EXPECT_EQ(d.loop_end, 84u);
  EXPECT_EQ(d.blocks, 3u);
  EXPECT_TRUE(d.repeat);
  EXPECT_EQ(d.pcm.size(), 84u);
}

// The byte form gives the samples of the list form, stopping at the same
// block: an end flag midway, none, a part block, a clamped block.
TEST(SpuAdpcmDecode, LittleEndianBytesMatchTheSamples) {
  const Bytes coded = encode_spu_adpcm(sine(900, 440, 20000), false, 0);
  Bytes ended = coded;
  ended[16 * 5 + 1] |= 0x01;
  Bytes part = coded;
  part.resize(part.size() - 7);
  // Filter 4 with nibble 7 and shift 0 overflows at once: 28672, then 28672 + (28672 * 122 >> 6) =
  // 83328, clamped to 32767.
  Bytes loud = block(0x40, 0x00, 0x77);
  for (const auto& blk : {block(0x40, 0x00, 0x77), block(0x0D, 0x01, 0x88)}) loud.insert(loud.end(), blk.begin(), blk.end());
  for (const Bytes* adpcm : std::initializer_list<const Bytes*>{&coded, &ended, &part, &loud}) {
    const auto pcm = decode_spu_adpcm(*adpcm).pcm;
    Bytes le(adpcm->size() / 16 * 56 + 8, 0xEE);
    const std::size_t n = decode_spu_adpcm_le(*adpcm, le.data());
    ASSERT_EQ(n, pcm.size() * 2);
    for (std::size_t i = 0; i < pcm.size(); ++i) ASSERT_EQ(static_cast<std::int16_t>(load_u16le(le.data() + 2 * i)), pcm[i]) << i;
  }
}

// Random blocks over many batches of the decoder (any shift, filter and
// flags; an end block early, late or never): the samples match the
// block-by-block path of decode_spu_adpcm_le, and the loop points, block count
// and peak match what the bytes and samples say.
TEST(SpuAdpcmDecode, RandomBlocksMatchTheBlockByBlockPath) {
  std::mt19937 rng(21);
  for (int round = 0; round < 40; ++round) {
    const std::size_t blocks = 1 + rng() % 3000;
    Bytes adpcm(blocks * 16 + rng() % 16);
    for (auto& b : adpcm) b = static_cast<std::uint8_t>(rng());
    // Bit 0 survives the mask in about one block of 500 and is then set half the time, so an end
    // comes about once per 1000 blocks.
    for (std::size_t b = 0; b < blocks; ++b) {
      // Mostly no end flag, so most rounds run many batches; loop starts often.
      adpcm[b * 16 + 1] = static_cast<std::uint8_t>(adpcm[b * 16 + 1] & (rng() % 500 == 0 ? 0x07 : 0x06));
    }
    const DecodedSample got = decode_spu_adpcm(adpcm);
    Bytes le(blocks * 56, 0);
    const std::size_t n = decode_spu_adpcm_le(adpcm, le.data());
    ASSERT_EQ(got.pcm.size() * 2, n) << "round " << round;
    std::int32_t peak = 0;
    for (std::size_t i = 0; i < got.pcm.size(); ++i) {
      ASSERT_EQ(static_cast<std::int16_t>(load_u16le(le.data() + 2 * i)), got.pcm[i]) << "round " << round << " sample " << i;
      peak = std::max(peak, std::abs(static_cast<std::int32_t>(got.pcm[i])));
    }
    EXPECT_EQ(got.peak, peak) << "round " << round;
    const auto flags = flags_of(adpcm);
    // The expected values are worked out from the flag bytes alone. The start flag is looked at
    // before the end flag and `used` counts the ending block, so a block that carries both flags
    // still sets the loop start.
    std::optional<std::uint64_t> loop_start;
    std::size_t used = 0;
    while (used < flags.size()) {
      if ((flags[used] & 0x04) && !loop_start) loop_start = used * 28;
      if (flags[used++] & 0x01) break;
    }
    EXPECT_EQ(got.blocks, used) << "round " << round;
    EXPECT_EQ(got.pcm.size(), used * 28) << "round " << round;
    EXPECT_EQ(got.loop_start, loop_start) << "round " << round;
    const bool ended = used > 0 && (flags[used - 1] & 0x01);
    EXPECT_EQ(got.loop_end, ended ? std::optional<std::uint64_t>(used * 28) : std::nullopt) << "round " << round;
    EXPECT_EQ(got.repeat, ended && (flags[used - 1] & 0x02)) << "round " << round;
  }
}

TEST(SpuAdpcmEncode, BlockLayoutAndFlags) {
  struct Case {
    std::size_t samples;
    bool loop;
    std::uint64_t loop_start;
    std::vector<std::uint8_t> flags;
  };
  // Each list begins with the zero block. 100 looped samples keep 100 / 28 = 3 blocks, and a loop
  // start of 50 falls in block 50 / 28 = 1, hence the 0x06 there. 57 unlooped samples round up to
  // 3 blocks and gain the silent loop block, 0x07.
  const std::vector<Case> cases = {
      {0, false, 0, {0x00, 0x05, 0x07}},
      {28, false, 0, {0x00, 0x05, 0x07}},
      {28, true, 0, {0x00, 0x07}},
      {20, true, 0, {0x00, 0x05, 0x07}},  // too short to loop
      {100, true, 50, {0x00, 0x02, 0x06, 0x03}},
      {57, false, 0, {0x00, 0x04, 0x00, 0x01, 0x07}},
  };
  for (const auto& c : cases) {
    const auto pcm = sine(c.samples, 440, 8000);
    const Bytes out = encode_spu_adpcm(pcm, c.loop, c.loop_start);
    EXPECT_EQ(out.size() % 16, 0u);
    EXPECT_EQ(flags_of(out), c.flags) << c.samples << " " << c.loop;
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 16), Bytes(16, 0));
    if (!c.loop || c.samples < 28) {
      EXPECT_EQ(Bytes(out.end() - 16, out.end()), Bytes(kSilentLoopBlock.begin(), kSilentLoopBlock.end()));
    }
  }
  EXPECT_EQ(encode_spu_adpcm({}, false, 0).size(), 48u);
}

TEST(SpuAdpcmEncode, LoopedSampleDecodesCutToWholeBlocks) {
  const auto pcm = sine(100, 1000, 10000);
  const auto d = decode_spu_adpcm(encode_spu_adpcm(pcm, true, 50));
  EXPECT_EQ(d.loop_start, 56u);  // the zero block, then loop block 1
  EXPECT_EQ(d.loop_end, 28u + 84u);
  EXPECT_TRUE(d.repeat);
}

TEST(SpuAdpcmEncode, RoundTripIsCloseAndLeadsWithSilence) {
  const auto pcm = sine(44100 / 4, 440, 20000);
  const auto d = decode_spu_adpcm(encode_spu_adpcm(pcm, false, 0));
  // Decoding stops at the end flag: the silent loop block after it is not read.
  ASSERT_EQ(d.pcm.size(), 28u + (pcm.size() + 27) / 28 * 28);
  for (std::size_t i = 0; i < 28; ++i) EXPECT_EQ(d.pcm[i], 0);
  // Skips the 28 leading zeros so that both signals line up; the padding of the last block stays
  // out of the measure.
  EXPECT_GE(snr_db(pcm, std::span(d.pcm).subspan(28, pcm.size())), 45.0);
  EXPECT_EQ(d.loop_end, d.pcm.size());
}

TEST(SpuAdpcmEncode, SilenceCodesToZeroBlocks) {
  const std::vector<std::int16_t> pcm(56, 0);
  const Bytes out = encode_spu_adpcm(pcm, false, 0);
  for (std::size_t b = 1; b < 3; ++b) {
    EXPECT_EQ(out[b * 16], 0);  // filter 0, shift 0 wins ties
    for (std::size_t i = 2; i < 16; ++i) EXPECT_EQ(out[b * 16 + i], 0);
  }
}

TEST(SpuAdpcmBlock, SegmentStartUsesFilterZeroAndStateCarries) {
  const auto pcm = sine(28 * 40, 300, 16000);
  std::int32_t s1 = 0;
  std::int32_t s2 = 0;
  Bytes stream;
  for (std::size_t b = 0; b < 40; ++b) {
    // The history one block hands back is fed to the next. The last argument is true on every
    // tenth block and forces filter 0, whose coefficients are both 0, so those blocks do not
    // depend on what came before.
    const auto r = encode_spu_adpcm_block(std::span(pcm).subspan(b * 28, 28), s1, s2, b % 10 == 0);
    EXPECT_EQ(r.block[1], 0x02);
    if (b % 10 == 0) {
      EXPECT_EQ(r.block[0] >> 4, 0);
    }
    stream.insert(stream.end(), r.block.begin(), r.block.end());
    s1 = r.s1;
    s2 = r.s2;
  }
  const auto d = decode_spu_adpcm(stream);
  ASSERT_EQ(d.pcm.size(), pcm.size());
  EXPECT_EQ(d.pcm.back(), s1);
  EXPECT_EQ(d.pcm[d.pcm.size() - 2], s2);
  EXPECT_GE(snr_db(pcm, d.pcm), 25.0);
  // A segment decoded without history gives the same samples.
  const auto seg = decode_spu_adpcm(std::span(stream).subspan(16 * 10));
  EXPECT_TRUE(std::equal(seg.pcm.begin(), seg.pcm.begin() + 28, d.pcm.begin() + 280));
}

TEST(SpuAdpcmBlock, ShortInputReadsAsZero) {
  const std::vector<std::int16_t> some(5, 1000);
  std::vector<std::int16_t> full(28, 0);
  std::fill_n(full.begin(), 5, 1000);
  const auto a = encode_spu_adpcm_block(some, 0, 0, false);
  const auto b = encode_spu_adpcm_block(full, 0, 0, false);
  EXPECT_EQ(a.block, b.block);
}

}  // namespace
}  // namespace tw::core::audio
