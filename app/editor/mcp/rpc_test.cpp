/*
 * Sends JSON-RPC text through a Fixture and checks the reply, either character for character or by
 * its parsed members. Several tests then look at what the message left in the shared state: the
 * activity log and the table of clients. An empty string from send means that nothing was
 * answered. An initialize leaves its new session id in last_session, and a later send can pass
 * that id back to act as the same client.
 */
#include "editor/mcp/rpc.hpp"

#include <gtest/gtest.h>

#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "editor/dispatch/app.hpp"
#include "editor/mcp/call.hpp"
#include "editor/mcp/state.hpp"
#include "editor/mcp/test_fixture.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/json/value.hpp"

namespace tw::editor::mcp {
namespace {

using testing::Fixture;

TEST(JsonRpc, RepliesAndSilences) {
  struct Case {
    const char* body;
    const char* reply;
  };
  // A message is answered only when it has an id other than null and its method is a string; a
  // missing jsonrpc member doesn't matter. So {"id":1} meets silence, while an unknown method with
  // an id gets error -32601. Batches follow the same rule for each element: of ping 1, a ping with
  // no id, a numeric method and a bare 5, just the first is answered, still inside an array. A
  // batch with nothing to answer gives no reply, not an empty array.
  const Case cases[] = {
      {R"({"jsonrpc":"2.0","method":"ping"})", ""},
      {R"({"jsonrpc":"2.0","method":"ping","id":null})", ""},
      {R"({"jsonrpc":"2.0","method":7,"id":1})", ""},
      {R"({"id":1})", ""},
      {R"("ping")", ""},
      {R"({"jsonrpc":"2.0","method":"ping","id":7})", R"({"id":7,"jsonrpc":"2.0","result":{}})"},
      {R"({"method":"ping","id":-3})", R"({"id":-3,"jsonrpc":"2.0","result":{}})"},
      {R"({"method":"ping","id":2.5})", R"({"id":2.5,"jsonrpc":"2.0","result":{}})"},
      {R"({"method":"ping","id":"a\"b"})", R"({"id":"a\"b","jsonrpc":"2.0","result":{}})"},
      // Ids are copied as written, byte for byte, less the blanks between tokens.
      {R"({"method":"ping","id":123456789012345678901234567890})",
       R"({"id":123456789012345678901234567890,"jsonrpc":"2.0","result":{}})"},
      {R"({"method":"ping","id":-0})", R"({"id":-0,"jsonrpc":"2.0","result":{}})"},
      {R"({"method":"ping","id":1.50E+2})", R"({"id":1.50E+2,"jsonrpc":"2.0","result":{}})"},
      {R"({"method":"ping","id":"\u0041 \" b"})", R"({"id":"\u0041 \" b","jsonrpc":"2.0","result":{}})"},
      {R"({"method":"ping","id":1,"id":"last"})", R"({"id":"last","jsonrpc":"2.0","result":{}})"},
      {R"({"method":"ping","\u0069d":9})", R"({"id":9,"jsonrpc":"2.0","result":{}})"},
      {R"({"method":"ping","id": { "z" : 10000000000000000000001, "a":[ true ,"x y"] } })",
       R"({"id":{"z":10000000000000000000001,"a":[true,"x y"]},"jsonrpc":"2.0","result":{}})"},
      {R"({"method":"ping","id":[1]})", R"({"id":[1],"jsonrpc":"2.0","result":{}})"},
      {R"({"method":"ping","id":false})", R"({"id":false,"jsonrpc":"2.0","result":{}})"},
      {R"({"method":"logging/setLevel","id":1,"params":{"level":"debug"}})", R"({"id":1,"jsonrpc":"2.0","result":{}})"},
      {R"({"method":"resources/list","id":1})", R"({"id":1,"jsonrpc":"2.0","result":{"resources":[]}})"},
      {R"({"method":"resources/templates/list","id":1})",
       R"({"id":1,"jsonrpc":"2.0","result":{"resourceTemplates":[]}})"},
      {R"({"method":"prompts/list","id":1})", R"({"id":1,"jsonrpc":"2.0","result":{"prompts":[]}})"},
      {R"({"method":"resources/read","id":1})",
       R"({"error":{"code":-32601,"message":"Method not found: resources/read"},"id":1,"jsonrpc":"2.0"})"},
      {R"({"method":"tools/call","id":1,"params":null})",
       R"({"error":{"code":-32602,"message":"Unknown tool: "},"id":1,"jsonrpc":"2.0"})"},
      {R"({"method":"tools/call","id":1,"params":{"name":"Get_status"}})",
       R"({"error":{"code":-32602,"message":"Unknown tool: Get_status"},"id":1,"jsonrpc":"2.0"})"},
      {R"([])", ""},
      {R"([{"method":"ping","id":1},{"method":"ping"},{"method":3,"id":2},5])",
       R"([{"id":1,"jsonrpc":"2.0","result":{}}])"},
      {R"([{"method":"ping","id":1},{"method":"nope","id":"x"}])",
       R"([{"id":1,"jsonrpc":"2.0","result":{}},{"error":{"code":-32601,"message":"Method not found: nope"},"id":"x","jsonrpc":"2.0"}])"},
      {R"([ 7, {"method":"ping","id":99999999999999999999} , {"id":2.0,"method":"ping"} ])",
       R"([{"id":99999999999999999999,"jsonrpc":"2.0","result":{}},{"id":2.0,"jsonrpc":"2.0","result":{}}])"},
  };
  // One fixture takes all the cases, so the two checks after the loop cover each of them: none may
  // log activity or register a client, not even a tools/call refused for an unknown tool.
  Fixture f;
  for (const Case& c : cases) EXPECT_EQ(f.send(c.body), c.reply) << c.body;
  EXPECT_TRUE(f.mcp->activity.lock()->empty());
  EXPECT_TRUE(f.mcp->clients.lock()->empty());
}

