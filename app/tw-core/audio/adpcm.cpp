/*
 * Converts between 16-byte ADPCM blocks and 16-bit PCM in both directions. Decoding and encoding
 * both carry two reconstructed samples, s1 (newest) and s2, from block to block, so blocks have to
 * be processed in order with nothing skipped. The decoders share one block routine, which picks a
 * loop specialised by filter. The encoders run trial codings through code_block, keep the filter
 * and shift with the least squared error, then code the winner again to get its nibbles and the
 * next history.
 */
#include "tw-core/audio/adpcm.hpp"

#include <algorithm>
#include <bit>
#include <cstring>
#include <cstdlib>
#include <limits>

#include "tw-core/audio/adpcm_tables.hpp"

namespace tw::core::audio {
namespace {

constexpr std::int32_t clamp16(std::int32_t v) { return std::clamp(v, -32768, 32767); }

// The nibble's value placed in the top four bits of a 16-bit sample.
constexpr std::int32_t nibble_value(std::uint32_t nibble) {
  // Going through int16_t is what gives the sign: nibble 0xF becomes 0xF000, which is -4096, while
  // 7 becomes 28672.
  return static_cast<std::int32_t>(static_cast<std::int16_t>(static_cast<std::uint16_t>(nibble << 12)));
}

// (value / 2^bits) rounded half away from zero.
std::int32_t div_round(std::int32_t value, int bits) {
  const std::int32_t den = std::int32_t{1} << bits;
  // Working on the magnitude makes halves round away from zero: -3 with bits 1 gives (3 + 1) / 2 =
  // 2, so -2. With bits 0 the value passes through unchanged.
  const std::int32_t mag = (std::abs(value) + den / 2) / den;
  return value < 0 ? -mag : mag;
}

// The nibbles are held one to a byte in sample order, already masked to four bits; s1 and s2 are
// the history after the last sample.
struct BlockCoding {
  std::array<std::uint8_t, kAdpcmBlockSamples> nibbles{};
  std::int32_t s1 = 0;
  std::int32_t s2 = 0;
};

// Closed-loop coding of 28 samples from (s1, s2); stops early, returning the
// running error, once the error reaches `limit`.
std::uint64_t code_block(const std::int32_t* x, std::size_t filter, int shift, std::int32_t s1, std::int32_t s2,
                         std::uint64_t limit, BlockCoding* out) {
  std::uint64_t err = 0;
  for (std::size_t i = 0; i < kAdpcmBlockSamples; ++i) {
    const std::int32_t pred = adpcm_predict(filter, s1, s2);
    // One nibble step is worth 4096 >> shift, hence the division by 2^(12 - shift), and shift must
    // not exceed 12. With shift 10 and a residual of 9, the nibble is (9 + 2) / 4 = 2, which
    // reconstructs as 8 and leaves an error of 1.
    const std::int32_t nib = std::clamp(div_round(x[i] - pred, 12 - shift), -8, 7);
    const std::int32_t rec = clamp16(pred + ((nib * 4096) >> shift));
    const std::int64_t d = static_cast<std::int64_t>(x[i]) - rec;
    err += static_cast<std::uint64_t>(d * d);
    if (out) out->nibbles[i] = static_cast<std::uint8_t>(nib & 0x0F);
    // History takes the reconstructed sample, not the input, because that is all a decoder has.
    // Quantisation error is thus seen and corrected by later samples.
    s2 = s1;
    s1 = rec;
    // An early stop leaves the s1 and s2 of `out` unset, so callers that pass `out` also pass the
    // largest limit.
    if (err >= limit) return err;
  }
  if (out) {
    out->s1 = s1;
    out->s2 = s2;
  }
  return err;
}

void pack_block(std::uint8_t* dst, std::size_t filter, int shift, std::uint8_t flags, const BlockCoding& c) {
  dst[0] = static_cast<std::uint8_t>(filter * 16 + static_cast<std::size_t>(shift));
  dst[1] = flags;
  for (std::size_t k = 0; k < 14; ++k) {
    // The earlier sample of each pair goes in the low nibble, the order decode_block reads.
    dst[2 + k] = static_cast<std::uint8_t>(c.nibbles[2 * k] | (c.nibbles[2 * k + 1] << 4));
  }
}

void load_block(std::span<const std::int16_t> pcm, std::size_t first, std::int32_t* x) {
  for (std::size_t i = 0; i < kAdpcmBlockSamples; ++i) {
    // Positions past the end of the input read as silence, which pads a short last block.
    x[i] = first + i < pcm.size() ? pcm[first + i] : 0;
  }
}

}  // namespace

namespace {

// One block's 28 samples with the filter's coefficients as constants; the
// clamp is a rarely taken branch, off the chain from one sample to the next.
template <std::int32_t C1, std::int32_t C2>
void decode_block(const std::uint8_t* blk, int shift, std::int32_t& s1, std::int32_t& s2, std::int16_t* dst) {
  std::int32_t a = s1;
  std::int32_t b = s2;
  for (std::size_t i = 0; i < kAdpcmBlockSamples; ++i) {
    const std::uint32_t nibble = (blk[2 + i / 2] >> ((i & 1) * 4)) & 0x0F;
    std::int32_t v = (nibble_value(nibble) >> shift) + ((a * C1 + b * C2) >> 6);
    // One unsigned comparison tests both bounds: 32768 becomes 65536, and -32769 becomes -1, which
    // wraps to the largest value. The clamp comes before the value enters the history, as in
    // code_block.
    if (static_cast<std::uint32_t>(v + 32768) > 65535u) [[unlikely]] v = clamp16(v);
    b = a;
    a = v;
    dst[i] = static_cast<std::int16_t>(v);
  }
  s1 = a;
  s2 = b;
}

// A block with its own shift (above 12 read as 9) and filter (above 4 as 4).
void decode_spu_adpcm_block(const std::uint8_t* blk, std::int32_t& s1, std::int32_t& s2, std::int16_t* dst) {
  int shift = blk[0] & 0x0F;
  if (shift > 12) shift = 9;
  switch (std::min(blk[0] >> 4, 4)) {
    case 0: decode_block<kAdpcmPrevCoef[0], kAdpcmPrev2Coef[0]>(blk, shift, s1, s2, dst); break;
    case 1: decode_block<kAdpcmPrevCoef[1], kAdpcmPrev2Coef[1]>(blk, shift, s1, s2, dst); break;
    case 2: decode_block<kAdpcmPrevCoef[2], kAdpcmPrev2Coef[2]>(blk, shift, s1, s2, dst); break;
    case 3: decode_block<kAdpcmPrevCoef[3], kAdpcmPrev2Coef[3]>(blk, shift, s1, s2, dst); break;
    default: decode_block<kAdpcmPrevCoef[4], kAdpcmPrev2Coef[4]>(blk, shift, s1, s2, dst); break;
  }
}

// Decodes the whole blocks in order, handing each block's samples and flags
// to `take`, up to and including the block with the end flag.
template <class Take>
void each_spu_adpcm_block(ByteSpan adpcm, Take take) {
  const std::size_t blocks = adpcm.size() / kAdpcmBlockBytes;
  std::array<std::int16_t, kAdpcmBlockSamples> block{};
  std::int32_t s1 = 0;
  std::int32_t s2 = 0;
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::uint8_t* blk = adpcm.data() + b * kAdpcmBlockBytes;
    decode_spu_adpcm_block(blk, s1, s2, block.data());
    // `take` runs before the end flag is tested, so the end block's samples are delivered too. The
    // buffer is reused for the next block, so `take` has to copy what it wants to keep.
    take(block, blk[1]);
    if (blk[1] & kAdpcmFlagEnd) break;
  }
}

}  // namespace

