#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>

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

class AgentsCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    setenv("HOME", home.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (home / "data").c_str(), 1);
    setenv("XDG_CONFIG_HOME", (home / "config").c_str(), 1);
    auto table = std::make_shared<dispatch::CommandTable>();
    register_agents_commands(*table);
    handler = dispatch::make_dispatcher(table, f.app);
  }
  void TearDown() override { mcp_server_stop(*f.mcp); }
  Answer call(std::string command, std::string args) {
    const std::uint32_t id = next_id++;
    EXPECT_TRUE(handler(dispatch::testing::json_call(link, std::move(command), std::move(args)),
                        shell::Responder(link, id)));
    return link->wait(id).value_or(Answer{});
  }
  std::string without_exe(const std::string& text) {
    auto v = json::parse(text);
    if (!v || v->as_object() == nullptr) return text;
    v->as_object()->insert_or_assign("exe", "");
    return json::to_text(*v);
  }

  core::testing::TempDir home;
  testing::Fixture f;
  std::shared_ptr<dispatch::testing::TestLink> link = std::make_shared<dispatch::testing::TestLink>();
  shell::CommandHandler handler;
  std::uint32_t next_id = 1;
};

TEST_F(AgentsCommands, ConfigureSavesAppliesAndAnswersTheStatus) {
  Answer a = call("agents_configure", R"({"agents":{"enabled":false,"port":7900,"allowEdits":false}})");
  EXPECT_EQ(a.kind, Answer::Kind::Resolve) << a.text;
  EXPECT_EQ(without_exe(a.text),
            R"({"activity":[],"allowEdits":false,"clients":[],"enabled":false,"error":null,"exe":"","port":7900,)"
            R"("running":false,"tools":58,"url":null})");
  EXPECT_FALSE(f.mcp->allow_edits.load());
  // agents_status reads the saved section back.
  EXPECT_EQ(without_exe(call("agents_status", "{}").text), without_exe(a.text));

  mcp_log_activity(*f.mcp, *f.app, "A", "t", true, "", 0);
  EXPECT_EQ(call("agents_clear_activity", "{}").text, "null");
  EXPECT_TRUE(f.mcp->activity.lock()->empty());

  Answer missing = call("agents_configure", "{}");
  EXPECT_EQ(missing.kind, Answer::Kind::RejectText);  // the command layer refuses it before the body
  EXPECT_FALSE(missing.text.empty());
  EXPECT_FALSE(f.mcp->allow_edits.load());
}

TEST_F(AgentsCommands, ASettingsFileThatCannotBeWrittenChangesNothing) {
  auto listener = listen_loopback(0);
  ASSERT_TRUE(listener.has_value());
  const std::uint16_t port = listener->port;
  platform::close_socket(listener->fd);
  const std::string on = R"({"agents":{"enabled":true,"port":)" + std::to_string(port) + R"(,"allowEdits":true}})";
  ASSERT_EQ(call("agents_configure", on).kind, Answer::Kind::Resolve);
  ASSERT_TRUE(f.mcp->server.lock()->has_value());

  // A file where the settings folder should be: saving fails.
  auto path = settings::settings_path();
  ASSERT_TRUE(path.has_value());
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

}  // namespace
}  // namespace tw::editor::mcp
