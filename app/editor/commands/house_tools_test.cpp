/*
 * Tests of the agents' house tools, each run as a JSON call through mcp::call_tool and judged by
 * the reply text. The fixture wires an agent-side App to the state and cache of the house disc
 * fixture, turns agent edits on and records the events that App sends. tool() flattens a reply or
 * refusal into one string, value() parses a successful reply, and sent() picks recorded events by
 * prefix. Saving tests must call open_project() first, since the save goes into that project's
 * houses folder.
 */
#include "editor/commands/house_tools.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "editor/commands/house_testing.hpp"
#include "editor/mcp/call.hpp"
#include "editor/mcp/state.hpp"
#include "tw-core/house/design.hpp"
#include "tw-core/house/presets.hpp"

namespace tw::editor::commands {
namespace {

namespace json = core::json;

// The agents' house tools over the house disc, through tools/call.
class HouseTools : public test::HouseDiscTest {
 protected:
  // The base fixture goes first, because app and cache, which the lines below point at, come from
  // it.
  void SetUp() override {
    HouseDiscTest::SetUp();
    // The fixture owns the state; the agents' App only points at it.
    agent->states.manage(std::shared_ptr<state::AppState>(std::shared_ptr<state::AppState>(), &app));
    // Aliasing an empty shared_ptr gives a pointer that owns nothing, so dropping the agent's App
    // deletes neither object. It also keeps neither alive: both have to outlast agent.
    agent->states.manage(std::shared_ptr<world::WorldCache>(std::shared_ptr<world::WorldCache>(), &cache));
    // Edits are on for all the tests here; the save test turns them off through this same McpState
    // to get AGENT_EDITS_OFF.
    agent->states.manage(std::make_shared<mcp::McpState>()).allow_edits = true;
    // Each event is kept as its name, one space and its payload, the form the save test compares
    // whole.
    agent->events = shell::EventSink([this](std::string_view e, std::string_view p) {
      std::lock_guard g(lock);
      events.emplace_back(std::string(e) + " " + std::string(p));
      return true;
    });
    register_house_tools();
  }
  // The reply's text; a refusal as "CODE: sentence".
  std::string tool(std::string_view name, std::string_view arguments) {
    // The arguments are pasted in as raw JSON and the name goes in unescaped, so a caller passes
    // JSON text and a plain tool name.
    auto params = json::parse(R"({"name":")" + std::string(name) + R"(","arguments":)" + std::string(arguments) + "}");
    EXPECT_TRUE(params) << arguments;
    if (!params) return {};
    const json::Value result = *mcp::call_tool(*agent, "test", *params);
    const std::string text = *(*result.find("content")->as_array())[0].find("text")->as_string();
    if (!*result.find("isError")->as_bool()) return text;
    // A refusal's text ends in its code in brackets. Searching from the back leaves earlier
    // brackets in the sentence alone. For "Off (BAD)", 9 characters with open at 3, the code is 3
    // characters from 5, which gives "BAD: Off".
    const auto open = text.rfind(" (");
    return text.substr(open + 2, text.size() - open - 3) + ": " + text.substr(0, open);
  }
  // For calls meant to succeed: a refusal's "CODE: sentence" is not JSON, so the expectation fails
  // and prints it.
  json::Value value(std::string_view name, std::string_view arguments) {
    const std::string text = tool(name, arguments);
    auto parsed = json::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? *parsed : json::Value();
  }
  // Copies the matches under the lock the event sink takes, in the order they were sent.
  std::vector<std::string> sent(std::string_view prefix) {
    std::lock_guard g(lock);
    std::vector<std::string> out;
    for (const std::string& e : events) {
      if (e.starts_with(prefix)) out.push_back(e);
    }
    return out;
  }

