// read_wav on arbitrary bytes: no read outside them, and the three sequences
// always of one length, never longer than the bytes allow.

#include <cstddef>
#include <cstdint>

#include "tw-core/audio/wav.hpp"

using namespace tw::core;
using namespace tw::core::audio;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto r = read_wav(ByteSpan(data, size));
  if (r) {
    if (r->left.size() != r->right.size() || r->left.size() != r->mono.size()) __builtin_trap();
    if (r->left.size() > size) __builtin_trap();
    for (const float v : r->mono) {
      if (!(v >= -1.0f && v <= 1.0f)) __builtin_trap();
    }
  }
  return 0;
}
