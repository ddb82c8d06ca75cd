// Bringing a character with an arbitrary model and animations into a fixed
// pack: either one of the refusals, or a pack that reads back the same.

#include <cstddef>
#include <cstdint>

#include "tw-core/edit/character/characters.hpp"
#include "tw-core/testing/pack_builder.hpp"

using namespace tw::core;
using namespace tw::core::edit::character;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Bytes retail = testing::sample_npc_packs().front().second;
  if (size < 4) return 0;
  AddedCharacter c;
  c.label = "fuzz";
  c.flags = static_cast<std::uint16_t>(data[0] | (data[1] << 8));
  const std::size_t steps = data[2];
  if (data[3] & 1) {
    c.poses = Bytes(data + 4, data + 4 + std::min<std::size_t>(size - 4, 64));
    c.animations.push_back(Animation(steps, 1));
  }
  c.model.assign(data + 4, data + size);
  FreedBlocks freed;
  if (data[3] & 2) freed.models.insert(data[3] >> 4);
  auto out = add_characters_to_pack(retail, retail, {c, c}, freed);
  if (!out) return 0;
  if (out->size() % 2048 != 0 || out->size() > 0x31000) __builtin_trap();
  auto back = diff_pack_characters(retail, *out);
  if (!back || back->base != retail || back->characters.size() != 2 || back->characters[0] != c) __builtin_trap();
  return 0;
}
