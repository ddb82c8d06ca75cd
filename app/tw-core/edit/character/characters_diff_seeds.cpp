// Seeds for the character-diff target: the retail sample pack with
// characters and freed blocks written in, and the sample packs themselves.

#include "fuzz_seeds.hpp"
#include "tw-core/edit/character/characters.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace t = tw::core::testing;
using namespace tw::core::edit::character;

TW_FUZZ_SEEDS(characters_diff) {
  tw::fuzz_seeds::Seeds seeds;
  auto packs = t::sample_npc_packs();
  const tw::core::Bytes retail = packs.front().second;
  const AddedCharacter still{"still", retail, {}, std::nullopt, 0};
  const AddedCharacter posed{"posed", retail, {{1, 2}}, tw::core::Bytes(16, 3), 0x2000};
  if (auto p = add_characters_to_pack(retail, retail, {still, posed}, {{1}, {0}})) seeds.push_back({"characters", *p});
  for (auto& [name, bytes] : packs) seeds.push_back({name, std::move(bytes)});
  return seeds;
}
