/*
 * Checks the status record in two ways. The first test compares its whole JSON text, once with the
 * server stopped and once with a server handle in place; the second follows three sessions through
 * real MCP requests and watches which names remain listed. Both depend on the fixture's clock,
 * which moves only when a test advances it, so times and order are exact.
 */
#include "editor/mcp/status.hpp"

#include <gtest/gtest.h>

#include "editor/mcp/http.hpp"
#include "editor/mcp/state.hpp"
#include "editor/mcp/test_fixture.hpp"
#include "tw-core/json/value.hpp"

namespace tw::editor::mcp {
namespace {

using testing::Fixture;

// The program's path differs between machines, so it is checked to be a string and then blanked.
// The value is taken by copy, which leaves the caller's record as it was.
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
            R"({"activity":[],"allowEdits":false,"clientIdleMinutes":5,"clients":[],"enabled":true,"error":null,"exe":"","port":9001,)"
            R"("running":false,"tools":58,"url":null})");

  register_client(*f.mcp, "a", "1", "2025-11-25");
  // The later time puts "b" ahead of "a" in the expected list.
  f.clock += 10;
  register_client(*f.mcp, "b", "", "2024-11-05");
  mcp_log_activity(*f.mcp, *f.app, "b", "get_status", true, "", 3);
  *f.mcp->error.lock() = "The port is taken.";
  // A handle without a thread is enough for the status to report a running server; nothing listens
  // on 7811.
  f.mcp->server.lock()->emplace().port = 7811;
  // Saved as disabled with port 9001, yet the record below must show enabled and 7811, as the
  // server's values win.
  saved.enabled = false;
  EXPECT_EQ(without_exe(mcp_status(*f.mcp, saved)),
            R"({"activity":[{"at":1700000000010,"client":"b","id":1,"ms":3,"ok":true,"summary":"","tool":"get_status"}],)"
            R"("allowEdits":false,"clientIdleMinutes":5,"clients":[{"calls":0,"lastSeen":1700000000010,"name":"b","protocol":"2024-11-05",)"
            R"("version":""},{"calls":0,"lastSeen":1700000000000,"name":"a","protocol":"2025-11-25","version":"1"}],)"
            R"("enabled":true,"error":"The port is taken.","exe":"","port":7811,"running":true,"tools":58,)"
            R"("url":"http://127.0.0.1:7811/mcp"})");
  f.mcp->server.lock()->reset();
}

// The status counts the sessions that are live: one its client ended with
// DELETE is gone at once, one whose client went away without a word drops
// off after the idle time, and comes back when its client calls again.
TEST(AgentsStatus, ClientsThatGoAwayAreNotCounted) {
  Fixture f;
  const settings::AgentSettings saved{true, 7811, true};
  auto request = [&](std::string method, std::optional<std::string> session, std::string body) {
    HttpRequest r;
    r.method = std::move(method);
    r.path = "/mcp";
    r.headers = {{"Host", "127.0.0.1:7811"}, {"Content-Type", "application/json"}};
    if (session) r.headers.emplace_back("Mcp-Session-Id", *session);
    // The length has to be read before the body is moved from on the next line.
    r.declared_length = body.size();
    r.body = std::move(body);
    return answer_request(*f.app, 7811, r);
  };
  // Joins the listed names in status order, so "cba" checks both who is counted and that the
  // latest comes first.
  auto names = [&] {
    std::string out;
    const json::Value status = mcp_status(*f.mcp, saved);
    for (const json::Value& c : *status.find("clients")->as_array()) out += *c.find("name")->as_string();
    return out;
  };
  std::vector<std::string> sessions;
  for (const char* name : {"a", "b", "c"}) {
    const HttpAnswer a = request("POST", std::nullopt,
                                 std::string(R"({"jsonrpc":"2.0","id":1,"method":"initialize","params":{"clientInfo":{"name":")") +
                                     name + R"(","version":"1"}}})");
    ASSERT_EQ(a.status, 200) << a.body;
    sessions.push_back(a.headers.at(0).second);
    // With T as the start, the clients are seen at T, T+1000 and T+2000, and the clock ends at
    // T+3000.
    f.clock += 1000;
  }
  EXPECT_EQ(names(), "cba");
  EXPECT_EQ(request("DELETE", sessions[1], "").status, 200);
  EXPECT_EQ(names(), "ca");
  // "a" keeps calling; "c" has gone without ending its session.
  f.clock += kClientIdleMs - 1000;
  // The clock is now at T+302000, so "c" has been idle for exactly 300000 ms and still counts,
  // while this request makes "a" the latest.
  EXPECT_EQ(request("POST", sessions[0], R"({"jsonrpc":"2.0","id":2,"method":"tools/list"})").status, 200);
  EXPECT_EQ(names(), "ac");
  // Now "c" has been idle for 301001 ms and drops off; "a" has been idle for only 1001.
  f.clock += 1001;
  EXPECT_EQ(names(), "a");
  f.clock += kClientIdleMs + 1;
  EXPECT_EQ(names(), "");
  // Idle is not ended: the session still serves, and counts again.
  EXPECT_EQ(request("POST", sessions[2], R"({"jsonrpc":"2.0","id":3,"method":"tools/list"})").status, 200);
  EXPECT_EQ(names(), "c");
}

}  // namespace
}  // namespace tw::editor::mcp
