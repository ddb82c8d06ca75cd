// Standard MIDI files from arbitrary bytes: the reader never reads outside
// them, and keeps no more events than the bytes can hold.

#include <cstddef>
#include <cstdint>

#include "tw-core/audio/midi.hpp"

using namespace tw::core;
using namespace tw::core::audio;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  const auto f = parse_midi_file(ByteSpan(data, size));
  if (f) {
    std::size_t events = 0;
    for (const auto& t : f->tracks) events += t.size();
    if (events > size || f->division == 0 || f->format > 1) __builtin_trap();
  }
  return 0;
}
