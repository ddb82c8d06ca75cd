// The programs of actors a project added (an examine spot, a copy of a retail
// actor and a scene's director): shown with the header that says what each
// copies and whose code it runs, checked, staged as text and as a tree, read
// back from the staged pack's own bytes and from the image the project builds.

#include <gtest/gtest.h>

#include <fmt/format.h>

#include <atomic>
#include <filesystem>
#include <memory>
#include <ranges>
#include <set>
#include <string>
#include <vector>

#include "editor/commands/build/build.hpp"
#include "editor/commands/scripts/chars.hpp"
#include "editor/commands/scripts/edits.hpp"
#include "editor/commands/scripts/events.hpp"
#include "editor/commands/scripts/npc.hpp"
#include "editor/commands/story/scene.hpp"
#include "editor/commands/world/area_edit_testing.hpp"
#include "editor/commands/world/area_tools.hpp"
#include "editor/mcp/call.hpp"
#include "editor/mcp/state.hpp"
#include "editor/world/world_cache.hpp"
#include "editor/commands/world/spots.hpp"
#include "editor/project/project_store.hpp"
#include "tw-core/build/execute.hpp"
#include "tw-core/edit/scene/project_scenes.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/npc/pack_header.hpp"
#include "tw-core/script/decoder.hpp"
#include "tw-core/script/tree.hpp"
#include "tw-core/testing/at_once.hpp"
#include "tw-core/testing/character_discs.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/testing/release_images.hpp"
#include "tw-core/testing/temp_dir.hpp"
#include "tw-core/text/game_text.hpp"

namespace tw::editor::commands {
namespace {

namespace sc = core::script;
using testing::succeeded;

// The text of every string a decoded program quotes.
std::set<std::string> texts_quoted(core::ByteSpan dsec, const std::vector<sc::Instruction>& program) {
  std::set<std::string> out;
  for (const sc::Instruction& i : program) {
    for (const sc::Operand& o : i.operands) {
      if (sc::is_text_kind(o.kind)) out.insert(core::text::decode_game_text_at(dsec, static_cast<std::size_t>(o.value)));
    }
  }
  return out;
}

// The characters disc: npc/4 (retail slots 0 to 4) serves chunk 2 and has
// room for three added records.
class AddedPrograms : public testing::AreaEditTest {
 protected:
  // The disc is a file, as the build copies the image it starts from.
  void SetUp() override {
    core::testing::place_tables_by_builtin_layouts();
    project::install_project_hooks();
    disc = core::testing::open_disc_file(core::testing::character_disc().build().write(disc_dir.path()).bin);
    app.set_disc(disc);
  }
  // Adds a sign spot, a copy of actor 2 and a scene, in that order.
  void add_all_three() {
    open_project();
    const SpotAdded spot = succeeded(
        edits_spot_add_run(app, cache, {2, 64, 64, 0}, core::edit::SpotKind{core::edit::SignSpot{"Keep out!"}}, {}));
    EXPECT_EQ(spot.slot, 5u);
    const AddedActorStaged copy = succeeded(add_actor(app, cache, {.chunk = 2, .from = 2, .col = 64, .row = 70}));
    EXPECT_EQ(copy.slot, 6u);
    const SceneEdited scene = succeeded(scene_create_body(app, cache, {.chunk = 2, .x = 64, .z = 96, .tree = {}}));
    EXPECT_EQ(scene.slot, 7u);
  }
  // The text of every string the program at the slot's record quotes, read
  // from the project's pack by the pack reader, not the staging code.
  std::set<std::string> quoted(std::uint32_t slot) {
    const LoadedPack loaded = succeeded(load_npc_pack(app, 4));
    EXPECT_LT(slot, loaded.header.actors.size());
    if (slot >= loaded.header.actors.size()) return {};
    return texts_quoted(core::npc::npc_pack_d_section(loaded.header, loaded.bytes),
                        succeeded(npc_script(app, 4, loaded.header.actors[slot].script)));
  }

