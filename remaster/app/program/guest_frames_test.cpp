// The synthetic disc's frame program on the emulator with the player's own
// hooks: every video frame becomes a tick whose frame holds the game's
// drawing as the takeover recorded it at Dbg_DrawOTag.

#include <gtest/gtest.h>

#include <cstring>

#include "assets/model_record.hpp"
#include "disc_scene.hpp"
#include "guest_run.hpp"
#include "native/draw/lists/scene_lists.hpp"
#include "native/light/frame/frame_lighting.hpp"
#include "native/water/mirror.hpp"
#include "testing/field_scene.hpp"
#include "testing/validated_device.hpp"

namespace tw::remaster {
namespace {

std::array<std::uint8_t, 3> picture_pixel(const takeover::DisplayPicture& p, std::uint32_t x, std::uint32_t y) {
  const std::size_t at = (std::size_t{y} * p.width + x) * 4;
  return {p.rgba[at], p.rgba[at + 1], p.rgba[at + 2]};
}

TEST(GuestFrames, EachFrameIsATickHoldingTheGamesDrawing) {
#ifndef TW_GUEST_PROGRAM
  GTEST_SKIP() << "mipsel-linux-gnu-gcc not found: the disc carries no frame program";
#endif
  auto run = run_guest_ticks(TW_GUEST_DISC, 4);
  ASSERT_TRUE(run.has_value()) << run.error();
  const std::vector<TickMessage>& ticks = run->ticks;
  ASSERT_EQ(ticks.size(), 4u) << "the program made no ticks; pc " << std::hex << run->core.cpu->pc;
  for (std::size_t i = 0; i < run->runner.handler_count; ++i) {
    EXPECT_EQ(run->runner.table.entries[i].guard_mismatches, 0u) << run->runner.entry_names[i];
  }
  const takeover::TakeoverFrame& frame = ticks.back().tick.frame;
  // The four polygons, far to near, with their buckets and words (the last
  // added to a bucket is walked first).
  ASSERT_EQ(frame.packets.size(), 4u);
  const std::vector<std::pair<std::uint32_t, std::uint32_t>> expected{
      {2000, 0x28205080}, {1000, 0x30FF2020}, {1000, 0x2030C0F0}, {10, 0x2AF0F0F0}};
  for (std::size_t i = 0; i < 4; ++i) {
    EXPECT_EQ(frame.packets[i].bucket, expected[i].first) << i;
    EXPECT_EQ(frame.packets[i].words[0], expected[i].second) << i;
  }
  EXPECT_EQ(frame.packets[0].words.size(), 5u);
  EXPECT_EQ(frame.packets[1].words.size(), 6u);
  // None is the world's: the 2D layer draws them all.
  for (const auto& p : frame.packets) EXPECT_EQ(p.flag, 0u) << std::hex << p.address;
  EXPECT_EQ(frame.world_packets, 0u);
  // The drawing environment's background fill and area.
  EXPECT_EQ(frame.background, (std::array<std::uint8_t, 4>{1, 24, 40, 88}));
  EXPECT_EQ(frame.draw_env[2], 0xE3000000u);
  EXPECT_EQ(frame.draw_env[3], 0xE4000000u | 319u | 239u << 10);
  EXPECT_EQ(frame.fresh, 1);
  EXPECT_FALSE(frame.page_changed);
  // One buffer is drawn and shown: at Dbg_DrawOTag it holds the background
  // fill alone, and the table then draws the polygons over it.
  ASSERT_EQ(frame.picture.width, 320u);
  ASSERT_EQ(frame.picture.height, 240u);
  EXPECT_EQ(picture_pixel(frame.picture, 2, 2), (std::array<std::uint8_t, 3>{24, 41, 90}));
  EXPECT_EQ(picture_pixel(frame.picture, 25, 140), (std::array<std::uint8_t, 3>{24, 41, 90}));
  const std::uint16_t* vram = run->core.bus->gpu.vram.get();
  EXPECT_EQ(vram[140 * 1024 + 25], 16u | 10u << 5 | 4u << 10);  // the flat quad
  EXPECT_EQ(vram[2 * 1024 + 2], 3u | 5u << 5 | 11u << 10);      // the fill
  EXPECT_EQ(vram[80 * 1024 + 150], 23u | 20u << 5 | 17u << 10);  // the blended quad over the flat one
}

// The field disc's program: each tick draws chunk 12's three groups, the
// two NPCs, the Knight's two parts and the torch's flame, and the tick
// resolves against the disc's asset set to the chunk and the disc's models.
TEST(GuestFrames, TheFieldTickCapturesAndResolvesTheDiscsChunkAndModels) {
#ifndef TW_FIELD_PROGRAM
  GTEST_SKIP() << "mipsel-linux-gnu-gcc not found: no field disc was written";
#endif
  const testing::FieldScene field = testing::field_scene();
  auto run = run_guest_ticks(TW_FIELD_DISC, testing::kFieldTicks + 1);
  ASSERT_TRUE(run.has_value()) << run.error();
  // It stops ticking after its ticks.
  ASSERT_EQ(run->ticks.size(), testing::kFieldTicks) << "pc " << std::hex << run->core.cpu->pc;
  for (std::size_t i = 0; i < run->runner.handler_count; ++i) {
    EXPECT_EQ(run->runner.table.entries[i].guard_mismatches, 0u) << run->runner.entry_names[i];
  }
  // One tick a frame, each numbered with the frame it ran in.
  for (std::size_t i = 1; i < run->ticks.size(); ++i) {
    EXPECT_EQ(run->ticks[i].tick.capture.frame_number, run->ticks[i - 1].tick.capture.frame_number + 1) << i;
  }
  EXPECT_GT(run->ticks.back().tick.capture.frame_number, 0u);
  const TickMessage& tick = run->ticks.back();
  const scene::CaptureRecord& c = tick.tick.capture;
  EXPECT_EQ(c.display_mode, 0);
  EXPECT_EQ(c.camera, field.camera);
  EXPECT_EQ(c.screen_offset_x, 160);
  EXPECT_EQ(c.screen_offset_y, 120);
  EXPECT_EQ(c.projection_distance, 256);
  ASSERT_EQ(c.chunks.size(), 1u);
  EXPECT_EQ(c.chunks[0].chunk_id, testing::kFieldChunk);
  EXPECT_EQ(c.chunks[0].slot, 0);
  EXPECT_EQ(c.chunks[0].origin, (scene::Vec3i{0, 0, 0}));
  EXPECT_EQ(c.chunks[0].meshes.size(), 3u);
  // The NPCs (kind 0) in their order, then the Knight (the event routine's kind 1) in two parts.
  ASSERT_EQ(c.model_groups.size(), 3u);
  const std::uint16_t owners[3] = {testing::kFieldNpcIds[0], testing::kFieldNpcIds[1], testing::kFieldKnightOwner};
  for (std::size_t g = 0; g < 3; ++g) {
    const scene::ModelGroup& group = c.model_groups[g];
    EXPECT_EQ(group.owner_id, owners[g]) << g;
    EXPECT_EQ(group.kind, g < 2 ? 0 : 1) << g;
    EXPECT_EQ(group.draws.size(), g < 2 ? 1u : 2u) << g;
    EXPECT_EQ(group.position, field.characters.at(owners[g])) << g;
  }
  EXPECT_EQ(c.unattributed_model_draws, 0u);
  ASSERT_EQ(c.torch_flames.size(), 1u);
  EXPECT_EQ(c.torch_flames[0].position, testing::kFieldTorchFlame);

  auto resolved = resolve_disc_tick(TW_FIELD_DISC, tick);
  ASSERT_TRUE(resolved.has_value()) << resolved.error();
  const assets::ResolvedScene& r = resolved->scene.scene;
  for (const assets::ReportLine& line : r.reports) ADD_FAILURE() << line.message;
  ASSERT_EQ(r.scene_draws.size(), 1u);
  EXPECT_EQ(r.scene_draws[0].id, testing::kFieldChunk);
  EXPECT_EQ(r.scene_draws[0].groups, (std::vector<std::uint32_t>{0, 1, 2}));
  ASSERT_EQ(r.character_draws.size(), 3u);
  const char* files[3] = {"npc/0", "npc/1", "knight/0"};
  for (std::size_t k = 0; k < 3; ++k) {
    const assets::CharacterDraw& d = r.character_draws[k];
    EXPECT_EQ(d.owner, owners[k]) << k;
    EXPECT_TRUE(assets::model_origin_label(d.origin).starts_with(files[k])) << assets::model_origin_label(d.origin);
    EXPECT_EQ(d.parts.size(), k < 2 ? 1u : 2u) << k;
  }
}

// Lit, the field's lists carry the torch's lamp and the pond's water at its
// level, and the compositor draws them: the lamp brightens the ground by the
// torch and the water's pass changes the pond.
TEST(GuestFrames, TheFieldIsDrawnLitWithTheTorchsLampAndThePondsMirror) {
#ifndef TW_FIELD_PROGRAM
  GTEST_SKIP() << "mipsel-linux-gnu-gcc not found: no field disc was written";
#endif
  auto run = run_guest_ticks(TW_FIELD_DISC, testing::kFieldTicks);
  ASSERT_TRUE(run.has_value() && !run->ticks.empty()) << "the field program made no tick";
  auto resolved = resolve_disc_tick(TW_FIELD_DISC, run->ticks.back());
  ASSERT_TRUE(resolved.has_value()) << resolved.error();
  assets::AssetSet& set = resolved->loaded.set;
  const play::TickScene& scene = resolved->scene;
  play::LitStores stores;
  draw::LampsContext lamps{stores.cache, stores.water_bytes, stores.shore_records};
  draw::SceneListOptions options;
  options.lamps = &lamps;
  const draw::SceneDrawLists lists = draw::build_scene_draw_lists(scene.tick.capture, scene.scene, set, options);
  std::vector<float> water;
  std::size_t character_corners = 0;
  for (const draw::DrawObject& o : lists.objects) {
    if (o.character != 0) character_corners += o.corners.size();
    for (const draw::SceneCorner& corner : o.corners) {
      if (corner.water != 0) water.push_back(corner.world[1]);
    }
  }
  // The faces turned to the camera of the Knight's two boxes (front and
  // top) and of each NPC's (front, top and the side toward the middle),
  // two triangles a face.
  EXPECT_EQ(character_corners, (2u + 2 + 3 + 3) * 2 * 3);
  // The pond's triangles in the picture are water (of its 16, the one in the
  // near corner lies outside it), all at its level: the mirror's plane.
  EXPECT_EQ(water.size(), 15u * 3);
  const std::optional<float> level = water::frame_water_level(water);
  ASSERT_TRUE(level.has_value());
  EXPECT_NEAR(*level, testing::kFieldWaterLevel, 1);  // the world as the camera's 4.12 rotation gives it back
  const auto lighting = light::frame_lighting(scene.tick.capture, lists);
  ASSERT_TRUE(lighting.has_value());
  ASSERT_FALSE(lighting->lamps.empty()) << "no lamp from the torch";
  // One lamp, over the torch's warm quads, reaching its least.
  ASSERT_EQ(lighting->lamps.size(), 1u);
  const auto& lamp = lighting->lamps[0].position_reach;
  EXPECT_NEAR(lamp[0], testing::kFieldTorchFlame[0], 2);
  EXPECT_NEAR(lamp[1], testing::kFieldTorchFlame[1] + 55 - 64, 2);  // the quads' middle, raised 64
  EXPECT_NEAR(lamp[2], testing::kFieldTorchFlame[2], 2);
  EXPECT_EQ(lamp[3], light::kLampMinReach);

  testing::ValidatedDevice g;
  ASSERT_TRUE(g.device);
  const auto draw_with = [&](play::ViewInputs view) {
    composite::Compositor compositor(g.device);
    play::LitStores lit;
    view.lit = true;
    const play::FramePicture p = play::render_frame(nullptr, scene, 1.0, view, set, compositor, &lit);
    if (!p.rendered) return std::vector<std::uint8_t>{};
    gpu::Buffer staging(g.device, VK_BUFFER_USAGE_TRANSFER_DST_BIT);
    return p.rendered->picture->read_back(staging);
  };
  const auto all = draw_with({});
  const auto no_lamps = draw_with({.lamps = false});
  const auto no_water = draw_with({.water = false});
  ASSERT_EQ(all.size(), 320u * 240 * 4);
  ASSERT_EQ(no_lamps.size(), all.size());
  ASSERT_EQ(no_water.size(), all.size());
  EXPECT_TRUE(g.validation.empty()) << g.validation.front();
  // Pixels that differ inside a row band of the picture.
  const auto differing = [&](const std::vector<std::uint8_t>& other, std::uint32_t y0, std::uint32_t y1) {
    std::uint32_t n = 0;
    for (std::uint32_t y = y0; y < y1; ++y) {
      for (std::uint32_t x = 0; x < 320; ++x) {
        const std::size_t at = (std::size_t{y} * 320 + x) * 4;
        if (std::memcmp(&all[at], &other[at], 3) != 0) ++n;
      }
    }
    return n;
  };
  // The pond fills the picture's lowest rows; the torch stands on the ground above it.
  EXPECT_GT(differing(no_water, 200, 240), 1000u);
  EXPECT_GT(differing(no_lamps, 100, 150), 200u);
}

}  // namespace
}  // namespace tw::remaster
