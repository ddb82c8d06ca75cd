/*
 * Runs the script tools against a small disc built for each test, with a project opened where an
 * edit has to be staged. The read and check tests compare each reply with what script_source or
 * script_check returns directly, so they pin the reshaping. The edit tests stage a program and
 * then read it back through get_script_tool, the overlay or the manifest revision. The last ones
 * cover edits racing on one pack and the path through mcp::call_tool. The fixture's disc has to be
 * set before open_project, which makes the project from it.
 */
#include "editor/commands/scripts/script_tools.hpp"

#include <gtest/gtest.h>

#include <map>
#include <mutex>
#include <string>
#include <vector>

#include <fmt/format.h>

#include "editor/commands/scripts/pack_tools.hpp"
#include "editor/commands/text/dialogue_tools.hpp"
#include "editor/commands/world/area_tools.hpp"
#include "editor/commands/scripts/edits.hpp"
#include "editor/commands/startup.hpp"
#include "editor/mcp/call.hpp"
#include "editor/mcp/state.hpp"
#include "editor/project/project_store.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/project/disc_ref.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/testing/at_once.hpp"
#include "tw-core/testing/character_discs.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/testing/pack_builder.hpp"
#include "tw-core/testing/release_images.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::commands {
namespace {

namespace cp = core::project;
namespace json = core::json;

// npc/3 is the dialogue pack: slots 0 and 2 run program 0, slot 1 program 1.
class ScriptTools : public ::testing::Test {
 protected:
  void SetUp() override {
    core::testing::place_tables_by_builtin_layouts();
    project::install_project_hooks();
    pack = core::testing::dialogue_pack();
    // The pack is the disc's npc/3, which is why the tests ask for pack 3.
    disc = core::testing::open_built_disc(core::testing::DiscBuilder().file("npc/3", pack.bytes).build());
    files().set_disc(disc);
  }
  state::AppState& files() { return *shared->states.find<state::AppState>(); }
  // A failed ASSERT in here leaves only this helper; the calling test carries on.
  void open_project() {
    auto made = cp::create_project({dir.path(), "Scripts", cp::disc_ref_for(*disc), disc->image.path().string(), "test"});
    ASSERT_TRUE(made.has_value()) << made.error().message();
    *files().project().lock() = state::ProjectPtr(new cp::Project(std::move(*made)));
    // Given only the AppState, so it runs after the new project has been put there.
    ASSERT_TRUE(project::reload_overlay(files()));
  }
  // Text that isn't JSON turns into a default Value instead of failing here, so a typo in a test
  // shows up as a refused call.
  static json::Value args(std::string_view text) { return json::parse(text).value_or(json::Value()); }
  // The pack is fixed at 3. No dsl is sent as an explicit null, which asks for the retail program.
  static json::Value with_dsl(std::uint32_t actor, const std::optional<std::string>& dsl) {
    json::Object o;
    o.insert_or_assign("pack", json::Value(3));
    o.insert_or_assign("actor", json::Value(actor));
    o.insert_or_assign("dsl", dsl ? json::Value(*dsl) : json::Value(nullptr));
    return json::Value(std::move(o));
  }
  // Uses EXPECT because gtest's ASSERT can't be used in a function that returns a value. On an
  // error the failure is recorded and the caller gets a default Value.
  static json::Value ok(core::CommandResult<mcp::ToolOutput> out) {
    EXPECT_TRUE(out.has_value()) << (out ? "" : out.error().code + ": " + out.error().message);
    return out ? std::get<json::Value>(*out) : json::Value();
  }
  // Needs an open project, since the pointer is followed without a check.
  std::uint64_t manifest_rev() { return (*files().project().lock())->manifest.rev; }

