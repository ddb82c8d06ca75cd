#pragma once
// The sound processor's 4-bit ADPCM: 16-byte blocks of 28 samples (byte 0 the
// shift in its low nibble and the filter in its high nibble, byte 1 the flags:
// 0x01 end, 0x02 repeat, 0x04 loop start; bytes 2 to 15 the nibbles, low
// nibble first).

#include <array>
#include <cstdint>
#include <optional>
#include <span>
#include <vector>

#include "tw-core/bytes/bytes.hpp"

namespace tw::core::audio {

inline constexpr std::size_t kAdpcmBlockBytes = 16;
inline constexpr std::size_t kAdpcmBlockSamples = 28;

inline constexpr std::uint8_t kAdpcmFlagEnd = 0x01;
inline constexpr std::uint8_t kAdpcmFlagRepeat = 0x02;
inline constexpr std::uint8_t kAdpcmFlagLoopStart = 0x04;

// End, repeat and loop start on a block of silence: a voice that reaches it
// keeps playing silence.
inline constexpr std::array<std::uint8_t, kAdpcmBlockBytes> kSilentLoopBlock{0x00, 0x07};

struct DecodedSample {
  std::optional<std::uint64_t> loop_start;  // sample index of the first loop-start block
  std::optional<std::uint64_t> loop_end;    // samples up to and including the end block
  std::vector<std::int16_t> pcm;
  std::uint64_t blocks = 0;
  std::uint16_t peak = 0;  // largest absolute sample (32768 for -32768)
  bool repeat = false;     // repeat flag of the end block
};

// Whole blocks from the first to the one that carries the end flag (or to the
// last whole block); a trailing part block is ignored.
DecodedSample decode_spu_adpcm(ByteSpan adpcm);

// The same samples as decode_spu_adpcm's, written as little-endian 16-bit
// bytes from `out` on, which has room for 56 bytes for each whole block of
// `adpcm`; the bytes written. No loop points or peak are worked out.
std::size_t decode_spu_adpcm_le(ByteSpan adpcm, std::uint8_t* out);

// A whole sample: a leading zero block, the blocks, and (unless looped) the
// silent loop block. Looping needs at least 28 samples; the sample is then cut
// to whole blocks from the block holding the loop start.
Bytes encode_spu_adpcm(std::span<const std::int16_t> pcm, bool loop, std::uint64_t loop_start);

struct AdpcmBlockResult {
  std::array<std::uint8_t, kAdpcmBlockBytes> block{};
  std::int32_t s1 = 0;  // last reconstructed sample
  std::int32_t s2 = 0;  // the one before it
};

// One block of up to 28 samples (missing ones read as 0) from the carried
// state, flags 0x02. At a segment start only filter 0 is tried, so that the
// block decodes without history.
AdpcmBlockResult encode_spu_adpcm_block(std::span<const std::int16_t> pcm, std::int32_t s1, std::int32_t s2,
                                        bool segment_start);

}  // namespace tw::core::audio
