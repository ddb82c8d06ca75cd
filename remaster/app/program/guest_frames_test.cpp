// The synthetic disc's frame program on the emulator with the player's own
// hooks: every video frame becomes a tick whose frame holds the game's
// drawing as the takeover recorded it at Dbg_DrawOTag.

#include <gtest/gtest.h>

#include "guest_run.hpp"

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

}  // namespace
}  // namespace tw::remaster
