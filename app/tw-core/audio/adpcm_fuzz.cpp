// SPU ADPCM decoding of arbitrary bytes, and encoding of what it gives: the
// decoder reads only whole blocks, the encoder gives whole blocks.

#include <cstddef>
#include <cstdint>

#include "tw-core/audio/adpcm.hpp"

using namespace tw::core;
using namespace tw::core::audio;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto d = decode_spu_adpcm(ByteSpan(data, size));
  if (d.pcm.size() != d.blocks * kAdpcmBlockSamples || d.blocks > size / 16) __builtin_trap();
  if (d.loop_end && *d.loop_end != d.pcm.size()) __builtin_trap();
  const std::span<const std::int16_t> pcm(d.pcm.data(), std::min<std::size_t>(d.pcm.size(), 28 * 64));
  const Bytes enc = encode_spu_adpcm(pcm, size > 0 && (data[0] & 1), size > 1 ? data[1] : 0);
  if (enc.size() % 16 != 0 || enc.size() < 32) __builtin_trap();
  if (!pcm.empty()) (void)encode_spu_adpcm_block(pcm.first(std::min<std::size_t>(pcm.size(), 20)), 100, -100, false);
  return 0;
}
