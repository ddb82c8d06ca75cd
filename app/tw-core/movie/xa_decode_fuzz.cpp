// XA decoding of arbitrary payloads in every format: whole groups only, and
// 4-bit stereo payloads re-encode to a sector that decodes to its own
// reconstructions.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tw-core/movie/xa.hpp"

using namespace tw::core::movie;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  const XaFormat format{static_cast<std::uint8_t>(data[0] & 1 ? 8 : 4), (data[0] & 2) != 0};
  const std::span<const std::uint8_t> payload(data + 1, size - 1);
  XaChannelHistory h;
  std::vector<std::int16_t> pcm;
  decode_xa_sound_group(h, payload, format, pcm);
  const std::size_t groups = std::min<std::size_t>(18, payload.size() / 128);
  if (pcm.size() != groups * (format.bits_per_sample == 8 ? 4 : 8) * 28) __builtin_trap();
  if (format.bits_per_sample == 4 && format.stereo) {
    XaChannelHistory enc, dec;
    const auto sector = encode_xa_sector(enc, pcm);
    std::vector<std::int16_t> again;
    decode_xa_sound_group(dec, sector, format, again);
    if (again.size() != kXaSectorValues || dec.s != enc.s) __builtin_trap();
  }
  return 0;
}