TEST(JsonRpc, ToolsCallWithoutIdRunsNothing) {
  Fixture f;
  // With edits allowed, a refusal of permission can't be what keeps the log empty.
  f.mcp->allow_edits = true;
  EXPECT_EQ(f.send(R"({"method":"tools/call","params":{"name":"get_status"}})"), "");
  EXPECT_TRUE(f.mcp->activity.lock()->empty());
}

TEST(JsonRpc, InitializeChoosesVersionAndName) {
  struct Case {
    const char* params;
    const char* version;
    const char* name;
    const char* client_version;
  };
  // A version from kProtocolVersions is echoed; an unknown one, a number or none at all gives the
  // first of that list. The name is the title if it isn't empty, then the name, then "Agent". A
  // client version that isn't a string (3) is stored as empty.
  const Case cases[] = {
      {R"({"protocolVersion":"2025-03-26","clientInfo":{"name":"n","version":"1.2"}})", "2025-03-26", "n", "1.2"},
      {R"({"protocolVersion":"2024-11-05","clientInfo":{"title":"T","name":"n"}})", "2024-11-05", "T", ""},
      {R"({"protocolVersion":"2099-01-01","clientInfo":{"title":"","name":"n"}})", "2025-11-25", "n", ""},
      {R"({"protocolVersion":20250326,"clientInfo":{"title":"","name":""}})", "2025-11-25", "Agent", ""},
      {R"({})", "2025-11-25", "Agent", ""},
      {R"({"clientInfo":{"version":3}})", "2025-11-25", "Agent", ""},
  };
  for (const Case& c : cases) {
    // A new fixture for each case keeps the client count below at exactly 1.
    Fixture f;
    std::string reply = f.send(std::string(R"({"method":"initialize","id":1,"params":)") + c.params + "}");
    auto parsed = json::parse(reply);
    ASSERT_TRUE(parsed) << reply;
    // This refers into parsed, which has to outlive it.
    const json::Value& result = *parsed->find("result");
    EXPECT_EQ(*result.find("protocolVersion")->as_string(), c.version) << c.params;
    ASSERT_TRUE(f.last_session);
    auto clients = f.mcp->clients.lock();
    ASSERT_EQ(clients->size(), 1u);
    const AgentClient& client = clients->at(*f.last_session);
    EXPECT_EQ(client.name, c.name) << c.params;
    EXPECT_EQ(client.version, c.client_version) << c.params;
    // The client record holds the version settled on, not the one asked for: 2099-01-01 is stored
    // as 2025-11-25.
    EXPECT_EQ(client.protocol, c.version);
  }
}