  std::shared_ptr<dispatch::App> agent = std::make_shared<dispatch::App>();
  std::mutex lock;
  std::vector<std::string> events;
};

namespace house = core::house;

// The cottage, and the same with its wing off the plan.
house::HouseDesign cottage_design() { return test::cottage(); }
const std::string kCottage = json::to_text(house::house_design_to_value(cottage_design()));
// The wing at {15, 2} is enough for WING_OFF_PLAN. The save test also passes 9 storeys to get a
// second error.
std::string off_plan(std::string name, std::uint8_t storeys) {
  house::HouseDesign d = cottage_design();
  d.name = std::move(name);
  d.storeys = storeys;
  d.wings[0].at = {15, 2};
  return json::to_text(house::house_design_to_value(d));
}

// rest is spliced in right after the design, so it has to start with a comma: "{}" and
// ,"camera":true give {"design":{},"camera":true}.
std::string design_args(std::string_view design, std::string_view rest = "") {
  return R"({"design":)" + std::string(design) + std::string(rest) + "}";
}

TEST_F(HouseTools, ListDesignsWithoutAProjectOrADisc) {
  const json::Value none = value("list_designs", "{}");
  EXPECT_EQ(json::to_text(*none.find("designs")), "[]");
  ASSERT_EQ(none.find("presets")->as_array()->size(), house::build_house_presets().size());
  const json::Value& first = (*none.find("presets")->as_array())[0];
  for (const char* key : {"id", "name", "style", "plan"}) EXPECT_NE(first.find(key), nullptr) << key;

  // Losing the disc empties the styles; the call still answers instead of refusing.
  app.set_disc(nullptr);
  EXPECT_EQ(json::to_text(*value("list_designs", "{}").find("styles")), "[]");
}

TEST_F(HouseTools, ListDesignsNamesTheSavedOnes) {
  open_project();
  const json::Value saved = value("save_design", design_args(kCottage));
  ASSERT_NE(saved.find("id"), nullptr) << json::to_text(saved);
  // A file that isn't a design is left out.
  std::ofstream(project_folder() / "houses" / "broken.json") << "{";
  const json::Value listed = value("list_designs", "{}");
  const json::Array& designs = *listed.find("designs")->as_array();
  ASSERT_EQ(designs.size(), 1u) << json::to_text(listed);
  // The listing must give the id the save answered with, as that is what get_design takes.
  EXPECT_EQ(*designs[0].find("id")->as_string(), *saved.find("id")->as_string());
  EXPECT_EQ(*designs[0].find("saved")->as_bool(), true);
  EXPECT_EQ(json::to_text(*designs[0].find("placed")), "[]");
}

TEST_F(HouseTools, GetDesignTakesASavedDesignOrAPreset) {
  const json::Value preset = value("get_design", R"({"preset":"cottage"})");
  ASSERT_NE(preset.find("design"), nullptr);
  EXPECT_NE(preset.find("design")->find("name"), nullptr);
  const json::Value* check = preset.find("check");
  ASSERT_NE(check, nullptr);
  EXPECT_EQ(json::to_text(*check->find("problems")), "[]");
  EXPECT_NE(check->find("cost")->as_object(), nullptr) << json::to_text(*check);

  struct Case {
    const char* args;
    const char* answer;
  };
  // Each answer is matched as a prefix, so a bare code such as NO_PROJECT accepts whatever
  // sentence follows it.
  const Case refusals[] = {
      {"{}", "BAD_ARGUMENTS: Give a design's id or a preset."},
      {R"({"preset":"castle"})", "HOUSE_PRESET: No preset \u201Ccastle\u201D (list_designs names them)."},
      // A saved design wins over the preset; without a project there is none.
      {R"({"id":"mine","preset":"cottage"})", "NO_PROJECT"},
  };
  for (const Case& c : refusals) EXPECT_TRUE(tool("get_design", c.args).starts_with(c.answer)) << c.args;
}

TEST_F(HouseTools, CheckDesignReportsProblemsCostAndInside) {
  const json::Value sound = value("check_design", design_args(kCottage));
  EXPECT_EQ(json::to_text(*sound.find("problems")), "[]");
  ASSERT_NE(sound.find("cost")->as_object(), nullptr) << json::to_text(sound);
  EXPECT_EQ(json::to_text(*sound.find("inside")), "[]");
  // The camera key is there only on request, so its absence here is part of the reply's shape.
  EXPECT_EQ(sound.find("camera"), nullptr);

  // A design with an error: no build, no cost, and no camera test either.
  const std::string off = off_plan("Off", 1);
  // The camera is asked for on purpose: the error has to win over the request.
  const json::Value refused = value("check_design", design_args(off, R"(,"camera":true)"));
  const json::Array& problems = *refused.find("problems")->as_array();
  ASSERT_FALSE(problems.empty());
  EXPECT_EQ(*problems[0].find("error")->as_bool(), true);
  EXPECT_EQ(*problems[0].find("code")->as_string(), "WING_OFF_PLAN");
  // The cost key stays in the reply as null, so a reader can tell "not built" from a missing
  // field.
  EXPECT_TRUE(refused.find("cost")->is_null());
  EXPECT_EQ(json::to_text(*refused.find("inside")), "[]");
  EXPECT_EQ(refused.find("camera"), nullptr);

  // A design that doesn't read is the arguments' fault, naming the field.
  const std::string unread = tool("check_design", R"({"design":{"name":"X","storeys":1}})");
  EXPECT_TRUE(unread.starts_with("BAD_ARGUMENTS: ")) << unread;
  EXPECT_NE(unread.find("wings"), std::string::npos) << unread;
  EXPECT_TRUE(tool("check_design", "{}").starts_with("BAD_ARGUMENTS: ")) << tool("check_design", "{}");
}

TEST_F(HouseTools, SaveDesignRefusesErrorsAndSavesIntoTheProject) {
  open_project();
  // Two errors: both messages, one space between them; nothing written.
  const std::string bad = off_plan("Bad", 9);
  const std::string refused = tool("save_design", design_args(bad));
  EXPECT_TRUE(refused.starts_with("HOUSE_DESIGN: The design has errors, so it wasn't saved: ")) << refused;
  EXPECT_FALSE(std::filesystem::exists(project_folder() / "houses" / "bad.json"));
  EXPECT_TRUE(sent("houses://changed").empty());

  const json::Value saved = value("save_design", design_args(kCottage));
  ASSERT_NE(saved.find("id"), nullptr) << json::to_text(saved);
  const std::string id = *saved.find("id")->as_string();
  EXPECT_EQ(*saved.find("name")->as_string(), "Cottage");
  EXPECT_GT(*saved.find("polygons")->as_u64(), 0u);
  EXPECT_EQ(saved.find("cells")->as_array()->size(), 2u);
  EXPECT_EQ(json::to_text(*saved.find("rebuilt")), "[]");
  EXPECT_NE(saved.find("project")->as_object(), nullptr);
  EXPECT_TRUE(std::filesystem::exists(project_folder() / "houses" / (id + ".json")));
  // Comparing the whole list also proves that one save sends exactly one event.
  EXPECT_EQ(sent("houses://changed"), (std::vector<std::string>{R"(houses://changed {"id":")" + id + R"("})"}));
  // Nothing staged: the design stands nowhere yet.
  EXPECT_TRUE(sent("tw://project-changed").empty());

  // The saved design comes back by id, whatever the preset says.
  const json::Value again = value("get_design", R"({"id":")" + id + R"(","preset":"castle"})");
  EXPECT_EQ(*again.find("design")->find("name")->as_string(), "Cottage");

  // With agent edits off the save is refused before it reads anything.
  agent->states.find<mcp::McpState>()->allow_edits = false;
  // The design is the one that saved a moment ago, so only the switch can be the cause of the
  // refusal. The count below stays at one because a refused save announces nothing.
  EXPECT_TRUE(tool("save_design", design_args(kCottage)).starts_with("AGENT_EDITS_OFF: "));
  EXPECT_EQ(sent("houses://changed").size(), 1u);
}

}  // namespace
}  // namespace tw::editor::commands
