// One frame of a booted machine through the frame runner: ticks handed over
// or dropped with their image moves carried, the emulator's picture queued
// only while the window shows it, and the pad word reaching the port.

#include <gtest/gtest.h>

#include <future>
#include <thread>

#include "app/emu.hpp"
#include "host/machine.hpp"
#include "host/testing/host_discs.hpp"
#include "testing/chunk_draws.hpp"

namespace tw::remaster {
namespace {

// One tick per frame, numbered by frame, each with one streamer and one
// loading-screen move.
class TickPerFrame final : public NativeHooks {
 public:
  std::vector<NativeHookEntry> entries() override { return {}; }
  void begin_frame(std::uint64_t f) override { frame_ = f; }
  // Depends on begin_frame having been called for the same frame. The frame number goes into the
  // chunk id, the x of the streamer move and the y of the loading move, so a test can tell from a
  // received tick which frames its parts came from.
  std::vector<NativeTick> take_ticks() override {
    NativeTick t;
    t.capture.chunks = testing::one_chunk(static_cast<std::uint16_t>(frame_));
    t.frame.streamer_moves = {ImageMove{{static_cast<std::int16_t>(frame_), 0, 1, 1}, 0, 0}};
    t.frame.loading_moves = {ImageMove{{0, static_cast<std::int16_t>(frame_), 1, 1}, 0, 0}};
    return {t};
  }

