// Game memory is whatever the game (or a damaged save state) left there: no
// bytes may crash the TMD gathering, and what it gathers always reads back
// as a relocated TMD with a key.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <span>
#include <vector>

#include "assets/tmd.hpp"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  using namespace tw::remaster::assets;
  const std::span<const std::uint8_t> input(data, size);
  (void)tmd_content_key(input);

  // The input as memory from 0x80100000, repeated (so that offsets reach
  // it again), with a reader that sometimes gives fewer bytes than asked.
  constexpr std::uint32_t kBase = 0x80100000;
  const GuestReader read = [&](std::uint32_t address, std::uint32_t length) {
    std::vector<std::uint8_t> out;
    if (size == 0) return out;
    const std::uint32_t give = (data[0] & 0x80) != 0 && length > 16 ? length / 2 : length;
    out.resize(give);
    for (std::uint32_t i = 0; i < give; ++i) out[i] = data[(address + i - kBase) % size];
    return out;
  };
  const auto copy = copy_guest_tmd(read, kBase);
  if (!copy) return 0;
  const auto spans = tmd_objects(*copy);
  if (!spans || !tmd_content_key(*copy)) std::abort();
  for (const TmdObjectSpan& s : *spans) {
    if (s.vertex_offset + 8 * std::uint64_t{s.n_vert} > copy->size() ||
        s.normal_offset + 8 * std::uint64_t{s.n_normal} > copy->size() ||
        s.primitive_offset + s.primitive_length > copy->size()) {
      std::abort();
    }
  }
  return 0;
}
