// Seeds for the character-file target: files with and without a pose block
// and pieces, the array form of the header, and a TIM.

#include "fuzz_seeds.hpp"
#include "tw-core/testing/character_files.hpp"
#include "tw-core/testing/containers.hpp"

TW_FUZZ_SEEDS(character_file) {
  namespace t = tw::core::testing;
  t::CharacterFileSpec plain;
  t::CharacterFileSpec full;
  full.poses = t::character_poses();
  full.pieces = {{640, 256, 2, 2, {1, 2, 3, 4}}, {641, 257, 0, 3, {}}};
  full.tail = {7, 7};
  t::CharacterFileSpec array;
  array.header_text = "[\"A\",7,[[[1,2]]]," + std::to_string(t::character_model().size()) + ",null,[]]";
  t::TimSpec tim;
  tim.image_rect = {640, 256, 4, 2};
  tim.pixels.assign(16, 0);
  return {{"plain", t::character_file(plain)},
          {"full", t::character_file(full)},
          {"array", t::character_file(array)},
          {"tim", t::tim_file(tim)}};
}
