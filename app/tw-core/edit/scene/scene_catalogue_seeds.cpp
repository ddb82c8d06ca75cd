// Seeds for the scene catalogue: reference actor counts of 3, 2 and 0 over
// the dialogue pack, a pack of people and bytes that are no pack.

#include "fuzz_seeds.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace t = tw::core::testing;
using tw::core::Bytes;

TW_FUZZ_SEEDS(scene_catalogue) {
  tw::fuzz_seeds::Seeds seeds;
  const Bytes dialogue = t::dialogue_pack({.pad_to_sector = false}).bytes;
  const Bytes people = t::build_npc_pack(t::people_spec(12, 4)).bytes;
  for (const std::uint8_t actors : {3, 2, 0}) {
    std::vector<std::uint8_t> input{actors};
    for (const Bytes& pack : {dialogue, Bytes(40, 0xFF), people}) {
      tw::fuzz_seeds::put_u16le(input, static_cast<std::uint32_t>(pack.size()));
      input.insert(input.end(), pack.begin(), pack.end());
    }
    seeds.push_back({"packs" + std::to_string(actors), input});
  }
  return seeds;
}