  // npc/4 as the image the project builds holds it; nothing when the build
  // fails (the failure is reported).
  std::optional<core::Bytes> built_pack() {
    auto inputs = collect_build_inputs(app);
    EXPECT_TRUE(inputs && inputs->project) << (inputs ? "no project" : inputs.error().message);
    if (!inputs || !inputs->project) return std::nullopt;
    const core::build::BuildProject project =
        build_project_of(std::make_shared<core::project::Project>(*inputs->project));
    const std::atomic<bool> cancel{false};
    const core::build::BuildRecord built =
        core::build::run_build(project, *inputs->disc, app.opened_disc_identity(*inputs->disc), inputs->staged,
                               {.name = "Added actors", .image = true}, std::nullopt, cancel, [](const auto&) {});
    EXPECT_EQ(built.status, "built") << (built.error ? built.error->message : "");
    if (built.status != "built" || !built.result || !built.result->bin) return std::nullopt;
    const auto disc_built = core::testing::open_disc_file(built.result->bin->path);
    auto pack = core::fs::read_disc_file(*disc_built, "npc/4");
    EXPECT_TRUE(pack.has_value());
    if (!pack) return std::nullopt;
    return std::move(*pack);
  }

  core::testing::TempDir disc_dir;
  world::WorldCache cache;
};

// The text of the last op of a tree that has one (the say a test added).
std::string* last_text(std::vector<sc::Node>& tree) {
  for (sc::Node& n : tree | std::views::reverse) {
    auto* op = std::get_if<sc::node::Op>(&n.value);
    if (!op) continue;
    for (sc::Arg& a : op->args) {
      if (auto* t = std::get_if<sc::arg::Text>(&a.value)) return &t->markup;
    }
  }
  return nullptr;
}

std::string first_line(const std::string& dsl) { return dsl.substr(0, dsl.find('\n')); }

TEST_F(AddedPrograms, ShownStagedAsTextAndTreeAndReadBack) {
  add_all_three();
  // The scene's director copies an actor of the pack; which one is the scene
  // code's choice, so its header is built from the source it names.
  const ScriptSource scene_before = succeeded(script_source(app, 4, 7));
  const std::string scene_prefix = "// npc/4 · actor 7 · added, a copy of actor ";
  ASSERT_TRUE(scene_before.dsl.starts_with(scene_prefix)) << scene_before.dsl;

  struct Case {
    std::uint32_t slot;
    bool own_before;
    std::string header_before;  // {at} stands for the program's offset
    std::string header_after;
    core::edit::script_edit::AddedActorCopy added;  // what the source says the actor copies
  };
  const std::string scene_source =
      first_line(scene_before.dsl).substr(scene_prefix.size(), first_line(scene_before.dsl).find(" · ", scene_prefix.size()) - scene_prefix.size());
  const Case cases[] = {
      {5, true, "// npc/4 · actor 5 · added examine spot · runs as the Knight's · its own program at {at}",
       "// npc/4 · actor 5 · added examine spot · runs as the Knight's · its own program at {at}", {0, true}},
      {6, false, "// npc/4 · actor 6 · added, a copy of actor 2 · runs actor 2's program; saving gives it its own",
       "// npc/4 · actor 6 · added, a copy of actor 2 · its own program at {at}", {2, false}},
      {7, true, scene_prefix + scene_source + " · its own program at {at}",
       scene_prefix + scene_source + " · its own program at {at}",
       {static_cast<std::uint32_t>(std::stoul(scene_source)), false}},
  };
  // A retail actor copies nothing.
  EXPECT_EQ(succeeded(script_source(app, 4, 2)).added, std::nullopt);
  const auto header = [](std::string h, std::uint32_t at) {
    const auto p = h.find("{at}");
    if (p != std::string::npos) h.replace(p, 4, fmt::format("D+0x{:04X}", at));
    return h;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.slot);
    const ScriptSource before = succeeded(script_source(app, 4, c.slot));
    EXPECT_EQ(first_line(before.dsl), header(c.header_before, before.at));
    EXPECT_EQ(before.slots, (std::vector<std::uint32_t>{c.slot}));
    EXPECT_EQ(before.entry, before.at);
    EXPECT_EQ(before.edited, c.own_before);
    EXPECT_EQ(before.added, c.added);

    // Source text: checked, staged, and the reply is what the project now reads.
    const std::string said = fmt::format("Said by actor {}", c.slot);
    const std::string dsl = before.dsl + fmt::format("say \"{}\"\n", said);
    const ScriptCheck check = succeeded(script_check(app, 4, c.slot, dsl));
    ASSERT_TRUE(check.plan.has_value());
    const ScriptStaged text = succeeded(script_stage(app, 4, c.slot, dsl));
    ASSERT_TRUE(text.check.plan && text.check.plan->at);
    EXPECT_FALSE(text.check.plan->identical);
    EXPECT_EQ(text.check.plan->slots, (std::vector<std::uint32_t>{c.slot}));
    EXPECT_TRUE(text.source.edited);
    EXPECT_EQ(text.source.at, *text.check.plan->at);
    EXPECT_EQ(first_line(text.source.dsl), header(c.header_after, text.source.at));
    EXPECT_EQ(text.source.added, c.added);
    EXPECT_TRUE(text.source.dsl.ends_with(fmt::format("say \"{}\"\n", said))) << text.source.dsl;
    EXPECT_EQ(succeeded(script_source(app, 4, c.slot)), text.source);
    EXPECT_TRUE(quoted(c.slot).contains(said));

    // The tree: its say given other words, staged, read back.
    std::vector<sc::Node> tree = text.source.tree;
    std::string* words = last_text(tree);
    ASSERT_NE(words, nullptr);
    const std::string from_tree = fmt::format("From the tree for actor {}", c.slot);
    *words = from_tree;
    const ScriptStaged staged_tree = succeeded(script_stage_tree(app, 4, c.slot, tree));
    EXPECT_TRUE(staged_tree.source.edited);
    EXPECT_EQ(succeeded(script_source(app, 4, c.slot)).tree, staged_tree.source.tree);
    EXPECT_TRUE(quoted(c.slot).contains(from_tree));
    EXPECT_FALSE(quoted(c.slot).contains(said));
  }
  // Every added actor kept its own program through the others' stagings.
  for (const Case& c : cases) {
    EXPECT_TRUE(quoted(c.slot).contains(fmt::format("From the tree for actor {}", c.slot))) << c.slot;
  }

