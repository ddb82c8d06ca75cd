// Seeds for the P-chain target: packs from the pack builder (models, pose
// sets and their animations) whose P section lies where the target's first
// two bytes say, so the chain parses as it does in a game pack.

#include "fuzz_seeds.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace t = tw::core::testing;

TW_FUZZ_SEEDS(p_chain) {
  tw::fuzz_seeds::Seeds seeds;
  const std::vector<std::vector<std::vector<std::vector<std::uint16_t>>>> shapes = {
      {{{0, 1, 2}, {3}}, {{0, 0}}},
      {{{5}}},
      {{{0, 1}, {2, 3}, {4}}, {}, {{7, 7, 7}}},
  };
  for (std::size_t i = 0; i < shapes.size(); ++i) {
    t::PackSpec spec;
    spec.pad_to_sector = false;
    spec.models = {tw::core::Bytes(64, 0x10), tw::core::Bytes(32, 0x20)};
    spec.pose_sets = shapes[i];
    for (std::size_t s = 0; s < shapes[i].size(); ++s) spec.pose_blocks.push_back(tw::core::Bytes(48, 0x30));
    t::BuiltPack pack = t::build_npc_pack(spec);
    if (pack.p >= 64 || pack.d % 4 != 0 || pack.d / 4 >= 0xF0 || pack.bytes.size() < 4) continue;
    // The first bytes name P and D; the next two shape the added sets.
    pack.bytes[0] = static_cast<std::uint8_t>(pack.p);
    pack.bytes[1] = static_cast<std::uint8_t>(pack.d / 4);
    pack.bytes[2] = static_cast<std::uint8_t>(i + 1);
    pack.bytes[3] = static_cast<std::uint8_t>(i);
    seeds.push_back({"pack-" + std::to_string(i), pack.bytes});
  }
  return seeds;
}
