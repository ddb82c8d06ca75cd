// Seeds for the kit's actor rewrite: no moves, a shift with a lift, a turn
// and a deleted piece, each over a pack of people and an examine spot.

#include "fuzz_seeds.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace t = tw::core::testing;

TW_FUZZ_SEEDS(kit_actors) {
  t::PackSpec spec;
  spec.models = {tw::core::Bytes(64, 0x11)};
  spec.pad_to_sector = false;
  spec.table2_place = t::Table2Place::AfterTable1;
  spec.table1 = {{12, {{0, {t::short_words(1, 2, 8, 4)}}}}};
  spec.table2 = {{12, {{0, std::vector<t::PackTriggerWords>(8, t::short_words(-1, -2, 8, 0))}}}};
  spec.ladders = {{0xA000, 100, 0, 200, 0, 0}, {0xA000, 0xFE0C, 4, 0xFE0C, 1024, 0}};
  spec.programs = {tw::core::Bytes{0x00}};
  for (int i = 0; i < 3; ++i) spec.actors.push_back({.home = 12, .model = 0, .d = 0x0201, .program = 0, .ladder = 0});
  spec.actors.push_back({.home = 12, .model = 0, .d = 0x0201, .program = 0, .ladder = 1});
  spec.actors.push_back({.home = 12, .d = 0x0400, .program = 0, .ladder = 1});
  const auto pack = t::build_npc_pack(spec).bytes;
  const auto seed = [&](std::vector<std::uint8_t> moves) {
    std::vector<std::uint8_t> out{static_cast<std::uint8_t>(moves.size() / 6)};
    out.insert(out.end(), moves.begin(), moves.end());
    tw::fuzz_seeds::put_u16le(out, static_cast<std::uint32_t>(pack.size()));
    out.insert(out.end(), pack.begin(), pack.end());
    out.insert(out.end(), pack.begin(), pack.end());
    return out;
  };
  return {{"still", seed({})},
          {"shift", seed({0, 2, 0xFF, 0, 0xF6, 0xFF})},
          {"turn", seed({0, 0, 0, 1, 0, 0})},
          {"deleted", seed({1, 0, 0, 4, 0, 0})}};
}
