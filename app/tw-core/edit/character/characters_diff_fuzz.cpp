// Reading characters out of an arbitrary project pack against a fixed retail
// pack: it stays inside the bytes, and whatever it reads writes back into
// the base it gave and reads back the same.

#include <cstddef>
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
  auto again = add_characters_to_pack(retail, got->base, got->characters, got->freed);
  if (!again) return 0;
  auto back = diff_pack_characters(retail, *again);
  if (!back || back->characters != got->characters || !(back->freed == got->freed) || back->base != got->base) {
    __builtin_trap();
  }
  return 0;
}
