// Frames from an untrusted pipe, delivered in pieces of a size the input picks.

#include <cstddef>
#include <cstdint>

#include "protocol/frame.hpp"

using namespace tw::protocol;

namespace {

// Builds a new source on each call, so both readers see the input from its start. Stops at the
// first error or stream end, or after 64 frames.
template <class Read>
void drain(ByteView in, std::size_t chunk, Read read) {
  MemorySource src(in, chunk);
  BufferedSource buffered(src, 64);
  for (int i = 0; i < 64; ++i) {
    auto r = read(buffered);
    if (!r || std::holds_alternative<StreamEnd>(*r)) return;
  }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size == 0) return 0;
  // A first byte of 6 gives pieces of 7 bytes; adding 1 keeps the size above zero.
  const std::size_t chunk = data[0] < 0xF0 ? data[0] % 17 + 1 : std::size_t{1} << 20;
  const ByteView in(data + 1, size - 1);
  drain(in, chunk, [](ByteSource& s) { return read_frame(s); });
  drain(in, chunk, [](ByteSource& s) { return read_host_message(s); });
  return 0;
}
