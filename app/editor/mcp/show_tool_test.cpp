/*
 * Runs the show_in_app tool on argument objects written as JSON and checks both of its effects:
 * the reply, and the event sent to the windows. A table pairs the arguments with either the route
 * they must give or the sentence they must be refused with, and one loop drives every row through
 * the same steps. Two smaller tests cover the query builder by itself and a call made through the
 * general tool entry while agent edits are off.
 */
#include "editor/mcp/show_tool.hpp"

#include <gtest/gtest.h>

#include <string>
#include <string_view>

#include "editor/mcp/call.hpp"
#include "editor/mcp/test_fixture.hpp"

namespace tw::editor::mcp {
namespace {

using testing::Fixture;

// Each case: the arguments as JSON text, and the route shown or "! " and the
// refusal's sentence.
TEST(ShowInApp, ArgumentsBecomeTheRoute) {
  // A row with a bad string can be found from its arguments, which the loop prints with every
  // failed check.
  struct Case {
    std::string_view arguments;
    std::string_view want;
  };
  // The rows also pin down how numbers are read. A string is hexadecimal with or without 0x, so
  // "0x1B0" gives 432, "abc" gives 2748 and "0081" gives 129, while a JSON number stays decimal,
  // as 1960 does. An offset of true or a flag of -1 is left out of the route, but a node address
  // of 1.5 or a chunk given as a string is refused. A page outranks place and flag, and a key the
  // screen doesn't use, such as pack for world, is dropped.
  const Case cases[] = {
      {R"({"screen":"overview"})", "/p/overview"},
      {R"({"screen":"Overview"})", "! No screen \u201COverview\u201D."},
      {R"({"screen":" overview"})", "! No screen \u201C overview\u201D."},
      {R"({"screen":"world"})", "/p/world"},
      {R"({"screen":"world","chunk":78,"pack":3})", "/p/world?chunk=78"},
      {R"({"screen":"world_editor","chunk":78})", "/p/world/edit?chunk=78"},
      {R"({"screen":"dialogue","pack":7,"offset":"0x1B0"})", "/p/text?pack=7&line=432"},
      {R"({"screen":"dialogue","pack":7,"offset":"abc"})", "/p/text?pack=7&line=2748"},
      {R"({"screen":"dialogue","pack":7,"offset":true})", "/p/text?pack=7"},
      {R"({"screen":"dialogue","offset":1960})", "/p/text?line=1960"},
      {R"({"screen":"script","actor":3})", "/p/events?actor=3"},
      {R"({"screen":"script","pack":12,"actor":0})", "/p/events?pack=12&actor=0"},
      {R"({"screen":"enemy","index":42})", "/p/data/enemies?enemy=42"},
      {R"({"screen":"houses","id":"my house"})", "/p/houses?design=my%20house"},
      {R"({"screen":"houses"})", "/p/houses"},
      {R"({"screen":"files","id":"npc/7"})", "/p/files?id=npc/7"},
      // An id can't add keys to the route or cut it.
      {R"({"screen":"files","id":"npc/7&x=1#top"})", "/p/files?id=npc/7%26x%3D1%23top"},
      {R"({"screen":"flag","flag":"0x0AB"})", "/p/flags?flag=171"},
      {R"({"screen":"flag","flag":"0081"})", "/p/flags?flag=129"},
      {R"({"screen":"flag","flag":-1})", "/p/flags"},
      {R"({"screen":"changes"})", "/p/patcher"},
      {R"({"screen":"build"})", "/p/build"},
      {R"({"screen":"play"})", "/p/play"},
      {R"({"screen":"story"})", "/p/story"},
      {R"({"screen":"story","place":"   "})", "/p/story"},
      {R"({"screen":"story","place":"  Doze ","flag":186})", "/p/story?view=map&place=Doze&state=186"},
      {R"({"screen":"story","place":"Cape Town","flag":"x1"})", "/p/story?view=map&place=Cape%20Town"},
      {R"({"screen":"story","page":"6.11","at":"0x1B12"})", "/p/story?page=6.11&at=6930"},
      {R"({"screen":"story","page":" 6.11 ","at":" trigger "})", "/p/story?page=6.11&at=trigger"},
      {R"({"screen":"story","page":"12.t1234","place":"Doze","flag":3})", "/p/story?page=12.t1234"},
      {R"({"screen":"story","page":"6.t"})", "/p/story?page=6.t"},
      {R"({"screen":"story","page":"6.11","at":1.5})", "! \u201C1.5\u201D isn't a node address."},
      {R"({"screen":"story","page":"6.11","at":"Trigger!"})", "! \u201C\"Trigger!\"\u201D isn't a node address."},
      {R"({"screen":"story","page":"6."})", "! \u201C6.\u201D isn't a page id (6.11, 6.t1234)."},
      {R"({"screen":"story","page":".5"})", "! \u201C.5\u201D isn't a page id (6.11, 6.t1234)."},
      {R"({"screen":"story","page":"6.t1x"})", "! \u201C6.t1x\u201D isn't a page id (6.11, 6.t1234)."},
      {R"({"screen":"story","page":"6.5.1"})", "! \u201C6.5.1\u201D isn't a page id (6.11, 6.t1234)."},
      {R"({"chunk":78})", "! missing field `screen`"},
      {R"({"screen":"world","chunk":"78"})", "! invalid type: string \"78\", expected u32"},
  };
  for (const Case& c : cases) {
    // A fresh fixture for each row keeps the events of earlier rows out of the count taken below.
    Fixture f;
    auto arguments = json::parse(c.arguments);
    ASSERT_TRUE(arguments) << c.arguments;
    auto out = show_in_app_tool(*f.app, *arguments);
    const auto sent = f.named("agents://navigate");
    // The two-character mark is cut off with substr(2), so the rest must equal the error's message
    // exactly, curly quotes included.
    if (c.want.starts_with("! ")) {
      ASSERT_FALSE(out) << c.arguments;
      EXPECT_EQ(out.error(), (core::CommandError{"BAD_ARGUMENTS", std::string(c.want.substr(2))})) << c.arguments;
      // A refusal must come before anything is sent, or the windows would move although the agent
      // was told the call failed.
      EXPECT_TRUE(sent.empty()) << c.arguments;
      continue;
    }
    // This has to stop the test on failure, because the next checks read the value held by the
    // result.
    ASSERT_TRUE(out) << c.arguments << ": " << out.error().message;
    json::Object shown;
    shown.insert_or_assign("shown", std::string(c.want));
    EXPECT_EQ(std::get<json::Value>(*out), json::Value(shown)) << c.arguments;
    ASSERT_EQ(sent.size(), 1u) << c.arguments;
    json::Object to;
    to.insert_or_assign("to", std::string(c.want));
    // The payload is compared as text, so the event must carry the one key "to" and nothing else.
    EXPECT_EQ(sent[0].payload, json::to_text(json::Value(to))) << c.arguments;
  }
}

TEST(ShowInApp, QueryKeepsOnlyPairsWithValues) {
  EXPECT_EQ(query_from_pairs({}), "");
  EXPECT_EQ(query_from_pairs({{"a", std::nullopt}}), "");
  // The space in "x y" comes out unchanged here, whereas "my house" becomes my%20house in the
  // table above, so the encoding is done outside this function.
  EXPECT_EQ(query_from_pairs({{"a", std::nullopt}, {"b", "2"}, {"c", "x y"}}), "?b=2&c=x y");
}

// A reading tool: it answers through tools/call while agent edits are off.
TEST(ShowInApp, AnswersWithAgentEditsOff) {
  Fixture f;
  f.mcp->allow_edits = false;
  json::Value r = *call_tool(*f.app, "C", *json::parse(R"({"name":"show_in_app","arguments":{"screen":"build"}})"));
  // The tool's own answer travels as JSON text inside a JSON string, which is why its quotes are
  // escaped in the expected reply.
  EXPECT_EQ(json::to_text(r), R"({"content":[{"text":"{\"shown\":\"/p/build\"}","type":"text"}],"isError":false})");
  EXPECT_EQ(f.named("agents://navigate").size(), 1u);
}

}  // namespace
}  // namespace tw::editor::mcp
