// Any bytes as a character file brought into a fixed pack: a file that reads
// is either refused by the pack or gives a pack that reads back the same
// character, once, over the unchanged retail base.
#include <cstddef>
#include <cstdint>

#include "tw-core/edit/character/characters.hpp"
#include "tw-core/save/character_file.hpp"
#include "tw-core/save/pack_character.hpp"
#include "tw-core/testing/pack_builder.hpp"

using namespace tw::core;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
  static const Bytes retail = testing::sample_npc_packs().front().second;
  const auto file = save::read_character_file(ByteSpan(data, size));
  if (!file) return 0;
  const edit::character::AddedCharacter c = save::character_of_file(file->character);
  if (c.animations.size() != file->character.anims.size()) __builtin_trap();
  auto out = edit::character::add_characters_to_pack(retail, retail, {c}, {});
  if (!out) return 0;
  if (out->size() % 2048 != 0 || out->size() > 0x31000) __builtin_trap();
  auto back = edit::character::diff_pack_characters(retail, *out);
  if (!back || back->base != retail || back->characters.size() != 1 || back->characters[0] != c) __builtin_trap();
  return 0;
}
