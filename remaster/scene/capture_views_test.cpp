#include "scene/capture_views.hpp"

#include <gtest/gtest.h>

#include "testing/guest_scene.hpp"

namespace tw::remaster::scene {
namespace {

using testing::GuestScene;

// The capture table's entries this test fires.
constexpr std::uint32_t kViewsTickStart = 0, kViewsTickEnd = 1, kViewsChunk = 2;

// One tick drawing slot 1 ahead of the camera, slot 0 under it and slot 1
// again, with the three tick-end words and a battle-free mode byte.
CaptureRecord captured_tick(std::uint8_t mode_byte) {
  GuestScene g;
  CaptureState s = new_capture_state();
  const FixedTransform camera{{100, -50, 9000}, {4096, 0, 0, 0, 4096, 0, 0, 0, 4096}};
  g.put_matrix(0x1F800098, camera);
  g.put_u16(0x1F8000E8, 77);
  g.put_u8(0x1F800043, mode_byte);
  for (std::uint16_t k = 0; k < 4; ++k) g.put_u16(0x801CE800 + 2 * k, static_cast<std::uint16_t>(400 + k));
  g.put_u32(0x801CE80C, 40);          // actor count
  g.put_u32(0x801D732C, 0x00000006);  // mode word: crowd bit set
  g.put_u32(0x801FDAEC, 9);           // hold word
  g.fire(s, kViewsTickStart);
  const std::vector<std::pair<std::uint32_t, Vec3i>> draws{
      {0x8003E000, {2048, 0, -4096}}, {0x80010000, {0, 0, 0}}, {0x8003E000, {2048, 0, -4096}}};
  for (const auto& [argument, origin] : draws) {
    g.set_gte_transform(FixedTransform{transform_point_fixed(camera, origin), {}});
    g.set_call(0x80000000, {argument});
    g.fire(s, kViewsChunk);
  }
  g.fire(s, kViewsTickEnd);
  EXPECT_EQ(s.completed.size(), 1u);
  return s.completed.at(0);
}

TEST(CaptureViews, WhatTheCrowdAndWideViewReadOfACapturedTick) {
  const CaptureRecord r = captured_tick(0);
  const std::vector<LoadedChunk> loaded = loaded_chunks(r);
  ASSERT_EQ(loaded.size(), 2u);  // slot 1 drawn twice counts once
  EXPECT_EQ(loaded[0].id, 401);
  EXPECT_EQ(loaded[0].offset, (FixedPoint3{2048, 0, -4096}));
  EXPECT_EQ(loaded[0].transform, r.chunks[0].transform);
  EXPECT_EQ(loaded[1].id, 400);
  EXPECT_EQ(loaded[1].offset, (FixedPoint3{0, 0, 0}));
  EXPECT_EQ(camera_chunk_id(r), 400);  // the chunk at offset 0, not the area word
  EXPECT_EQ(camera_chunk_state(r), 0);
  EXPECT_EQ(actor_count(r), 40u);
  EXPECT_EQ(mode_word(r) & kCrowdAllowedBit, kCrowdAllowedBit);
  EXPECT_EQ(hold_word(r), 9u);
  EXPECT_EQ(camera_chunk_state(captured_tick(2)), 2);  // a battle
}

TEST(CaptureViews, CameraChunkFallsBackToTheAreaAndCharactersAreTheModelGroups) {
  CaptureRecord r;
  r.area_word = 346;
  EXPECT_EQ(camera_chunk_id(r), 346);
  ChunkDraw ahead;
  ahead.origin = {-2048, 0, 4096};
  ahead.chunk_id = 12;
  r.chunks.push_back(ahead);
  EXPECT_EQ(camera_chunk_id(r), 346);

  for (const CharacterEntry& c : {CharacterEntry{3, -5, 6, -7}, CharacterEntry{0xFFFF, 32767, -32768, 0}}) {
    ModelGroup group;
    group.owner_id = c.id;
    group.position = {c.x, c.y, c.z};
    r.model_groups.push_back(group);
  }
  EXPECT_EQ(character_list(r),
            (std::vector<CharacterEntry>{{3, -5, 6, -7}, {0xFFFF, 32767, -32768, 0}}));
  EXPECT_TRUE(character_list(CaptureRecord{}).empty());
}

}  // namespace
}  // namespace tw::remaster::scene
