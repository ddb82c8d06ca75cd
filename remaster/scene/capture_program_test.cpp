// The tick program run on the emulated CPU gives the same capture records
// as the capture's handler fired directly over the same game memory.

#include <gtest/gtest.h>

#include "emulator-core/cpu/step.hpp"
#include "scene/capture.hpp"
#include "testing/guest_scene.hpp"

namespace tw::remaster::scene {
namespace {

using testing::GuestScene;

#ifdef TW_REMASTER_GUEST_DIR
const std::string kProgram = std::string(TW_REMASTER_GUEST_DIR) + "/capture_ticks.elf";

// Both scenes need identical data, since whole records are compared later. A failed ASSERT leaves
// only this helper, not the test that called it.
void put_tick_data(GuestScene& g) {
  ASSERT_TRUE(g.load_elf(kProgram)) << kProgram;
  g.put_matrix(0x1F800098, FixedTransform{{100, -200, 3000}, {4096, 0, 0, 0, 4096, 0, 0, 0, 4096}});
  g.put_matrix(0x1F80011C, FixedTransform{{1, 2, 3}, {2048, 0, 0, 0, 2048, 0, 0, 0, 2048}});
  // This width byte gives the display mode 1 expected below.
  g.put_u8(0x1F80004C, 1);
  g.put_u32(0x1F8000EC, 0xC0FFEE);
  g.put_u16(0x1F8000E8, 57);
  g.put_u16(0x801CE800, 401);
  g.put_part_record(0x80150000, 0x80151000, 2);
  const ShortVector v[2] = {{10, 20, 30}, {-1, -2, -3}};
  g.put_short_vectors(0x80151000, v);
  // Only records whose last field is 5 become flames, hence two per tick from three records.
  const std::vector<GuestScene::FlameRecord> flames{{1, 2, 3, 5}, {0, 0, 0, 4}, {7, 8, 9, 5}};
  g.put_flame_table(0x80100000, flames, 3);
  g.put_u16(0x80120000, 64);
  g.put_u16(0x80120002, 256);
  g.put_u16(0x80120004, 16);
  g.put_u16(0x80120006, 16);
  g.put_u8(0x80146600, 0x99);
  g.set_projection(160, 120, 320);
  g.set_gte_transform(FixedTransform{{100, -200, 3000}, {4096, 0, 0, 0, 4096, 0, 0, 0, 4096}});
}

TEST(CaptureProgram, TheCpuGivesTheRecordsOfDirectFirings) {
  GuestScene run;
  put_tick_data(run);
  CaptureState on_cpu;
  // The frame number is copied into each record, so both states must start with the same one.
  on_cpu.frame_number = 7;
  HookTable table = build_capture_hook_table();
  // The vector holds copies of one lambda, but each captures `on_cpu` by reference, so all eleven
  // hooks feed the same state.
  std::vector<HookHandler> handlers(kCaptureHookCount,
                                    [&](HookContext& ctx) { return capture_hook(on_cpu, ctx); });
  install_hook_addresses(table, run.cpu());
  run.bus().limits.batching = true;  // one frame of a million instructions
  (void)corvane::cpu_run_frame(run.cpu(), run.bus(), table, handlers);
  // Register 16 must reach zero for the three ticks to count as finished; otherwise the hit counts
  // below would describe a partial run.
  EXPECT_EQ(run.cpu().regs[16], 0u) << "the program's three ticks did not finish; pc " << std::hex << run.cpu().pc;
  for (std::size_t i = 0; i < kCaptureHookCount; ++i) {
    SCOPED_TRACE(table.entries[i].name);
    EXPECT_EQ(table.entries[i].guard_mismatches, 0u);
    const bool called = i != 7 && i != 10;  // the second entry and the arena routine are not called
    EXPECT_EQ(table.entries[i].hits, called ? 3u : 0u);
  }

  GuestScene direct;
  put_tick_data(direct);
  CaptureState fired;
  fired.frame_number = 7;
  // The order matters: hook 0 opens the tick and hook 1 closes it, the chunk must exist before its
  // mesh, and hook 4 must note the NPC before the model draw that returns into its routine.
  for (int tick = 0; tick < 3; ++tick) {
    direct.fire(fired, 0);
    direct.set_call(0x8017B600 + 0x10, {0x80010000});
    direct.fire(fired, 2);
    // The mesh lies 0x200 bytes past the chunk's start, which is the offset checked below.
    direct.set_call(0x801E080C + 0x20, {0x80010200, 0x00120000});
    direct.fire(fired, 3);
    direct.set_call(0x8017B600 + 0x20, {0x80146700, 5, 0x00170000});
    direct.fire(fired, 4);
    direct.set_call(0x801E9E90 + 0x10, {0x80150000});
    direct.fire(fired, 6);
    direct.fire(fired, 5);
    direct.set_call(0x8017B600 + 0x40, {0x80150000, 0x80120000, 0x300, 0x100});
    direct.fire(fired, 8);
    direct.set_call(0x8017B600 + 0x50, {0x80190000, 0x80191000});
    direct.fire(fired, 9);
    direct.fire(fired, 1);
  }

  ASSERT_EQ(on_cpu.completed.size(), 3u);
  for (std::uint64_t t = 0; t < 3; ++t) {
    SCOPED_TRACE(t);
    // The separate checks show that the records have content; equality alone would also hold for
    // two equally empty ones.
    const CaptureRecord& r = on_cpu.completed[t];
    EXPECT_EQ(r.tick_index, t);
    ASSERT_EQ(r.chunks.size(), 1u);
    EXPECT_EQ(r.chunks[0].chunk_id, 401);
    ASSERT_EQ(r.chunks[0].meshes.size(), 1u);
    EXPECT_EQ(r.chunks[0].meshes[0].offset, 0x200u);
    ASSERT_EQ(r.model_groups.size(), 1u);
    EXPECT_EQ(r.model_groups[0].owner_id, 5);
    EXPECT_EQ(r.torch_flames.size(), 2u);
    EXPECT_EQ(r.vram_moves.size(), 1u);
    EXPECT_EQ(r.sky_cells.size(), 1u);
    EXPECT_EQ(r.display_mode, 1);
    EXPECT_EQ(r.area_word, 57);
    EXPECT_TRUE(r == fired.completed.at(t)) << "the records of tick " << t << " differ";
  }
  EXPECT_EQ(fired.completed.size(), 3u);
}
#else
// Stands in when the guest directory is not defined, so the test report shows a skip instead of
// nothing.
TEST(CaptureProgram, NeedsTheCrossAssembler) { GTEST_SKIP() << "mipsel-linux-gnu-gcc was not found"; }
#endif

}  // namespace
}  // namespace tw::remaster::scene
