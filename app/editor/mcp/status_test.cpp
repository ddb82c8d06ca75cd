#include "editor/mcp/status.hpp"

#include <gtest/gtest.h>

#include "editor/mcp/state.hpp"
#include "editor/mcp/test_fixture.hpp"
#include "tw-core/json/value.hpp"

namespace tw::editor::mcp {
namespace {

using testing::Fixture;

std::string without_exe(json::Value v) {
  EXPECT_NE(v.find("exe")->as_string(), nullptr);
  v.as_object()->insert_or_assign("exe", "");
  return json::to_text(v);
}

TEST(AgentsStatus, StoppedShowsTheSettingsAndRunningShowsTheServer) {
  Fixture f;
  f.mcp->allow_edits = false;
  settings::AgentSettings saved{true, 9001, true};
  EXPECT_EQ(without_exe(mcp_status(*f.mcp, saved)),
            R"({"activity":[],"allowEdits":false,"clients":[],"enabled":true,"error":null,"exe":"","port":9001,)"
            R"("running":false,"tools":58,"url":null})");

  register_client(*f.mcp, "a", "1", "2025-11-25");
  f.clock += 10;
  register_client(*f.mcp, "b", "", "2024-11-05");
  mcp_log_activity(*f.mcp, *f.app, "b", "get_status", true, "", 3);
  *f.mcp->error.lock() = "The port is taken.";
  f.mcp->server.lock()->emplace().port = 7811;
  saved.enabled = false;
  EXPECT_EQ(without_exe(mcp_status(*f.mcp, saved)),
            R"({"activity":[{"at":1700000000010,"client":"b","id":1,"ms":3,"ok":true,"summary":"","tool":"get_status"}],)"
            R"("allowEdits":false,"clients":[{"calls":0,"lastSeen":1700000000010,"name":"b","protocol":"2024-11-05",)"
            R"("version":""},{"calls":0,"lastSeen":1700000000000,"name":"a","protocol":"2025-11-25","version":"1"}],)"
            R"("enabled":true,"error":"The port is taken.","exe":"","port":7811,"running":true,"tools":58,)"
            R"("url":"http://127.0.0.1:7811/mcp"})");
  f.mcp->server.lock()->reset();
}

}  // namespace
}  // namespace tw::editor::mcp