  // The copy without a program given runs actor 2's again.
  const ScriptStaged back = succeeded(script_stage(app, 4, 6, std::nullopt));
  ASSERT_TRUE(back.check.plan.has_value());
  EXPECT_TRUE(back.check.plan->identical);
  EXPECT_FALSE(back.check.plan->at.has_value());
  EXPECT_FALSE(back.source.edited);
  EXPECT_EQ(first_line(back.source.dsl),
            "// npc/4 · actor 6 · added, a copy of actor 2 · runs actor 2's program; saving gives it its own");
  EXPECT_EQ(succeeded(script_source(app, 4, 2)).at, back.source.at);

  // The project built into an image: its npc/4, read from the image, holds
  // each added actor's own program as staged.
  const std::optional<core::Bytes> pack = built_pack();
  ASSERT_TRUE(pack.has_value());
  EXPECT_EQ(*pack, project_file("npc/4"));
  const auto built_header = core::npc::parse_npc_pack_header(*pack);
  ASSERT_TRUE(built_header);
  ASSERT_EQ(built_header->actors.size(), 8u);
  const core::ByteSpan dsec = core::npc::npc_pack_d_section(*built_header, *pack);
  for (std::uint32_t slot : {5u, 7u}) {
    auto program = sc::decode_program(dsec, built_header->actors[slot].script);
    ASSERT_TRUE(program.has_value()) << slot;
    EXPECT_TRUE(texts_quoted(dsec, *program).contains(fmt::format("From the tree for actor {}", slot))) << slot;
  }

