#include "editor/commands/text/dialogue_tools.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <optional>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "editor/commands/common/command_calls_testing.hpp"
#include "editor/commands/scripts/edits.hpp"
#include "editor/commands/startup.hpp"
#include "editor/commands/text/text.hpp"
#include "editor/mcp/call.hpp"
#include "editor/mcp/state.hpp"
#include "editor/project/project_store.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/project/disc_ref.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/testing/at_once.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/testing/pack_builder.hpp"
#include "tw-core/testing/temp_dir.hpp"
#include "tw-core/text/game_text.hpp"

namespace tw::editor::commands {
namespace {

namespace cp = core::project;
namespace json = core::json;

json::Value parsed(std::string_view text) {
  auto v = json::parse(text);
  EXPECT_TRUE(v.has_value()) << text;
  return v.value_or(json::Value());
}

// npc/3 is the dialogue pack: "Hello there" (a speaker line), "Yes", "Bye!"
// and the orphan "Old"; slots 0 and 2 run speaker 0, say 1; slot 1 says 2 then 1.
class DialogueTools : public ::testing::Test {
 protected:
  void SetUp() override {
    project::install_project_hooks();
    pack = core::testing::dialogue_pack();
    disc = core::testing::open_built_disc(core::testing::DiscBuilder()
                                              .file("npc/3", pack.bytes)
                                              .file("npc/4", core::Bytes(2048, 0xEE))
                                              .build());
    files().set_disc(disc);
  }
  state::AppState& files() { return *shared->states.find<state::AppState>(); }
  void open_project() {
    auto made = cp::create_project({dir.path(), "Talk", cp::disc_ref_for(*disc), disc->image.path().string(), "test"});
    ASSERT_TRUE(made.has_value()) << made.error().message();
    *files().project().lock() = state::ProjectPtr(new cp::Project(std::move(*made)));
    ASSERT_TRUE(project::reload_overlay(files()));
  }
  json::Value get(std::string_view args) {
    auto out = get_dialogue_tool(*shared, parsed(args));
    EXPECT_TRUE(out.has_value()) << (out ? "" : out.error().code + ": " + out.error().message);
    return out ? std::get<json::Value>(*out) : json::Value();
  }
  json::Value edit(std::string_view args) {
    auto out = edit_dialogue_tool(*shared, parsed(args));
    EXPECT_TRUE(out.has_value()) << (out ? "" : out.error().code + ": " + out.error().message);
    return out ? std::get<json::Value>(*out) : json::Value();
  }
  core::CommandError edit_error(std::string_view args) {
    auto out = edit_dialogue_tool(*shared, parsed(args));
    EXPECT_FALSE(out.has_value()) << args;
    return out ? core::CommandError{} : out.error();
  }
  std::string hex(std::size_t line) const { return fmt::format("0x{:04X}", pack.text_at[line]); }
  static const json::Value* line_at(const json::Value& reply, const std::string& offset) {
    for (const json::Value& l : *reply.find("lines")->as_array()) {
      if (*l.find("offset")->as_string() == offset) return &l;
    }
    return nullptr;
  }
  std::uint64_t manifest_rev() { return (*files().project().lock())->manifest.rev; }
  // The project's text layer of npc/3, as the Text page reads it.
  TextEdits layer_now() {
    auto text = text_state(files(), 3);
    EXPECT_TRUE(text.has_value()) << (text ? "" : text.error().message);
    return text ? core::edit::text::text_layer(text->lines) : TextEdits{};
  }
  // The Text page's save through the page wire: its reply, or null when refused.
  json::Value page_save(const TextEdits& edits, const TextEdits& base, bool undo) {
    const dispatch::testing::Answer a = testing::call_command(
        page, "edits_text_stage",
        fmt::format(R"({{"index":3,"edits":{},"dryRun":false,"base":{},"undo":{}}})", json::to_text(edits),
                    json::to_text(base), undo));
    EXPECT_EQ(a.kind, dispatch::testing::Answer::Kind::Resolve) << a.text;
    return a.kind == dispatch::testing::Answer::Kind::Resolve ? parsed(a.text) : json::Value();
  }

