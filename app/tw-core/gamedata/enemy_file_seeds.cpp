// Seeds for the enemy-file target: a plain enemy with script lists and one
// with the 21-byte name.

#include "fuzz_seeds.hpp"
#include "tw-core/testing/gamedata_builders.hpp"

TW_FUZZ_SEEDS(enemy_file) {
  using tw::core::testing::EnemyFileSpec;
  EnemyFileSpec plain;
  plain.name = {'S', 'l', 'i', 'm', 'e'};
  plain.scr = {0, 28, 0, 0, 0, 0};
  plain.lists = {{0, {{1, 0, 0, 0, 0, 0, 0}, {1, 0, 0, 0, 1, 0, 0}}}, {28, {{1, 0, 0, 0, 3, 0, 0}}}};
  EnemyFileSpec proto;
  proto.name_extension = 1;
  proto.name = {0x83, 0x41, 0x82, 0xA0, 'x'};
  proto.section_size = 1000;
  return {{"plain", tw::core::testing::enemy_file(plain)}, {"proto", tw::core::testing::enemy_file(proto)}};
}