TEST(JsonRpc, InitializeResultText) {
  Fixture f;
  std::string reply = f.send(R"({"method":"initialize","id":"i"})");
  auto parsed = json::parse(reply);
  ASSERT_TRUE(parsed);
  json::Value result = *parsed->find("result");
  std::string instructions = *result.find("instructions")->as_string();
  // The instructions were copied out above; blanking them here lets the rest of the result be
  // compared as one exact string.
  result.as_object()->insert_or_assign("instructions", "");
  EXPECT_EQ(json::to_text(result),
            R"({"capabilities":{"tools":{"listChanged":false}},"instructions":"","protocolVersion":"2025-11-25",)"
            R"("serverInfo":{"name":"tarnwick","title":"Tarnwick","version":"0.1.27"}})");
  // The instructions are checked by their number of line breaks, their start, the seam before the
  // list and their end, so adding or removing a line means changing this count.
  EXPECT_EQ(std::count(instructions.begin(), instructions.end(), '\n'), 10);
  EXPECT_TRUE(instructions.starts_with("Tarnwick edits Guardian's Crusade (PlayStation, USA, SLUS-00811). "));
  EXPECT_NE(instructions.find("user has open in the Tarnwick app, through the same code as its screens.\n\n- Start"),
            std::string::npos);
  EXPECT_TRUE(instructions.ends_with("\n- show_in_app brings the screen with your change up, so the user can see it."));
}

TEST(JsonRpc, SessionsAndTouches) {
  Fixture f;
  // Both messages register a client, but a batch hands back one session id: that of the last
  // initialize, as the name B shows.
  f.send(R"([{"method":"initialize","id":1},{"method":"initialize","id":2,"params":{"clientInfo":{"name":"B"}}}])");
  ASSERT_TRUE(f.last_session);
  EXPECT_EQ(f.mcp->clients.lock()->at(*f.last_session).name, "B");
  EXPECT_EQ(f.mcp->clients.lock()->size(), 2u);
  const std::string s = *f.last_session;

  f.clock += 5;
  f.send(R"({"method":"tools/list","id":3})", s);
  {
    // The block gives the lock back before the next send, which updates this same table.
    auto c = f.mcp->clients.lock();
    EXPECT_EQ(c->at(s).last_seen, 1'700'000'000'005u);
    EXPECT_EQ(c->at(s).calls, 0u);
  }
  f.clock += 5;
  f.send(R"({"method":"tools/call","id":4,"params":{"name":"get_reference","arguments":{"topic":"ids"}}})", s);
  // A session id that no client holds doesn't stop the call: it runs and is logged under "Agent",
  // and B's count stays as it was.
  f.send(R"({"method":"tools/call","id":5,"params":{"name":"get_status"}})", std::string("tw-0-99"));
  f.send(R"({"method":"ping","id":6})", s);
  {
    auto c = f.mcp->clients.lock();
    EXPECT_EQ(c->at(s).last_seen, 1'700'000'000'010u);
    // Of the four messages sent with this session, only the tools/call counts as a call; the
    // others just move last_seen.
    EXPECT_EQ(c->at(s).calls, 1u);
  }
  auto log = f.mcp->activity.lock();
  ASSERT_EQ(log->size(), 2u);
  // The log has its newest entry first, while ids count up from 1 in call order: get_status is at
  // 0 with id 2, get_reference at 1 with id 1.
  EXPECT_EQ(log->at(0).client, "Agent");
  EXPECT_EQ(log->at(0).id, 2u);
  EXPECT_EQ(log->at(1).client, "B");
  EXPECT_EQ(log->at(1).id, 1u);
}

}  // namespace
}  // namespace tw::editor::mcp