std::size_t decode_spu_adpcm_le(ByteSpan adpcm, std::uint8_t* out) {
  std::size_t written = 0;
  each_spu_adpcm_block(adpcm, [&](const std::array<std::int16_t, kAdpcmBlockSamples>& block, std::uint8_t) {
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(out + written, block.data(), sizeof block);
    } else {
      for (std::size_t i = 0; i < kAdpcmBlockSamples; ++i) store_u16le(out + written + 2 * i, static_cast<std::uint16_t>(block[i]));
    }
    written += sizeof block;
  });
  return written;
}

DecodedSample decode_spu_adpcm(ByteSpan adpcm) {
  DecodedSample out;
  // Reserved, not resized: zero-filling megabytes costs as much as a tenth of the decoding.
  out.pcm.reserve(adpcm.size() / kAdpcmBlockBytes * kAdpcmBlockSamples);
  // Blocks are decoded into a batch that stays in the first-level cache; each
  // full batch is appended at once and its peak taken while it is still
  // there (that loop vectorises, the decoding chain cannot).
  constexpr std::size_t kBatchBlocks = 64;
  // Left uninitialised; only the first `filled` entries are ever read. The size is a multiple of
  // 28, so a block always fits and `filled` lands exactly on the full size.
  std::array<std::int16_t, kBatchBlocks * kAdpcmBlockSamples> batch;
  std::size_t filled = 0;
  std::int32_t lo = 0;
  std::int32_t hi = 0;
  const auto append_batch = [&] {
    for (std::size_t i = 0; i < filled; ++i) {
      lo = std::min<std::int32_t>(lo, batch[i]);
      hi = std::max<std::int32_t>(hi, batch[i]);
    }
    out.pcm.insert(out.pcm.end(), batch.begin(), batch.begin() + static_cast<std::ptrdiff_t>(filled));
    filled = 0;
  };
  const std::size_t blocks = adpcm.size() / kAdpcmBlockBytes;
  std::int32_t s1 = 0;
  std::int32_t s2 = 0;
  for (std::size_t b = 0; b < blocks; ++b) {
    const std::uint8_t* blk = adpcm.data() + b * kAdpcmBlockBytes;
    decode_spu_adpcm_block(blk, s1, s2, batch.data() + filled);
    filled += kAdpcmBlockSamples;
    const std::uint8_t flags = blk[1];
    // Only the first loop start counts. `blocks` is not yet incremented here, so a flag on the
    // third block gives sample 56; loop_end below is taken after the increment and so lies one
    // past the end block.
    if ((flags & kAdpcmFlagLoopStart) && !out.loop_start) out.loop_start = out.blocks * kAdpcmBlockSamples;
    ++out.blocks;
    if (flags & kAdpcmFlagEnd) {
      out.loop_end = out.blocks * kAdpcmBlockSamples;
      out.repeat = (flags & kAdpcmFlagRepeat) != 0;
      break;
    }
    if (filled == batch.size()) append_batch();
  }
  // Appends what is left after the last block or an end flag; with nothing pending it does
  // nothing.
  append_batch();
  // lo and hi start at 0, so empty input gives a peak of 0. Negating in 32 bits lets -32768 give
  // 32768, which still fits the unsigned field.
  out.peak = static_cast<std::uint16_t>(std::max(-lo, hi));
  return out;
}

