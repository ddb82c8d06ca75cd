#include "editor/commands/play/warp.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <functional>

#include "editor/commands/play/fake_game_testing.hpp"
#include "editor/commands/play/play_tools.hpp"
#include "tw-core/json/value.hpp"
#include "tw-core/json/writer.hpp"
#include "tw-core/testing/chunks.hpp"

namespace tw::editor::commands {
namespace {

using namespace std::chrono_literals;
using dispatch::testing::Answer;
using testing::FakeGame;

// A clock whose sleep moves its own time on. With `frames` (the game's frame
// counter), each sleep also waits until the game has run as many frames as
// the time slept at its 60 a second, so the game answers on its own frames
// whatever the machine's load.
struct FakeClock {
  std::function<std::uint32_t()> frames;
  std::shared_ptr<std::atomic<std::int64_t>> ms = std::make_shared<std::atomic<std::int64_t>>(0);
  const std::chrono::steady_clock::time_point epoch = std::chrono::steady_clock::now();
  PollClock clock() const {
    return {[ms = ms, epoch = epoch] { return epoch + std::chrono::milliseconds(ms->load()); },
            [ms = ms, frames = frames](std::chrono::milliseconds d) {
              ms->fetch_add(d.count());
              if (!frames) return;
              const std::uint32_t until = frames() + static_cast<std::uint32_t>(std::max<std::int64_t>(1, d.count() * 60 / 1000));
              EXPECT_TRUE(FakeGame::wait_for([&] { return frames() >= until; })) << "the game stopped running frames";
            }};
  }
  std::chrono::milliseconds elapsed() const { return std::chrono::milliseconds(ms->load()); }
};

const char* const kNotRunning = R"({"code":"INPROC_NOT_RUNNING","message":"Start the game on the Play screen first."})";

TEST(InprocWarp, ChunkIdsAreCheckedBeforeTheGame) {
  testing::IdleEditor editor;
  auto call = [&](const std::string& args) { return editor.call("inproc_warp", args); };
  for (const std::uint32_t chunk : {524u, 1327u, 2500u}) {
    const Answer a = call(R"({"chunk":)" + std::to_string(chunk) + "}");
    EXPECT_EQ(a.kind, Answer::Kind::Reject) << chunk;
    EXPECT_NE(a.text.find(R"("code":"CHUNK_RANGE")"), std::string::npos) << a.text;
    EXPECT_NE(a.text.find(std::to_string(chunk)), std::string::npos) << a.text;
  }
  EXPECT_EQ(call(R"({"chunk":78})").text, kNotRunning);
  EXPECT_EQ(call(R"({"chunk":1328,"at":[0,0]})").text, kNotRunning);
  for (const char* bad : {R"({"chunk":78,"at":[0]})", R"({"chunk":78,"at":[0,40000]})", R"({"chunk":78,"at":"x"})"}) {
    const Answer a = call(bad);
    EXPECT_EQ(a.kind, Answer::Kind::Reject) << bad;
    EXPECT_NE(a.text.find(R"({"code":"BAD_ARGUMENTS","message":"inproc_warp's “at)"), std::string::npos) << a.text;
  }
  EXPECT_EQ(call(R"({"at":null})").text,
            dispatch::testing::error_json("BAD_ARGUMENTS", "inproc_warp needs \u201Cchunk\u201D; it takes chunk and at."));
}

class WarpOnFakeGame : public FakeGame {
 protected:
  // The fake game's disc with floor at height -8 all over chunks 78 and 79.
  bool start_with_floor() {
    auto disc = testing::fake_game_disc();
    if (!disc) return false;
    const core::Bytes flat = core::testing::walk_layer_chunk(core::testing::height_layer(-8));
    disc->chunk(78, flat).chunk(79, flat);
    if (!start(*disc)) return false;
    knobs(testing::kFakeGameGoField);
    return wait_for([&] { return field_chunk() == std::optional<std::uint32_t>(78); });
  }
  core::CommandResult<redux::WarpResult> warp(std::uint32_t chunk, std::optional<std::array<std::int16_t, 2>> at,
                                              const PollClock& clock) {
    return warp_running_game(*app->states.find<state::AppState>(), *app->states.find<world::WorldCache>(), *inproc,
                             chunk, at, clock);
  }
};

TEST_F(WarpOnFakeGame, WarpsAndPlaces) {
  SKIP_WITHOUT_FAKE_GAME(start_with_floor());
  // Without `at`: the game takes the request and settles on the chunk, where
  // it stands the Knight itself.
  EXPECT_EQ(call("inproc_warp", R"({"chunk":79})").text, R"({"chunk":79,"arrived":true,"at":null})");
  EXPECT_EQ(knight(), (std::array<std::int16_t, 3>{100, 0, 200}));
  // The chunk it stands on is entered again: the Knight moved off the
  // arrival spot is back on it.
  poke(0x80146600, {1, 0, 2, 0, 3, 0});
  EXPECT_EQ(call("inproc_warp", R"({"chunk":79,"at":null})").text, R"({"chunk":79,"arrived":true,"at":null})");
  EXPECT_EQ(knight(), (std::array<std::int16_t, 3>{100, 0, 200}));
  // With `at` on another chunk: a warp, then the Knight on the floor.
  EXPECT_EQ(call("inproc_warp", R"({"chunk":78,"at":[64,-64]})").text,
            R"({"chunk":78,"arrived":true,"at":{"x":64,"h":-8,"z":-64,"moved":false}})");
  EXPECT_EQ(knight(), (std::array<std::int16_t, 3>{64, -8, -64}));
  // With `at` on the chunk it stands on, only the Knight moves: a game that
  // would never take a warp request still answers.
  knobs(testing::kFakeGameBusy);
  EXPECT_EQ(call("inproc_warp", R"({"chunk":78,"at":[5000,-32]})").text,
            R"({"chunk":78,"arrived":true,"at":{"x":2032,"h":-8,"z":-32,"moved":true}})");
  EXPECT_EQ(knight(), (std::array<std::int16_t, 3>{2032, -8, -32}));
  EXPECT_EQ(peek(0x1F800050, 2), (core::Bytes{0, 0})) << "no warp request was written";
}

TEST_F(WarpOnFakeGame, TheAgentsToolWarpsToo) {
  SKIP_WITHOUT_FAKE_GAME(start_with_floor());
  auto args = core::json::parse(R"({"chunk":79,"x":64,"z":64})");
  ASSERT_TRUE(args);
  auto out = play_warp_tool(*app, *args);
  ASSERT_TRUE(out) << out.error().message;
  EXPECT_EQ(core::json::to_text(std::get<core::json::Value>(*out)),
            R"({"arrived":true,"at":{"h":-8,"moved":false,"x":64,"z":64},"chunk":79})");
  EXPECT_EQ(knight(), (std::array<std::int16_t, 3>{64, -8, 64}));
}

TEST_F(WarpOnFakeGame, RefusalsInTheirOrder) {
  SKIP_WITHOUT_FAKE_GAME(start_with_floor());
  // No ground: chunk 80 isn't on the disc's world archive with floor.
  const Answer none = call("inproc_warp", R"({"chunk":3,"at":[0,0]})");
  EXPECT_NE(none.text.find(R"("code":"INPROC_NO_GROUND","message":"Chunk 3 has no ground the Knight can stand on near x 0, z 0.")"),
            std::string::npos)
      << none.text;
  // Paused comes before the ground is looked at.
  ASSERT_EQ(call("inproc_pause", R"({"paused":true})").kind, Answer::Kind::Resolve);
  EXPECT_EQ(call("inproc_warp", R"({"chunk":3,"at":[0,0]})").text,
            R"({"code":"INPROC_PAUSED","message":"Resume the game first: it warps while running."})");
  ASSERT_EQ(call("inproc_pause", R"({"paused":false})").kind, Answer::Kind::Resolve);
  knobs(testing::kFakeGameOffField);
  ASSERT_TRUE(wait_for([&] { return peek(0x1F800043, 1) == core::Bytes{2}; }));
  EXPECT_EQ(call("inproc_warp", R"({"chunk":79})").text,
            R"({"code":"INPROC_NOT_ON_FIELD","message":"The game isn't on a field map."})");
  auto outcome = warp_and_wait(running().host, 79, {});
  ASSERT_TRUE(outcome) << outcome.error().message;
  EXPECT_EQ(outcome->kind, WarpOutcome::Kind::NotOnField);
}

// The limits, on a clock that moves only as the commands wait.
TEST_F(WarpOnFakeGame, TimeOuts) {
  SKIP_WITHOUT_FAKE_GAME(start_with_floor());
  struct Case {
    const char* what;
    std::uint32_t knobs;
    std::optional<std::uint32_t> pending;  // a request already waiting
    std::uint32_t chunk;
    std::string message;
    std::chrono::milliseconds at_least;
    std::chrono::milliseconds at_most;
  };
  const Case cases[] = {
      // A game that never becomes idle never gets the request.
      {"never idle", testing::kFakeGameBusy, 80, 79, "The game didn't arrive on chunk 79 (it is on 78).", 6s,
       6s + 100ms},
      // Taken, but it never settles; the pending request above took the game
      // to 80, and 84 takes its slot: the game is then on no field map.
      {"never settles", testing::kFakeGameNoSettle, std::nullopt, 84,
       "The game didn't arrive on chunk 84 (it is on no field map).", 8s, 6s + 8s + 200ms},
      // Written but never taken: the game stays on 84, where the last case
      // left it.
      {"taken, not settled", testing::kFakeGameBusy, std::nullopt, 81,
       "The game didn't arrive on chunk 81 (it is on 84).", 8s, 6s + 8s + 200ms},
  };
  for (const Case& c : cases) {
    knobs(0);
    ASSERT_TRUE(wait_for([&] { return field_chunk().has_value(); })) << c.what;
    knobs(c.knobs);
    if (c.pending) poke(0x1F800050, {static_cast<std::uint8_t>(*c.pending), 0x80});
    // The game takes a written request on its own frames: a clock that
    // waits for them lets it, however busy the machine is.
    FakeClock clock{.frames = [this] { return game_frame(); }};
    auto got = warp(c.chunk, std::nullopt, clock.clock());
    ASSERT_FALSE(got) << c.what;
    EXPECT_EQ(got.error().code, "INPROC_WARP_TIMEOUT") << c.what;
    EXPECT_EQ(got.error().message, c.message) << c.what;
    EXPECT_GE(clock.elapsed(), c.at_least) << c.what;
    EXPECT_LE(clock.elapsed(), c.at_most) << c.what;
  }
  knobs(0);
  EXPECT_TRUE(wait_for([&] { return field_chunk() == std::optional<std::uint32_t>(81); }));
}

TEST_F(WarpOnFakeGame, PlacingTimesOutWhileTheGameIsBusy) {
  SKIP_WITHOUT_FAKE_GAME(start_with_floor());
  // A request the game never takes keeps it from being idle.
  knobs(testing::kFakeGameBusy);
  poke(0x1F800050, {79, 0x80});
  FakeClock first;
  auto placed = place_knight_when_idle(running().host, 1, 2, 3, first.clock());
  ASSERT_FALSE(placed);
  EXPECT_EQ(placed.error().code, "INPROC_PLACE_TIMEOUT");
  EXPECT_EQ(placed.error().message, "The game didn't settle for 6 s, so the Knight wasn't moved.");
  EXPECT_GE(first.elapsed(), 6s);
  EXPECT_LE(first.elapsed(), 6s + 100ms);
  FakeClock second;
  auto warped = warp(78, std::array<std::int16_t, 2>{64, 64}, second.clock());
  ASSERT_FALSE(warped);
  EXPECT_EQ(warped.error().code, "INPROC_PLACE_TIMEOUT");
  EXPECT_EQ(warped.error().message,
            "The game is on chunk 78, but it didn't settle for 6 s, so the Knight wasn't moved.");
  EXPECT_EQ(knight(), (std::array<std::int16_t, 3>{100, 0, 200}));
}

}  // namespace
}  // namespace tw::editor::commands
