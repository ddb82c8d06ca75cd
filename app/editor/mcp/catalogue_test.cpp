/*
 * Checks the tool catalogue from the outside, through its lookup, listing and schema functions.
 * The serialized tool list is compared with a stored text, and the records themselves are checked
 * for kind totals, unique names, order and annotations. A recursive walk over the argument schemas
 * then holds their descriptions to the required lists. The tests read the shared catalogue without
 * changing it, so they don't depend on running in a given order.
 */
#include "editor/mcp/catalogue.hpp"

#include <gtest/gtest.h>

#include <cctype>

#include <functional>

#include <algorithm>

#include <array>
#include <fstream>
#include <future>
#include <set>
#include <sstream>
#include <string>

#include "tw-core/json/value.hpp"

namespace tw::editor::mcp {
namespace {

// Binary mode keeps line endings as stored, which a byte comparison needs. A file that can't be
// opened gives an empty string, not an error.
std::string read_file(const std::string& path) {
  std::ifstream in(path, std::ios::binary);
  std::stringstream s;
  s << in.rdbuf();
  return s.str();
}

// The golden list was written from the tool texts, independently of the code
// that builds the catalogue; the two must agree byte for byte.
TEST(ToolCatalogue, ListedToolsEqualTheGoldenTextByteForByte) {
  std::string golden = read_file(std::string(TW_MCP_TESTDATA) + "/tools_list.json");
  // Stops here on a missing file, since back() below must not be called on an empty string.
  ASSERT_FALSE(golden.empty());
  // Drops a single final newline, which the serialized text doesn't have.
  if (golden.back() == '\n') golden.pop_back();
  json::Object result;
  result.insert_or_assign("tools", list_tools());
  std::string ours = json::to_text(json::Value(std::move(result)));
  // Equal sizes keep golden[i] in range in the loop.
  ASSERT_EQ(ours.size(), golden.size());
  for (std::size_t i = 0; i < ours.size(); ++i) {
    // Shows up to 160 bytes around the mismatch: at i = 200 the excerpt starts at 120. Below 80 it
    // starts at 0, because i - 80 would wrap round as an unsigned value.
    ASSERT_EQ(ours[i], golden[i]) << "first difference at byte " << i << ": ..." << ours.substr(i < 80 ? 0 : i - 80, 160);
  }
}

TEST(ToolCatalogue, KindsNamesAndSchemaForms) {
  auto tools = tool_catalogue();
  ASSERT_EQ(tools.size(), 58u);
  // Indexed by the numeric value of ToolKind, so the expected totals below read Read, Change,
  // Discard, Emulator: 28 + 14 + 5 + 11 = 58. A new tool changes one of them as well as the size.
  std::array<int, 4> kinds{};
  std::set<std::string_view> names;
  std::vector<std::string_view> empty;
  for (const McpTool& t : tools) {
    ++kinds[static_cast<int>(t.kind)];
    EXPECT_TRUE(names.insert(t.name).second) << t.name;
    // Collected in catalogue order, so moving one of these tools can fail the comparison below
    // even if its schema is unchanged.
    if (t.input_schema.find("required") == nullptr) empty.push_back(t.name);
    EXPECT_EQ(*t.input_schema.find("additionalProperties")->as_bool(), false);
  }
  EXPECT_EQ(kinds, (std::array<int, 4>{28, 14, 5, 11}));
  EXPECT_EQ(empty, (std::vector<std::string_view>{"get_status", "list_changes", "list_event_packs", "list_music",
                                                  "list_sounds", "list_builds", "emulator_stop", "emulator_screenshot",
                                                  "play_status", "play_screenshot", "play_stop", "list_designs"}));
  // A present but empty "required" array is a different form from having no such key.
  EXPECT_TRUE(find_tool("list_files")->input_schema.find("required")->as_array()->empty());
  EXPECT_EQ(tools.front().name, "get_status");
  EXPECT_EQ(tools.back().name, "get_reference");
}

TEST(ToolCatalogue, AnnotationsFollowTheKind) {
  struct Case {
    std::string_view tool;
    const char* annotations;
  };
  // Expected texts list their keys alphabetically, as the serializer writes them. The read-only
  // case has no destructiveHint at all.
  const Case cases[] = {
      {"get_status", R"({"openWorldHint":false,"readOnlyHint":true,"title":"Status"})"},
      {"snapshot_project",
       R"({"destructiveHint":false,"openWorldHint":false,"readOnlyHint":false,"title":"Snapshot the project"})"},
      {"revert_file", R"({"destructiveHint":true,"openWorldHint":false,"readOnlyHint":false,"title":"Revert a file"})"},
      {"play_press",
       R"({"destructiveHint":false,"openWorldHint":false,"readOnlyHint":false,"title":"Press pad buttons"})"},
  };
  for (const Case& c : cases) {
    const McpTool* t = find_tool(c.tool);
    ASSERT_NE(t, nullptr) << c.tool;
    EXPECT_EQ(json::to_text(*tool_object(*t).find("annotations")), c.annotations) << c.tool;
  }
}

TEST(ToolCatalogue, NamesMatchExactlyByBytes) {
  EXPECT_NE(find_tool("get_status"), nullptr);
  for (std::string_view near : {"Get_status", "get_status ", " get_status", "GET_STATUS", "", "get_statu"}) {
    EXPECT_EQ(find_tool(near), nullptr) << '"' << near << '"';
  }
}

TEST(ToolCatalogue, DoorEndsAreEqualAndIndependent) {
  const json::Value* props = find_tool("link_door")->input_schema.find("properties");
  const json::Value* from = props->find("from");
  const json::Value* to = props->find("to");
  // Equal by value but at different addresses: each end has its own copy of the schema.
  EXPECT_EQ(*from, *to);
  EXPECT_NE(from, to);
  EXPECT_EQ(json::to_text(*from->find("required")), R"(["chunk","x","z","facing"])");
}

TEST(ToolCatalogue, BuiltOnceWhenTwoThreadsAskFirst) {
  // The async policy forces a separate thread; the default one could defer the work until get().
  auto a = std::async(std::launch::async, [] { return tool_catalogue().data(); });
  auto b = std::async(std::launch::async, [] { return tool_catalogue().data(); });
  EXPECT_EQ(a.get(), b.get());
}

// Calls are refused without a required argument, so no description may
// offer to leave one out or give it a default.
TEST(ToolSchemas, RequiredArgumentsAreNeverOfferedAsOptional) {
  // A std::function, because the lambda calls itself through the captured name. It returns void,
  // as ASSERT_NE requires, and a failed assertion leaves only the current level of the walk.
  std::function<void(const std::string&, const json::Value&)> walk = [&](const std::string& where,
                                                                          const json::Value& schema) {
    const json::Value* props = schema.find("properties");
    const json::Value* required = schema.find("required");
    if (props != nullptr && required != nullptr) {
      for (const json::Value& name : *required->as_array()) {
        const json::Value* prop = props->find(*name.as_string());
        ASSERT_NE(prop, nullptr) << where << " requires " << *name.as_string() << ", which it doesn't list";
        const json::Value* d = prop->find("description");
        if (d == nullptr) continue;
        std::string text = *d->as_string();
        // Taking unsigned char keeps tolower defined for bytes above 127, as in UTF-8 text.
        // Lowering the text lets the lower-case phrases below match any capitalization.
        std::transform(text.begin(), text.end(), text.begin(), [](unsigned char c) { return std::tolower(c); });
        for (const char* optional : {"leave out", "omit", "optional", "default:", "defaults to", "(default", "if absent"}) {
          EXPECT_EQ(text.find(optional), std::string::npos) << where << "." << *name.as_string() << ": " << text;
        }
      }
    }
    if (props != nullptr) {
      // Descends into optional properties too, since an optional object can have required members
      // of its own. The path grows with each level, as in "link_door.from".
      for (const auto& [key, sub] : *props->as_object()) walk(where + "." + key, sub);
    }
    if (const json::Value* items = schema.find("items")) walk(where + "[]", *items);
  };
  for (const McpTool& tool : tool_catalogue()) walk(std::string(tool.name), tool.input_schema);
}

TEST(ToolSchemas, EmptyAndGivenForms) {
  EXPECT_EQ(json::to_text(empty_input_schema()), R"({"additionalProperties":false,"properties":{},"type":"object"})");
  json::Object p;
  p.insert_or_assign("b", json::Object{});
  // The required names keep the order given, "b" before "a", while object keys come out sorted.
  // "a" is listed though no such property exists: the builder doesn't compare the two.
  EXPECT_EQ(json::to_text(tool_input_schema(p, {"b", "a"})),
            R"({"additionalProperties":false,"properties":{"b":{}},"required":["b","a"],"type":"object"})");
  EXPECT_EQ(json::to_text(tool_input_schema({}, {})),
            R"({"additionalProperties":false,"properties":{},"required":[],"type":"object"})");
}

}  // namespace
}  // namespace tw::editor::mcp
