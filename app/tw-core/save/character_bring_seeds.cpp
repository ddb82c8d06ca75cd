// Seeds for bringing a character file into a pack: a still character, an
// animated one with its pose block, one textured inside sys/7, a big model,
// and an animated one whose pose block is missing (refused by the pack).

#include "fuzz_seeds.hpp"
#include "tw-core/testing/character_discs.hpp"
#include "tw-core/testing/character_files.hpp"

TW_FUZZ_SEEDS(character_bring) {
  namespace t = tw::core::testing;
  t::CharacterFileSpec still;
  still.anims = {};
  t::CharacterFileSpec animated;
  animated.label = "Walker";
  animated.poses = t::character_poses();
  animated.anims = {{{1, 0}, {2, 0}}, {{3, 1}}};
  t::CharacterFileSpec big = animated;
  big.looks = 0x2100;
  t::CharacterFileSpec no_poses = animated;
  no_poses.poses.reset();
  return {{"still", t::character_file(still)},
          {"animated", t::character_file(animated)},
          {"textured", t::wanderer_character_file()},
          {"big-model", t::character_file(big)},
          {"anims-without-poses", t::character_file(no_poses)}};
}
