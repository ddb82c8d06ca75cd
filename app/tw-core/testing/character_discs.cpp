/*
 * Builds the disc the character and actor tests run on: a pack to bring characters into, a pack to
 * take them from, two blank images and one walkable chunk. The target pack's people and the walk
 * layer both use kCharacterDiscChunk, so the two must change together. The builder is returned as
 * such, so a test can still add files to it.
 */
#include "tw-core/testing/character_discs.hpp"

#include <vector>

#include "tw-core/testing/character_files.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/testing/containers.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace tw::core::testing {

Bytes character_target_pack() {
  PackSpec spec;
  spec.models = {character_model()};
  spec.table2_place = Table2Place::AfterTable1;
  spec.table1 = {{1, {{0, {door_words(0, 0, 0, kCharacterDiscChunk, 0, 0)}}}}};
  spec.table2 = {{1, {{0, std::vector<PackTriggerWords>(6, short_words(-1, -2, 8, 0))}}}};
  spec.ladders = {{0xA005, 100, 0, 200, 7, 0xA000, 0x7FFF}};
  spec.programs = {Bytes{0x00}};
  // The pack serves chunk 2 (its door on chunk 1 leads there, and chunk 1
  // has no pack of its own): its people are at home there.
  for (int i = 0; i < 4; ++i) {
    // An actor's place in the list is its slot: these four fill slots 0 to 3, which puts the
    // examine spot in slot 4.
    spec.actors.push_back({.home = kCharacterDiscChunk, .model = 0, .d = 0x0201, .program = 0, .ladder = 0});
  }
  spec.actors.push_back({.home = kCharacterDiscChunk, .d = 0x0400, .program = 0, .ladder = 0});
  return build_npc_pack(spec).bytes;
}

Bytes character_source_pack() {
  PackSpec spec;
  spec.models = {character_model(), character_model()};
  spec.pose_blocks = {character_poses()};
  spec.pose_sets = {{{1, 2}, {3}}};
  spec.programs = {Bytes{0x00}};
  const auto actor = [](std::uint8_t model, std::uint8_t poses) {
    return PackActor{.model = model, .pose_set = poses, .program = 0, .ladder = {}};
  };
  // 0xFF stands for no model or no pose set. Slots 0 to 3 share model 0 and pose set 0.
  spec.actors = {actor(0, 0), actor(0, 0), actor(0, 0), actor(0, 0), actor(1, 0xFF), actor(0xFF, 0xFF)};
  return build_npc_pack(spec).bytes;
}

Bytes blank_system_image(std::uint16_t x) {
  // 64 words of two bytes on 256 rows make 32768 bytes.
  return tim_file({.flags = 2, .clut_rect = {}, .clut = {}, .image_rect = {x, 0, 64, 256}, .pixels = Bytes(64 * 2 * 256, 0)});
}

DiscBuilder character_disc(ReleaseId release) {
  auto heights = height_layer(-100);
  // Four cells, the first at index 90 * 128 + 90 = 11610, stand at 0 instead of -100.
  for (std::uint32_t r = kCharacterDiscBlockedCell; r <= kCharacterDiscBlockedCell + 1; ++r) {
    for (std::uint32_t c = kCharacterDiscBlockedCell; c <= kCharacterDiscBlockedCell + 1; ++c) heights[r * 128 + c] = 0;
  }
  DiscBuilder disc(release);
  disc.file("npc/4", character_target_pack())
      .file("npc/5", character_source_pack())
      .file("sys/2", blank_system_image(512))
      .file("sys/7", blank_system_image(576))
      .chunk(kCharacterDiscChunk, walk_layer_chunk(heights));
  return disc;
}

Bytes wanderer_character_file() {
  CharacterFileSpec spec;
  spec.label = "Wanderer";
  spec.looks = 0x0100;
  spec.anims = {{{1, 0}, {2, 0}}};
  spec.poses = character_poses();
  spec.pieces = {{580, 10, 2, 2, {0x001F, 0x03E0, 0x7C00, 0x7FFF}}};
  return character_file(spec);
}

}  // namespace tw::core::testing
