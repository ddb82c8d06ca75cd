// Seeds for the ghost-header target: two copies with different T, and a
// copy whose table runs past its end.

#include "fuzz_seeds.hpp"
#include "tw-core/testing/gamedata_builders.hpp"

namespace {

tw::core::Bytes ghost_header_input(const tw::core::Bytes& sys9, const tw::core::Bytes& sys10) {
  tw::core::Bytes out = {static_cast<std::uint8_t>(sys9.size()), static_cast<std::uint8_t>(sys9.size() >> 8)};
  out.insert(out.end(), sys9.begin(), sys9.end());
  out.insert(out.end(), sys10.begin(), sys10.end());
  return out;
}

}  // namespace

TW_FUZZ_SEEDS(ghost_header) {
  namespace t = tw::core::testing;
  t::GhostTable table;
  table.species(3, {1, 2, 3, 4}, 9);
  table.zone(71, {{{5, 6}, {7, 0}, {0, 0}, {0, 0}, {0, 0}}}, 1, 2, 3);
  table.story(0x102, {{{5, 1}, {6, 1}, {0, 0}}}, 1, 2, 3);
  const tw::core::Bytes a = t::ghost_npc(0x24, table, 4);
  const tw::core::Bytes b = t::ghost_npc(0x40, table);
  tw::core::Bytes cut = a;
  cut.resize(0x24 + 100);
  return {{"two", ghost_header_input(a, b)}, {"cut", ghost_header_input(cut, b)}};
}