  core::testing::TempDir dir;
  core::testing::BuiltPack pack;
  state::DiscHandle disc;
  // Built with the fixture, before SetUp runs, so SetUp can already set the disc on it. One test
  // replaces it with an app that has an event sink.
  std::shared_ptr<dispatch::App> shared = make_app({});
};

// Compares every key of the reply with script_source for the same actor, then tries an absent
// actor and malformed arguments.
TEST_F(ScriptTools, GetScriptIsTheSourceBodyReshaped) {
  const json::Value reply = ok(get_script_tool(*shared, args(R"({"pack":3,"actor":2,"dsl":"ignored"})")));
  auto source = script_source(files(), 3, 2);
  ASSERT_TRUE(source.has_value());
  EXPECT_EQ(*reply.find("pack"), json::Value("npc/3"));
  EXPECT_EQ(*reply.find("actor"), json::Value(2));
  EXPECT_EQ(*reply.find("entry"), json::Value(fmt::format("0x{:04X}", source->entry)));
  EXPECT_EQ(*reply.find("edited"), json::Value(false));
  // Actors 0 and 2 run the same program, and the list includes the actor that was asked for.
  EXPECT_EQ(json::to_text(*reply.find("sharedWith")), "[0,2]");
  EXPECT_EQ(*reply.find("ops"), json::Value(source->ops));
  EXPECT_EQ(*reply.find("bytes"), json::Value(source->bytes));
  EXPECT_EQ(*reply.find("dsl"), json::Value(source->dsl));
  // The eight keys checked above are all there are, so a key added to the reply fails here until
  // it gets a check of its own.
  EXPECT_EQ(reply.as_object()->size(), 8u);
  EXPECT_EQ(ok(get_script_tool(*shared, args("[3, 2]"))), reply) << "the array form, dsl left off";

  // These arguments are well formed, so the error comes from the script lookup and not from
  // reading the arguments.
  EXPECT_EQ(get_script_tool(*shared, args(R"({"pack":3,"actor":200})")).error(),
            (core::CommandError{"SCRIPT_NO_ACTOR", "The pack has no actor 200."}));
  // In order: nothing given, no actor, a negative pack, an actor given as text, an array that is
  // too short and one that is too long.
  for (const char* bad : {"{}", R"({"pack":3})", R"({"pack":-1,"actor":0})", R"({"pack":3,"actor":"2"})", "[3]", "[3,1,null,4]"}) {
    EXPECT_EQ(get_script_tool(*shared, args(bad)).error().code, "BAD_ARGUMENTS") << bad;
  }
}

// Each case goes through the tool and through script_check with the same input, and the two must
// agree on findings and plan.
TEST_F(ScriptTools, CheckScriptSaysOkAndPlansWithoutSaving) {
  const std::string printed = *ok(get_script_tool(*shared, args(R"({"pack":3,"actor":1})"))).find("dsl")->as_string();
  struct Case {
    const char* what;
    std::optional<std::string> dsl;
    bool ok;
    // Whether the plan should report the program as unchanged; looked at only when ok is true, as
    // there is no plan otherwise.
    bool identical;
  };
  const Case cases[] = {
      {"the text as printed", printed, true, true},
      {"no program: the retail one", std::nullopt, true, true},
      {"an added line", printed + "say \"Howdy\"\n", true, false},
      {"a syntax error", "end\nsay (\n", false, false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const json::Value reply = ok(check_script_tool(*shared, with_dsl(1, c.dsl)));
    EXPECT_EQ(*reply.find("ok"), json::Value(c.ok));
    // No project is open in this test, so checking needs only the disc.
    auto body = script_check(files(), 3, 1, c.dsl);
    ASSERT_TRUE(body.has_value());
    EXPECT_EQ(*reply.find("diagnostics"), json::to_value(body->diagnostics));
    EXPECT_EQ(*reply.find("plan"), json::to_value(body->plan));
    if (c.ok) {
      EXPECT_EQ(*reply.find("plan")->find("identical"), json::Value(c.identical));
    } else {
      EXPECT_TRUE(reply.find("plan")->is_null());
      EXPECT_EQ(*reply.find("diagnostics")->as_array()->at(0).find("line"), json::Value(2));
    }
  }
}

// Stages a longer program for actor 1, reads it back, then sends null and expects the project to
// end with no changed file.
TEST_F(ScriptTools, EditScriptStagesAndPutsTheRetailProgramBack) {
  open_project();
  const std::string printed = *ok(get_script_tool(*shared, args(R"({"pack":3,"actor":1})"))).find("dsl")->as_string();
  const json::Value saved = ok(edit_script_tool(*shared, with_dsl(1, printed + "say \"Howdy, stranger\"\n")));
  EXPECT_EQ(*saved.find("pack"), json::Value("npc/3"));
  EXPECT_EQ(*saved.find("actor"), json::Value(1));
  EXPECT_EQ(*saved.find("plan")->find("identical"), json::Value(false));
  EXPECT_EQ(*saved.find("project")->find("changedFiles"), json::Value(1));
  const json::Value now = ok(get_script_tool(*shared, args(R"({"pack":3,"actor":1})")));
  EXPECT_EQ(*now.find("edited"), json::Value(true));
  EXPECT_EQ(*saved.find("saved"), *now.find("dsl")) << "the reply is what the project now reads";
  // Refers into `now`, which therefore has to outlive the checks below.
  const std::string& dsl = *now.find("dsl")->as_string();
  EXPECT_NE(dsl.find("  // \"Bye!\"\n"), std::string::npos) << "a pool line's text rides as a comment: " << dsl;
  EXPECT_NE(dsl.find("say \"Howdy, stranger\"\n"), std::string::npos) << dsl;

  // Null is an edit too: it stages the retail program over the one saved above.
  const json::Value back = ok(edit_script_tool(*shared, with_dsl(1, std::nullopt)));
  EXPECT_EQ(*back.find("plan")->find("identical"), json::Value(true));
  EXPECT_EQ(*ok(get_script_tool(*shared, args(R"({"pack":3,"actor":1})"))).find("edited"), json::Value(false));
  // The count drops from 1 to 0, so a pack put back to its retail state no longer counts as
  // changed.
  EXPECT_EQ(*back.find("project")->find("changedFiles"), json::Value(0));
}

// An actor the project added (a copy of actor 2 of the characters disc's
// npc/4, slot 5) is read and edited by the agents like a retail one.
TEST_F(ScriptTools, AnAddedActorsScriptIsReadAndEdited) {
  // Replaces the disc from SetUp before open_project, because the project's disc reference is
  // taken from `disc`.
  disc = core::testing::open_built_disc(core::testing::character_disc().build());
  files().set_disc(disc);
  open_project();
  world::WorldCache cache;
  auto added = add_actor(files(), cache, {.chunk = 2, .from = 2, .col = 64, .row = 70});
  ASSERT_TRUE(added.has_value()) << added.error().code << ": " << added.error().message;
  ASSERT_EQ(added->slot, 5u);
  const json::Value before = ok(get_script_tool(*shared, args(R"({"pack":4,"actor":5})")));
  // The copy still runs actor 2's program at this point, yet it counts as unedited and shares with
  // nobody but itself.
  EXPECT_EQ(*before.find("edited"), json::Value(false));
  EXPECT_EQ(json::to_text(*before.find("sharedWith")), "[5]");
  const std::string& printed = *before.find("dsl")->as_string();
  EXPECT_TRUE(printed.starts_with(
      "// npc/4 · actor 5 · added, a copy of actor 2 · runs actor 2's program; saving gives it its own\n"))
      << printed;

  // Built by hand because with_dsl always names pack 3.
  json::Object edit;
  edit.insert_or_assign("pack", json::Value(4));
  edit.insert_or_assign("actor", json::Value(5));
  edit.insert_or_assign("dsl", json::Value(printed + "say \"Said by the copy\"\n"));
  const json::Value saved = ok(edit_script_tool(*shared, json::Value(std::move(edit))));
  EXPECT_EQ(*saved.find("plan")->find("identical"), json::Value(false));
  // The plan covers slot 5 alone, so actor 2 keeps the program that the copy was running.
  EXPECT_EQ(json::to_text(*saved.find("plan")->find("slots")), "[5]");
  EXPECT_EQ(*saved.find("project")->find("changedFiles"), json::Value(1));
  const json::Value now = ok(get_script_tool(*shared, args(R"({"pack":4,"actor":5})")));
  EXPECT_EQ(*now.find("edited"), json::Value(true));
  EXPECT_EQ(*saved.find("saved"), *now.find("dsl")) << "the reply is what the project now reads";
  const std::string& dsl = *now.find("dsl")->as_string();
  // The address in the printed header must be the one the edit's plan gave as `at`; the header
  // also changes from running actor 2's program to having its own.
  EXPECT_TRUE(dsl.starts_with(fmt::format("// npc/4 · actor 5 · added, a copy of actor 2 · its own program at D+0x{:04X}\n",
                                          saved.find("plan")->find("at")->as_u64().value_or(0))))
      << dsl;
  EXPECT_TRUE(dsl.ends_with("say \"Said by the copy\"\n")) << dsl;
}

// A pack and the areas tell one story: each actor get_pack lists stands on
// a chunk whose get_area names that pack and shows the actor there, and
// add_actor takes the chunk (on the characters disc, npc/4 serves chunk 2).
TEST_F(ScriptTools, APacksActorsStandOnAChunkTheAreasSayItServes) {
  disc = core::testing::open_built_disc(core::testing::character_disc().build());
  files().set_disc(disc);
  open_project();
  const json::Value pack4 = ok(get_pack_tool(*shared, args(R"({"pack":4})")));
  std::map<std::uint64_t, std::vector<std::uint64_t>> slots_on;  // chunk -> the slots of its people
  for (const json::Value& actor : *pack4.find("actors")->as_array()) {
    const std::uint64_t slot = actor.find("slot")->as_u64().value_or(0);
    // Slots 0 and 1 are left out here and again in the area's list below, so both sides of the
    // comparison cover the same slots.
    if (slot >= 2) slots_on[actor.find("chunk")->as_u64().value_or(0)].push_back(slot);
  }
  // With no chunks the loop below would check nothing and the test would still pass.
  ASSERT_FALSE(slots_on.empty()) << json::to_text(pack4);
  for (const auto& [chunk, slots] : slots_on) {
    SCOPED_TRACE(chunk);
    // Doubled braces are fmt's escape for a single one: chunk 2 gives {"chunk":2}.
    const json::Value area = ok(get_area_tool(*shared, args(fmt::format(R"({{"chunk":{}}})", chunk))));
    EXPECT_EQ(area.find("roster")->find("pack")->as_u64(), 4u) << json::to_text(area);
    std::vector<std::uint64_t> shown;
    for (const json::Value& actor : *area.find("roster")->find("actors")->as_array()) {
      if (actor.find("slot")->as_u64().value_or(0) >= 2) shown.push_back(actor.find("slot")->as_u64().value_or(0));
    }
    // Vectors compare in order, so both tools must also list the actors in the same order.
    EXPECT_EQ(shown, slots);
    // Adds an actor to the project, so it comes after this chunk's area has been read and
    // compared.
    const json::Value added =
        ok(add_actor_tool(*shared, args(fmt::format(R"({{"chunk":{},"from":2,"col":64,"row":60}})", chunk))));
    EXPECT_EQ(added.find("pack")->as_u64(), 4u) << json::to_text(added);
  }
}

// Saves one good edit, then sends two that must be refused, and checks after each that neither the
// manifest revision nor the pack's overlay has moved.
TEST_F(ScriptTools, ARefusedEditLeavesTheProjectAsItWas) {
  open_project();
  // Gives the project an edit of its own, so that a refusal which reset the pack would be noticed
  // as well.
  ok(edit_script_tool(*shared, with_dsl(0, std::string("say \"Kept\"\n"))));
  const std::uint64_t rev = manifest_rev();
  const core::SharedBytes before = files().overlay_lookup("npc/3");
  // Far more text than the pack's 98 sectors hold.
  std::string huge;
  // Each line holds 100 characters of text, 220,000 in all, and its number makes it differ from
  // the others, so storing equal lines once would not shrink the pack.
  for (int i = 0; i < 2200; ++i) huge += fmt::format("say \"Line {:04} {}\"\n", i, std::string(90, 'x'));
  struct Case {
    const char* what;
    std::string dsl;
    std::string message_start;
    // Whether the message should point at a line: a syntax error has one, while a pack that is too
    // big is a matter of the whole program.
    bool line;
  };
  const Case cases[] = {
      {"an error on line 4", "end\nend\nend\nsay (\n", "Line 4: ", true},
      {"a pack past its cap", huge, "", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto out = edit_script_tool(*shared, with_dsl(1, c.dsl));
    ASSERT_FALSE(out.has_value());
    EXPECT_EQ(out.error().code, "SCRIPT_INVALID");
    EXPECT_TRUE(out.error().message.starts_with(c.message_start)) << out.error().message;
    EXPECT_EQ(out.error().message.starts_with("Line"), c.line) << out.error().message;
    EXPECT_EQ(manifest_rev(), rev);
    EXPECT_EQ(files().overlay_lookup("npc/3"), before);
  }
}

// Both edits rebuild the same pack, so if one worked from bytes read before the other was staged,
// it would drop the other's change.
TEST_F(ScriptTools, AScriptEditAndADialogueEditOfOnePackAtOnceBothLand) {
  open_project();
  const std::string printed = *ok(get_script_tool(*shared, args(R"({"pack":3,"actor":1})"))).find("dsl")->as_string();
  // Each thread writes only its own result, and both are read after run_at_once has returned.
  core::CommandResult<mcp::ToolOutput> script, dialogue;
  core::testing::run_at_once(
      [&] { script = edit_script_tool(*shared, with_dsl(1, printed + "say \"Added by the agent\"\n")); },
      [&] {
        // Changes the text of a pool line that actor 1's program says, so both edits can be looked
        // for in one printed program.
        dialogue = edit_dialogue_tool(
            *shared, args(fmt::format(R"({{"pack":3,"lines":[{{"offset":"0x{:04X}","text":"Bye now!"}}]}})",
                                      pack.text_at[2])));
      });
  ok(std::move(script));
  ok(std::move(dialogue));
  const std::string dsl = *ok(get_script_tool(*shared, args(R"({"pack":3,"actor":1})"))).find("dsl")->as_string();
  EXPECT_NE(dsl.find("Added by the agent"), std::string::npos) << dsl;
  EXPECT_NE(dsl.find("Bye now!"), std::string::npos) << dsl;
}

// Sends the same call twice through mcp::call_tool, first with agent edits off and then with them
// on; only the second may stage the pack and send an event.
TEST_F(ScriptTools, TheAgentServerRefusesTheEditWhileEditsAreOffAndAnnouncesItOtherwise) {
  // Guards `heard`, as the sink may be called from a thread other than the test's.
  std::mutex heard_lock;
  std::vector<std::string> heard;
  shared = make_app(shell::EventSink([&](std::string_view name, std::string_view payload) {
    const std::lock_guard hold(heard_lock);
    heard.push_back(std::string(name) + " " + std::string(payload));
  }));
  // The new app starts without the disc that SetUp gave to the old one.
  files().set_disc(disc);
  open_project();
  const json::Value params = args(R"({"name":"edit_script","arguments":{"pack":3,"actor":1,"dsl":"say \"Hi\"\n"}})");
  auto off = mcp::call_tool(*shared, "test", params);
  // The refusal is a normal reply with isError set, not a failed result.
  ASSERT_TRUE(off.has_value());
  EXPECT_EQ(*off->find("isError"), json::Value(true));
  EXPECT_NE(json::to_text(*off).find("(AGENT_EDITS_OFF)"), std::string::npos) << json::to_text(*off);
  // No overlay entry for the pack means that nothing was staged.
  EXPECT_EQ(files().overlay_lookup("npc/3"), nullptr);

  shared->states.find<mcp::McpState>()->allow_edits.store(true);
  auto on = mcp::call_tool(*shared, "test", params);
  ASSERT_TRUE(on.has_value());
  EXPECT_EQ(*on->find("isError"), json::Value(false)) << json::to_text(*on);
  EXPECT_NE(files().overlay_lookup("npc/3"), nullptr);
  std::vector<std::string> events;
  {
    // Copied under the lock, so the check at the end can run without it once the app is gone.
    const std::lock_guard hold(heard_lock);
    events = heard;
  }
  // Locals are destroyed before the fixture's members, so the app would otherwise outlive `heard`
  // and its lock.
  shared.reset();  // the sink refers to this test's locals
  EXPECT_TRUE(std::ranges::any_of(events, [](const std::string& e) {
    return e.starts_with("tw://project-changed ") && e.find("npc/3") != std::string::npos &&
           e.find("edit_script") != std::string::npos;
  })) << events.size();
}

}  // namespace
}  // namespace tw::editor::commands
