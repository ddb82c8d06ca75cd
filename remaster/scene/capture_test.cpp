/*
 * Checks the hook table and then fires single hooks over a prepared game memory, reading the
 * results from the capture state. Each test opens a tick with the tick start hook, because draws
 * outside a tick are dropped, and looks at the pending record or, after the tick end hook, at the
 * completed ones. The cases trace how chunk slots, world origins, flame keys, VRAM moves and sky
 * cells are derived from addresses, GTE registers and game tables.
 */
#include "scene/capture.hpp"

#include <gtest/gtest.h>

#include "testing/guest_scene.hpp"

namespace tw::remaster::scene {
namespace {

using testing::GuestScene;

// The values are table indexes, so the order must be that of the entries checked in
// `TheElevenEntries`.
enum Hook : std::uint32_t {
  kTickStart, kTickEnd, kChunk, kChunkMesh, kNpc, kFlames, kModel, kModelSecond, kMove, kSky, kArena
};

// The sine and cosine are rounded: 0.6 * 4096 = 2457.6 gives 2458, and 0.8 * 4096 = 3276.8 gives
// 3277.
FixedTransform rotation_about_y(std::int32_t tx, std::int32_t ty, std::int32_t tz) {
  // cos = 0.6, sin = 0.8 in 4.12.
  return FixedTransform{{tx, ty, tz}, {2458, 0, 3277, 0, 4096, 0, -3277, 0, 2458}};
}

TEST(CaptureHooks, TheElevenEntries) {
  const HookTable table = build_capture_hook_table();
  ASSERT_EQ(table.entries.size(), kCaptureHookCount);
  // The position of an entry is its hook index, so a reordering fails here even if every entry is
  // still present. The three entries without a guard are expected to have none, and the second
  // entry of Model_DrawParts lies eight bytes before the first.
  const std::vector<std::tuple<const char*, std::uint32_t, std::optional<std::uint32_t>>> expected{
      {"tick start", 0x80177E48, 0x0C05ED80},
      {"tick end", 0x80177E50, 0x0C0666BB},
      {"WorldChunk_DrawObjects", 0x801E080C, 0x27BDFFE0},
      {"WorldChunk_DrawObjectMesh", 0x801E090C, 0xACF60204},
      {"Npc_DrawIfVisible", 0x801E9E90, 0x27BDFFB8},
      {"Field_DrawTorchFlames", 0x801EB4AC, 0x27BDFF70},
      {"Model_DrawParts", 0x8019DD70, std::nullopt},
      {"Model_DrawParts (second entry)", 0x8019DD68, std::nullopt},
      {"SetDrawMove", 0x801A8D48, std::nullopt},
      {"func_80133914 (OVR24 sky cell)", 0x80133914, 0x27BDFFD8},
      {"FUN_8014c97c (OVR03 lit arena)", 0x8014C97C, 0x18E0017E},
  };
  for (std::size_t i = 0; i < expected.size(); ++i) {
    SCOPED_TRACE(i);
    EXPECT_EQ(table.entries[i].name, std::get<0>(expected[i]));
    EXPECT_EQ(table.entries[i].address, std::get<1>(expected[i]));
    EXPECT_EQ(table.entries[i].guard, std::get<2>(expected[i]));
    EXPECT_FALSE(table.entries[i].replaces_function);
  }
}

TEST(CaptureTicks, OpenCloseDiscardAndDrawsOutsideATick) {
  GuestScene g;
  CaptureState s = new_capture_state();
  g.put_u32(0x1F8000EC, 0xA1B2C3D4);
  g.put_u16(0x1F8000E8, 346);
  g.put_u8(0x1F800043, 7);
  g.put_u32(0x801CE80C, 1);
  g.put_u32(0x801D732C, 2);
  g.put_u32(0x801FDAEC, 3);
  g.put_u8(0x80146600, 0x42);
  // The argument is the start of chunk slot 0, so the chunk hook would record a draw if a tick
  // were open. That makes the empty results below meaningful.
  g.set_call(0x80000000, {0x80010000, 0, 0, 0});

  EXPECT_EQ(g.fire(s, kTickEnd).action, HookAction::Continue);  // an end without a start
  g.fire(s, kChunk);                                             // a draw outside a tick
  EXPECT_FALSE(s.pending);
  EXPECT_TRUE(s.completed.empty());

  // Frame 10 belongs to the tick that is lost. The completed records carry 11 and 12, while their
  // tick indexes are 0 and 1: a discarded tick uses up no index.
  s.frame_number = 10;
  g.fire(s, kTickStart);
  s.frame_number = 11;
  g.fire(s, kTickStart);  // the first tick never ended: lost
  g.fire(s, kTickEnd);
  g.fire(s, kChunk);      // after the end: nothing
  s.frame_number = 12;
  g.fire(s, kTickStart);
  g.fire(s, kTickEnd);

  ASSERT_EQ(s.completed.size(), 2u);
  EXPECT_EQ(s.ticks_completed, 2u);
  const CaptureRecord& first = s.completed[0];
  EXPECT_EQ(first.tick_index, 0u);
  EXPECT_EQ(first.frame_number, 11u);
  EXPECT_EQ(s.completed[1].tick_index, 1u);
  EXPECT_EQ(s.completed[1].frame_number, 12u);
  // The draw fired after the tick end was not added to the record that had just closed.
  EXPECT_TRUE(first.chunks.empty());
  EXPECT_EQ(first.display_mode, 2);
  EXPECT_EQ(first.gte_captured, 0u);
  EXPECT_EQ(first.tick_start_word, 0xA1B2C3D4u);
  EXPECT_EQ(first.area_word, 346);
  EXPECT_EQ(first.tick_start_byte, 7);
  EXPECT_EQ(first.tick_end_words, (std::array<std::uint32_t, 3>{1, 2, 3}));
  ASSERT_EQ(first.actor_table.size(), kActorTableBytes);
  EXPECT_EQ(first.actor_table[0], 0x42);
}

TEST(CaptureWorld, ChunkSlotsOriginsAndProjection) {
  const FixedTransform camera = rotation_about_y(100, -50, 9000);
  struct Case {
    std::uint32_t argument;
    std::optional<std::uint8_t> slot;
    FixedTransform gte;
    Vec3i origin;
  };
  const FixedTransform far{{0, 0, 0}, {}};
  // Four slots of 0x2E000 bytes start at 0x80010000, so slot 1 starts at 0x8003E000 and slot 3
  // ends at 0x800C7FFF. The third case is the last word of slot 3, given without segment bits; the
  // last two lie just outside either end. Each accepted case sets the GTE translation to the
  // camera's image of one candidate origin, which that candidate then explains exactly.
  const std::vector<Case> cases{
      {0x80010000, 0, FixedTransform{transform_point_fixed(camera, {2048, 0, -4096}), {}}, {2048, 0, -4096}},
      {0x8003E000, 1, FixedTransform{transform_point_fixed(camera, {11, 22, 33}), {}}, {11, 22, 33}},
      {0x000C7FFC, 3, FixedTransform{transform_point_fixed(camera, {-2048, 0, 4096}), {}}, {-2048, 0, 4096}},
      {0x800C8000, std::nullopt, far, {}},
      {0x8000FFFC, std::nullopt, far, {}},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.argument);
    GuestScene g;
    CaptureState s;
    g.put_matrix(0x1F800098, camera);
    g.put_u8(0x1F80004C, 1);
    g.set_projection(160, -120, 0x150);
    // Chunk ids are 16-bit words indexed by slot, so slot 3 reads 403.
    for (std::uint16_t k = 0; k < 4; ++k) g.put_u16(0x801CE800 + 2 * k, static_cast<std::uint16_t>(400 + k));
    // These three words are themselves a candidate origin, the one the second case must find.
    g.put_u32(0x8017544C, 11);
    g.put_u32(0x80175450, 22);
    g.put_u32(0x80175454, 33);
    g.set_gte_transform(c.gte);
    g.fire(s, kTickStart);
    g.set_call(0x80000000, {c.argument});
    g.fire(s, kChunk);
    const CaptureRecord& r = *s.pending;
    // An address outside the slots also leaves the projection untaken, hence mode 2.
    if (!c.slot) {
      EXPECT_TRUE(r.chunks.empty());
      EXPECT_EQ(r.display_mode, 2);
      continue;
    }
    ASSERT_EQ(r.chunks.size(), 1u);
    EXPECT_EQ(r.chunks[0].slot, *c.slot);
    EXPECT_EQ(r.chunks[0].chunk_id, 400 + *c.slot);
    EXPECT_EQ(r.chunks[0].origin, c.origin);
    EXPECT_EQ(r.chunks[0].transform, c.gte);
    EXPECT_EQ(r.camera, camera);
    EXPECT_EQ(r.display_mode, 1);
    EXPECT_EQ(r.screen_offset_x, 160);
    EXPECT_EQ(r.screen_offset_y, -120);
    EXPECT_EQ(r.projection_distance, 0x150);
  }
}

TEST(CaptureWorld, EquallyNearCandidatesKeepTheFirstAndMeshesNeedTheirCaller) {
  GuestScene g;
  CaptureState s;
  // A zero rotation sends every candidate to {5, 6, 7}, which is also the GTE's translation. All
  // are equally near, and the expected origin shows that a tie keeps the first, {0, 0, 0}.
  g.put_matrix(0x1F800098, FixedTransform{{5, 6, 7}, {}});  // every candidate lands on the translation
  g.set_gte_transform(FixedTransform{{5, 6, 7}, {}});
  g.fire(s, kTickStart);
  g.set_call(0x80000000, {0x8003E000 + 0x100});
  g.fire(s, kChunk);
  ASSERT_EQ(s.pending->chunks.size(), 1u);
  EXPECT_EQ(s.pending->chunks[0].origin, (Vec3i{0, 0, 0}));
  EXPECT_EQ(s.pending->display_mode, 0);  // the width byte is 0

  g.set_call(0x801E080C, {0x8003E000 + 0x180, 0x00123456});  // returns to the routine's first byte
  g.fire(s, kChunkMesh);
  EXPECT_TRUE(s.pending->chunks[0].meshes.empty());
  // This return address is 0x100 bytes into the routine and is accepted. The group address comes
  // without segment bits and is stored as 0x8003E180, 0x180 past the start of slot 1; the second
  // argument likewise becomes 0x80123456.
  g.set_call(0x801E090C, {0x0003E000 + 0x180, 0x00123456});
  g.fire(s, kChunkMesh);
  ASSERT_EQ(s.pending->chunks[0].meshes.size(), 1u);
  EXPECT_EQ(s.pending->chunks[0].meshes[0], (ChunkMesh{0x180, s.pending->chunks[0].chunk_id, 0, 0x8003E180, 0x80123456}));
}

TEST(CaptureEffects, FlameGenerationsAndVramMoves) {
  GuestScene g;
  CaptureState s;
  // The middle record is skipped because its last field is not 5, but indexes still count it. The
  // second flame therefore has index 2 and, in generation 1, key 0x10002.
  const std::vector<GuestScene::FlameRecord> table{{1, 2, 3, 5}, {4, 5, 6, 4}, {-7, 8, -9, 5}};
  g.put_flame_table(0x80100000, table, 3);
  g.fire(s, kTickStart);
  g.fire(s, kFlames);
  ASSERT_EQ(s.pending->torch_flames.size(), 2u);
  EXPECT_EQ(s.pending->torch_flames[0], (TorchFlame{0x10000, 0, {1, 2, 3}}));
  EXPECT_EQ(s.pending->torch_flames[1], (TorchFlame{0x10002, 2, {-7, 8, -9}}));
  // The flames are appended again although the table is unchanged, so the record now holds four;
  // only the generation stays.
  g.fire(s, kFlames);  // the same table: the same keys
  EXPECT_EQ(s.pending->torch_flames[2].key, 0x10000u);
  g.put_flame_table(0x80100100, table, 3);  // the same table elsewhere: a new generation
  g.fire(s, kFlames);
  EXPECT_EQ(s.pending->torch_flames[4].key, 0x20000u);
  g.put_flame_table(0x80100200, {}, 0);  // no records: a new generation, no flames
  g.fire(s, kFlames);
  EXPECT_EQ(s.pending->torch_flames.size(), 6u);
  EXPECT_EQ(s.flame_generation, 3u);
  // At most 1024 flames are taken from one firing. This table is also new, which raises the
  // generation to 4.
  std::vector<GuestScene::FlameRecord> many(1100);
  g.put_flame_table(0x80110000, many, 1100);
  g.fire(s, kFlames);
  EXPECT_EQ(s.pending->torch_flames.size(), 6u + 1024u);

  // With both words cleared the hook stops before it touches the generation, which stays at 4.
  g.put_u32(0x80000000, 0);  // no table: nothing
  g.put_u32(0x801FD638, 0);
  g.fire(s, kFlames);
  EXPECT_EQ(s.flame_generation, 4u);

  // The source rectangle is signed, so 0xFFF0 is -16. The destination keeps only the low half of
  // each argument: 0x12345 gives 0x2345.
  g.put_u16(0x80120000, 0xFFF0);
  g.put_u16(0x80120002, 16);
  g.put_u16(0x80120004, 64);
  g.put_u16(0x80120006, 32);
  g.set_call(0x80000000, {0, 0x80120000, 0x12345, 0xFFFF0200});
  g.fire(s, kMove);
  ASSERT_EQ(s.pending->vram_moves.size(), 1u);
  EXPECT_EQ(s.pending->vram_moves[0], (VramMove{{-16, 16, 64, 32}, 0x2345, 0x0200}));
}

TEST(CaptureSky, CellMatchesAndTheGteStateOncePerTick) {
  GuestScene g;
  CaptureState s;
  const FixedTransform camera = rotation_about_y(0, 0, 0);
  g.put_matrix(0x1F800098, camera);
  // Offset k is 100 * k, and z is negated: indexes 3 and 5 mean {300, 0, -500}.
  for (std::uint32_t k = 0; k < 32; ++k) g.put_u16(0x80135048 + 2 * k, static_cast<std::uint16_t>(100 * k));
  // Cells: number 7 with indexes 3 and 5, number 9 with indexes 40 and 2.
  g.put_u16(0x801351E0, 7);
  g.put_u8(0x801351E2, 3);
  g.put_u8(0x801351E3, 5);
  g.put_u16(0x801351E4, 9);
  g.put_u8(0x801351E6, 40);
  g.put_u8(0x801351E7, 2);
  // The other 23 cells get a number that is neither 7 nor 9, so they cannot lead to the two groups
  // placed below.
  for (std::uint32_t e = 2; e < 25; ++e) g.put_u16(0x801351E0 + 4 * e, 0x3FF);
  // A cell's number finds its group address at 0x8001000C + 16 * number: 0x8001007C for cell 7.
  g.put_u32(0x8001000C + 16 * 7, 0x80170000);
  g.put_u32(0x8001000C + 16 * 9, 0x80180000);
  // The sky vertex overlaps entries 8 to 10 of the offset table, so it has to be written after the
  // loop above. No cell here uses those entries.
  g.put_u16(0x80135058, 0x1111);
  g.put_u16(0x8013505A, 0x2222);
  g.put_u16(0x8013505C, 0x3333);
  g.set_gte_control(28, 0xABCD);
  g.fire(s, kTickStart);

  g.set_gte_transform(FixedTransform{transform_point_fixed(camera, {300, 0, -500}), {}});
  g.set_call(0x80000000, {0x80170000, 0x80171000});
  g.fire(s, kSky);
  // The register changes between the sky calls, so a second capture in the same tick would show 0
  // instead of 0xABCD.
  g.set_gte_control(28, 0);
  g.set_gte_transform(FixedTransform{transform_point_fixed(camera, {0, 0, -200}), {}});
  g.set_call(0x80000000, {0x80180000, 0x80181000});
  g.fire(s, kSky);  // index 40 reads 0 for x; matches
  g.set_call(0x80000000, {0x80190000, 0x80191000});
  // An unmatched group still yields a sky cell draw, with the number and both indexes left at
  // their no-match values.
  g.fire(s, kSky);  // no cell holds this group

  const CaptureRecord& r = *s.pending;
  ASSERT_EQ(r.sky_cells.size(), 3u);
  EXPECT_EQ(r.sky_cells[0].cell_number, 7);
  EXPECT_EQ(r.sky_cells[0].offset, (Vec3i{300, 0, -500}));
  EXPECT_EQ(r.sky_cells[0].offset_x_index, 3);
  EXPECT_EQ(r.sky_cells[0].pool_address, 0x80171000u);
  EXPECT_EQ(r.sky_cells[1].cell_number, 9);
  EXPECT_EQ(r.sky_cells[1].offset, (Vec3i{0, 0, -200}));
  EXPECT_EQ(r.sky_cells[2].cell_number, 0xFFFF);
  EXPECT_EQ(r.sky_cells[2].offset_x_index, 0xFF);
  EXPECT_EQ(r.sky_cells[2].offset_z_index, 0xFF);
  EXPECT_EQ(r.gte_captured, 1u);
  EXPECT_EQ(r.gte_control[28], 0xABCDu);  // from the first call
  // Two 16-bit values are read as one little-endian word, so the one at the lower address is the
  // low half.
  EXPECT_EQ(r.sky_vertex_xy, 0x22221111u);
  EXPECT_EQ(r.sky_vertex_z, 0x3333);
}

}  // namespace
}  // namespace tw::remaster::scene
