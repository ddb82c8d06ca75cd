// Reading characters out of an arbitrary project pack against a fixed retail
// pack: it stays inside the bytes, and whatever it reads writes back into
// the base it gave and reads back the same. A base that still holds one of
// the tags marking added characters, their poses or the freed record can't be
// told apart from a pack that has them, so the round trip is asked only of
// bases without them (a pack the editor writes never has a stray tag).

#include <cstddef>
#include <algorithm>
#include <array>
#include <cstdint>

#include "tw-core/edit/character/characters.hpp"
#include "tw-core/testing/pack_builder.hpp"

using namespace tw::core;
using namespace tw::core::edit::character;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Bytes retail = testing::sample_npc_packs().front().second;
  auto got = diff_pack_characters(retail, ByteSpan(data, size));
  if (!got) return 0;
  if (got->characters.size() > 64) return 0;
  for (const std::array<std::uint8_t, 4> tag : {std::array<std::uint8_t, 4>{'T', 'W', 'c', 'h'},
                                                std::array<std::uint8_t, 4>{'T', 'W', 'p', 'o'},
                                                std::array<std::uint8_t, 4>{'T', 'W', 'f', 'r'}}) {
    if (!std::ranges::search(got->base, tag).empty()) return 0;
  }
  auto again = add_characters_to_pack(retail, got->base, got->characters, got->freed);
  if (!again) return 0;
  auto back = diff_pack_characters(retail, *again);
  if (!back || back->characters != got->characters || !(back->freed == got->freed) || back->base != got->base) {
    __builtin_trap();
  }
  return 0;
}
