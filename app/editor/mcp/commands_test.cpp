/*
 * Runs the agent-server commands through a real dispatcher and checks three things: the answer,
 * the live state in the fixture and the saved settings. Each test sends JSON with call(), which
 * blocks until the answer for its own id arrives, then reads f.mcp directly. SetUp points the
 * environment at a temporary home before the first command, and TearDown stops whatever server a
 * test left running.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <filesystem>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

#include "editor/dispatch/command_table.hpp"
#include "editor/dispatch/dispatcher.hpp"
#include "editor/dispatch/test_link.hpp"
#include "editor/mcp/lifecycle.hpp"
#include "editor/mcp/listener.hpp"
#include "editor/mcp/state.hpp"
#include "editor/mcp/status.hpp"
#include "editor/mcp/test_fixture.hpp"
#include "editor/platform/loopback_socket.hpp"
#include "editor/settings/settings.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::mcp {
namespace {

using dispatch::testing::Answer;
using testing::free_port;

class AgentsCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // The last argument makes setenv replace a value that is already set, so a test doesn't work
    // on the settings of whoever runs it.
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    auto table = std::make_shared<dispatch::CommandTable>();
    register_agents_commands(*table);
    handler = dispatch::make_dispatcher(table, f.app);
  }
  void TearDown() override { mcp_server_stop(*f.mcp); }
  Answer call(std::string command, std::string args) {
    // Two threads may be in call() at once, so each takes its own id and waits for that answer
    // alone.
    const std::uint32_t id = next_id++;
    EXPECT_TRUE(handler(dispatch::testing::json_call(link, std::move(command), std::move(args)),
                        shell::Responder(link, id)));
    // No answer within a minute gives a default Answer, so the test goes on to its checks instead
    // of hanging.
    return link->wait(id, std::chrono::minutes(1)).value_or(Answer{});
  }
  // Blanks exe so the rest of a status can be compared with fixed text. Text that isn't a JSON
  // object comes back unchanged, which leaves the raw answer visible in a failed comparison.
  std::string without_exe(const std::string& text) {
    auto v = json::parse(text);
    if (!v || v->as_object() == nullptr) return text;
    v->as_object()->insert_or_assign("exe", "");
    return json::to_text(*v);
  }

  // Declared first and so destroyed last: the folder outlives the fixture and the handler.
  core::testing::TempDir home;
  testing::Fixture f;
  std::shared_ptr<dispatch::testing::TestLink> link = std::make_shared<dispatch::testing::TestLink>();
  shell::CommandHandler handler;
  std::atomic<std::uint32_t> next_id = 1;
};

TEST_F(AgentsCommands, ConfigureSavesAppliesAndAnswersTheStatus) {
  Answer a = call("agents_configure", R"({"agents":{"enabled":false,"port":7900,"allowEdits":false}})");
  EXPECT_EQ(a.kind, Answer::Kind::Resolve) << a.text;
  EXPECT_EQ(without_exe(a.text),
            R"({"activity":[],"allowEdits":false,"clientIdleMinutes":5,"clients":[],"enabled":false,"error":null,"exe":"","port":7900,)"
            R"("running":false,"tools":58,"url":null})");
  EXPECT_FALSE(f.mcp->allow_edits.load());
  // agents_status reads the saved section back.
  EXPECT_EQ(without_exe(call("agents_status", "{}").text), without_exe(a.text));

  // Gives the clear command an entry to remove.
  mcp_log_activity(*f.mcp, *f.app, "A", "t", true, "", 0);
  EXPECT_EQ(call("agents_clear_activity", "{}").text, "null");
  EXPECT_TRUE(f.mcp->activity.lock()->empty());

  Answer missing = call("agents_configure", "{}");
  EXPECT_EQ(missing.kind, Answer::Kind::Reject);  // the command layer refuses it before the body
  EXPECT_NE(missing.text.find("needs \u201Cagents\u201D"), std::string::npos) << missing.text;
  EXPECT_FALSE(f.mcp->allow_edits.load());
}

std::string configure_on(std::uint16_t port) {
  return R"({"agents":{"enabled":true,"port":)" + std::to_string(port) + R"(,"allowEdits":true}})";
}

TEST_F(AgentsCommands, ASettingsFileThatCannotBeWrittenChangesNothing) {
  const std::uint16_t port = free_port();
  // Starts with a running server and edits allowed. The refused call below asks for the opposite
  // of both and another port, so a setting applied too early would show.
  ASSERT_EQ(call("agents_configure", configure_on(port)).kind, Answer::Kind::Resolve);
  ASSERT_TRUE(f.mcp->server.lock()->has_value());

  // A file where the settings folder should be: saving fails.
  auto path = settings::settings_path();
  ASSERT_TRUE(path.has_value());
  // The folder has to go first, since fopen can't open a directory for writing.
  std::filesystem::remove_all(path->parent_path());
  std::FILE* in_the_way = std::fopen(path->parent_path().c_str(), "w");
  ASSERT_NE(in_the_way, nullptr);
  std::fclose(in_the_way);
  Answer refused = call("agents_configure", R"({"agents":{"enabled":false,"port":7811,"allowEdits":false}})");
  EXPECT_EQ(refused.kind, Answer::Kind::Reject) << refused.text;
  EXPECT_TRUE(f.mcp->allow_edits.load());
  auto server = f.mcp->server.lock();
  ASSERT_TRUE(server->has_value());
  EXPECT_EQ((*server)->port, port);
}

// Waits for `done`, a minute at most.
// A second agents_configure waits for the first to apply: the server ends on
// the port the settings file holds. An editing call in flight holds the
// first in the middle of moving the server (stopping waits for the call, for
// a while) when the second comes.
TEST_F(AgentsCommands, TwoConfigureCallsApplyOneAtATime) {
  const std::uint16_t first = free_port();
  ASSERT_EQ(call("agents_configure", configure_on(first)).kind, Answer::Kind::Resolve);
  // How many calls asked for the configure lock, and how many got it.
  std::mutex counted;
  std::condition_variable changed;
  int asked = 0;
  int held = 0;
  // The hook runs with false when a call asks for the lock and with true once it has it. It is set
  // after the first configure, so that call isn't counted.
  f.mcp->on_configure = [&](bool holds) {
    {
      std::lock_guard lock(counted);
      ++(holds ? held : asked);
    }
    changed.notify_all();
  };
  // Takes the counter by reference, so the wait rereads it under the mutex at each wake-up. It
  // returns false after a minute.
  auto reached = [&](const int& count, int n) {
    std::unique_lock lock(counted);
    return changed.wait_for(lock, std::chrono::minutes(1), [&] { return count >= n; });
  };
  std::unique_lock editing(f.mcp->edit_gate);
  // Starting both at the first port makes each loop run at least once; the three ports end up
  // different, so each call has to move the server.
  std::uint16_t ports[2] = {first, first};
  while (ports[0] == first) ports[0] = free_port();
  while (ports[1] == first || ports[1] == ports[0]) ports[1] = free_port();
  std::thread a([&] { EXPECT_EQ(call("agents_configure", configure_on(ports[0])).kind, Answer::Kind::Resolve); });
  // The first call applies, held up by the editing call.
  const bool a_holds = reached(held, 1);
  std::thread b([&] { EXPECT_EQ(call("agents_configure", configure_on(ports[1])).kind, Answer::Kind::Resolve); });
  const bool b_waits = reached(asked, 2);
  editing.unlock();
  a.join();
  b.join();
  f.mcp->on_configure = nullptr;
  // Checked only after both joins: an ASSERT returns from the test, and destroying a thread that
  // is still joinable ends the process.
  ASSERT_TRUE(a_holds);
  ASSERT_TRUE(b_waits);
  EXPECT_EQ(settings::load_settings().agents.port, ports[1]);
  auto server = f.mcp->server.lock();
  ASSERT_TRUE(server->has_value());
  EXPECT_EQ((*server)->port, ports[1]);
}

}  // namespace
}  // namespace tw::editor::mcp
