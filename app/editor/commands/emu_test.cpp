#include "editor/commands/emu.hpp"

#include <gtest/gtest.h>

#include <atomic>
#include <csignal>
#include <thread>

#include "editor/commands/command_calls_testing.hpp"
#include "editor/commands/startup.hpp"
#include "editor/dispatch/app.hpp"
#include "editor/redux/records.hpp"
#include "editor/redux/testing/fake_redux.hpp"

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
    const std::lock_guard lock(game.mutex);
    game.field.reset();
  }
  a = call_command(handler, "emu_status", "{}");
  EXPECT_EQ(a.text, R"({"port":)" + port + R"(,"running":true,"lua":false,"chunk":null,"launched":false})");

  a = call_command(handler, "emu_disconnect", "{}");
  EXPECT_EQ(a.text, "null");
  EXPECT_EQ(call_command(handler, "emu_status", "{}").text, "null");

  a = call_command(handler, "emu_connect", R"({"port":70000})");
  EXPECT_EQ(a.kind, Answer::Kind::RejectText);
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
  quitting = child->pid();
  auto& launcher = *app->states.find<redux::Launcher>();
  redux::store_launched_redux(launcher, redux::LaunchedRedux{std::move(*child), "/g.bin", "/none.log", fake.port(), true});
  std::thread([&] { shut_down(*app); }).join();
  EXPECT_EQ(redux::launched_port(launcher), std::nullopt);
  ASSERT_EQ(fake.requests().size(), 1u);
  EXPECT_EQ(fake.requests()[0].target, "/api/v1/lua/tw_quit");
}

}  // namespace
}  // namespace tw::editor::commands
