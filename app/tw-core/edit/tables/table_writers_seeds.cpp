// Seeds for the table-writer target: a toy file, two ghost.npc copies with
// different T, and a shop edit over a small pool.

#include "fuzz_seeds.hpp"
#include "tw-core/testing/gamedata_builders.hpp"

TW_FUZZ_SEEDS(table_writers) {
  namespace t = tw::core::testing;
  using tw::core::Bytes;
  t::ToyFileSpec toy;
  toy.phases[0].name = {'Z', 'a', 'p'};
  toy.dims = {1, 2, 3};
  Bytes toys = {0};
  const Bytes file = t::toy_file(toy);
  toys.insert(toys.end(), file.begin(), file.end());

  t::GhostTable table;
  table.zone(4, {{{5, 6}, {0, 0}, {0, 0}, {0, 0}, {0, 0}}}, 1, 2, 3);
  const Bytes a = t::ghost_npc(0x24, table, 2);
  const Bytes b = t::ghost_npc(0x30, table);
  // Record offset 692 (zone 4), then where the second copy starts.
  Bytes ghosts = {1, 0xB4, 0x02, static_cast<std::uint8_t>(a.size()), static_cast<std::uint8_t>(a.size() >> 8)};
  ghosts.insert(ghosts.end(), a.begin(), a.end());
  ghosts.insert(ghosts.end(), b.begin(), b.end());

  // Shop 5 gets {3, 4}; the pool holds lists {1, 2} and {9}, shops 0 and 5 sharing the first.
  const Bytes overlay = t::shop_overlay({{1, 2}, {9}}, {0, 1, 1, 1, 1, 0, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 1});
  Bytes shops = {2, 5, 2 << 1, 3, 4};
  shops.insert(shops.end(), overlay.begin() + 0x1DD04, overlay.begin() + 0x1DE5C);
  return {{"toy", toys}, {"ghost", ghosts}, {"shop", shops}};
}
