// TWMS streams from arbitrary bytes: decoding, preview, information and
// re-stamping never read outside the bytes, and decoding never sizes
// anything from the head's sector count.

#include <cstddef>
#include <cstdint>

#include "tw-core/audio/stream.hpp"

using namespace tw::core;
using namespace tw::core::audio;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const ByteSpan b(data, size);
  if (const auto p = decode_stream_song(b, 1.5)) {
    for (const auto& c : p->channels) {
      if (c.size() > 2 * 28 * size) __builtin_trap();
    }
  }
  (void)stream_preview_wav(b, 0.25);
  (void)read_stream_info(b);
  if (const auto r = restamp_stream_header(b, {0, 56, 5})) {
    if (r->size() != size) __builtin_trap();
  }
  return 0;
}
