// The P-chain on arbitrary bytes: parsing never reads outside the input, and
// removing sets that were just added gives back the chain it started from.

#include <cstddef>
#include <cstdint>

#include "tw-core/npc/p_chain.hpp"

using namespace tw::core;
using namespace tw::core::npc;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  if (size < 4) return 0;
  const ByteSpan bytes(data, size);
  // P and D from the first two bytes, so that small inputs reach every path.
  const std::uint32_t p = data[0] % 64;
  const std::uint32_t d = data[1] < 0xF0 ? data[1] * 4u : 0xFFFFFFF0u + data[1];
  auto chain = parse_p_chain(bytes, p, d);
  if (!chain) return 0;
  if (encode_p_chain(*chain) != Bytes(data + p, data + d)) __builtin_trap();
  // The relocation is 32-bit word arithmetic: a word within a few sets of
  // 2^32 wraps and cannot come back. No pack offset is anywhere near that.
  for (std::uint32_t w : chain->entries) {
    if (w >= 0x80000000u) return 0;
  }

  // Sets shaped by the next bytes.
  std::vector<std::vector<Animation>> sets(data[2] % 4);
  std::size_t at = 3;
  for (auto& set : sets) {
    const std::size_t anims = at < size ? data[at++] % 3 : 0;
    for (std::size_t a = 0; a < anims; ++a) {
      const std::size_t steps = at < size ? 1 + data[at++] % 20 : 1;
      set.emplace_back(steps, static_cast<std::uint16_t>(a * 31 + steps));
    }
  }
  const std::uint32_t insert_at = static_cast<std::uint32_t>(data[3] % (chain->entries.size() + 2));
  auto added = add_animation_sets(*chain, sets, 2, insert_at);
  if (!added) {
    if (insert_at <= chain->entries.size()) __builtin_trap();
    return 0;
  }
  auto removed = remove_animation_sets(*added, chain->models, insert_at, static_cast<std::uint32_t>(sets.size()),
                                       chain->pose_sets);
  if (!removed || *removed != *chain) __builtin_trap();
  // And the removal on the unchanged chain: an answer, never a bad read.
  (void)remove_animation_sets(*chain, 0, data[2] % 8, data[3] % 8, 0);
  return 0;
}
