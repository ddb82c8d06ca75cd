#pragma once
// The Play tests on the fake game (fake_game_disc.hpp): the emulator host
// program of the build tree and an editor with the disc open and the game
// started.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>
#include <thread>

#include "editor/commands/play/inproc.hpp"
#include "editor/commands/play/play_session.hpp"
#include "editor/commands/play/play_start.hpp"
#include "editor/commands/play/play_status.hpp"
#include "editor/commands/play/warp.hpp"
#include "editor/commands/startup.hpp"
#include "editor/dispatch/test_link.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/testing/disc_builder.hpp"
#include "tw-core/testing/file_bytes.hpp"
#include "tw-core/testing/release_images.hpp"
#include "tw-core/testing/saved_env.hpp"
#include "tw-core/testing/temp_dir.hpp"
#include "editor/commands/play/fake_game_disc.hpp"
#include "tw-emu/game_memory.hpp"

namespace tw::editor::commands::testing {

// A clock for a command's waits in a test whose second is a minute of the
// machine's: a limit the product keeps in seconds then holds however slowly
// this machine runs the game (under a sanitizer, with every core busy), and
// only a game that truly stopped outlasts it.
inline PollClock minute_per_second_clock() {
  const auto began = std::chrono::steady_clock::now();
  return PollClock{[began] { return began + (std::chrono::steady_clock::now() - began) / 60; },
                   [](std::chrono::milliseconds wait) { std::this_thread::sleep_for(wait); }};
}

// An editor with no disc and no game, answering commands.
struct IdleEditor {
  using Answer = dispatch::testing::Answer;
  std::shared_ptr<dispatch::App> app = make_app(shell::EventSink([](std::string_view, std::string_view) {}));
  shell::CommandHandler handler = make_command_handler(app);
  std::shared_ptr<dispatch::testing::TestLink> link = std::make_shared<dispatch::testing::TestLink>();
  std::uint32_t next_id = 1;
  Answer call(const std::string& command, const std::string& args = "{}") {
    const std::uint32_t id = next_id++;
    EXPECT_TRUE(handler(dispatch::testing::json_call(link, command, args), shell::Responder(link, id)));
    return link->wait(id).value_or(Answer{Answer::Kind::RejectText, "no answer", {}});
  }
};

// An editor on a fresh home playing the fake game in tw-emu-host.
class FakeGame : public ::testing::Test {
 public:
  // Whether `done` held within the limit, asked every 10 ms.
  template <class F>
  static bool wait_for(F done, std::chrono::minutes limit = std::chrono::minutes(1)) {
    const auto until = std::chrono::steady_clock::now() + limit;
    while (!done()) {
      if (std::chrono::steady_clock::now() > until) return false;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }

 protected:
  using Answer = dispatch::testing::Answer;

  // Builds the disc (the test may add chunks first), opens it and starts
  // the game at its title (unless `play` is false). False (the test
  // skipped) without the programs.
  bool start(core::testing::DiscBuilder& disc, bool play = true) {
    ::setenv("HOME", home.path().c_str(), 1);
    ::setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    ::setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
#ifdef TW_EMU_HOST_PROGRAM
    ::setenv("TW_EMU_HOST", TW_EMU_HOST_PROGRAM, 1);
#endif
    core::testing::place_tables_by_builtin_layouts();
    std::filesystem::create_directories(home / "disc");
    built = disc.build();
    written = built.write(home / "disc");
    app = make_app(shell::EventSink([](std::string_view, std::string_view) {}));
    handler = make_command_handler(app);
    inproc = app->states.find<InProc>();
    const Answer opened = call("disc_open", R"({"path":)" + dispatch::testing::json_quoted(written.cue.string()) +
                                                R"(,"verify":false,"onEvent":{"__channel":9}})");
    EXPECT_EQ(opened.kind, Answer::Kind::Resolve) << opened.text;
    if (!play) return opened.kind == Answer::Kind::Resolve;
    const Answer started = call("inproc_start", R"({"stateLoad":false})");
    EXPECT_EQ(started.kind, Answer::Kind::Resolve) << started.text;
    return opened.kind == Answer::Kind::Resolve && started.kind == Answer::Kind::Resolve;
  }
  // The same on the plain fake game disc, at chunk 78.
  bool start_on_field() {
    auto disc = fake_game_disc();
    if (!disc) return false;
    if (!start(*disc)) return false;
    knobs(kFakeGameGoField);
    return wait_for([&] { return field_chunk() == std::optional<std::uint32_t>(78); });
  }
  // The disc opened with a new project named `name`, the game started from
  // the disc and standing on chunk 78.
  bool start_project_on_field(core::testing::DiscBuilder& disc, const std::string& name) {
    if (!start(disc, false)) return false;
    const Answer made = call("project_create", R"({"name":")" + name + R"(","parent":)" +
                                                   dispatch::testing::json_quoted((home / "p").string()) + "}");
    EXPECT_EQ(made.kind, Answer::Kind::Resolve) << made.text;
    const Answer started = call("inproc_start", R"({"stateLoad":false})");
    EXPECT_EQ(started.kind, Answer::Kind::Resolve) << started.text;
    if (started.kind != Answer::Kind::Resolve) return false;
    knobs(kFakeGameGoField);
    return wait_for([&] { return field_chunk() == std::optional<std::uint32_t>(78); });
  }
  void TearDown() override {
    if (inproc != nullptr) stop_session(*inproc);
  }

  Answer call(const std::string& command, const std::string& args = "{}",
              std::chrono::milliseconds limit = std::chrono::minutes(1)) {
    const std::uint32_t id = next_id++;
    EXPECT_TRUE(handler(dispatch::testing::json_call(link, command, args), shell::Responder(link, id)));
    return link->wait(id, limit).value_or(Answer{Answer::Kind::RejectText, "no answer", {}});
  }
  RunningSession running() {
    auto r = inproc->running_session();
    EXPECT_TRUE(r) << r.error().message;
    return *r;
  }
  void poke(std::uint32_t address, core::Bytes bytes) {
    auto done = write_game_memory(running().host, {{address, std::move(bytes)}});
    ASSERT_TRUE(done) << done.error().message;
  }
  void knobs(std::uint32_t bits) {
    poke(kFakeGameControl, {static_cast<std::uint8_t>(bits), static_cast<std::uint8_t>(bits >> 8), 0, 0});
  }
  core::Bytes peek(std::uint32_t address, std::uint32_t length) {
    auto got = running().host.read_range(address, length);
    EXPECT_TRUE(got) << got.error();
    return got.value_or(core::Bytes{});
  }
  // Whether `done` held before the game's frame counter stood still for a
  // minute (asked every 10 ms, the counter read every 100 ms): work that
  // steps the game as fast as the host runs, thousands of frames, takes as
  // long as the machine makes it, and only a game that stopped fails.
  template <class F>
  bool wait_while_the_game_runs(F done) {
    std::uint32_t frame = game_frame();
    auto moved = std::chrono::steady_clock::now();
    for (std::uint32_t polls = 1; !done(); ++polls) {
      if (polls % 10 == 0) {
        const std::uint32_t now = game_frame();
        if (now != frame) {
          frame = now;
          moved = std::chrono::steady_clock::now();
        } else if (std::chrono::steady_clock::now() - moved > std::chrono::minutes(1)) {
          return false;
        }
      }
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return true;
  }
  // The fake game's frame counter.
  std::uint32_t game_frame() {
    const core::Bytes b = peek(kFakeGameFrame, 4);
    return b.size() == 4 ? static_cast<std::uint32_t>(b[0] | b[1] << 8 | b[2] << 16 | b[3] << 24) : 0;
  }
  // The chunk the game stands loaded on, none off the field.
  std::optional<std::uint32_t> field_chunk() {
    auto read = emu::read_field_state(running().host, 0x801CE800);
    if (!read || read->state.mode == 2 || !emu::raw_field_state_idle(read->state)) return std::nullopt;
    if (read->state.cur >= 0xFFFF) return std::nullopt;
    return read->state.cur;
  }
  std::array<std::int16_t, 3> knight() {
    const core::Bytes b = peek(0x80146600, 6);
    std::array<std::int16_t, 3> at{};
    for (std::size_t i = 0; i < 3 && b.size() == 6; ++i) at[i] = static_cast<std::int16_t>(b[2 * i] | (b[2 * i + 1] << 8));
    return at;
  }
  core::testing::SavedEnv saved{"HOME", "XDG_DATA_HOME", "XDG_CONFIG_HOME", "TW_EMU_HOST"};
  core::testing::TempDir home;
  core::testing::BuiltDisc built;
  core::testing::WrittenDisc written;
  std::shared_ptr<dispatch::App> app;
  shell::CommandHandler handler;
  InProc* inproc = nullptr;
  std::shared_ptr<dispatch::testing::TestLink> link = std::make_shared<dispatch::testing::TestLink>();
  std::atomic<std::uint32_t> next_id{1};
};

// Skips the test (or fails it on CI) when the fake game wasn't built.
#define SKIP_WITHOUT_FAKE_GAME(started)                                                        \
  if (!(started)) {                                                                            \
    if (::testing::Test::HasFailure()) return;                                                 \
    if (std::getenv("CI") != nullptr) FAIL() << "the fake game was not built and CI is set";    \
    GTEST_SKIP() << "the fake game was not built (no mipsel toolchain)";                       \
  }

}  // namespace tw::editor::commands::testing