  // Past the added actors there is no actor.
  const core::CommandError none{"SCRIPT_NO_ACTOR", "The pack has no actor 8."};
  EXPECT_EQ(script_source(app, 4, 8).error(), none);
  EXPECT_EQ(script_stage(app, 4, 8, "end\n").error(), none);
}

// Two added actors' programs staged into one pack from two threads at once:
// each edit holds the project until its pack is staged, so both stay.
TEST_F(AddedPrograms, TwoProgramsStagedAtOnceBothStay) {
  add_all_three();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    const std::string said5 = fmt::format("Spot, round {}", round);
    const std::string said6 = fmt::format("Copy, round {}", round);
    const std::string dsl5 = succeeded(script_source(app, 4, 5)).dsl + fmt::format("say \"{}\"\n", said5);
    const std::string dsl6 = succeeded(script_source(app, 4, 6)).dsl + fmt::format("say \"{}\"\n", said6);
    core::CommandResult<ScriptStaged> a, b;
    core::testing::run_at_once([&] { a = script_stage(app, 4, 5, dsl5); }, [&] { b = script_stage(app, 4, 6, dsl6); });
    ASSERT_TRUE(a.has_value()) << a.error().message;
    ASSERT_TRUE(b.has_value()) << b.error().message;
    EXPECT_TRUE(quoted(5).contains(said5));
    EXPECT_TRUE(quoted(6).contains(said6));
  }
}

// An added actor removed while another edit stages a retail actor's program
// in the same pack: each holds the project from its first read until its
// pack is staged, so both stay, and the scene after the removed copy too.
TEST_F(AddedPrograms, ARemovalAndAProgramEditOfOnePackAtOnceBothStay) {
  open_project();
  for (int round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    EXPECT_EQ(succeeded(add_actor(app, cache, {.chunk = 2, .from = 2, .col = 64, .row = 70})).slot, 5u);
    EXPECT_EQ(succeeded(scene_create_body(app, cache, {.chunk = 2, .x = 64, .z = 96, .tree = {}})).slot, 6u);
    const std::string said = fmt::format("Actor 2, round {}", round);
    const std::string dsl = succeeded(script_source(app, 4, 2)).dsl + fmt::format("say \"{}\"\n", said);
    core::CommandResult<AddedActorStaged> removed;
    core::CommandResult<ScriptStaged> staged;
    core::testing::run_at_once([&] { removed = remove_added_actor(app, 4, 5); },
                               [&] { staged = script_stage(app, 4, 2, dsl); });
    ASSERT_TRUE(removed.has_value()) << removed.error().message;
    ASSERT_TRUE(staged.has_value()) << staged.error().message;
    EXPECT_TRUE(quoted(2).contains(said));
    EXPECT_EQ(succeeded(scene_project_list_body(app, 4)),
              (std::vector<core::edit::scene::ProjectScene>{{5, 4, 2, 64, 96, 0}}));
    // The scene goes too, for the next round.
    succeeded(remove_added_actor(app, 4, 5));
    EXPECT_TRUE(succeeded(scene_project_list_body(app, 4)).empty());
  }
}

// A pack whose only change is an added actor reads as changed: the event
// pack view names the added slots among the actors the changes touch.
TEST_F(AddedPrograms, APackWithOnlyAnAddedActorShowsAsChanged) {
  open_project();
  succeeded(add_actor(app, cache, {.chunk = 2, .from = 2, .col = 64, .row = 70}));
  const auto shown = succeeded(events_pack(app, 4, false));
  ASSERT_TRUE(shown.edited.has_value());
  EXPECT_EQ(shown.edited->retail_actors, 5u);
  EXPECT_EQ(shown.edited->actors, (std::vector<std::uint32_t>{5}));
  EXPECT_TRUE(shown.edited->lines.empty() && shown.edited->scripts.empty() && shown.edited->triggers.empty());
  EXPECT_FALSE(shown.edited->other);
  EXPECT_TRUE(shown.edited->compared);
  ASSERT_EQ(shown.actors.size(), 6u);
  EXPECT_EQ(shown.actors[5].slot, 5u);
}

// What a removal test adds to npc/4, in order: a copy of actor 2, an
// examine spot, or a scene (A at (64, 96), B at (64, 160)).
enum class Added { Copy, Spot, SceneA, SceneB };

