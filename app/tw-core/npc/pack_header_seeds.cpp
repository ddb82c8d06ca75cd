// Seeds for the pack-header target: the pack builder's sample packs (models,
// pose sets and animations, actors with programs and ladders, both trigger
// tables) and the event-script pack the script tests use.

#include "fuzz_seeds.hpp"
#include "tw-core/testing/pack_builder.hpp"
#include "tw-core/testing/script_programs.hpp"

namespace t = tw::core::testing;

TW_FUZZ_SEEDS(pack_header) {
  tw::fuzz_seeds::Seeds seeds;
  for (auto& [name, bytes] : t::sample_npc_packs()) seeds.push_back({name, std::move(bytes)});
  seeds.push_back({"scripts", t::build_script_pack(7, 3, 12).pack.bytes});
  return seeds;
}
