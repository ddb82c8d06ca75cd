/*
 * Tests freeing and sizing on one small built pack with four models, two pose sets and eight
 * actors. Some cases vary the removed slots and added actors, while others overwrite table entries
 * or the model count in a copy of the bytes to force shared, out-of-range or clamped values. The
 * table starts at byte 8 with four bytes an entry, so entry n is poked at 8 + 4 * n, and entries 4
 * and 5 are the pose sets.
 */
#include "tw-core/npc/freeable_blocks.hpp"

#include <gtest/gtest.h>

#include "tw-core/testing/pack_builder.hpp"

namespace tw::core::npc {
namespace {

using testing::PackActor;

// Models of 40, 64, 100 and 12 bytes, pose blocks of 20 and 28 bytes.
// Slots: 0, 1 the party (model 0, pose set 0); 2, 3 model 1 pose set 1;
// 4, 5 model 2 without pose set; 6 model 3; 7 model 0.
testing::BuiltPack retail_pack() {
  testing::PackSpec spec;
  spec.models = {Bytes(40, 1), Bytes(64, 2), Bytes(100, 3), Bytes(12, 4)};
  spec.pose_blocks = {Bytes(20, 5), Bytes(28, 6)};
  spec.pose_sets = {{{1}}, {{2}}};
  auto actor = [](std::uint8_t model, std::uint8_t pose) {
    PackActor a;
    a.model = model;
    a.pose_set = pose;
    return a;
  };
  // Pose set 0xFF is not below the count of two, so slots 4 to 7 use no pose block. Slot 7
  // therefore shares only the model with the party.
  spec.actors = {actor(0, 0), actor(0, 0), actor(1, 1), actor(1, 1), actor(2, 0xFF), actor(2, 0xFF),
                 actor(3, 0xFF), actor(0, 0xFF)};
  return testing::build_npc_pack(spec);
}

AddedActor copy_of(std::uint32_t source) {
  AddedActor a;
  a.source = source;
  return a;
}

TEST(FreeableBlocks, OnlyBlocksNoKeptActorUses) {
  const auto built = retail_pack();
  const Bytes& retail = built.bytes;
  AddedActor worn = copy_of(2);
  // Character 0 still counts as wearing one, so this copy must not keep the blocks of slot 2.
  worn.character = 0;
  AddedActor hidden = copy_of(2);
  hidden.hidden = true;
  AddedActor spot = copy_of(2);
  spot.spot = true;
  struct Case {
    const char* what;
    std::set<std::uint32_t> removed;
    std::vector<AddedActor> added;
    FreedBlocks expect;
  };
  // Each expected pair lists the freed models first and the freed pose sets second. Models 1 and 2
  // have two users each, so both slots must go before the model is freed.
  const Case cases[] = {
      {"nothing taken out", {}, {}, {}},
      {"two taken-out actors share a model", {2, 3}, {}, {{1}, {1}}},
      {"one of two users taken out", {2}, {}, {}},
      {"a kept actor uses model 2", {2, 3, 4}, {}, {{1}, {1}}},
      {"both users of model 2", {4, 5}, {}, {{2}, {}}},
      {"an added copy keeps its source's blocks", {2, 3}, {copy_of(3)}, {}},
      {"a copy of a kept actor keeps it too", {4}, {copy_of(5)}, {}},
      {"copies wearing a character, hidden copies and spots keep nothing", {2, 3}, {worn, hidden, spot}, {{1}, {1}}},
      {"a copy of a slot past the records", {2, 3}, {copy_of(99)}, {{1}, {1}}},
      {"the party keeps model 0", {7}, {}, {}},
  };
  for (const Case& c : cases) {
    auto got = freeable_character_blocks(retail, c.removed, c.added);
    ASSERT_TRUE(got) << c.what;
    EXPECT_EQ(*got, c.expect) << c.what;
  }
}

// Slot 6 is the only user of model 3, so actor use alone would free it. The shared offset is what
// holds it back while model 2 stays.
TEST(FreeableBlocks, AnEntrySharingAKeptEntrysOffsetIsNotFreeable) {
  auto built = retail_pack();
  Bytes shared_with_kept = built.bytes;
  testing::poke_u32(shared_with_kept, 8 + 4 * 3, built.block_offsets[2]);  // model 3 shares model 2's block
  auto got = freeable_character_blocks(shared_with_kept, {6}, {});
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, FreedBlocks{});
  // Sharing with another candidate is no obstacle.
  got = freeable_character_blocks(shared_with_kept, {4, 5, 6}, {});
  // With slots 4, 5 and 6 gone, models 2 and 3 are both candidates, and no entry outside the
  // candidates starts their common block.
  ASSERT_TRUE(got);
  EXPECT_EQ(*got, (FreedBlocks{{2, 3}, {}}));
  // A model block shared with a kept pose block.
  Bytes shared_with_pose = built.bytes;
  // Offset 4 belongs to pose set 0, which slots 0 and 1 still use, so model 3 must stay although
  // its only actor is removed.
  testing::poke_u32(shared_with_pose, 8 + 4 * 3, built.block_offsets[4]);
  EXPECT_EQ(*freeable_character_blocks(shared_with_pose, {6}, {}), FreedBlocks{});
}

TEST(FreeableBlocks, RetailModelCounts) {
  const auto built = retail_pack();
  EXPECT_EQ(*retail_model_counts(built.bytes), (ModelCounts{4, 2}));
  Bytes more = built.bytes;
  testing::poke_u16(more, built.p, 9);  // more models than table entries
  // The 9 is cut to the six table entries, which leaves no pose sets.
  EXPECT_EQ(*retail_model_counts(more), (ModelCounts{6, 0}));
  const EditError bad{"NPC_BAD_HEADER", "The retail pack has no header."};
  EXPECT_EQ(retail_model_counts(Bytes(10, 0)).error(), bad);
  EXPECT_EQ(freeable_character_blocks(Bytes(10, 0), {}, {}).error(), bad);
  EXPECT_EQ(retail_block_bytes(Bytes(10, 0), {}).error(), bad);
}

TEST(BlockBytes, ExtentsAndSums) {
  const auto built = retail_pack();
  const Bytes& retail = built.bytes;
  auto h = parse_npc_pack_header(retail);
  ASSERT_TRUE(h);
  const auto extents = pack_block_extents(*h, retail);
  ASSERT_EQ(extents.size(), 6u);
  EXPECT_EQ(extents[0], (BlockExtent{built.block_offsets[0], 40}));
  // The last block runs to the pack's end, its zero padding included.
  EXPECT_EQ(extents[5].start + extents[5].size, retail.size());
  // The last pose block holds 28 bytes, so anything above that is padding counted into its extent.
  EXPECT_GT(extents[5].size, 28u);

  EXPECT_EQ(*retail_block_bytes(retail, {}), 0u);
  EXPECT_EQ(*retail_block_bytes(retail, {{1, 2}, {0}}), 64u + 100u + 20u);
  Bytes shared = retail;
  testing::poke_u32(shared, 8 + 4 * 4, built.block_offsets[1]);  // pose set 0 shares model 1's block
  // Both entries now start at the same offset, so the 64 bytes are counted once and the old
  // 20-byte block is not counted.
  EXPECT_EQ(*retail_block_bytes(shared, {{1}, {0}}), 64u);
  // Indexes past the table name no block.
  EXPECT_EQ(*retail_block_bytes(retail, {{200}, {200}}), 0u);
}

TEST(BlockBytes, EntriesAtOrBelowDAndPastTheEndHaveNoExtent) {
  auto built = retail_pack();
  Bytes b = built.bytes;
  testing::poke_u32(b, 8, built.d);                                   // at D
  testing::poke_u32(b, 12, static_cast<std::uint32_t>(b.size()));     // at the end
  testing::poke_u32(b, 16, built.block_offsets[3]);                   // a duplicate
  auto h = parse_npc_pack_header(b);
  ASSERT_TRUE(h);
  // Entries 0 and 1 drop out and entry 2 merges with entry 3, which leaves the offsets of entries
  // 3, 4 and 5.
  EXPECT_EQ(pack_block_extents(*h, b).size(), 3u);
}

}  // namespace
}  // namespace tw::core::npc