  core::testing::TempDir dir;
  core::testing::BuiltPack pack;
  state::DiscHandle disc;
  std::shared_ptr<dispatch::App> shared = make_app({});
  shell::CommandHandler page = make_command_handler(shared);
};

TEST_F(DialogueTools, LinesCarryKindSpeakerActorsAndTheProjectsText) {
  const json::Value all = get(R"({"pack": 3})");
  EXPECT_EQ(*all.find("pack"), json::Value("npc/3"));
  EXPECT_EQ(*all.find("count"), json::Value(3u));  // the orphan is shown by no program
  const json::Value* name = line_at(all, hex(0));
  const json::Value* yes = line_at(all, hex(1));
  const json::Value* bye = line_at(all, hex(2));
  ASSERT_TRUE(name && yes && bye);
  EXPECT_EQ(*name->find("kind"), json::Value("name"));
  EXPECT_TRUE(name->find("speaker")->is_null());
  EXPECT_EQ(*yes->find("kind"), json::Value("say"));
  EXPECT_EQ(*yes->find("speaker"), json::Value("Hello there"));
  EXPECT_EQ(*yes->find("text"), json::Value("Yes"));
  EXPECT_EQ(*yes->find("slot"), json::Value(4u));
  EXPECT_EQ(yes->find("edited"), nullptr);
  std::vector<std::uint64_t> actors;
  for (const json::Value& a : *yes->find("actors")->as_array()) actors.push_back(*a.as_u64());
  std::ranges::sort(actors);
  EXPECT_EQ(actors, (std::vector<std::uint64_t>{0, 1}));  // a program shared by slots 0 and 2 counts for slot 0
  EXPECT_TRUE(bye->find("speaker")->is_null());

  // A query matches text or speaker, in any case; an empty one keeps all.
  for (const char* q : {"hello", "HELLO"}) {
    const json::Value found = get(fmt::format(R"({{"pack": 3, "query": "{}"}})", q));
    EXPECT_EQ(*found.find("count"), json::Value(2u)) << q;
    EXPECT_NE(line_at(found, hex(1)), nullptr) << q;
  }
  EXPECT_EQ(*get(R"({"pack": 3, "query": ""})").find("count"), json::Value(3u));
  EXPECT_EQ(*get(R"([3, null])").find("count"), json::Value(3u));

  open_project();
  edit(fmt::format(R"({{"pack": 3, "lines": [{{"offset": "{}", "text": "Aye"}}]}})", hex(1)));
  const json::Value after = get(R"({"pack": 3})");
  EXPECT_EQ(*line_at(after, hex(1))->find("text"), json::Value("Aye"));
  EXPECT_EQ(*line_at(after, hex(1))->find("edited"), json::Value(true));
}

// The Text page's lines (npc_dialogue, the pack as the project has it) are
// the tool's lines, field by field, before and after a line is rewritten in
// its slot.
TEST_F(DialogueTools, TheLinesAreTheTextPagesLines) {
  const auto compare = [&](const char* when) {
    SCOPED_TRACE(when);
    auto page = npc_dialogue(files(), 3);
    ASSERT_TRUE(page.has_value()) << page.error().message;
    const json::Value reply = get(R"({"pack": 3})");
    const json::Array& lines = *reply.find("lines")->as_array();
    ASSERT_EQ(lines.size(), page->size());
    EXPECT_EQ(*reply.find("count"), json::Value(page->size()));
    for (std::size_t i = 0; i < lines.size(); ++i) {
      const core::npc::DialogueLine& want = (*page)[i];
      const json::Value& got = lines[i];
      SCOPED_TRACE(want.offset);
      EXPECT_EQ(*got.find("offset"), json::Value(fmt::format("0x{:04X}", want.offset)));
      EXPECT_EQ(*got.find("kind"), json::to_value(want.kind));
      EXPECT_EQ(*got.find("slot"), json::Value(want.slot));
      EXPECT_EQ(*got.find("actors"), json::to_value(want.actors));
      EXPECT_EQ(*got.find("speaker"), want.kind == core::npc::TextKind::Name || !want.speaker
                                          ? json::Value(nullptr)
                                          : json::Value(*want.speaker));
      EXPECT_EQ(*got.find("text"), json::Value(core::text::game_text_markup(want.tokens)));
    }
  };
  compare("untouched");
  open_project();
  edit(fmt::format(R"({{"pack": 3, "lines": [{{"offset": "{}", "text": "Aye"}}]}})", hex(1)));
  compare("one line rewritten in its slot");
  EXPECT_EQ(*line_at(get(R"({"pack": 3})"), hex(1))->find("text"), json::Value("Aye"));
}

// A line a script edit added is one of the project's lines: listed as the
// Text page lists it, marked as the script's, and refused by edit_dialogue
// with the tool to use instead.
TEST_F(DialogueTools, LinesAScriptEditAddedAreListed) {
  open_project();
  auto source = script_source(files(), 3, 0);
  ASSERT_TRUE(source.has_value()) << source.error().message;
  auto staged = script_stage(files(), 3, 0, source->dsl + "say \"{box:3}Synced line\"\n");
  ASSERT_TRUE(staged.has_value()) << staged.error().code << ": " << staged.error().message;
  auto page = npc_dialogue(files(), 3);
  ASSERT_TRUE(page.has_value()) << page.error().message;
  const json::Value reply = get(R"({"pack": 3})");
  EXPECT_EQ(*reply.find("count"), json::Value(page->size()));
  const json::Value* synced = nullptr;
  for (const json::Value& l : *reply.find("lines")->as_array()) {
    if (*l.find("text") == json::Value("{box:3}Synced line")) synced = &l;
  }
  ASSERT_NE(synced, nullptr) << json::to_text(reply);
  EXPECT_EQ(*synced->find("addedByScript"), json::Value(true));
  EXPECT_EQ(line_at(reply, hex(1))->find("addedByScript"), nullptr);
  const std::string offset = *synced->find("offset")->as_string();
  const core::CommandError refused =
      edit_error(fmt::format(R"({{"pack": 3, "lines": [{{"offset": "{}", "text": "Other"}}]}})", offset));
  EXPECT_EQ(refused.code, "TEXT_ADDED_LINE");
  EXPECT_EQ(refused.message, "The line " + offset +
                                 " of npc/3 was added by a script edit, so its text is the script's: change it with "
                                 "edit_script.");
}

TEST_F(DialogueTools, RefusalsNameWhatIsWrong) {
  EXPECT_EQ(get_dialogue_tool(*shared, parsed(R"({"pack": 4})")).error(),
            (core::CommandError{"NPC_BAD_HEADER", "npc/4 has no pack header"}));
  EXPECT_EQ(get_dialogue_tool(*shared, parsed(R"({"pack": "3"})")).error().code, "BAD_ARGUMENTS");
  EXPECT_EQ(get_dialogue_tool(*shared, parsed(R"({"pack": 60})")).error().code, "TABLE_UNKNOWN_ENTRY");
  EXPECT_EQ(edit_error(R"({"pack": 3})").code, "BAD_ARGUMENTS");
  EXPECT_EQ(edit_error(R"({"pack": 3, "lines": [{"offset": true, "text": "x"}]})"),
            (core::CommandError{"BAD_ARGUMENTS", "\u201Ctrue\u201D isn't a line offset."}));
  EXPECT_EQ(edit_error(R"({"pack": 3, "lines": [{"offset": "0x+", "text": "x"}]})").message,
            "\u201C\"0x+\"\u201D isn't a line offset.");
  for (const char* bad : {"1960.0", "-1"}) {
    EXPECT_EQ(edit_error(fmt::format(R"({{"pack": 3, "lines": [{{"offset": {}}}]}})", bad)).code, "BAD_ARGUMENTS") << bad;
  }
  // Saving needs a project; a dry run doesn't.
  EXPECT_EQ(edit_error(fmt::format(R"({{"pack": 3, "lines": [{{"offset": "{}", "text": "Aye"}}]}})", hex(1))).code,
            "NO_PROJECT");
  EXPECT_EQ(*edit(fmt::format(R"({{"pack": 3, "lines": [{{"offset": "{}", "text": "Aye"}}], "dryRun": true}})", hex(1)))
                 .find("saved"),
            json::Value(false));
  files().take_disc();
  EXPECT_EQ(get_dialogue_tool(*shared, parsed(R"({"pack": 3})")).error().code, "NO_DISC");
  EXPECT_EQ(edit_error(R"({"pack": 3, "lines": []})").code, "NO_DISC");
}

TEST_F(DialogueTools, EditsGoOverTheProjectsLayerAndADryRunChangesNothing) {
  open_project();
  const std::uint32_t yes = pack.text_at[1];
  // One line by every spelling of its offset, the later entry winning.
  const std::string spellings[] = {std::to_string(yes), fmt::format("\"{:04x}\"", yes),
                                   fmt::format("\" 0x{:X} \"", yes), fmt::format("\"npc/3@{:04X}\"", yes)};
  for (std::size_t i = 0; i < std::size(spellings); ++i) {
    const std::string& offset = spellings[i];
    const std::string said = i + 1 < std::size(spellings) ? fmt::format("Aye {}", i) : "Aye";
    const json::Value reply = edit(fmt::format(
        R"({{"pack": 3, "lines": [{{"offset": {0}, "text": "No"}}, {{"offset": {0}, "text": "{1}"}}]}})", offset, said));
    ASSERT_EQ(reply.find("editedLines")->as_array()->size(), 1u) << offset;
    const json::Value& line = reply.find("editedLines")->as_array()->front();
    EXPECT_EQ(*line.find("offset"), json::Value(hex(1))) << offset;
    EXPECT_EQ(*line.find("text"), json::Value(said)) << offset;
    EXPECT_EQ(*reply.find("saved"), json::Value(true));
  }

  // Another line joins; the first stays, and the answer names only the line
  // this call changed. An empty list, or a line given the text it holds,
  // saves the layer as it is and names none.
  const json::Value both = edit(fmt::format(R"({{"pack": 3, "lines": [{{"offset": "{}", "text": "So long, friend"}}]}})", hex(2)));
  ASSERT_EQ(both.find("editedLines")->as_array()->size(), 1u);
  EXPECT_EQ(*both.find("editedLines")->as_array()->front().find("offset"), json::Value(hex(2)));
  EXPECT_EQ(*both.find("editedLines")->as_array()->front().find("text"), json::Value("So long, friend"));
  EXPECT_EQ(text_state(files(), 3)->lines.size(), 2u);
  EXPECT_TRUE(both.find("budget")->find("relocated") != nullptr);
  EXPECT_FALSE(both.find("project")->is_null());
  for (const std::string& none : {std::string(R"({"pack": 3, "lines": []})"),
                                  fmt::format(R"({{"pack": 3, "lines": [{{"offset": "{}", "text": "Aye"}}]}})", hex(1))}) {
    EXPECT_TRUE(edit(none).find("editedLines")->as_array()->empty()) << none;
  }

  // A dry run prices without saving; a line put back reads text null.
  const auto rev = manifest_rev();
  const json::Value dry = edit(fmt::format(R"({{"pack": 3, "lines": [{{"offset": "{}", "text": null}}], "dryRun": true}})", hex(1)));
  EXPECT_EQ(*dry.find("saved"), json::Value(false));
  EXPECT_TRUE(dry.find("project")->is_null());
  ASSERT_EQ(dry.find("editedLines")->as_array()->size(), 1u);
  EXPECT_EQ(*dry.find("editedLines")->as_array()->front().find("offset"), json::Value(hex(1)));
  EXPECT_TRUE(dry.find("editedLines")->as_array()->front().find("text")->is_null());
  EXPECT_EQ(manifest_rev(), rev);
  EXPECT_EQ(text_state(files(), 3)->lines.size(), 2u);

  // Null puts a line back; for a line never edited it changes nothing.
  edit(fmt::format(R"({{"pack": 3, "lines": [{{"offset": "{}", "text": null}}, {{"offset": "{}"}}]}})", hex(1), hex(0)));
  const auto left = text_state(files(), 3);
  ASSERT_EQ(left->lines.size(), 1u);
  EXPECT_EQ(left->lines.front().off, pack.text_at[2]);
}

TEST_F(DialogueTools, TwoAgentsEditingTwoLinesOfOnePackAtOnceBothLand) {
  open_project();
  for (int round = 0; round < 4; ++round) {
    const std::string texts[2] = {fmt::format("Aye {}", round), fmt::format("Farewell {}", round)};
    core::testing::run_at_once(
        [&] { edit(fmt::format(R"({{"pack": 3, "lines": [{{"offset": "{}", "text": "{}"}}]}})", hex(1), texts[0])); },
        [&] { edit(fmt::format(R"({{"pack": 3, "lines": [{{"offset": "{}", "text": "{}"}}]}})", hex(2), texts[1])); });
    const auto now = text_state(files(), 3);
    ASSERT_TRUE(now.has_value());
    ASSERT_EQ(now->lines.size(), 2u) << round;
    for (const auto& line : now->lines) EXPECT_EQ(line.markup, texts[line.off == pack.text_at[1] ? 0 : 1]) << round;
  }
}

// The Text page stages a line from the layer it read while an agent edits two
// other lines of the pack: the page's line and both of the agent's are kept.
TEST_F(DialogueTools, APageStagingAndAnAgentsTwoLineEditOfOnePackAllLand) {
  open_project();
  for (int round = 0; round < 4; ++round) {
    const auto read = text_state(files(), 3);
    ASSERT_TRUE(read.has_value());
    TextEdits base;
    for (const auto& line : read->lines) base[line.off] = line.markup;
    TextEdits page_edits = base;
    const std::string said = fmt::format("Hi {}", round);
    page_edits[pack.text_at[0]] = said;
    const std::string texts[2] = {fmt::format("Aye {}", round), fmt::format("Farewell {}", round)};
    core::testing::run_at_once(
        [&] {
          auto staged = edits_text_stage_run(files(), 3, page_edits, false, base);
          EXPECT_TRUE(staged.has_value()) << (staged ? "" : staged.error().message);
        },
        [&] {
          edit(fmt::format(R"({{"pack": 3, "lines": [{{"offset": "{}", "text": "{}"}}, {{"offset": "{}", "text": "{}"}}]}})",
                           hex(1), texts[0], hex(2), texts[1]));
        });
    const auto now = text_state(files(), 3);
    ASSERT_TRUE(now.has_value());
    TextEdits kept;
    for (const auto& line : now->lines) kept[line.off] = line.markup;
    EXPECT_EQ(kept, (TextEdits{{pack.text_at[0], said}, {pack.text_at[1], texts[0]}, {pack.text_at[2], texts[1]}}))
        << round;
  }
}

// The Text page reads the layer, an agent saves a line (answered ok), then
// the page saves from its older read: a line only the agent changed keeps
// the agent's text, a line both changed keeps the page's and is answered as
// a clash, and a step back of the page's own line leaves a line the agent
// changed since and names it. The reply's lines are the project's.
TEST_F(DialogueTools, APageSaveFromAnOlderLayerKeepsTheAgentsLines) {
  open_project();
  struct Line {
    std::size_t line;
    const char* text;
  };
  struct Case {
    const char* what;
    std::optional<Line> step;    // the page's own line, saved before its read
    Line agent;                  // after the page's read; text null puts the line back
    std::optional<Line> change;  // the page's edit from its read; none: the step taken back
    std::map<std::size_t, std::string> want;  // line -> text, the project's layer after
    std::vector<std::size_t> clashes;
    std::optional<Line> agent_before = std::nullopt;  // the agent's line saved before the page's read
  };
  const Case cases[] = {
      {"another line", std::nullopt, {2, "Farewell"}, Line{1, "Aye"}, {{1, "Aye"}, {2, "Farewell"}}, {}},
      {"the same line", std::nullopt, {1, "Agent"}, Line{1, "Mine"}, {{1, "Mine"}}, {1}},
      {"a step back of another line", Line{1, "Mine"}, {2, "Farewell"}, std::nullopt, {{2, "Farewell"}}, {}},
      {"a step back of the same line", Line{1, "Mine"}, {1, "Agent"}, std::nullopt, {{1, "Agent"}}, {1}},
      // The page's read holds the agent's line, which the agent changes (or
      // puts back) after that read: the page's copy of it is no change of
      // the page's, so the agent's later word stands.
      {"the agent's line in the read, changed after it", std::nullopt, {2, "So long"}, Line{1, "Aye"},
       {{1, "Aye"}, {2, "So long"}}, {}, Line{2, "Farewell"}},
      {"the agent's line in the read, put back after it", std::nullopt, {2, nullptr}, Line{1, "Aye"}, {{1, "Aye"}}, {},
       Line{2, "Farewell"}},
  };
  const auto agent_edit = [&](const Line& line) {
    const std::string text = line.text != nullptr ? fmt::format("\"{}\"", line.text) : "null";
    edit(fmt::format(R"({{"pack": 3, "lines": [{{"offset": "{}", "text": {}}}]}})", hex(line.line), text));
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    if (c.agent_before) agent_edit(*c.agent_before);
    const TextEdits original = layer_now();
    if (c.step) {
      TextEdits stepped = original;
      stepped[pack.text_at[c.step->line]] = c.step->text;
      page_save(stepped, original, false);
    }
    const TextEdits read = layer_now();
    if (c.agent_before) ASSERT_TRUE(read.contains(pack.text_at[c.agent_before->line]));
    agent_edit(c.agent);
    TextEdits wanted = read;
    if (c.change) wanted[pack.text_at[c.change->line]] = c.change->text;
    else wanted.erase(pack.text_at[c.step->line]);  // the step's line back as it was: retail
    const json::Value reply = page_save(wanted, read, !c.change);
    std::vector<std::uint64_t> clashes;
    for (const json::Value& off : *reply.find("clashes")->as_array()) clashes.push_back(off.as_u64().value_or(0));
    std::vector<std::uint64_t> want_clashes;
    for (const std::size_t line : c.clashes) want_clashes.push_back(pack.text_at[line]);
    EXPECT_EQ(clashes, want_clashes);
    TextEdits want;
    for (const auto& [line, text] : c.want) want[pack.text_at[line]] = text;
    EXPECT_EQ(layer_now(), want);
    TextEdits replied;
    for (const json::Value& line : *reply.find("lines")->as_array()) {
      replied[static_cast<std::uint32_t>(line.find("off")->as_u64().value_or(0))] = *line.find("markup")->as_string();
    }
    EXPECT_EQ(replied, want) << "the reply's lines are the project's";
    // Back to retail for the next case.
    page_save({}, layer_now(), false);
    EXPECT_TRUE(layer_now().empty());
  }
}

TEST_F(DialogueTools, TheAgentServerRunsThemWhenEditsAreAllowed) {
  open_project();
  shared->states.find<mcp::McpState>()->allow_edits.store(true);
  const json::Value params = parsed(fmt::format(
      R"({{"name": "edit_dialogue", "arguments": {{"pack": 3, "lines": [{{"offset": "{}", "text": "Aye"}}]}}}})", hex(1)));
  auto result = mcp::call_tool(*shared, "test", params);
  ASSERT_TRUE(result.has_value());
  ASSERT_NE(result->find("isError"), nullptr);
  EXPECT_EQ(*result->find("isError"), json::Value(false)) << json::to_text(*result);
  EXPECT_EQ(text_state(files(), 3)->lines.size(), 1u);
  auto read = mcp::call_tool(*shared, "test", parsed(R"({"name": "get_dialogue", "arguments": {"pack": 3}})"));
  ASSERT_TRUE(read.has_value());
  EXPECT_NE(json::to_text(*read).find("Aye"), std::string::npos);
}

}  // namespace
}  // namespace tw::editor::commands