// Retail npc/4 has an examine spot at slot 4, so the first added record
// (slot 5) takes actor number 4. The directors of the scenes that stay keep
// their own program and talk record, read from the project and from the
// image it builds; a removed director takes its talk record along.
TEST_F(AddedPrograms, RemovingAnAddedActorKeepsTheScenesAfterIt) {
  open_project();
  const core::Bytes retail = *core::fs::read_disc_file(*disc, "npc/4");
  struct Scene {
    Added which;
    std::uint32_t slot;
    std::uint16_t actor;
  };
  struct Case {
    const char* name;
    std::vector<Added> added;
    std::vector<std::uint32_t> removed;  // one removal after another
    std::vector<Scene> scenes;           // what stays, in slot order
  };
  using enum Added;
  const Case cases[] = {
      {"a copy before a scene", {Copy, SceneA}, {5}, {{SceneA, 5, 4}}},
      {"an examine spot before a scene", {Spot, SceneA}, {5}, {{SceneA, 5, 4}}},
      {"a copy between two scenes", {SceneA, Copy, SceneB}, {6}, {{SceneA, 5, 4}, {SceneB, 6, 5}}},
      {"a copy after a scene", {SceneA, Copy}, {6}, {{SceneA, 5, 4}}},
      {"the first of two scenes' directors", {SceneA, SceneB, Copy}, {5}, {{SceneB, 5, 4}}},
      {"a copy, then the scene's director", {Copy, SceneA}, {5, 5}, {}},
  };
  const auto spot_of = [](Added scene) { return std::pair<std::int16_t, std::int16_t>{64, scene == SceneA ? 96 : 160}; };
  const auto line_of = [](Added scene) { return std::string(scene == SceneA ? "Scene A speaks" : "Scene B speaks"); };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    // Each case starts from the pack as the disc has it.
    std::vector<project::FileBytes> files;
    files.push_back({"npc/4", retail});
    ASSERT_TRUE(project::stage_project_files(app, app.lock_edits(), std::move(files), "editor").has_value());
    ASSERT_EQ(project_file("npc/4"), retail);
    for (const Added a : c.added) {
      if (a == Copy) {
        succeeded(add_actor(app, cache, {.chunk = 2, .from = 2, .col = 64, .row = 70}));
      } else if (a == Spot) {
        succeeded(edits_spot_add_run(app, cache, {2, 64, 64, 0},
                                     core::edit::SpotKind{core::edit::SignSpot{"Keep out!"}}, {}));
      } else {
        const auto [x, z] = spot_of(a);
        const SceneEdited made = succeeded(scene_create_body(app, cache, {.chunk = 2, .x = x, .z = z, .tree = {}}));
        const std::string dsl = succeeded(script_source(app, 4, made.slot)).dsl;
        succeeded(script_stage(app, 4, made.slot, dsl + "say \"" + line_of(a) + "\"\n"));
      }
    }
    for (const std::uint32_t slot : c.removed) {
      const AddedActorStaged gone = succeeded(remove_added_actor(app, 4, slot));
      EXPECT_EQ(gone.slot, std::nullopt);
    }

    std::vector<core::edit::scene::ProjectScene> want;
    for (const Scene& s : c.scenes) {
      const auto [x, z] = spot_of(s.which);
      want.push_back({s.slot, s.actor, 2, x, z, 0});
    }
    EXPECT_EQ(succeeded(scene_project_list_body(app, 4)), want);
    for (const Scene& s : c.scenes) EXPECT_TRUE(quoted(s.slot).contains(line_of(s.which))) << s.slot;
    // No talk record is left over to read as a door: with every added
    // actor gone the pack is the disc's again.
    if (want.empty()) {
      EXPECT_EQ(project_file("npc/4"), retail);
      continue;
    }
    const auto shown = succeeded(events_pack(app, 4, false));
    ASSERT_TRUE(shown.edited.has_value());
    EXPECT_EQ(shown.edited->doors, 0u);
    std::vector<std::uint32_t> directors;
    for (const Scene& s : c.scenes) directors.push_back(s.slot);
    EXPECT_EQ(shown.edited->scenes, directors);

    const std::optional<core::Bytes> built = built_pack();
    ASSERT_TRUE(built.has_value());
    EXPECT_EQ(*built, project_file("npc/4"));
    EXPECT_EQ(succeeded(core::to_command_result(core::edit::scene::list_project_scenes(retail, *built))), want);
    const auto header = core::npc::parse_npc_pack_header(*built);
    ASSERT_TRUE(header);
    for (const Scene& s : c.scenes) {
      ASSERT_LT(s.slot, header->actors.size());
      const core::ByteSpan dsec = core::npc::npc_pack_d_section(*header, *built);
      auto program = sc::decode_program(dsec, header->actors[s.slot].script);
      ASSERT_TRUE(program.has_value()) << s.slot;
      EXPECT_TRUE(texts_quoted(dsec, *program).contains(line_of(s.which))) << s.slot;
    }
  }
}

