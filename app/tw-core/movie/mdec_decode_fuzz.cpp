// MDEC decoding of arbitrary frames at small sizes: no read or write outside
// the picture, and frames the encoder writes for the decoded picture decode.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "tw-core/movie/mdec.hpp"
#include "tw-core/movie/mdec_encode.hpp"

using namespace tw::core;
using namespace tw::core::movie;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 2) return 0;
  const auto w = static_cast<std::uint16_t>(data[0] % 65);
  const auto h = static_cast<std::uint16_t>(data[1] % 65);
  std::vector<std::uint8_t> rgba(static_cast<std::size_t>(w) * h * 4, 0);
  const auto r = decode_mdec_frame(std::span<const std::uint8_t>(data + 2, size - 2), w, h, rgba);
  if (r && r->macroblocks != static_cast<std::uint64_t>((w + 15) / 16) * ((h + 15) / 16)) __builtin_trap();
  if (w > 0 && h > 0) {
    const MdecEncodedFrame e = encode_mdec_bitstream(analyse_frame(rgba, w, h), static_cast<std::uint16_t>(size % 64));
    std::vector<std::uint8_t> again(rgba.size());
    if (!decode_mdec_frame(e.bytes, w, h, again)) __builtin_trap();
  }
  return 0;
}
