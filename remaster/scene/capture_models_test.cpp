/*
 * Fires the model hooks over a prepared game memory and checks which owner each return address
 * yields and what the recorded draw holds. `ModelScene` opens a tick and supplies one two-vertex
 * part; each test then changes memory, the caller or the hook and reads the pending record. The
 * cases cover all six owner kinds, grouping, the vertex limit, empty parts, the arena lamp and the
 * guard words.
 */
#include <gtest/gtest.h>

#include "scene/capture.hpp"
#include "testing/guest_scene.hpp"

namespace tw::remaster::scene {
namespace {

using testing::GuestScene;

// These are positions in the capture's hook table, so they must follow its order.
constexpr std::uint32_t kModelHook = 6;
constexpr std::uint32_t kArenaHook = 10;
constexpr std::uint32_t kNpcHook = 4;
constexpr std::uint32_t kPart = 0x80150000;
constexpr std::uint32_t kVertices = 0x80151000;

// The constructor fires hook 0 last, which creates the pending record that the draws are added to.
struct ModelScene {
  GuestScene g;
  CaptureState s;
  ModelScene() {
    g.put_capture_guards();
    g.put_part_record(kPart, kVertices, 2);
    const ShortVector v[2] = {{1, -2, 3}, {-4, 5, -6}};
    g.put_short_vectors(kVertices, v);
    // The x translation needs more than 16 bits, so the position tests can see it cut to 0x2345.
    g.put_matrix(0x1F80011C, FixedTransform{{0x12345, -2, 7}, {4096, 0, 0, 0, 4096, 0, 0, 0, 4096}});
    g.fire(s, 0);
  }
  // Valid only while a tick is open, since it dereferences the pending record.
  CaptureRecord& record() { return *s.pending; }
  void draw(std::uint32_t ra, std::uint32_t hook = kModelHook, std::uint32_t part = kPart) {
    g.set_call(ra, {part});
    g.fire(s, hook);
  }
};

TEST(CaptureModels, OwnersByCaller) {
  struct Case {
    const char* what;
    std::uint32_t ra;
    std::uint8_t kind;
    std::uint16_t owner_id;
    std::uint32_t owner_record;
    std::uint32_t tmd_address;
  };
  // Accepted return addresses run from start + 1 to start + size, so the flickering actor and the
  // battle scene use the last one accepted. Owner id 22 is (0x80146AD0 - 0x80146600) / 56.
  const std::vector<Case> cases{
      {"an approaching event actor", 0x801E249C + 0x40, 1, 22, 0x80146AD0, 0x80160000},
      {"a flickering event actor", 0x801E2A3C + 0x180, 2, 2, 0x80146670, 0x80161000},
      {"the overlay-24 caller", 0x80132074 + 8, 3, 0x0100, 0x801350C0, 0x80162000},
      {"a battle actor in slot 2", 0x80144B48 + 4, 4, 0x0202, 0x80010000 + 2 * 0x40C, 0},
      {"the battle scene", 0x8014B4A4 + 0x14D8, 5, 0x02FF, 0, 0},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ModelScene m;
    m.g.put_u16(0x80146AD0, 11);
    m.g.put_u16(0x80146AD2, 12);
    m.g.put_u16(0x80146AD4, 13);
    // Byte 22 of an actor record selects a word of the table at 0x801FD688: model 1 reads offset 4
    // and model 3 reads offset 12. The stored addresses use other segments, and both must come out
    // as 0x80-based.
    m.g.put_u8(0x80146AD0 + 22, 1);
    m.g.put_u8(0x80146670 + 22, 3);
    m.g.put_u32(0x801FD688 + 4, 0x00160000);
    m.g.put_u32(0x801FD688 + 12, 0xA0161000);
    m.g.put_u32(0x801FD690, 0x00162000);  // (also the overlay-24 model word)
    m.g.put_u32(0x80010400 + 2 * 0x40C, 0xA0150000);  // slot 2 holds the part, in another segment
    m.draw(c.ra);
    const CaptureRecord& r = m.record();
    ASSERT_EQ(r.model_groups.size(), 1u);
    EXPECT_EQ(r.unattributed_model_draws, 0u);
    const ModelGroup& grp = r.model_groups[0];
    EXPECT_EQ(grp.kind, c.kind);
    EXPECT_EQ(grp.owner_id, c.owner_id);
    EXPECT_EQ(grp.owner_record, c.owner_record);
    EXPECT_EQ(grp.tmd_address, c.kind == 3 ? 0x80162000u : c.tmd_address);
    ASSERT_EQ(grp.draws.size(), 1u);
    const ModelPartDraw& d = grp.draws[0];
    EXPECT_EQ(d.vertices, (std::vector<ShortVector>{{1, -2, 3}, {-4, 5, -6}}));
    EXPECT_EQ(d.part_record, kPart);
    EXPECT_EQ(d.lit, c.kind >= 4 ? 1u : 0u);
    if (c.kind == 1) {
      EXPECT_EQ(grp.position, (Vec3s{11, 12, 13}));
    }
    if (c.kind == 3 || c.kind == 5) {
      // Kinds 3 and 5 take their position from the matrix at 0x1F80011C, not from an owner record.
      EXPECT_EQ(grp.position, (Vec3s{0x2345, -2, 7}));
    }
    // Only the battle callers capture a projection during a model draw; otherwise the mode keeps
    // its initial 2.
    EXPECT_EQ(r.display_mode, c.kind >= 4 ? 0 : 2);
  }
}

TEST(CaptureModels, NpcGroupsAndUnattributedDraws) {
  ModelScene m;
  const std::uint32_t inside_npc = 0x801E9E90 + 0x100;
  m.draw(inside_npc);  // no NPC noted yet
  EXPECT_EQ(m.record().unattributed_model_draws, 1u);
  m.draw(0x80180000);  // a main-executable caller
  EXPECT_EQ(m.record().unattributed_model_draws, 2u);
  // Two draws for id 5 share a group and id 6 opens another, so three draws give two groups.
  for (std::uint32_t id : {5u, 5u, 6u}) {
    // The id argument has a bit above its low 16, yet the expected ids are 5 and 6: only the low
    // half counts.
    m.g.set_call(0x80000000, {0x80146700, 0x10000 | id, 0x00170000});
    m.g.fire(m.s, kNpcHook);
    m.draw(inside_npc);
  }
  const CaptureRecord& r = m.record();
  ASSERT_EQ(r.model_groups.size(), 2u);
  EXPECT_EQ(r.model_groups[0].owner_id, 5);
  EXPECT_EQ(r.model_groups[0].draws.size(), 2u);
  EXPECT_EQ(r.model_groups[0].tmd_address, 0x80170000u);
  EXPECT_EQ(r.model_groups[1].owner_id, 6);
  EXPECT_EQ(r.model_groups[1].kind, 0);
  // This replaces the pending record, so `r` and its groups must not be read afterwards.
  m.g.fire(m.s, 0);  // a new tick forgets the NPC
  EXPECT_EQ(m.s.npc_valid, 0u);
}

TEST(CaptureModels, BattleCaptureWithoutASlotVerticesAndEmptyParts) {
  {
    SCOPED_TRACE("a battle draw matching no slot still fills the camera and lighting");
    ModelScene m;
    m.g.put_u8(0x1F80004C, 1);  // a wide display, which the battle capture ignores
    m.g.put_matrix(0x1F800098, FixedTransform{{1, 2, 3}, {4096}});
    // The expected lighting combines this matrix's rotation with both the translation and the
    // rotation of the one at 0x8014E320.
    m.g.put_matrix(0x8014E440, FixedTransform{{}, {1, 2, 3, 4, 5, 6, 7, 8, 9}});
    m.g.put_matrix(0x8014E320, FixedTransform{{10, 20, 30}, {9, 8, 7, 6, 5, 4, 3, 2, 1}});
    m.g.set_projection(160, 112, 300);
    m.draw(0x80144B48 + 4);
    const CaptureRecord& r = m.record();
    EXPECT_TRUE(r.model_groups.empty());
    EXPECT_EQ(r.unattributed_model_draws, 1u);
    EXPECT_EQ(r.display_mode, 0);
    EXPECT_EQ(r.camera, (FixedTransform{{1, 2, 3}, {4096}}));
    EXPECT_EQ(r.screen_offset_y, 112);
    EXPECT_EQ(r.arena_lighting_valid, 1u);
    EXPECT_EQ(r.arena_lighting,
              (GteLighting{{10, 20, 30}, {1, 2, 3, 4, 5, 6, 7, 8, 9}, {9, 8, 7, 6, 5, 4, 3, 2, 1}}));
  }
  {
    SCOPED_TRACE("4097 vertices are not read; 4096 are");
    ModelScene m;
    m.g.put_part_record(kPart, kVertices, 4097);
    m.draw(0x8014B4A4 + 4);
    // Only the count changes between the draws. Both land in the battle scene's single group, the
    // first without vertices.
    m.g.put_part_record(kPart, kVertices, 4096);
    m.draw(0x8014B4A4 + 4);
    ASSERT_EQ(m.record().model_groups.size(), 1u);
    EXPECT_TRUE(m.record().model_groups[0].draws[0].vertices.empty());
    EXPECT_EQ(m.record().model_groups[0].draws[1].vertices.size(), 4096u);
  }
  {
    SCOPED_TRACE("a part with nothing to draw changes nothing");
    ModelScene m;
    m.g.put_part_record(kPart, kVertices, 2, true);
    // The owner is sought before the part is found empty, so this draw counts as unattributed. The
    // next one has an owner and is dropped without being counted.
    m.draw(0x80180000);
    m.draw(0x8014B4A4 + 4);
    EXPECT_EQ(m.record().unattributed_model_draws, 1u);  // only the unknown caller
    EXPECT_TRUE(m.record().model_groups.empty());
    EXPECT_EQ(m.record().arena_lighting_valid, 1u);  // the battle capture ran first
  }
  {
    SCOPED_TRACE("the arena routine carries its lamp");
    ModelScene m;
    // Little-endian fields: F6 FF is -10, and the word at byte 8 is 0x1000. Bytes 6, 7 and 15 are
    // not captured.
    const std::uint8_t lamp[16] = {0xF6, 0xFF, 2, 0, 3, 0, 0, 0, 0x00, 0x10, 0, 0, 200, 150, 100, 0};
    m.g.put_bytes(0x8014E540, lamp);
    m.draw(0x8014B4A4 + 4, kArenaHook);
    const ModelPartDraw& d = m.record().model_groups.at(0).draws.at(0);
    EXPECT_EQ(d.variant, 2);
    EXPECT_EQ(d.has_lamp, 1u);
    EXPECT_EQ(d.lamp_offset, (Vec3s{-10, 2, 3}));
    EXPECT_EQ(d.lamp_radius, 0x1000);
    EXPECT_EQ(d.lamp_colour, (std::array<std::uint8_t, 3>{200, 150, 100}));
  }
}

TEST(CaptureModels, InsideCaptureRoutineAndGuards) {
  struct Case {
    std::uint32_t ra;
    bool inside;
  };
  GuestScene g;
  g.put_capture_guards();
  // `inside_capture_routine` requires this opening word before it accepts a return into the NPC
  // routine.
  g.put_u32(0x801E9E90, 0x27BDFFB8);
  // A return to the first byte of a routine is outside its range, while start + size is still
  // inside. The kind 3 caller is false although its draws do get an owner.
  const std::vector<Case> cases{
      {0x801E9E90 + 4, true}, {0x801E9E90, false},        {0x801E249C + 0x41C, true}, {0x801E2A3C + 1, true},
      {0x80144B48 + 0xC88, true}, {0x8014B4A4 + 8, true}, {0x80132074 + 8, false},   {0x80180000, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.ra);
    g.set_call(c.ra);
    EXPECT_EQ(g.with_context(6, [](HookContext& ctx) { return inside_capture_routine(ctx); }), c.inside);
  }
  // The return address still matches; only the changed opening word makes the answer none.
  g.put_u32(0x801E2A3C, 0);  // another overlay is loaded there
  g.set_call(0x801E2A3C + 1);
  EXPECT_FALSE(g.with_context(6, [](HookContext& ctx) { return event_actor_caller(ctx).has_value(); }));
  // With 346 here the same routine means actor 3 instead of actor 22.
  g.put_u32(0x1F8000E8, 346);
  g.set_call(0x801E249C + 1);
  const auto actor = g.with_context(6, [](HookContext& ctx) { return event_actor_caller(ctx); });
  ASSERT_TRUE(actor);
  EXPECT_EQ(actor->second, 0x801466A8u);
}

}  // namespace
}  // namespace tw::remaster::scene
