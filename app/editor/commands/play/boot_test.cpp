#include "editor/commands/play/boot.hpp"

#include <gtest/gtest.h>

#include "editor/commands/play/fake_game_testing.hpp"
#include "editor/commands/play/play_tools.hpp"
#include "tw-core/json/writer.hpp"

namespace tw::editor::commands {
namespace {

namespace fs = std::filesystem;
using dispatch::testing::Answer;

TEST(BootToVillage, ThePadSchedule) {
  constexpr std::uint16_t start = 0x0008;
  constexpr std::uint16_t cross = 0x4000;
  const std::pair<std::uint64_t, std::uint16_t> cases[] = {
      {0, 0},        {599, 0},      {600, start},  {607, start},  {608, 0},      {719, 0},     {720, cross},
      {727, cross},  {728, 0},      {840, start},  {1800, start}, {1920, cross}, {2280, start}, {2287, start},
      {2288, 0},     {2300, 0},     {2399, 0},     {2400, cross}, {2407, cross}, {2408, 0},    {2520, cross},
      {11999, 0},    {12000, cross},
  };
  for (const auto& [frame, word] : cases) EXPECT_EQ(boot_pad_word(frame), word) << "frame " << frame;
}

// The checks of a run that sees the same thing after every batch: the
// batch at which it ends, and how.
struct Ending {
  std::uint64_t batch_start;
  BootStep step;
  bool seen_village;
  friend bool operator==(const Ending&, const Ending&) = default;
};
Ending run_checks(std::uint32_t village, const std::function<BootLook(std::uint64_t)>& look) {
  BootProgress p;
  for (;;) {
    const std::uint64_t at = p.batch_start;
    const BootStep step = boot_check(p, look(at), village);
    if (step != BootStep::Next) return {at, step, p.seen_village};
  }
}

TEST(BootToVillage, WhenTheRunEnds) {
  const BootLook settled{true, true, false};
  struct Case {
    const char* what;
    std::uint32_t village;
    std::function<BootLook(std::uint64_t)> look;
    Ending ending;
  };
  const Case cases[] = {
      // Village 78 reached before frame 3000 doesn't count: the sixth clean
      // check from the batch of frame 3000 takes the snapshot.
      {"78 at once", 78, [&](std::uint64_t) { return settled; }, {3050, BootStep::Snapshot, false}},
      {"78 at 2990", 78, [&](std::uint64_t f) { return f >= 2990 ? settled : BootLook{}; },
       {3050, BootStep::Snapshot, false}},
      {"78 at 4000", 78, [&](std::uint64_t f) { return f >= 4000 ? settled : BootLook{}; },
       {4050, BootStep::Snapshot, false}},
      // Another village counts at once, and stops the presses.
      {"another village", 120, [&](std::uint64_t) { return settled; }, {50, BootStep::Snapshot, true}},
      // A script at batch 3020 starts the count again.
      {"a script", 78,
       [&](std::uint64_t f) { return f == 3020 ? BootLook{true, true, true} : settled; },
       {3080, BootStep::Snapshot, false}},
      {"not idle", 78, [&](std::uint64_t f) { return BootLook{true, f != 3030, false}; },
       {3090, BootStep::Snapshot, false}},
      {"never there", 78, [](std::uint64_t) { return BootLook{}; }, {12000, BootStep::TooLong, false}},
  };
  for (const Case& c : cases) EXPECT_EQ(run_checks(c.village, c.look), c.ending) << c.what;
}

class BootOnFakeGame : public testing::FakeGame {
 protected:
  PlayStatus status() {
    const Answer a = call("inproc_status");
    return core::json::from_text<PlayStatus>(a.text).value_or(PlayStatus{});
  }
};

TEST_F(BootOnFakeGame, BootsToTheVillageAndStartsFromIt) {
  auto disc = testing::fake_game_disc();
  SKIP_WITHOUT_FAKE_GAME(disc && start(*disc));
  const Answer booting = call("inproc_boot_village");
  ASSERT_EQ(booting.kind, Answer::Kind::Resolve) << booting.text;
  // Some 3,000 frames stepped as fast as the host runs: seconds alone, far
  // longer with every core busy (or under a sanitizer): waited for while the
  // game's frames go on.
  ASSERT_TRUE(wait_while_the_game_runs([&] { return !running().session->booting.load(); }));
  const PlayStatus done = status();
  EXPECT_EQ(done.error, std::nullopt);
  EXPECT_TRUE(done.state_saved);
  ASSERT_TRUE(done.state_file);
  EXPECT_TRUE(fs::exists(*done.state_file));
  EXPECT_FALSE(running().session->paused.load()) << "the game runs on";
  EXPECT_EQ(field_chunk(), std::optional<std::uint32_t>(78));
  const core::Bytes seen = peek(testing::kFakeGamePadSeen, 2);
  EXPECT_EQ(seen, (core::Bytes{0x08, 0x40})) << "the game saw Start and Cross";
  EXPECT_TRUE(wait_for_field_map(*inproc, 10));

  // While a run goes on a second one isn't started.
  running().session->booting = true;
  const Answer again = call("inproc_boot_village");
  EXPECT_NE(again.text.find(R"("booting":true)"), std::string::npos) << again.text;
  running().session->booting = false;

  // A new game starts from the snapshot, on the field at once.
  stop_session(*inproc);
  const Answer restarted = call("inproc_start", R"({"stateLoad":true})");
  ASSERT_EQ(restarted.kind, Answer::Kind::Resolve) << restarted.text;
  EXPECT_EQ(field_chunk(), std::optional<std::uint32_t>(78));
  const Answer loaded = call("inproc_load_state");
  EXPECT_EQ(loaded.kind, Answer::Kind::Resolve) << loaded.text;
}

// The agents' play_start with no snapshot plays the opening, and answers
// once the game stands in the village (or, past its wait, while it boots).
TEST_F(BootOnFakeGame, TheAgentsStartBootsToTheVillage) {
  auto disc = testing::fake_game_disc();
  SKIP_WITHOUT_FAKE_GAME(disc && start(*disc, false));
  auto out = play_start_tool(*app, core::json::Value(core::json::Object{}));
  ASSERT_TRUE(out) << out.error().message;
  const std::string text = core::json::to_text(std::get<core::json::Value>(*out));
  EXPECT_TRUE(text.find(R"("chunk":78)") != std::string::npos || text.find(R"("booting":true)") != std::string::npos)
      << text;
  ASSERT_TRUE(wait_while_the_game_runs([&] { return !running().session->booting.load(); }));
  EXPECT_EQ(status().error, std::nullopt);
  EXPECT_TRUE(status().state_saved);
}

// A game already running but on no field map (started from power-on on the
// Play screen) is taken to the village too, in the same session.
TEST_F(BootOnFakeGame, TheAgentsStartBootsAGameAlreadyRunning) {
  auto disc = testing::fake_game_disc();
  SKIP_WITHOUT_FAKE_GAME(disc && start(*disc));
  const std::uint32_t pid = status().stats.host_pid;
  auto out = play_start_tool(*app, core::json::Value(core::json::Object{}));
  ASSERT_TRUE(out) << out.error().message;
  const std::string text = core::json::to_text(std::get<core::json::Value>(*out));
  EXPECT_TRUE(text.find(R"("chunk":78)") != std::string::npos || text.find(R"("booting":true)") != std::string::npos)
      << text;
  ASSERT_TRUE(wait_while_the_game_runs([&] { return !running().session->booting.load(); }));
  EXPECT_EQ(status().error, std::nullopt);
  EXPECT_EQ(field_chunk(), std::optional<std::uint32_t>(78));
  EXPECT_EQ(status().stats.host_pid, pid) << "the running game went on";
}

TEST_F(BootOnFakeGame, WaitingForAFieldMap) {
  auto disc = testing::fake_game_disc();
  SKIP_WITHOUT_FAKE_GAME(disc && start(*disc));
  // At the title the game never stands on a field map.
  struct FakeTime {
    std::int64_t ms = 0;
  };
  auto time = std::make_shared<FakeTime>();
  const auto epoch = std::chrono::steady_clock::now();
  const PollClock clock{[=] { return epoch + std::chrono::milliseconds(time->ms); },
                        [=](std::chrono::milliseconds d) { time->ms += d.count(); }};
  auto waited = wait_for_field_map(*inproc, 10, clock);
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error().code, "INPROC_NOT_ON_FIELD");
  EXPECT_EQ(waited.error().message, "The game didn't reach a field map in 10 s.");
  EXPECT_GT(time->ms, 10'000);
  EXPECT_LE(time->ms, 10'200);
  {
    const std::lock_guard lock(running().session->error_mutex);
    running().session->error = "the opening didn't reach the village in 12000 frames";
  }
  waited = wait_for_field_map(*inproc, 10, clock);
  ASSERT_FALSE(waited);
  EXPECT_EQ(waited.error().code, "INPROC_BOOT");
  EXPECT_EQ(waited.error().message, "the opening didn't reach the village in 12000 frames");
  knobs(testing::kFakeGameGoField);
  ASSERT_EQ(call("inproc_reset").kind, Answer::Kind::Resolve) << "a reset clears the error";
  knobs(testing::kFakeGameGoField);
  EXPECT_TRUE(wait_for_field_map(*inproc, 60));
}

}  // namespace
}  // namespace tw::editor::commands