// The agents' remove_actor runs the same removal: the scene after the
// removed copy stays listed.
TEST_F(AddedPrograms, TheAgentsRemoveActorKeepsTheSceneAfterIt) {
  open_project();
  succeeded(add_actor(app, cache, {.chunk = 2, .from = 2, .col = 64, .row = 70}));
  EXPECT_EQ(succeeded(scene_create_body(app, cache, {.chunk = 2, .x = 64, .z = 96, .tree = {}})).slot, 6u);
  auto agent = std::make_shared<dispatch::App>();
  agent->states.manage(std::shared_ptr<state::AppState>(std::shared_ptr<state::AppState>(), &app));
  agent->states.manage(std::make_shared<world::WorldCache>());
  agent->states.manage(std::make_shared<mcp::McpState>()).allow_edits = true;
  register_area_tools();
  auto params = core::json::parse(R"({"name":"remove_actor","arguments":{"pack":4,"slot":5}})");
  ASSERT_TRUE(params.has_value());
  const core::json::Value result = *mcp::call_tool(*agent, "test", *params);
  const std::string text = *(*result.find("content")->as_array())[0].find("text")->as_string();
  ASSERT_FALSE(*result.find("isError")->as_bool()) << text;
  EXPECT_TRUE(text.starts_with(R"({"pack":4,)")) << text;
  EXPECT_EQ(succeeded(scene_project_list_body(app, 4)),
            (std::vector<core::edit::scene::ProjectScene>{{5, 4, 2, 64, 96, 0}}));
}

// Taking a brought character out removes the copies wearing it; the scene
// after them stays, as when the copy is removed by itself.
TEST_F(AddedPrograms, TakingOutABroughtCharacterKeepsTheSceneAfterItsCopies) {
  open_project();
  EXPECT_EQ(succeeded(chars_bring(app, 4, 5, 2, false)).index, 0u);
  EXPECT_EQ(succeeded(add_actor(app, cache, {.chunk = 2, .from = 2, .col = 64, .row = 70, .character = 0})).slot, 5u);
  EXPECT_EQ(succeeded(scene_create_body(app, cache, {.chunk = 2, .x = 64, .z = 96, .tree = {}})).slot, 6u);
  succeeded(chars_remove(app, 4, 0));
  EXPECT_EQ(succeeded(scene_project_list_body(app, 4)),
            (std::vector<core::edit::scene::ProjectScene>{{5, 4, 2, 64, 96, 0}}));
}

// A spot, a copy and a scene: the scene's talk record counts as the scene,
// and no door is counted.
TEST_F(AddedPrograms, ASceneCountsAsASceneNotADoor) {
  add_all_three();
  const auto shown = succeeded(events_pack(app, 4, false));
  ASSERT_TRUE(shown.edited.has_value());
  EXPECT_EQ(shown.edited->doors, 0u);
  EXPECT_EQ(shown.edited->scenes, (std::vector<std::uint32_t>{7}));
  EXPECT_EQ(shown.edited->actors, (std::vector<std::uint32_t>{5, 6, 7}));
}

}  // namespace
}  // namespace tw::editor::commands
