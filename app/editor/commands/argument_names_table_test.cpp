// Every command of the table, called through the page wire with a name it
// doesn't take and without each name it requires: refused naming that name,
// with the names it takes, before anything runs. The commands and their
// names come from the command table (dispatch::ArgInfo), so a new command is
// walked without being listed here. And every agent tool's whole number with
// a range in its schema, given a value its reader can't take: refused naming
// that range, as the catalogue is walked.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "editor/commands/common/command_calls_testing.hpp"
#include "editor/commands/startup.hpp"
#include "editor/dispatch/test_link.hpp"
#include "editor/mcp/call.hpp"
#include "editor/mcp/catalogue.hpp"
#include "editor/mcp/state.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/json/value.hpp"
#include "tw-core/testing/disc_builder.hpp"
#include "tw-core/testing/release_images.hpp"
#include "tw-core/testing/scoped_home.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::commands {
namespace {

namespace fs = std::filesystem;
namespace ct = core::testing;
using dispatch::testing::Answer;
using dispatch::testing::json_quoted;

// "a", "a and b", "a, b and c".
std::string names_walk_joined(const std::vector<std::string>& names) {
  std::string out;
  for (std::size_t i = 0; i < names.size(); ++i) {
    if (i > 0) out += i + 1 == names.size() ? " and " : ", ";
    out += names[i];
  }
  return out;
}

// An object of every name in `names` but `left_out`, each null, and `extra`.
std::string names_walk_call(const std::vector<std::string>& names, const std::string& left_out,
                            const std::string& extra) {
  std::string args = "{";
  for (const std::string& n : names) {
    if (n == left_out) continue;
    args += (args.size() > 1 ? "," : "") + json_quoted(n) + ":null";
  }
  if (!extra.empty()) args += (args.size() > 1 ? "," : "") + json_quoted(extra) + ":true";
  return args + "}";
}

TEST(ArgumentNamesTable, EveryCommandRefusesAStrayNameAndEachRequiredOneLeftOut) {
  ct::ScopedHome home;
  ct::TempDir temp;
  ct::place_tables_by_builtin_layouts();
  std::atomic<int> events{0};
  auto app = make_app(shell::EventSink([&](std::string_view, std::string_view) { ++events; }));
  const shell::CommandHandler handler = make_command_handler(app);
  const auto call = [&](const std::string& command, const std::string& args) {
    return testing::call_command(handler, command, args);
  };
  // A disc and a project open, so that a call that got through could change them.
  fs::create_directories(temp / "disc");
  const ct::WrittenDisc disc = ct::DiscBuilder().file("sys/3", core::Bytes(2048, 7)).build().write(temp / "disc");
  ASSERT_EQ(call("disc_open", R"({"path":)" + json_quoted(disc.cue.string()) +
                                  R"(,"verify":false,"onEvent":{"__channel":9}})")
                .kind,
            Answer::Kind::Resolve);
  ASSERT_EQ(call("project_create", R"({"name":"Walk","parent":)" + json_quoted((temp / "p").string()) + "}").kind,
            Answer::Kind::Resolve);
  state::AppState& state = *app->states.find<state::AppState>();
  const std::uint64_t rev = (*state.project().lock())->manifest.rev;
  events = 0;

  dispatch::CommandTable table;
  register_all_commands(table);
  std::size_t walked = 0;
  std::size_t required_walked = 0;
  // The names a call gives: every declared argument but the states.
  const auto given_names = [](const dispatch::CommandEntry& e) {
    std::vector<std::string> names;
    for (const dispatch::ArgInfo& a : e.args) {
      if (a.kind != dispatch::ArgKind::State) names.emplace_back(a.key);
    }
    return names;
  };
  for (const dispatch::CommandEntry& e : table.entries()) {
    SCOPED_TRACE(e.name);
    const std::vector<std::string> names = given_names(e);
    const std::string stray = "zzNotAnArgument";
    const std::string unknown =
        names.empty() ? fmt::format("{} takes no arguments; leave out \u201C{}\u201D.", e.name, stray)
                      : fmt::format("{} has no argument \u201C{}\u201D; it takes {}.", e.name, stray,
                                    names_walk_joined(names));
    EXPECT_EQ(call(e.name, names_walk_call(names, "", stray)).text,
              dispatch::testing::error_json("BAD_ARGUMENTS", unknown));
    ++walked;
    for (const dispatch::ArgInfo& a : e.args) {
      if (!a.required) continue;
      SCOPED_TRACE(a.key);
      const std::string needs =
          fmt::format("{} needs \u201C{}\u201D; it takes {}.", e.name, a.key, names_walk_joined(names));
      EXPECT_EQ(call(e.name, names_walk_call(names, std::string(a.key), "")).text,
                dispatch::testing::error_json("BAD_ARGUMENTS", needs));
      ++required_walked;
    }
  }
  EXPECT_EQ(walked, table.entries().size());
  EXPECT_GT(required_walked, walked) << "most commands require a name";

  // A value of a kind no argument takes, given for every name: refused with
  // BAD_ARGUMENTS naming the first argument read (or a member of it) and what
  // it takes, in plain words, never the reader's own text.
  const std::string misfit = R"([[["zz"]]])";
  std::size_t misfits_walked = 0;
  for (const dispatch::CommandEntry& e : table.entries()) {
    SCOPED_TRACE(e.name);
    const std::vector<std::string> names = given_names(e);
    if (names.empty()) continue;
    std::string args = "{";
    for (const std::string& n : names) args += (args.size() > 1 ? "," : "") + json_quoted(n) + ":" + misfit;
    const Answer a = call(e.name, args + "}");
    ASSERT_EQ(a.kind, Answer::Kind::Reject) << a.text;
    auto refusal = core::json::parse(a.text);
    ASSERT_TRUE(refusal) << a.text;
    EXPECT_EQ(*refusal->find("code")->as_string(), "BAD_ARGUMENTS");
    const std::string& sentence = *refusal->find("message")->as_string();
    const bool names_one = std::ranges::any_of(names, [&](const std::string& n) {
      const std::string lead = e.name + "'s \u201C" + n;
      return sentence.starts_with(lead) && std::string_view("\u201D.[").find(sentence[lead.size()]) != std::string_view::npos;
    });
    EXPECT_TRUE(names_one) << sentence;
    EXPECT_TRUE(sentence.ends_with(".")) << sentence;
    for (std::string_view reader_word : {"invalid ", "expected ", "struct ", "u32", "`"}) {
      EXPECT_EQ(sentence.find(reader_word), std::string::npos) << sentence;
    }
    ++misfits_walked;
  }
  EXPECT_GT(misfits_walked, table.entries().size() / 2);
  // The calls of the report, each with its sentence.
  const std::pair<std::string, std::string> misfits[] = {
      {R"({"pack":null,"from":null,"to":null})",
       "edits_pack_step's \u201Cpack\u201D takes a whole number from 0 to 4294967295, not null."},
      {R"({"pack":-1,"from":null,"to":null})",
       "edits_pack_step's \u201Cpack\u201D takes a whole number from 0 to 4294967295, not -1."},
  };
  for (const auto& [args, sentence] : misfits) {
    EXPECT_EQ(call("edits_pack_step", args).text, dispatch::testing::error_json("BAD_ARGUMENTS", sentence)) << args;
  }
  // Nothing ran: no event, the project as it was, the disc and project still open.
  EXPECT_EQ(events.load(), 0);
  ASSERT_TRUE(state.current_disc());
  ASSERT_TRUE(*state.project().lock());
  EXPECT_EQ((*state.project().lock())->manifest.rev, rev);
}

// What the table says a call must give: a plain value and a path unless
// optional, an optional whose null means something of its own, a channel
// unless the call may leave it out; a state is no name of the call.
TEST(ArgumentNamesTable, RequiredNamesFollowTheDeclarations) {
  dispatch::CommandTable table;
  register_all_commands(table);
  const auto required = [&](std::string_view command) {
    std::vector<std::string> keys;
    const dispatch::CommandEntry* e = table.find(command);
    EXPECT_NE(e, nullptr) << command;
    if (e == nullptr) return keys;
    for (const dispatch::ArgInfo& a : e->args) {
      if (a.required) keys.emplace_back(a.key);
    }
    return keys;
  };
  // pack: a value; from and to: null is the disc's pack, and dropping it.
  EXPECT_EQ(required("edits_pack_step"), (std::vector<std::string>{"pack", "from", "to"}));
  // parent: an optional path.
  EXPECT_EQ(required("project_create"), (std::vector<std::string>{"name"}));
  // path: a path whose null forgets the one set.
  EXPECT_EQ(required("emu_set_path"), (std::vector<std::string>{"which", "path"}));
  // onEvent: a channel.
  EXPECT_EQ(required("disc_open"), (std::vector<std::string>{"path", "verify", "onEvent"}));
  EXPECT_EQ(required("project_catalogue_set"), (std::vector<std::string>{"key", "entry"}));
  EXPECT_EQ(required("edits_new_area"), std::vector<std::string>{}) << "no source: a flat area";
}

namespace json = core::json;

// A value each required property of `schema` takes: its least number, its
// first choice, an empty list, an object of its own required values.
json::Value ranges_walk_sample(const json::Value& schema) {
  std::string type;
  if (const json::Value* t = schema.find("type"); t != nullptr && t->as_string() != nullptr) type = *t->as_string();
  if (const json::Value* t = schema.find("type"); t != nullptr && t->as_array() != nullptr) {
    for (const json::Value& one : *t->as_array()) {
      if (one.as_string() != nullptr && *one.as_string() != "null") type = *one.as_string();
    }
  }
  if (const json::Value* choices = schema.find("enum"); choices != nullptr && choices->as_array() != nullptr) {
    return choices->as_array()->front();
  }
  if (type == "integer" || type == "number") {
    const json::Value* min = schema.find("minimum");
    return min != nullptr ? *min : json::Value(0);
  }
  if (type == "string") return json::Value("x");
  if (type == "boolean") return json::Value(false);
  if (type == "array") return json::Value(json::Array{});
  json::Object members;
  const json::Value* props = schema.find("properties");
  if (const json::Value* required = schema.find("required"); required != nullptr && props != nullptr) {
    for (const json::Value& name : *required->as_array()) {
      members.insert_or_assign(*name.as_string(), ranges_walk_sample(*props->find(*name.as_string())));
    }
  }
  return json::Value(std::move(members));
}

bool ranges_walk_is_integer(const json::Value& schema) {
  const json::Value* t = schema.find("type");
  if (t == nullptr) return false;
  if (t->as_string() != nullptr) return *t->as_string() == "integer";
  if (t->as_array() == nullptr) return false;
  for (const json::Value& one : *t->as_array()) {
    if (one.as_string() != nullptr && *one.as_string() == "integer") return true;
  }
  return false;
}

// Each ranged whole number of an object schema, by its path ("facing",
// "from.facing"), with the schema it has.
void ranges_walk_find(const json::Value& schema, const std::string& path,
                      std::vector<std::pair<std::string, const json::Value*>>& out) {
  const json::Value* props = schema.find("properties");
  if (props == nullptr || props->as_object() == nullptr) return;
  for (const auto& [name, property] : *props->as_object()) {
    const std::string at = path.empty() ? name : path + "." + name;
    if (ranges_walk_is_integer(property) && (property.find("minimum") != nullptr || property.find("maximum") != nullptr)) {
      out.emplace_back(at, &property);
    }
    ranges_walk_find(property, at, out);
  }
}

TEST(ArgumentNamesTable, EveryToolsRangedWholeNumberIsRefusedWithItsSchemasRange) {
  ct::ScopedHome home;
  const auto app = make_app({});
  app->states.find<mcp::McpState>()->allow_edits = true;
  std::size_t walked = 0;
  for (const mcp::McpTool& tool : mcp::tool_catalogue()) {
    std::vector<std::pair<std::string, const json::Value*>> ranged;
    ranges_walk_find(tool.input_schema, "", ranged);
    for (const auto& [path, property] : ranged) {
      SCOPED_TRACE(std::string(tool.name) + " " + path);
      const json::Value* min = property->find("minimum");
      const json::Value* max = property->find("maximum");
      // The words of the range the schema gives.
      const std::string range = min != nullptr && max != nullptr
                                    ? fmt::format("from {} to {}", json::to_text(*min), json::to_text(*max))
                                    : max == nullptr ? fmt::format("of at least {}", json::to_text(*min))
                                                     : fmt::format("of at most {}", json::to_text(*max));
      for (const json::Value& given : {json::Value("seventeen"), json::Value(1.5), json::Value(json::Array{})}) {
        SCOPED_TRACE(json::to_text(given));
        json::Value arguments = ranges_walk_sample(tool.input_schema);
        json::Value* at = &arguments;
        std::string rest = path;
        for (std::size_t dot = rest.find('.'); dot != std::string::npos; dot = rest.find('.')) {
          json::Object& members = *at->as_object();
          if (members.find(rest.substr(0, dot)) == nullptr) {
            members.insert_or_assign(rest.substr(0, dot), ranges_walk_sample(*tool.input_schema.find("properties")->find(rest.substr(0, dot))));
          }
          at = members.find(rest.substr(0, dot));
          rest = rest.substr(dot + 1);
        }
        at->as_object()->insert_or_assign(rest, given);
        const json::Value answer = mcp::run_tool(*app, "walk", tool, arguments);
        const json::Value* text = answer.at_pointer("/content/0/text");
        ASSERT_NE(text, nullptr);
        const std::string said = *text->as_string();
        const std::string head = fmt::format("{}'s {} takes a whole number ", tool.name, path);
        // A reader narrower than the schema says its own bound: the schema's
        // lower one stays, and an open upper one is the reader's.
        const bool named = said.starts_with(head + range) ||
                           (max == nullptr && said.starts_with(head + "from " + json::to_text(*min) + " to "));
        EXPECT_TRUE(named) << said;
        EXPECT_TRUE(said.ends_with(fmt::format(", not {}. (BAD_ARGUMENTS)", json::to_text(given)))) << said;
      }
      ++walked;
    }
  }
  EXPECT_GE(walked, 20u) << "the catalogue's ranged whole numbers";
}

}  // namespace
}  // namespace tw::editor::commands