Bytes encode_spu_adpcm(std::span<const std::int16_t> pcm, bool loop, std::uint64_t loop_start) {
  std::uint64_t count = pcm.size();
  const bool looped = loop && count >= kAdpcmBlockSamples;
  std::uint64_t loop_block = 0;
  if (looped) {
    // The start is capped so that a whole block follows it, then rounded down to a block boundary.
    // With 100 samples and loop_start 90, min(72, 90) / 28 gives block 2, the tail is 44 / 28 = 1
    // block, and count becomes 84, dropping the last 16 samples.
    loop_block = std::min(count - kAdpcmBlockSamples, loop_start) / kAdpcmBlockSamples;
    const std::uint64_t tail = std::max<std::uint64_t>((count - loop_block * kAdpcmBlockSamples) / kAdpcmBlockSamples, 1);
    count = std::min(count, (loop_block + tail) * kAdpcmBlockSamples);
  }
  // Empty input still yields one block of silence, so the flags below have a block to sit on.
  const std::uint64_t blocks = std::max<std::uint64_t>((count + kAdpcmBlockSamples - 1) / kAdpcmBlockSamples, 1);
  const std::span<const std::int16_t> input = pcm.first(static_cast<std::size_t>(count));

  Bytes out((blocks + (looped ? 1 : 2)) * kAdpcmBlockBytes, 0);
  std::int32_t s1 = 0;
  std::int32_t s2 = 0;
  std::array<std::int32_t, kAdpcmBlockSamples> x{};
  for (std::uint64_t b = 0; b < blocks; ++b) {
    load_block(input, static_cast<std::size_t>(b * kAdpcmBlockSamples), x.data());
    std::uint64_t best = std::numeric_limits<std::uint64_t>::max();
    std::size_t best_filter = 0;
    int best_shift = 0;
    for (std::size_t filter = 0; filter < kAdpcmFilterCount; ++filter) {
      for (int shift = 0; shift <= 12; ++shift) {
        // Every trial starts from the same s1 and s2, which move on only once the block is
        // settled. The best error so far is the limit, so a losing trial stops early and a tie
        // keeps the earlier candidate.
        const std::uint64_t e = code_block(x.data(), filter, shift, s1, s2, best, nullptr);
        if (e < best) {
          best = e;
          best_filter = filter;
          best_shift = shift;
        }
      }
    }
    BlockCoding c;
    code_block(x.data(), best_filter, best_shift, s1, s2, std::numeric_limits<std::uint64_t>::max(), &c);
    s1 = c.s1;
    s2 = c.s2;
    std::uint8_t flags = 0;
    const bool last = b + 1 == blocks;
    // A looped sample has repeat on all its blocks, and a loop of one block at the end carries all
    // three flags there. Otherwise the end block lacks repeat, so decode_spu_adpcm reports repeat
    // as false and stops before the silent block.
    if (looped) {
      flags = kAdpcmFlagRepeat;
      if (last) flags |= kAdpcmFlagEnd;
      if (b == loop_block) flags |= kAdpcmFlagLoopStart;
    } else if (blocks == 1) {
      flags = kAdpcmFlagEnd | kAdpcmFlagLoopStart;
    } else if (b == 0) {
      flags = kAdpcmFlagLoopStart;
    } else if (last) {
      flags = kAdpcmFlagEnd;
    }
    // The + 1 steps over the leading zero block, so a loop at block 2 decodes with loop_start 84,
    // not 56.
    pack_block(out.data() + (b + 1) * kAdpcmBlockBytes, best_filter, best_shift, flags, c);
  }
  if (!looped) std::copy(kSilentLoopBlock.begin(), kSilentLoopBlock.end(), out.end() - kAdpcmBlockBytes);
  return out;
}

