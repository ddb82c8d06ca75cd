/*
 * Checks the app's small pieces without booting a machine: the scripted button presses that start
 * a new game, the frame pacing, the hook table and the shared state. The button and pacing tests
 * feed tables of inputs to free functions that depend only on their arguments. The hook test
 * builds a frame runner from a shared state, the sending half of a tick channel and a set of
 * hooks, then inspects the finished table without running a frame.
 */
#include "app/emu.hpp"

#include <gtest/gtest.h>

namespace tw::remaster {
namespace {

using std::chrono::milliseconds;
using std::chrono::nanoseconds;

// The whole string is pinned, so a change of release, core or protocol number has to be made here
// too.
TEST(RemasterVersion, LineNamesCoreAndProtocol) {
  EXPECT_EQ(version_line(), "tw-remaster 0.2.2 (corvane-d4d8006, protocol 2)");
}

// The cases sit on the edges of presses held for eight frames: 0 and 7 are down and 8 is up, then
// 2280 and 2287 are down and 2288 is up.
TEST(RemasterNewGame, PressesStartThenCross) {
  struct Case {
    std::uint64_t frame;
    std::uint16_t buttons;
  };
  for (const Case& c : std::initializer_list<Case>{{0, 0x0008},
                                                   {7, 0x0008},
                                                   {8, 0},
                                                   {2280, 0x0008},
                                                   {2287, 0x0008},
                                                   {2288, 0},
                                                   {2400, 0x4000},
                                                   {4320, 0x4000},
                                                   {4327, 0x4000},
                                                   {4440, 0},
                                                   {4400, 0}}) {
    EXPECT_EQ(new_game_buttons(c.frame), c.buttons) << c.frame;
  }
}

// The emulated time is held between 8 and 40 ms and added to the old deadline; only when now is
// more than 250 ms past that sum does the deadline become now. In the last case the sum is 10 ms,
// so 260.000001 ms is one nanosecond over the limit.
TEST(RemasterPacing, DeadlineSteps) {
  const Clock::time_point t0{};
  struct Case {
    nanoseconds emulated;
    nanoseconds now_after_t0;
    nanoseconds deadline_after_t0;
  };
  for (const Case& c : std::initializer_list<Case>{
           {nanoseconds(0), nanoseconds(0), milliseconds(8)},               // nothing counted: still 8 ms
           {nanoseconds(16'683'333), nanoseconds(0), nanoseconds(16'683'333)},
           {nanoseconds(40'000'001), nanoseconds(0), milliseconds(40)},
           {milliseconds(17), milliseconds(1000 + 17), milliseconds(1000 + 17)},  // a one-second stall resets
           {milliseconds(17), milliseconds(200), milliseconds(17)},              // 200 ms behind: run on at once
           {milliseconds(10), nanoseconds(260'000'000), nanoseconds(10'000'000)},  // exactly 250 ms behind keeps
           {milliseconds(10), nanoseconds(260'000'001), nanoseconds(260'000'001)},
       }) {
    const auto got = next_deadline(t0, c.emulated, t0 + c.now_after_t0);
    // The clock may tick more coarsely than a nanosecond, so the expected value is cut to its unit
    // first.
    EXPECT_EQ((got - t0).count(), std::chrono::duration_cast<Clock::duration>(c.deadline_after_t0).count())
        << c.emulated.count() << " " << c.now_after_t0.count();
  }
}

TEST(RemasterPacing, WaitEndsAtTheDeadline) {
  const auto deadline = Clock::now() + milliseconds(5);
  wait_for_deadline(deadline);
  EXPECT_GE(Clock::now(), deadline);
}

TEST(RemasterFrameRunner, HookTableHasTheProbesAfterTheHandlers) {
  class TwoHooks final : public NativeHooks {
   public:
    std::vector<NativeHookEntry> entries() override {
      return {{"a", 0x80010000, std::nullopt, true, [](corvane::HookContext&) { return corvane::HookAnswer{}; }},
              {"b", 0x801E090C, std::nullopt, false, [](corvane::HookContext&) { return corvane::HookAnswer{}; }}};
    }
    void begin_frame(std::uint64_t) override {}
    std::vector<NativeTick> take_ticks() override { return {}; }
  };
  auto [sender, receiver] = tick_channel();
  auto runner = build_frame_runner(new_shared_state(false), std::move(sender), std::make_unique<TwoHooks>(), false);
  ASSERT_TRUE(runner.has_value()) << runner.error();
  EXPECT_EQ(runner->handler_count, 2u);
  EXPECT_EQ(runner->handlers.size(), 2u);
  ASSERT_EQ(runner->table.entries.size(), 5u);
  EXPECT_TRUE(runner->table.entries[0].replaces_function);
  EXPECT_FALSE(runner->table.entries[4].replaces_function);
  EXPECT_EQ(runner->table.entries[2].guard, 0xACF60204u);
  // The table is also indexed by word address within 2 MiB: 0x801E090C shifted and masked gives
  // 0x78243. Hook "b" and the first probe share that word, and the handler's index comes first.
  EXPECT_EQ(runner->table.by_word.at((0x801E090Cu >> 2) & 0x7FFFF), (std::vector<std::uint32_t>{1, 2}));
  const auto counters = hook_counters(*runner);
  ASSERT_EQ(counters.size(), 3u);
  EXPECT_EQ(counters[0].first, "terrain groups");
  EXPECT_EQ(counters[1].first, "characters");
  EXPECT_EQ(counters[2].first, "models");
}

TEST(RemasterSharedState, PictureQueueKeepsTheNewestSix) {
  auto shared = new_shared_state(true);
  EXPECT_TRUE(host::audio_is_muted(shared->sound));
  for (std::uint64_t f = 1; f <= 7; ++f) queue_picture(*shared, std::make_shared<EmulatorPicture>(EmulatorPicture{{}, f, 1, 1}));
  ASSERT_EQ(shared->picture_queue.size(), 6u);
  EXPECT_EQ(shared->picture_queue.front()->frame, 2u);
  EXPECT_EQ(shared->picture_queue.back()->frame, 7u);
  set_disc(*shared, nullptr);
  // Counting from zero, set_disc has already raised the generation once, even for a null disc, so
  // this makes it 2.
  shared->disc_generation.fetch_add(1);
  EXPECT_EQ(shared->disc_generation.load(), 2u);
}

}  // namespace
}  // namespace tw::remaster
