/*
 * Checks the address mapping of tick copies, the hand-over and closing of the one-slot channel,
 * and the arithmetic for picture canvases and pacing. The channel tests run almost entirely on one
 * thread, since an offer or a try returns at once and the timed receives find their answer already
 * waiting. Expected memory bytes are looked up in the same numbered message that is read, so a
 * wrong offset shows up as a wrong value.
 */
#include "app/tick.hpp"

#include <gtest/gtest.h>

#include <thread>

#include "app/native.hpp"
#include "testing/chunk_draws.hpp"

namespace tw::remaster {
namespace {

// Neighbouring bytes differ, which exposes a read that is off by one: RAM starts 1, 8, 15 and ends
// 243, 250. The pattern repeats every 256 bytes, so it cannot tell apart offsets that differ by a
// multiple of 256.
TickMessage numbered_message() {
  TickMessage m;
  m.ram.resize(kRamBytes);
  for (std::size_t i = 0; i < kRamBytes; ++i) m.ram[i] = static_cast<std::uint8_t>(i * 7 + 1);
  for (std::size_t i = 0; i < kScratchpadBytes; ++i) m.scratchpad[i] = static_cast<std::uint8_t>(0x80 + i);
  return m;
}

TEST(RemasterTickMemory, WrappedReads) {
  const TickMessage m = numbered_message();
  struct Case {
    std::uint32_t address;
    std::vector<std::uint8_t> want;
  };
  const auto ram = [&](std::size_t i) { return m.ram[i]; };
  const auto pad = [&](std::size_t i) { return m.scratchpad[i]; };
  for (const Case& c : std::initializer_list<Case>{
           {0x801FFFFE, {ram(0x1FFFFE), ram(0x1FFFFF), ram(0), ram(1)}},
           {0x00000010, {ram(0x10), ram(0x11), ram(0x12), ram(0x13)}},
           {0xA0600004, {ram(4), ram(5), ram(6), ram(7)}},  // mirrors and segments
           {0x1F8003FE, {pad(0x3FE), pad(0x3FF), 0, 0}},
           {0x9F800010, {pad(0x10), pad(0x11), pad(0x12), pad(0x13)}},
           {0x1F800400, {ram(0x000400), ram(0x000401), ram(0x000402), ram(0x000403)}},
       }) {
    std::vector<std::uint8_t> got(c.want.size());
    tick_memory_read(m, c.address, got);
    EXPECT_EQ(got, c.want) << std::hex << c.address;
  }
}

TEST(RemasterTickChannel, OneSlotNeverWaits) {
  auto [sender, receiver] = tick_channel();
  TickMessage first;
  first.tick.capture.chunks = testing::one_chunk(1);
  TickMessage second;
  second.tick.capture.chunks = testing::one_chunk(2);
  second.tick.frame.streamer_moves = {ImageMove{{1, 2, 3, 4}, 5, 6}};
  EXPECT_EQ(sender.offer(first), Offer::Accepted);
  EXPECT_EQ(sender.offer(second), Offer::Full);
  EXPECT_EQ(second.tick.frame.streamer_moves.size(), 1u);  // left with the caller
  auto got = receiver.try_receive();
  ASSERT_TRUE(got.has_value());
  EXPECT_EQ(scene::camera_chunk_id(got->tick.capture), 1);
  EXPECT_FALSE(receiver.try_receive().has_value());
  // The same object is offered again, which works because a refused offer moves nothing out of it.
  EXPECT_EQ(sender.offer(second), Offer::Accepted);
}

TEST(RemasterTickChannel, ClosedBothWays) {
  {
    auto [sender, receiver] = tick_channel();
    TickMessage m;
    m.tick.capture.chunks = testing::one_chunk(9);
    ASSERT_EQ(sender.offer(m), Offer::Accepted);
    // The sender is moved twice, into the lambda and then into a local, and only the local still
    // holds the channel when it is destroyed. Joining first makes sure the departure flag is set
    // before the receives below.
    std::thread drop([s = std::move(sender)]() mutable { TickSender gone = std::move(s); });
    drop.join();
    // The last message is still delivered, then the end.
    auto a = receiver.receive_for(std::chrono::minutes(1));
    ASSERT_TRUE(std::holds_alternative<std::optional<TickMessage>>(a));
    EXPECT_EQ(scene::camera_chunk_id(std::get<0>(a)->tick.capture), 9);
    EXPECT_TRUE(std::holds_alternative<ChannelClosed>(receiver.receive_for(std::chrono::minutes(1))));
  }
  {
    auto [sender, receiver] = tick_channel();
    { TickReceiver gone = std::move(receiver); }
    TickMessage m;
    EXPECT_EQ(sender.offer(m), Offer::Closed);
  }
}

// The canvas of a rendered picture: the scaled display, widened by what the
// texture has beyond it, rounded down to an even width.
TEST(RemasterNativePicture, CanvasOfARenderedPicture) {
  struct Case {
    std::uint32_t width, height, scale;
    DisplayArea display;
    std::uint32_t canvas_width, canvas_height;
    std::int32_t dx, dy;
  };
  // The offsets are the display corner times the scale, 8 × 2 = 16 and 4 × 2 = 8. In the third
  // case 320 × 2 = 640 exceeds the 600 given, so the display sets the canvas width; in the last
  // 368 × 7 = 2576 is below 2611, which rounds down to 2610.
  for (const Case& c : {
           Case{852, 480, 2, {320, 240, 0, 8}, 852, 480, 0, 16},     // 16:9 margins of 53 pixels a side
           Case{853, 480, 2, {320, 240, 0, 8}, 852, 480, 0, 16},     // an odd width rounds down
           Case{600, 480, 2, {320, 240, 4, 0}, 640, 480, 8, 0},      // narrower than the display
           Case{2611, 1680, 7, {368, 240, 0, 0}, 2610, 1680, 0, 0},  // scale 7, 21:9
       }) {
    const NativePicture p = rendered_picture(nullptr, c.width, c.height, c.scale, c.display);
    EXPECT_EQ((std::array<std::int64_t, 6>{p.width, p.height, p.canvas_width, p.canvas_height, p.offset_x, p.offset_y}),
              (std::array<std::int64_t, 6>{c.width, c.height, c.canvas_width, c.canvas_height, c.dx, c.dy}))
        << c.width << " at scale " << c.scale;
  }
}

// A rate of 0 still yields one picture, and so does 120 with the flag set. Offsets count from 1,
// with the first picture at 0: four pictures are 8,433,125 apart, so a tick spans 33,732,500 and
// the second of two falls at half of that.
TEST(RemasterNativePacing, PicturesPerTick) {
  EXPECT_EQ(frames_per_tick(30, false), 1u);
  EXPECT_EQ(frames_per_tick(60, false), 2u);
  EXPECT_EQ(frames_per_tick(120, false), 4u);
  EXPECT_EQ(frames_per_tick(120, true), 1u);
  EXPECT_EQ(frames_per_tick(0, false), 1u);
  EXPECT_EQ(frame_offset(2, 2).count(), 16'866'250);
  std::vector<std::int64_t> at;
  for (std::uint32_t i = 1; i <= 4; ++i) at.push_back(frame_offset(i, 4).count());
  EXPECT_EQ(at, (std::vector<std::int64_t>{0, 8'433'125, 16'866'250, 25'299'375}));
}

}  // namespace
}  // namespace tw::remaster