 private:
  std::uint64_t frame_ = 0;
};

struct Machine {
  // Declared before the core so that it is destroyed after it: the directory holds the image the
  // machine's disc was opened from.
  corvane::testing::ScratchDir scratch{"remaster_frame_runner"};
  std::optional<host::MachineCore> core;
};

// Builds a disc around the program, writes it to the scratch directory, opens it again and makes a
// machine from it. The result is a plain bool, not an assertion, because the skip and fail macros
// return from the function they stand in and so have to be used in the test's own body.
bool boot(Machine& m, std::vector<std::uint8_t> program = host::testing::idle_program()) {
  const auto image = host::testing::boot_disc(m.scratch, host::testing::psx_exe(std::move(program)));
  if (image.empty()) return false;
  const auto path = host::testing::write_disc(m.scratch.path / "disc.bin", image);
  auto file = host::open_disc_image(path);
  if (!file) return false;
  auto core = host::new_machine(host::new_raw_disc(std::move(*file), 0));
  if (!core) return false;
  m.core = std::move(*core);
  return true;
}

// Without xorriso no disc can be made: skipped, but a failure under CI=true.
#define NO_DISC_SKIP()                                                         \
  do {                                                                         \
    if (corvane::testing::ci_requires_tools()) FAIL() << "no test disc and CI=true"; \
    GTEST_SKIP() << "no bootable test disc (xorriso missing?)";                \
  } while (false)

TEST(RemasterFrameRunner, TicksDroppedWhileTheNativeThreadIsBehindKeepTheirMoves) {
  Machine m;
  if (!boot(m)) NO_DISC_SKIP();
  auto shared = new_shared_state(false);
  // A fresh shared state has this set, and pictures are then queued, as the frontend test below
  // relies on. Cleared, the queue must stay empty through all three frames.
  shared->original_beside.store(0);
  auto [sender, receiver] = tick_channel();
  auto runner = build_frame_runner(shared, std::move(sender), std::make_unique<TickPerFrame>(), false);
  ASSERT_TRUE(runner.has_value());
  // A marker byte, looked for below in the copy of RAM that travels with the tick.
  m.core->bus->ram[0x1234] = 0xAB;
  for (std::uint64_t f = 0; f < 3; ++f) ASSERT_TRUE(run_frame(*runner, *m.core->cpu, *m.core->bus, f, 0).has_value());
  // Nothing is received during the loop, so the tick of frame 0 fills the channel and those of
  // frames 1 and 2 are dropped.
  EXPECT_EQ(shared->stats.dropped, 2u);
  EXPECT_TRUE(shared->picture_queue.empty());

  auto first = receiver.try_receive();
  ASSERT_TRUE(first.has_value());
  EXPECT_EQ(scene::camera_chunk_id(first->tick.capture), 0);
  ASSERT_EQ(first->ram.size(), kRamBytes);
  EXPECT_EQ(first->ram[0x1234], 0xAB);

  // The channel was emptied above, so this frame's tick goes through and takes along what the
  // dropped ones left behind.
  ASSERT_TRUE(run_frame(*runner, *m.core->cpu, *m.core->bus, 3, 0).has_value());
  auto next = receiver.try_receive();
  ASSERT_TRUE(next.has_value());
  EXPECT_EQ(scene::camera_chunk_id(next->tick.capture), 3);
  // Its own streamer move stands; the carried loading-screen moves come first.
  EXPECT_EQ(next->tick.frame.streamer_moves, (std::vector<ImageMove>{{{3, 0, 1, 1}, 0, 0}}));
  // Frame 0's move left with its own tick, so it must not appear again. Frames 1 and 2 were
  // dropped, and their moves stand ahead of frame 3's in frame order, since a later move may
  // overwrite an earlier one.
  EXPECT_EQ(next->tick.frame.loading_moves,
            (std::vector<ImageMove>{{{0, 1, 1, 1}, 0, 0}, {{0, 2, 1, 1}, 0, 0}, {{0, 3, 1, 1}, 0, 0}}));
  EXPECT_EQ(shared->stats.dropped, 2u);
}

TEST(RemasterFrameRunner, PicturesOnlyWhileTheOriginalIsShown) {
  Machine m;
  if (!boot(m, host::testing::display_program())) NO_DISC_SKIP();
  auto shared = new_shared_state(false);
  auto [sender, receiver] = tick_channel();
  auto runner = build_frame_runner(shared, std::move(sender), no_native_hooks(), true);
  ASSERT_TRUE(runner.has_value());
  for (std::uint64_t f = 0; f < 8; ++f) ASSERT_TRUE(run_frame(*runner, *m.core->cpu, *m.core->bus, f, 0).has_value());
  // Eight frames were run and the queue holds six, so the two oldest pictures are gone. Pictures
  // are numbered one past the frame index: the last frame run is 7 and its picture is 8.
  ASSERT_EQ(shared->picture_queue.size(), 6u);
  EXPECT_EQ(shared->picture_queue.back()->frame, 8u);
  const auto& p = *shared->picture_queue.back();
  // Four bytes a pixel with no padding between rows.
  EXPECT_EQ(p.rgba.size(), std::size_t{p.width} * p.height * 4);
  EXPECT_FALSE(receiver.try_receive().has_value());  // no hooks, no ticks
}

// The host mode's hooks: the capture's and the takeover's entries ahead of
// the probes, none replacing its routine; on a program that is not the
// game they leave the frames as they are and make no ticks.
TEST(RemasterFrameRunner, TheTakeoverHooksOnlyRecord) {
  Machine m;
  if (!boot(m, host::testing::display_program())) NO_DISC_SKIP();
  auto shared = new_shared_state(false);
  shared->original_beside.store(0);
  auto [sender, receiver] = tick_channel();
  auto runner = build_frame_runner(shared, std::move(sender), takeover_native_hooks(), false);
  ASSERT_TRUE(runner.has_value());
  const std::vector<scene::HookEntry> entries = takeover::native_hook_entries();
  ASSERT_EQ(runner->handler_count, scene::kCaptureHookCount + takeover::kTakeoverEntryCount);
  ASSERT_EQ(runner->table.entries.size(), runner->handler_count + probe_entries().size());
  for (std::size_t i = 0; i < runner->table.entries.size(); ++i) {
    EXPECT_FALSE(runner->table.entries[i].replaces_function) << runner->entry_names[i];
    // The names run parallel to the table, but only the handlers' part is compared; the probes
    // behind them have no counterpart in this list.
    if (i < entries.size()) {
      EXPECT_EQ(runner->entry_names[i], entries[i].name);
    }
  }
  for (std::uint64_t f = 0; f < 4; ++f) ASSERT_TRUE(run_frame(*runner, *m.core->cpu, *m.core->bus, f, 0).has_value());
  EXPECT_FALSE(receiver.try_receive().has_value());
}

TEST(RemasterFrontendCalls, HostRunnerCallsReachTheSharedState) {
  Machine m;
  if (!boot(m, host::testing::display_program())) NO_DISC_SKIP();
  auto shared = new_shared_state(false);
  auto [sender, receiver] = tick_channel();
  auto runner = build_frame_runner(shared, std::move(sender), no_native_hooks(), false);
  ASSERT_TRUE(runner.has_value());
  // The runner is moved into the frontend, so from here on frames go through the frontend and the
  // local runner is not used again.
  RemasterFrontend frontend(std::move(*runner), shared);
  EXPECT_EQ(frontend.host_name(), "tw-remaster 0.2.2");
  EXPECT_TRUE(frontend.raise_window().has_value());
  EXPECT_EQ(shared->show_request.load(), 1);

  // A second handle on the image that boot wrote; the machine already owns the first one.
  auto file = host::open_disc_image(m.scratch.path / "disc.bin");
  ASSERT_TRUE(file.has_value());
  const std::shared_ptr<host::RawDisc> disc = host::new_raw_disc(std::move(*file), 0);
  frontend.machine_replaced(*m.core->cpu, disc);
  frontend.machine_replaced(*m.core->cpu, disc);  // the same disc: no reload
  EXPECT_EQ(shared->disc_generation.load(), 1u);
  EXPECT_EQ(shared->disc, disc);
  // The disc is unchanged, but new patches must still raise the generation so that its readers
  // load again.
  frontend.patches_changed();
  EXPECT_EQ(shared->disc_generation.load(), 2u);

  shared->pad_word.store(0x0010);
  ASSERT_TRUE(frontend.run_frame(*m.core->cpu, *m.core->bus, 41, 0x4000).has_value());
  EXPECT_EQ(shared->picture_queue.back()->frame, 42u);
}

TEST(RemasterEmulatorThread, DiscModeRunsUntilStopAndSaysWhyItCouldNot) {
  Machine m;
  const auto image = host::testing::boot_disc(m.scratch, host::testing::psx_exe(host::testing::display_program()));
  if (image.empty()) NO_DISC_SKIP();
  const auto path = host::testing::write_disc(m.scratch.path / "disc.bin", image);
  auto shared = new_shared_state(true);
  auto [sender, receiver] = tick_channel();
  // The async policy is needed: a deferred call would not start until get, and the wait for
  // statistics would run out. The sender is moved into the closure, which is mutable so that it
  // can be moved on into the thread function.
  auto ended = std::async(std::launch::async, [&, s = std::move(sender)]() mutable {
    return emulator_thread(path, true, shared, std::move(s), no_native_hooks(), nullptr);
  });
  // Paced by emulated time: the statistics come after a second of frames.
  EXPECT_TRUE(wait_for_stats(*shared, std::chrono::minutes(1), [](const RunStats& s) { return s.frames > 0; }));
  // This is reached even if the wait above fails, because that is an EXPECT. Returning early would
  // leave the future's destructor waiting for a thread that nobody had told to stop.
  shared->stop.store(1);
  ASSERT_EQ(ended.wait_for(std::chrono::minutes(1)), std::future_status::ready);
  EXPECT_TRUE(ended.get().has_value());
  // The thread has ended by now, so its statistics no longer change while they are read.
  EXPECT_GT(shared->stats.fps, 0);
  EXPECT_GT(shared->stats.field_hz, 50);
  EXPECT_EQ(shared->stats.hook_counters.size(), 3u);
  EXPECT_EQ(shared->disc_generation.load(), 1u);  // the disc went to the native side first
  EXPECT_FALSE(shared->picture_queue.empty());

  // The stop flag is still set from above, yet a file that can't be opened must be reported as an
  // error, not as a normal end.
  auto missing = emulator_thread(m.scratch.path / "missing.bin", false, shared, tick_channel().first,
                                 no_native_hooks(), nullptr);
  ASSERT_FALSE(missing.has_value());
  EXPECT_TRUE(missing.error().starts_with((m.scratch.path / "missing.bin").string() + ": ")) << missing.error();
  // Twenty raw sectors of 2352 bytes, all zero: the file opens as a disc image but holds nothing
  // to boot, which leads to the other error text.
  const auto blank = host::testing::write_disc(m.scratch.path / "blank.bin", std::vector<std::uint8_t>(2352 * 20, 0));
  auto unbootable = emulator_thread(blank, false, shared, tick_channel().first, no_native_hooks(), nullptr);
  ASSERT_FALSE(unbootable.has_value());
  EXPECT_TRUE(unbootable.error().starts_with("the disc didn't boot: ")) << unbootable.error();
}

}  // namespace
}  // namespace tw::remaster