AdpcmBlockResult encode_spu_adpcm_block(std::span<const std::int16_t> pcm, std::int32_t s1, std::int32_t s2,
                                        bool segment_start) {
  std::array<std::int32_t, kAdpcmBlockSamples> x{};
  load_block(pcm.first(std::min(pcm.size(), kAdpcmBlockSamples)), 0, x.data());
  const std::size_t filters = segment_start ? 1 : kAdpcmFilterCount;
  std::uint64_t best = 0;
  bool have_best = false;
  std::size_t best_filter = 0;
  int best_shift = 0;
  for (std::size_t filter = 0; filter < filters; ++filter) {
    std::int64_t residual = 0;
    std::int32_t h1 = s1;
    std::int32_t h2 = s2;
    for (std::size_t i = 0; i < kAdpcmBlockSamples; ++i) {
      // A cheap estimate of the largest residual: after the carried state, the input itself stands
      // in for the reconstructed history.
      const std::int64_t r = static_cast<std::int64_t>(x[i]) - adpcm_predict(filter, h1, h2);
      residual = std::max(residual, r < 0 ? -r : r);
      h2 = h1;
      h1 = x[i];
    }
    int k = 12;
    for (int cand = 0; cand <= 12; ++cand) {
      // Finds the smallest step 2^cand whose nibble 7 covers the residual. For 100, 7 << 4 = 112
      // is enough, so k is 4 and shifts 8 and 7 are tried. Above 28672 k stays 12.
      if ((std::int64_t{7} << cand) >= residual) {
        k = cand;
        break;
      }
    }
    // The next coarser step is tried too, since real residuals can exceed the estimate. At k 12
    // there is none coarser, so shift 0 is repeated and cannot displace its equal.
    const int tries[2] = {12 - k, k == 12 ? 0 : 11 - k};
    for (const int shift : tries) {
      const std::uint64_t e =
          code_block(x.data(), filter, shift, s1, s2, std::numeric_limits<std::uint64_t>::max(), nullptr);
      if (!have_best || e < best) {
        have_best = true;
        best = e;
        best_filter = filter;
        best_shift = shift;
      }
    }
  }
  BlockCoding c;
  code_block(x.data(), best_filter, best_shift, s1, s2, std::numeric_limits<std::uint64_t>::max(), &c);
  AdpcmBlockResult out;
  pack_block(out.block.data(), best_filter, best_shift, kAdpcmFlagRepeat, c);
  // The caller passes these back in for the next block; without them its predictions would not
  // match a decoder's history.
  out.s1 = c.s1;
  out.s2 = c.s2;
  return out;
}

}  // namespace tw::core::audio
