/*
 * Runs the emulator commands against a fake web server inside the test process, so no real
 * emulator is needed. A test builds the app and its handler, attaches with emu_connect to the port
 * the fake listens on, and then compares the answers and the requests the fake received. Two kinds
 * of refusal are told apart throughout: RejectText when the arguments don't fit the command's
 * types, and Reject with a code when the command itself says no. The set-up tests use a fresh home
 * folder instead, because they write settings.
 */
#include "editor/commands/emu.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <mutex>
#include <thread>

#include "editor/commands/command_calls_testing.hpp"
#include "editor/commands/startup.hpp"
#include "editor/dispatch/app.hpp"
#include "editor/redux/records.hpp"
#include "editor/redux/testing/fake_redux.hpp"
#include "editor/settings/settings.hpp"
#include "tw-core/testing/scoped_home.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::commands {
namespace {

using dispatch::testing::Answer;
using testing::call_command;

TEST(EmuCommandsTest, ConnectReportsAndDisconnects) {
  auto app = make_app({});
  auto handler = make_command_handler(app);
  redux::testing::FakeGame game;
  redux::testing::FakeRedux fake(redux::testing::game_handler(game));
  const std::string port = std::to_string(fake.port());

  Answer a = call_command(handler, "emu_status", "{}");
  EXPECT_EQ(a.kind, Answer::Kind::Resolve);
  EXPECT_EQ(a.text, "null");

  a = call_command(handler, "emu_connect", R"({"port":)" + port + "}");
  EXPECT_EQ(a.kind, Answer::Kind::Resolve);
  EXPECT_EQ(a.text, R"({"port":)" + port + R"(,"running":true,"lua":true,"chunk":39,"launched":false})");

  {
    // The fake reads the game while serving requests, so the change is made under its lock.
    // Without a field the emulator still counts as running, but lua turns false and chunk null.
    const std::lock_guard lock(game.mutex);
    game.field.reset();
  }
  a = call_command(handler, "emu_status", "{}");
  EXPECT_EQ(a.text, R"({"port":)" + port + R"(,"running":true,"lua":false,"chunk":null,"launched":false})");

  a = call_command(handler, "emu_disconnect", "{}");
  EXPECT_EQ(a.text, "null");
  EXPECT_EQ(call_command(handler, "emu_status", "{}").text, "null");

  // 70000 doesn't fit the 16-bit port, whose largest value is 65535, so the arguments are refused
  // before any connection is tried.
  a = call_command(handler, "emu_connect", R"({"port":70000})");
  EXPECT_EQ(a.kind, Answer::Kind::RejectText);
}

// Stopping ends an emulator the editor launched. One the user started and the editor merely
// attached to stays connected and gets no quit request, though a change event is still sent.
TEST(EmuCommandsTest, StopWithNothingLaunchedKeepsTheUsersEmulatorAttached) {
  std::vector<std::string> events;
  std::mutex events_mutex;
  auto app = make_app(shell::EventSink([&](std::string_view event, std::string_view payload) {
    // The sink may be called from a thread other than the test's, so both sides take the lock.
    const std::lock_guard lock(events_mutex);
    events.push_back(std::string(event) + " " + std::string(payload));
  }));
  auto handler = make_command_handler(app);
  redux::testing::FakeGame game;
  redux::testing::FakeRedux fake(redux::testing::game_handler(game));
  const std::string port = std::to_string(fake.port());
  ASSERT_EQ(call_command(handler, "emu_connect", R"({"port":)" + port + "}").kind, Answer::Kind::Resolve);

  const Answer a = call_command(handler, "emu_stop", "{}");
  EXPECT_EQ(a.kind, Answer::Kind::Resolve);
  EXPECT_EQ(a.text, "null");
  {
    const std::lock_guard lock(events_mutex);
    // Exactly one event, so the earlier connect sent none.
    EXPECT_EQ(events, std::vector<std::string>{"emu://changed null"});
  }
  EXPECT_NE(call_command(handler, "emu_status", "{}").text.find(R"("port":)" + port), std::string::npos);
  for (const auto& r : fake.requests()) EXPECT_NE(r.target, "/api/v1/lua/tw_quit");
}

// Pins the order of the checks: the arguments' shape, then the chunk's range, then the disc that a
// position needs, then the connection. So chunk 600 gives CHUNK_RANGE with nothing open, and a
// warp without a position gets as far as EMU_NOT_CONNECTED.
TEST(EmuCommandsTest, WarpAndFlagsCheckTheirArgumentsFirst) {
  auto handler = make_command_handler(make_app({}));
  struct Case {
    const char* command;
    const char* args;
    const char* code;  // none: the glue's refusal of the arguments
  };
  const Case cases[] = {
      {"emu_warp", R"({"chunk":40,"at":{"x":1,"z":2}})", nullptr},
      {"emu_warp", R"({"chunk":40,"at":[1]})", nullptr},
      {"emu_warp", R"({"chunk":40,"at":[1,2,3]})", nullptr},
      {"emu_warp", R"({"chunk":600})", "CHUNK_RANGE"},
      {"emu_warp", R"({"chunk":40,"at":[1,2]})", "NO_DISC"},
      {"emu_warp", R"({"chunk":40})", "EMU_NOT_CONNECTED"},
      {"emu_flags", "{}", "EMU_NOT_CONNECTED"},
      {"emu_load_base_state", "{}", nullptr},
      {"emu_load_base_state", R"({"force":1})", nullptr},
      {"emu_load_base_state", R"({"force":false})", "BASE_NONE"},
      {"emu_image_check", "{}", "BASE_NONE"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Answer a = call_command(handler, c.command, c.args);
    if (c.code == nullptr) {
      EXPECT_EQ(a.kind, Answer::Kind::RejectText) << a.text;
    } else {
      EXPECT_EQ(a.kind, Answer::Kind::Reject);
      EXPECT_NE(a.text.find(c.code), std::string::npos) << a.text;
    }
  }
}

TEST(EmuCommandsTest, TheScreenshotIsTheEmulatorsBytes) {
  auto handler = make_command_handler(make_app({}));
  EXPECT_NE(call_command(handler, "emu_screenshot", "{}").text.find("EMU_NOT_CONNECTED"), std::string::npos);

  // Bytes of every value, in a body larger than one read.
  std::string picture(3 * 16'384 + 7, '\0');
  // 7 shares no factor with 256, so i * 7 runs through all 256 byte values before repeating. Zeros
  // and bytes above 127 would show up a path that treats the body as text.
  for (std::size_t i = 0; i < picture.size(); ++i) picture[i] = static_cast<char>(i * 7);
  unsigned status = 200;
  redux::testing::FakeGame game;
  const auto serve_game = redux::testing::game_handler(game);
  // status and picture are captured by reference, so setting status to 503 later changes the next
  // reply without a new server.
  redux::testing::FakeRedux fake([&](const redux::testing::FakeRequest& r) {
    return r.target == "/api/v1/screen/still" ? redux::testing::http_reply(status, picture) : serve_game(r);
  });
  ASSERT_EQ(call_command(handler, "emu_connect", R"({"port":)" + std::to_string(fake.port()) + "}").kind,
            Answer::Kind::Resolve);
  Answer a = call_command(handler, "emu_screenshot", "{}");
  ASSERT_EQ(a.kind, Answer::Kind::ResolveBytes);
  EXPECT_EQ(std::string(a.bytes.begin(), a.bytes.end()), picture);
  status = 503;
  a = call_command(handler, "emu_screenshot", "{}");
  EXPECT_EQ(a.kind, Answer::Kind::Reject);
  EXPECT_NE(a.text.find("PCSX-Redux didn't answer: screen/still answered 503"), std::string::npos) << a.text;
}

TEST(EmuCommandsTest, TheShutDownQuitsTheLaunchedEmulator) {
  auto app = make_app({});
  // The stand-in ends the program when asked to quit, as the script does.
  std::atomic<pid_t> quitting{0};
  redux::testing::FakeRedux fake([&](const redux::testing::FakeRequest&) {
    ::kill(quitting.load(), SIGTERM);
    return redux::testing::http_reply(200, "");
  });
  auto child = core::platform::ChildProcess::spawn("/bin/sleep", {.args = {"600"}});
  ASSERT_TRUE(child.has_value());
  // Stored before the shutdown can send a request: kill with a pid of 0 would signal the test's
  // whole process group. It also has to be read before child is moved into the launcher below.
  quitting = child->pid();
  auto& launcher = *app->states.find<redux::Launcher>();
  // Registers the sleeping process as a launched emulator whose port is the fake's, so the quit
  // request arrives there and the handler ends the process.
  redux::store_launched_redux(launcher, redux::LaunchedRedux{std::move(*child), "/g.bin", "/none.log", fake.port(), true});
  // Runs on a thread of its own and is joined, so the checks below see the finished shutdown.
  std::thread([&] { shut_down(*app); }).join();
  EXPECT_EQ(redux::launched_port(launcher), std::nullopt);
  ASSERT_EQ(fake.requests().size(), 1u);
  EXPECT_EQ(fake.requests()[0].target, "/api/v1/lua/tw_quit");
}

// Settings and the emulator folder in a fresh home for each test.
class EmuSetupCommands : public ::testing::Test {
 protected:
  core::testing::ScopedHome home_;
};

TEST_F(EmuSetupCommands, AnswerTheReportAndTheScriptCommand) {
  auto handler = make_command_handler(make_app({}));
  const std::string profile = (home_ / "data" / "com.tarnwick.editor" / "emu" / "profile").string();
  Answer a = call_command(handler, "emu_setup", "{}");
  ASSERT_EQ(a.kind, Answer::Kind::Resolve) << a.text;
  EXPECT_TRUE(a.text.starts_with(R"({"redux":{"path":null,"ok":false,"detail":"Not chosen)")) << a.text;
  EXPECT_TRUE(a.text.ends_with(R"(,"profile":")" + profile + R"(","launched":null,"exited":null})")) << a.text;

  // A path that doesn't exist is still taken and kept in the report, marked not ok, with the
  // file's name in the detail.
  a = call_command(handler, "emu_set_path", R"({"which":"redux","path":"/nowhere/pcsx-redux"})");
  ASSERT_EQ(a.kind, Answer::Kind::Resolve) << a.text;
  // The dot is spliced in as an ordinary literal because a raw string would leave its escape
  // undecoded.
  EXPECT_TRUE(a.text.starts_with(R"({"redux":{"path":"/nowhere/pcsx-redux","ok":false,"detail":"pcsx-redux )" "\u00b7" R"( not found"})"))
      << a.text;
  // The name is matched with its case. The answer is a Reject, so the glue let the missing path
  // through and the command refused which.
  a = call_command(handler, "emu_set_path", R"({"which":"Redux"})");
  EXPECT_EQ(a.kind, Answer::Kind::Reject);
  EXPECT_NE(a.text.find("BAD_ARGUMENTS"), std::string::npos) << a.text;

  a = call_command(handler, "emu_redux_lua", R"({"port":8080})");
  ASSERT_EQ(a.kind, Answer::Kind::Resolve) << a.text;
  EXPECT_NE(a.text.find(R"("command":"pcsx-redux -webserver -webserver-port 8080 -dofile )"), std::string::npos) << a.text;
}

// Both threads rewrite the same settings through one handler, each changing its own field. If a
// load and save could interleave with the other thread's, one would write back a stale copy of the
// other's path.
TEST_F(EmuSetupCommands, TwoPathsSetAtOnceAreBothKept) {
  auto handler = make_command_handler(make_app({}));
  std::vector<std::thread> writers;
  for (const char* which : {"redux", "bios"}) {
    // which is copied because the loop variable changes; handler can be a reference since the
    // threads are joined before it goes away.
    writers.emplace_back([&handler, which] {
      for (int i = 0; i < 10; ++i) {
        const std::string args = std::string(R"({"which":")") + which + R"(","path":"/p/)" + which + std::to_string(i) + R"("})";
        EXPECT_EQ(call_command(handler, "emu_set_path", args).kind, Answer::Kind::Resolve);
      }
    });
  }
  for (auto& t : writers) t.join();
  // Read back from the saved settings and not from an answer; the last round is i = 9, so both
  // paths end in 9.
  const auto saved = settings::load_settings().emulator;
  EXPECT_EQ(saved.redux_path, "/p/redux9");
  EXPECT_EQ(saved.bios_path, "/p/bios9");
}

}  // namespace
}  // namespace tw::editor::commands
