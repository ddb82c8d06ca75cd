/*
 * Builds one small pack whose actors each stand for one outcome, then takes characters out of it
 * by slot. The first test covers an animated and a still actor; the second walks the refusals and
 * compares code and message in full. Both rely on the slot order laid down in source_pack.
 */
#include "tw-core/save/pack_character.hpp"

#include <gtest/gtest.h>

#include "tw-core/model/anim/pose_block.hpp"
#include "tw-core/model/tmdcodec/tmd_codec.hpp"
#include "tw-core/testing/character_files.hpp"
#include "tw-core/testing/pack_builder.hpp"

namespace tw::core::save {
namespace {

// Slot 2 animated (model 0, pose set 0), slot 3 still (model 1); slots 4 to 8
// each lack something: a model, the model it names, the pose block it names,
// a pose block that reads, animations.
Bytes source_pack() {
  testing::PackSpec spec;
  spec.models = {testing::character_model(), testing::character_model()};
  // Block 1 is eight bytes of 0xEE, which don't parse as poses. Block 2 does parse, but its pose
  // set is empty, so slot 8 gets past the pose check and fails on animations.
  spec.pose_blocks = {testing::character_poses(), Bytes(8, 0xEE), testing::character_poses()};
  spec.pose_sets = {{{1, 2}, {3}}, {{1}}, {}};
  spec.programs = {Bytes{0x00}};
  const auto actor = [](std::uint8_t model, std::uint8_t poses) {
    return testing::PackActor{.model = model, .pose_set = poses, .d = 0x1234'0201, .program = 0, .ladder = {}};
  };
  // An actor's position here is its slot number, so inserting one shifts the cases below. With
  // nine actors, slot 9 is the first that doesn't exist.
  spec.actors = {actor(0, 0), actor(0, 0), actor(0, 0), actor(1, 0xFF), actor(0xFF, 0xFF),
                 actor(7, 0xFF), actor(0, 5),     actor(0, 1),     actor(0, 2)};
  return testing::build_npc_pack(spec).bytes;
}

TEST(PackCharacter, AnActorsLookTakenOut) {
  const Bytes pack = source_pack();
  auto animated = extract_pack_character(pack, 2, "npc/4 · actor 2");
  ASSERT_TRUE(animated.has_value()) << animated.error().message;
  EXPECT_EQ(animated->label, "npc/4 · actor 2");
  // The expected model goes through the same parse and encode, since the extracted bytes need not
  // equal the source bytes.
  EXPECT_EQ(animated->model, model::reencode_tmd(*model::parse_tmd(testing::character_model())));
  EXPECT_EQ(animated->animations, (std::vector<npc::Animation>{{1, 2}, {3}}));
  ASSERT_TRUE(animated->poses.has_value());
  EXPECT_EQ(model::parse_pose_block(*animated->poses), model::parse_pose_block(testing::character_poses()));
  // The low half of the 0x12340201 that each actor carries.
  EXPECT_EQ(animated->flags, 0x0201);

  auto still = extract_pack_character(pack, 3, "");
  ASSERT_TRUE(still.has_value()) << still.error().message;
  EXPECT_FALSE(still->poses.has_value());
  EXPECT_TRUE(still->animations.empty());
}

TEST(PackCharacter, WhatCantBeTakenOut) {
  const Bytes pack = source_pack();
  const std::pair<std::uint32_t, EditError> cases[] = {
      {9, {"ACTOR_UNKNOWN", "The source pack has no actor 9."}},
      {4, {"CHARACTER_NO_MODEL", "Actor 4 has no model to bring."}},
      {5, {"CHARACTER_NO_MODEL", "The source pack has no model 7."}},
      {6, {"CHARACTER_NO_POSES", "The source pack has no pose block 5."}},
      {7, {"POSES_BAD", "The source pose block doesn't parse."}},
      {8, {"CHARACTER_NO_ANIMS", "Pose set 2 has no animations in the source pack."}},
  };
  for (const auto& [slot, error] : cases) {
    SCOPED_TRACE(slot);
    auto got = extract_pack_character(pack, slot, "x");
    ASSERT_FALSE(got.has_value());
    EXPECT_EQ(got.error(), error);
  }
  // Four zero bytes fail at the header, before slot 2 is looked up.
  EXPECT_EQ(extract_pack_character(Bytes(4, 0), 2, "x").error(),
            (EditError{"NPC_BAD_HEADER", "The source pack has no header."}));
}

}  // namespace
}  // namespace tw::core::save
