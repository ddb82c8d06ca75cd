/*
 * Drives the script and actor edit commands against small built discs, through direct calls and,
 * for the pack step, also through the page's command handler. The fixture opens a disc and gives
 * it to the app state; a test then opens a project if it means to stage, runs commands, and reads
 * the pack back overlay first to compare it with the disc's. Two signals recur: the manifest's
 * revision, which must stand still over a refusal, and the manifest's list, which must be empty
 * once a pack equals the disc's again. The concurrent tests run two edits of one pack at once and
 * check that neither overwrote the other.
 */
#include "editor/commands/scripts/edits.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <cctype>
#include <filesystem>
#include <set>
#include <thread>
#include <tuple>
#include <vector>

#include "editor/commands/common/command_calls_testing.hpp"
#include "editor/commands/scripts/npc.hpp"
#include "editor/commands/scripts/pack_road.hpp"
#include "editor/project/project_store.hpp"
#include "tw-core/edit/text/pack_edits.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/project/disc_ref.hpp"
#include "tw-core/project/object_store.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/npc/added_actor.hpp"
#include "tw-core/testing/at_once.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/testing/pack_builder.hpp"
#include "tw-core/testing/release_images.hpp"
#include "tw-core/testing/temp_dir.hpp"
#include "tw-core/text/markup.hpp"

namespace tw::editor::commands {
namespace {

namespace cp = core::project;
using core::Bytes;
using core::CommandError;

// npc/3: the dialogue pack. Slots 0 and 2 run program 0, slot 1 program 1.
class ScriptEdits : public ::testing::Test {
 protected:
  // Runs before each test, so a test starts with the dialogue disc open and no project. Tests that
  // need added actors call use_disc again to swap in their own disc.
  void SetUp() override {
    core::testing::place_tables_by_builtin_layouts();
    project::install_project_hooks();
    pack = core::testing::dialogue_pack().bytes;
    use_disc(core::testing::DiscBuilder().file("npc/3", pack).build());
  }
  // The fixture and the app state hold the same disc. A test that wants another disc must call
  // this before open_project, because the project is created with a reference to the disc open at
  // that moment.
  void use_disc(const core::testing::BuiltDisc& built) {
    disc = core::testing::open_built_disc(built);
    app.set_disc(disc);
  }
  // The assertions here return from this helper only, not from the test that called it, so a
  // failure is recorded and the test body goes on.
  void open_project() {
    auto made = cp::create_project({dir.path(), "Scripts", cp::disc_ref_for(*disc), disc->image.path().string(), "test"});
    ASSERT_TRUE(made.has_value()) << made.error().message();
    *app.project().lock() = state::ProjectPtr(new cp::Project(std::move(*made)));
    // Run after the project is in the app's slot, so the overlay that later lookups go through is
    // that of the new project.
    ASSERT_TRUE(project::reload_overlay(app));
  }
  // Reads through the app's project pointer, so open_project must have run. Tests take it before a
  // refused command and compare it afterwards: an equal revision is their proof that nothing was
  // staged.
  std::uint64_t manifest_rev() { return (*app.project().lock())->manifest.rev; }
  // What the project's npc/4 changes of the disc's.
  core::edit::text::PackEdits layers() {
    // Without a staged copy this read gives the disc's own pack, so the comparison below then
    // comes out with no changes.
    auto project_pack = app.read_file_overlay_first(*disc, "npc/4");
    auto retail_pack = core::fs::read_disc_file(*disc, "npc/4");
    EXPECT_TRUE(project_pack && retail_pack);
    auto l = core::edit::text::diff_pack_edits(*retail_pack, *project_pack);
    // The streamed message is evaluated only when the expectation fails, so error() is not called
    // on a result that holds a value. The fallback below then lets the test run on with empty
    // edits.
    EXPECT_TRUE(l.has_value()) << l.error().message;
    return l.value_or(core::edit::text::PackEdits{});
  }
  // Tied to npc/3, so it suits only tests on the dialogue disc. After a failure it answers a
  // default source, and the caller's own checks then fail as well.
  ScriptSource source(std::uint32_t slot) {
    auto s = script_source(app, 3, slot);
    EXPECT_TRUE(s.has_value()) << s.error().message;
    return s.value_or(ScriptSource{});
  }
  ScriptStaged staged(std::uint32_t slot, const std::optional<std::string>& dsl) {
    auto s = script_stage(app, 3, slot, dsl);
    EXPECT_TRUE(s.has_value()) << s.error().code << ": " << s.error().message;
    return s.value_or(ScriptStaged{});
  }

  // Declared first and so destroyed last: the app state, with the project it holds, goes before
  // the folder the project lives in.
  core::testing::TempDir dir;
  Bytes pack;
  state::DiscHandle disc;
  state::AppState app;
};

// Compared as a whole, code and sentence, so rewording the command's message breaks each test that
// uses it.
const CommandError kNoProject{"NO_PROJECT", "Open or create a project to save edits."};

// Walks down what the commands need: with a disc and no project, reading and checking work while
// staging is refused; with neither, even staging answers NO_DISC, so the disc is looked for before
// the project.
TEST_F(ScriptEdits, SourceAndCheckNeedADiscButNoProject) {
  const ScriptSource s = source(2);
  // The source was asked for by slot 2 but lists each slot that runs the same program, since an
  // edit through one of them changes the others too.
  EXPECT_EQ(s.slots, (std::vector<std::uint32_t>{0, 2}));
  EXPECT_FALSE(s.edited);
  // The heading names the slot that was asked for, not the first one sharing the program.
  EXPECT_TRUE(s.dsl.starts_with("// npc/3 · actor 2 · D+0x"));

  struct Case {
    const char* what;
    std::optional<std::string> dsl;
    bool plan;
  };
  // `plan` drives both expectations below: in these cases a plan comes with no findings at all,
  // and text that does not parse gives findings and no plan.
  const Case cases[] = {
      {"the source as printed", s.dsl, true},
      {"the retail program", std::nullopt, true},
      {"an added line", s.dsl + "say \"Howdy\"\n", true},
      {"text that does not parse", "say (\n", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto check = script_check(app, 3, 2, c.dsl);
    // Holds for the unparsable text as well. A broken program is a successful check that carries
    // findings; only a disc, pack or slot that can't be read makes the command fail.
    ASSERT_TRUE(check.has_value()) << check.error().message;
    EXPECT_EQ(check->plan.has_value(), c.plan);
    EXPECT_EQ(check->diagnostics.empty(), c.plan);
  }
  EXPECT_EQ(script_stage(app, 3, 2, s.dsl).error(), kNoProject);
  EXPECT_EQ(script_stage_tree(app, 3, 2, s.tree).error(), kNoProject);

  app.take_disc();
  const CommandError no_disc{"NO_DISC", "No disc is open."};
  EXPECT_EQ(script_source(app, 3, 2).error(), no_disc);
  EXPECT_EQ(script_check(app, 3, 2, std::nullopt).error(), no_disc);
  EXPECT_EQ(script_stage(app, 3, 2, std::nullopt).error(), no_disc);
}

TEST_F(ScriptEdits, UnusablePacksAndSlotsAreErrors) {
  struct Case {
    std::uint16_t index;
    std::uint32_t slot;
    CommandError error;
  };
  // Slot 3 is the first past the pack's slots 0 to 2. For the absent pack the expected error is
  // taken from the disc reader itself, which pins that the commands hand the reader's error on
  // unchanged.
  const Case cases[] = {
      {3, 3, {"SCRIPT_NO_ACTOR", "The pack has no actor 3."}},
      {9999, 0, core::fs::read_disc_file(*disc, "npc/9999").error()},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.index);
    EXPECT_EQ(script_source(app, c.index, c.slot).error(), c.error);
    EXPECT_EQ(script_check(app, c.index, c.slot, "end\n").error(), c.error);
  }
}

// Edits the shared program through slot 0 and restores it through slot 2, so it also shows that
// either slot reaches the same program.
TEST_F(ScriptEdits, StageReadBackAndRestore) {
  open_project();
  const std::string edited = source(0).dsl + "say \"Howdy, stranger\"\n";
  const ScriptStaged s = staged(0, edited);
  ASSERT_TRUE(s.check.plan.has_value());
  // An edit that changes the program gets a place of its own in the pack, `at`, and the reply's
  // source must name that same place. The restore further down is the opposite case: identical,
  // with no place.
  ASSERT_TRUE(s.check.plan->at.has_value());
  EXPECT_FALSE(s.check.plan->identical);
  EXPECT_TRUE(s.source.edited);
  EXPECT_EQ(s.source.at, *s.check.plan->at);
  ASSERT_TRUE(s.project.has_value());
  EXPECT_EQ(s.project->changed_files, 1u);
  // The reply, made before staging, is what the project now reads.
  EXPECT_EQ(source(0), s.source);
  // Slot 2 must follow slot 0 to the new place. If staging repointed only the slot it was given,
  // the two actors would part and slot 2 would still run the old text.
  EXPECT_EQ(source(2).at, s.source.at);
  ASSERT_EQ(project::list_manifest(app).size(), 1u);
  EXPECT_EQ(project::list_manifest(app)[0].id, "npc/3");

  // The retail program back: the pack is the disc's again and leaves the manifest.
  const ScriptStaged back = staged(2, std::nullopt);
  ASSERT_TRUE(back.check.plan.has_value());
  EXPECT_TRUE(back.check.plan->identical);
  EXPECT_FALSE(back.check.plan->at.has_value());
  EXPECT_FALSE(back.source.edited);
  EXPECT_EQ(back.source, source(2));
  EXPECT_TRUE(project::list_manifest(app).empty());
  // An empty manifest alone would not show a stale copy left in the overlay, which reads would
  // still prefer to the disc's pack.
  EXPECT_EQ(app.overlay_lookup("npc/3"), nullptr);
}

// Stages a good edit first, so that there is project state for a refusal to damage. On an
// untouched project, a refusal that wrongly dropped the staged pack could go unnoticed.
TEST_F(ScriptEdits, ARefusedStagingLeavesTheProjectAsItWas) {
  open_project();
  const ScriptSource s = source(1);
  ASSERT_TRUE(script_stage(app, 3, 1, s.dsl + "say \"Kept\"\n").has_value());
  const std::uint64_t rev = manifest_rev();
  const core::SharedBytes before = app.overlay_lookup("npc/3");
  ASSERT_NE(before, nullptr);

  auto tree = source(1).tree;
  // A reference into `tree`, so changing the argument below changes the tree that is staged.
  // std::get throws if the program does not open with an op, so the test leans on how the dialogue
  // pack's program 1 begins.
  auto& op = std::get<core::script::node::Op>(tree.front().value);
  const std::string bad = "Hi{00}there";
  op.args.front() = core::script::Arg{core::script::arg::Text{bad}};
  struct Case {
    const char* what;
    core::CommandResult<ScriptStaged> got;
    std::string message_start;
  };
  // Both stagings run while this array is being filled, in the order written. The loop below
  // therefore looks at the project after both refusals, not between them.
  const Case cases[] = {
      {"unparsable text", script_stage(app, 3, 1, "end\nsay (\n"), "Line 2: "},
      {"a tree whose text does not encode", script_stage_tree(app, 3, 1, tree),
       core::text::encode_game_text(bad).error().message},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    ASSERT_FALSE(c.got.has_value());
    EXPECT_EQ(c.got.error().code, "SCRIPT_INVALID");
    EXPECT_TRUE(c.got.error().message.starts_with(c.message_start)) << c.got.error().message;
    EXPECT_EQ(manifest_rev(), rev);
    EXPECT_EQ(app.overlay_lookup("npc/3"), before);
  }
}

// A tree is checked without a project and says what staging would refuse
// with, in the same sentence.
TEST_F(ScriptEdits, TreesAreCheckedWithStagingsSentences) {
  namespace sc = core::script;
  // The variants are all made from this one tree and differ in one thing each, so a finding can be
  // put down to that one change.
  const auto as_read = source(1).tree;
  auto bad_text = as_read;
  const std::string bad = "Hi{00}there";
  std::get<sc::node::Op>(bad_text.front().value).args.front() = sc::Arg{sc::arg::Text{bad}};
  auto lost_label = as_read;
  // Puts an op with a label argument in front of the program, with no node in the tree carrying
  // that label.
  lost_label.insert(lost_label.begin(),
                    sc::Node{sc::node::Op{.op = 0x2f, .args = {sc::Arg{sc::arg::Label{"nowhere"}}}, .at = {}}});
  // The same jump, now followed directly by its label. Since this tree passes, the failure of
  // `lost_label` comes from the label it lacks and not from the inserted op.
  auto kept_label = lost_label;
  kept_label.insert(kept_label.begin() + 1, sc::Node{sc::node::Label{"nowhere"}});

  struct Case {
    const char* what;
    std::optional<std::vector<sc::Node>> tree;
    std::string error;  // the first error finding's sentence, or none
  };
  const Case cases[] = {
      {"the tree as read", as_read, ""},
      {"the retail program", std::nullopt, ""},
      {"a jump to a label the tree has", kept_label, ""},
      {"a jump to a label the tree lacks", lost_label, "No label `nowhere` in this program."},
      {"a text that does not encode", bad_text, core::text::encode_game_text(bad).error().message},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto check = script_check_tree(app, 3, 1, c.tree);
    ASSERT_TRUE(check.has_value()) << check.error().message;
    // Looks for the first finding of error level and passes over milder ones. A tree without
    // errors may therefore still have other findings, which the empty case below allows.
    const auto error = std::ranges::find(check->diagnostics, core::script::Severity::Error,
                                         &core::script::ScriptDiagnostic::level);
    // An error finding and a plan exclude each other: there is a plan exactly when no error is
    // expected.
    EXPECT_EQ(check->plan.has_value(), c.error.empty());
    if (c.error.empty()) {
      EXPECT_EQ(error, check->diagnostics.end());
      continue;
    }
    ASSERT_NE(error, check->diagnostics.end());
    EXPECT_EQ(error->message, c.error);
    EXPECT_EQ(error->line, 0u);
  }
  // Staging refuses with the sentence the check showed.
  open_project();
  for (const Case& c : cases) {
    // Trees that pass the check are skipped, so that the empty manifest expected after the loop
    // speaks for the refusals alone.
    if (c.error.empty()) continue;
    SCOPED_TRACE(c.what);
    EXPECT_EQ(script_stage_tree(app, 3, 1, c.tree).error(), (CommandError{"SCRIPT_INVALID", c.error}));
  }
  EXPECT_TRUE(project::list_manifest(app).empty());
  // The project stays open here, so the error can only come from the disc that was taken away.
  app.take_disc();
  EXPECT_EQ(script_check_tree(app, 3, 1, as_read).error(), (CommandError{"NO_DISC", "No disc is open."}));
}

// The tree road's counterpart of staging text: the reply made before staging must match a fresh
// read, and a null tree must bring the retail program back and empty the manifest.
TEST_F(ScriptEdits, TreesStageAndRestore) {
  open_project();
  auto tree = source(1).tree;
  auto& op = std::get<core::script::node::Op>(tree.front().value);
  op.args.front() = core::script::Arg{core::script::arg::Text{"From the tree"}};
  auto s = script_stage_tree(app, 3, 1, tree);
  ASSERT_TRUE(s.has_value()) << s.error().message;
  EXPECT_TRUE(s->source.edited);
  EXPECT_EQ(source(1).tree, s->source.tree);
  auto back = script_stage_tree(app, 3, 1, std::nullopt);
  ASSERT_TRUE(back.has_value()) << back.error().message;
  EXPECT_FALSE(back->source.edited);
  EXPECT_TRUE(project::list_manifest(app).empty());
}

// Two programs of one pack staged at the same moment from two threads (as
// text, or the second as a tree in odd rounds): the second reads what the
// first staged, so both edits are in the pack.
TEST_F(ScriptEdits, ConcurrentStagingsOfOnePackBothSurvive) {
  // The sources are read once, from the retail programs, and each round stages a whole program
  // built on them. Lines of earlier rounds therefore don't pile up, and the checks at a program's
  // end hold in each round.
  open_project();
  const std::string dsl0 = source(0).dsl, dsl1 = source(1).dsl;
  const auto tree1 = source(1).tree;
  // Expects the tree to open with an op whose first argument is text. With any other shape
  // std::get throws, which fails the test.
  const auto first_text = [](const std::vector<core::script::Node>& tree) {
    const auto& op = std::get<core::script::node::Op>(tree.front().value);
    return std::get<core::script::arg::Text>(op.args.front().value).markup;
  };
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    const bool as_tree = round % 2 == 1;
    const std::string line0 = "say \"Zero " + std::to_string(round) + "\"\n";
    const std::string line1 = "say \"One " + std::to_string(round) + "\"\n";
    const std::string said1 = "Tree " + std::to_string(round);
    auto edited_tree = tree1;
    std::get<core::script::node::Op>(edited_tree.front().value).args.front() =
        core::script::Arg{core::script::arg::Text{said1}};
    // Each thread writes only its own result, so the two need no lock between them here. What is
    // being tested is the edit lock inside the commands.
    core::CommandResult<ScriptStaged> a, b;
    core::testing::run_at_once([&] { a = script_stage(app, 3, 0, dsl0 + line0); },
                               [&] {
                                 b = as_tree ? script_stage_tree(app, 3, 1, edited_tree)
                                             : script_stage(app, 3, 1, dsl1 + line1);
                               });
    ASSERT_TRUE(a.has_value()) << a.error().message;
    ASSERT_TRUE(b.has_value()) << b.error().message;
    // Read only after both stagings have ended. Had one of them read the pack before taking the
    // edit lock, it would have staged a pack without the other's program, and one of the checks
    // below would fail.
    const ScriptSource s0 = source(0), s1 = source(1);
    EXPECT_TRUE(s0.edited && s1.edited);
    EXPECT_TRUE(s0.dsl.ends_with(line0)) << s0.dsl;
    if (as_tree) {
      EXPECT_EQ(first_text(s1.tree), said1) << s1.dsl;
    } else {
      EXPECT_TRUE(s1.dsl.ends_with(line1)) << s1.dsl;
    }
  }
}

TEST_F(ScriptEdits, RetailActorsTakenOutAndPutBack) {
  // The slot is valid and the disc is open, so the open project is the one thing this call lacks.
  EXPECT_EQ(remove_actors(app, 3, {2}, false).error(), kNoProject);
  open_project();
  auto out = remove_actors(app, 3, {2}, false);
  ASSERT_TRUE(out.has_value()) << out.error().code << ": " << out.error().message;
  EXPECT_EQ(out->pack, 3u);
  // The reply lists the slots that are out in the new pack as a whole, which is why it becomes
  // empty once the actor is put back.
  EXPECT_EQ(out->removed, (std::vector<std::uint32_t>{2}));
  ASSERT_TRUE(out->project.has_value());
  EXPECT_EQ(out->project->changed_files, 1u);
  const std::uint64_t rev = manifest_rev();

  // Refusals stage nothing; an actor already where the edit would put it is one.
  const std::tuple<std::vector<std::uint32_t>, bool, CommandError> refused[] = {
      {{1}, false, {"REMOVE_PARTY", "The Knight and the Baby can't be removed."}},
      {{3}, false, {"REMOVE_NOT_RETAIL", "Actor 3 isn't one of the pack's retail records; remove an added actor instead."}},
      {{2}, false, {"REMOVE_ALREADY_OUT", "Actor 2 of npc/3 is out of the game already."}},
      {{1}, true, {"REMOVE_NOT_OUT", "Actor 1 of npc/3 is in the game, so there is nothing to put back."}},
  };
  for (const auto& [slots, restore, error] : refused) {
    EXPECT_EQ(remove_actors(app, 3, slots, restore).error(), error) << slots.size() << " " << restore;
  }
  // A retail actor in the game (0), one taken out (2) and a slot that does not exist (3) all get
  // the same answer, since none of them is an actor the project added.
  for (std::uint32_t slot : {0u, 2u, 3u}) {
    EXPECT_EQ(remove_added_actor(app, 3, slot).error(),
              (CommandError{"ACTOR_NOT_ADDED",
                            "Actor " + std::to_string(slot) + " of npc/3 isn't one the project added."}));
  }
  // Covers both loops above: the revision has not moved since actor 2 was taken out.
  EXPECT_EQ(manifest_rev(), rev);

  // Putting it back gives the disc's pack: it leaves the manifest.
  auto back = remove_actors(app, 3, {2}, true);
  ASSERT_TRUE(back.has_value()) << back.error().message;
  EXPECT_TRUE(back->removed.empty());
  EXPECT_TRUE(project::list_manifest(app).empty());
  // An empty list must still be written as [] in the reply, not left out or given as null.
  EXPECT_EQ(core::json::to_text(*back).find("\"removed\":[]") != std::string::npos, true);
}

// npc/4 serves chunk 2 through a door arriving at its centre and has room for
// three added records: people in slots 0 to 2, an examine spot in slot 3.
// Chunk 2 is floor at -100 but for cells 90 and 91 of rows 90 and 91.
core::testing::DiscBuilder actor_add_builder() {
  // The counts here are relied on elsewhere: one record in table 1 and six in table 2, all for
  // chunk 1, make the 7 triggers that the roster test expects, and the four actors make 4 the
  // first slot an added copy gets.
  core::testing::PackSpec spec;
  spec.models = {Bytes(64, 0x11)};
  spec.table2_place = core::testing::Table2Place::AfterTable1;
  spec.table1 = {{1, {{0, {core::testing::door_words(0, 0, 0, 2, 0, 0)}}}}};
  spec.table2 = {{1, {{0, std::vector<core::testing::PackTriggerWords>(6, core::testing::short_words(-1, -2, 8, 0))}}}};
  spec.ladders = {{0xA005, 100, 0, 200, 7, 0xA000, 0x7FFF}};
  spec.programs = {Bytes{0x00}};
  for (int i = 0; i < 3; ++i) spec.actors.push_back({.home = 1, .model = 0, .d = 0x0201, .program = 0, .ladder = 0});
  // Unlike the three before it, this record has no home or model set. It is the one add_actor
  // refuses to copy with ACTOR_OBJECT.
  spec.actors.push_back({.d = 0x0400, .program = 0, .ladder = 0});
  // The layer is 128 cells wide and stored row by row, so cell (90, 90) is entry 90 * 128 + 90 =
  // 11610. Height 0 stands for no ground, which gives the ACTOR_NOT_WALKABLE case its cell.
  auto heights = core::testing::height_layer(-100);
  for (std::uint32_t r = 90; r <= 91; ++r) {
    for (std::uint32_t c = 90; c <= 91; ++c) heights[r * 128 + c] = 0;
  }
  // The builder is returned unbuilt so that tests can add further files, such as npc/5 or sys/3,
  // before building the disc.
  core::testing::DiscBuilder builder;
  builder.file("npc/4", core::testing::build_npc_pack(spec).bytes).chunk(2, core::testing::walk_layer_chunk(heights));
  return builder;
}

core::testing::BuiltDisc actor_add_disc() { return actor_add_builder().build(); }

TEST_F(ScriptEdits, ActorsAddedOnAWalkableCellAndDeletedAgain) {
  use_disc(actor_add_disc());
  world::WorldCache cache;
  // A cell is 32 units wide and the chunk's middle lies between cells 63 and 64, so a cell's
  // centre is (n - 64) * 32 + 16. Column 64 gives x = 16 and row 60 gives z = -112, the values
  // expected below.
  const ActorAdd copy{.chunk = 2, .from = 2, .col = 64, .row = 60, .dir = 1024};
  EXPECT_EQ(add_actor(app, cache, copy).error(), kNoProject);
  open_project();
  auto added = add_actor(app, cache, copy);
  ASSERT_TRUE(added.has_value()) << added.error().code << ": " << added.error().message;
  EXPECT_EQ(added->pack, 4u);
  // The retail records fill slots 0 to 3, so the first added actor takes the next one.
  EXPECT_EQ(added->slot, 4u);
  ASSERT_TRUE(added->project.has_value());
  EXPECT_EQ(added->project->changed_files, 1u);
  auto project_pack = app.read_file_overlay_first(*disc, "npc/4");
  auto retail_pack = core::fs::read_disc_file(*disc, "npc/4");
  ASSERT_TRUE(project_pack && retail_pack);
  auto layers = core::edit::text::diff_pack_edits(*retail_pack, *project_pack);
  ASSERT_TRUE(layers.has_value()) << layers.error().message;
  // The addition is recovered by comparing the two packs, not taken from the reply, so this shows
  // that the staged bytes really hold the copy. Its height is the floor's, -100.
  EXPECT_EQ(layers->added_actors,
            (std::vector<core::npc::AddedActor>{{.source = 2, .chunk = 2, .x = 16, .h = -100, .z = -112, .dir = 1024}}));
  const std::uint64_t rev = manifest_rev();

  // Refusals, in the order they are checked; none stages anything.
  const auto with = [&](auto change) {
    // Works on a copy and changes only what a case names. The unchanged request has just been
    // staged, so each refusal is due to that one change.
    ActorAdd a = copy;
    change(a);
    return a;
  };
  // The numbers sit on the edges: chunk 524 is one past the 523 that ends the first range, and
  // column 128 one past the last, 127. Cell 90 gives (90 - 64) * 32 + 16 = 848, the position the
  // refusal names.
  const std::pair<ActorAdd, CommandError> refused[] = {
      {with([](ActorAdd& a) { a.chunk = 524; }),
       {"CHUNK_RANGE", "chunk/524 is out of range (0–523, new areas 1328–2499)"}},
      {with([](ActorAdd& a) { a.col = 128; }), {"CHUNK_CELL", "Cell 128, 60 is outside the 128 × 128 grid."}},
      {with([](ActorAdd& a) { a.chunk = 7; }),
       {"ACTOR_NO_PACK", "Chunk 7 has no NPC pack yet. Link it to a chunk of the game with a door first."}},
      {with([](ActorAdd& a) { a.col = a.row = 90; }),
       {"ACTOR_NOT_WALKABLE",
        "(848, 848), cell 90, 90, has no ground (height 0). Place the actor on the floor."}},
      {with([](ActorAdd& a) { a.from = 1; }), {"ACTOR_PARTY", "The Knight and the Baby can't be copied."}},
      {with([](ActorAdd& a) { a.from = 3; }),
       {"ACTOR_OBJECT", "Actor 3 is an examine spot (type 4/5), which has no placement ladder to copy; add it as an "
                        "examine spot."}},
      {with([](ActorAdd& a) { a.from = 9; }), {"ACTOR_UNKNOWN", "The pack has no actor 9."}},
      {with([](ActorAdd& a) { a.character = 0; }),
       {"CHARACTER_UNKNOWN", "An added actor looks like character 0; the pack has 0."}},
  };
  for (const auto& [add, error] : refused) {
    SCOPED_TRACE(error.code);
    EXPECT_EQ(add_actor(app, cache, add).error(), error);
  }
  EXPECT_EQ(manifest_rev(), rev);

  // A copy of the copy copies actor 2's record and takes the next slot;
  // deleting the first moves it down, and deleting that one too gives the
  // disc's pack back.
  auto second = add_actor(app, cache, with([](ActorAdd& a) {
    // Slot 4 is itself an added copy, made from actor 2.
    a.from = 4;
    a.row = 70;
  }));
  ASSERT_TRUE(second.has_value()) << second.error().code << ": " << second.error().message;
  EXPECT_EQ(second->slot, 5u);
  auto both = core::edit::text::diff_pack_edits(*retail_pack, *app.read_file_overlay_first(*disc, "npc/4"));
  ASSERT_TRUE(both.has_value()) << both.error().message;
  ASSERT_EQ(both->added_actors.size(), 2u);
  // The source is kept as the retail slot 2, not as slot 4. So the first copy can be deleted below
  // without leaving the second one pointing at an actor that is gone.
  EXPECT_EQ(both->added_actors[1].source, 2u);
  EXPECT_EQ(both->added_actors[1].z, -112 + 10 * 32);
  // Slot 4 is deleted twice on purpose. The first call removes the older copy, and the other one
  // moves from slot 5 down to 4, where the second call finds it.
  ASSERT_TRUE(remove_added_actor(app, 4, 4).has_value());
  auto last = remove_added_actor(app, 4, 4);
  ASSERT_TRUE(last.has_value()) << last.error().message;
  EXPECT_EQ(last->slot, std::nullopt);
  EXPECT_TRUE(project::list_manifest(app).empty());
}

// An added actor taken back and added again by the pack's states before and
// after each edit: byte for byte, and refused once the pack is in another.
TEST_F(ScriptEdits, AddedActorEditsStepBackAndOnByThePacksStates) {
  use_disc(actor_add_disc());
  world::WorldCache cache;
  open_project();
  auto added = add_actor(app, cache, {.chunk = 2, .from = 2, .col = 64, .row = 60});
  ASSERT_TRUE(added.has_value()) << added.error().code << ": " << added.error().message;
  EXPECT_EQ(added->undo.before, std::nullopt) << "the disc's pack was served";
  ASSERT_TRUE(added->undo.after.has_value());
  // Copied out now, because the steps below replace what is staged and must later arrive at
  // exactly these bytes.
  const Bytes with_copy = *app.read_file_overlay_first(*disc, "npc/4");
  auto removed = remove_added_actor(app, 4, 4);
  ASSERT_TRUE(removed.has_value()) << removed.error().message;
  // The removal starts from the state the addition ended in. It ends in null, not in a digest,
  // since without the copy the pack equals the disc's, and null is how the disc's pack is named.
  EXPECT_EQ(removed->undo, (PackStates{added->undo.after, std::nullopt}));

  // The removal put back: the copy is there again as it was.
  auto back = step_pack(app, 4, removed->undo.after, removed->undo.before);
  ASSERT_TRUE(back.has_value()) << back.error().code << ": " << back.error().message;
  ASSERT_TRUE(back->project.has_value());
  EXPECT_EQ(*app.read_file_overlay_first(*disc, "npc/4"), with_copy);

  // A step from a state the pack isn't in, or to bytes the project never
  // staged, stages nothing.
  const std::uint64_t rev = manifest_rev();
  // The pack holds the copy again, so a step claiming to start from the disc's pack does not match
  // and is refused.
  EXPECT_EQ(step_pack(app, 4, std::nullopt, added->undo.after).error(),
            (CommandError{"PACK_CHANGED",
                          "npc/4 has changed since that edit, so it can't be undone or redone without losing the "
                          "later change."}));
  // Here the starting state is right and only the target is wrong: a well-formed digest that the
  // project holds no object for.
  EXPECT_FALSE(step_pack(app, 4, added->undo.after, std::string(64, 'a')).has_value());
  EXPECT_EQ(manifest_rev(), rev);

  // The addition taken back: the disc's pack again.
  ASSERT_TRUE(step_pack(app, 4, added->undo.after, added->undo.before).has_value());
  EXPECT_TRUE(project::list_manifest(app).empty());
  ASSERT_TRUE(step_pack(app, 4, std::nullopt, added->undo.after).has_value()) << "and made again";
  EXPECT_EQ(*app.read_file_overlay_first(*disc, "npc/4"), with_copy);
}

// The page wire's step of the pack takes exactly its three names: a
// misspelt one, a `to` left out or a `force` it doesn't have is refused and
// the pack keeps both its added actors (a `to` read as null would drop them).
TEST_F(ScriptEdits, APackStepWithAStrayOrMissingNameIsRefusedAndDropsNothing) {
  use_disc(actor_add_disc());
  world::WorldCache cache;
  open_project();
  ASSERT_TRUE(add_actor(app, cache, {.chunk = 2, .from = 2, .col = 64, .row = 60}).has_value());
  auto second = add_actor(app, cache, {.chunk = 2, .from = 2, .col = 64, .row = 70});
  ASSERT_TRUE(second.has_value()) << second.error().code << ": " << second.error().message;
  ASSERT_TRUE(second->undo.before && second->undo.after);
  // The packs are staged through `app` first; from here on the state is read through the client,
  // so that the checks see what its handler works on.
  testing::PageClient client = testing::page_client_from(app);
  const auto added_actors = [&] {
    auto project_pack = client.state->read_file_overlay_first(*disc, "npc/4");
    auto retail_pack = core::fs::read_disc_file(*disc, "npc/4");
    auto l = core::edit::text::diff_pack_edits(*retail_pack, *project_pack);
    EXPECT_TRUE(l.has_value());
    // Answers 0 if the packs can't be compared, which then fails the callers' counts as well.
    return l ? l->added_actors.size() : 0;
  };
  const std::string from = dispatch::testing::json_quoted(*second->undo.after);
  const std::string to = dispatch::testing::json_quoted(*second->undo.before);
  const std::uint64_t rev = (*client.state->project().lock())->manifest.rev;
  // Names match by exact case. In the first case `To` is unknown and `to` is lacking at once, and
  // the unknown name is the one reported, which tells the caller about the misspelling.
  const std::pair<std::string, std::string> refused[] = {
      {R"({"pack":4,"from":)" + from + R"(,"To":)" + to + "}",
       "edits_pack_step has no argument \u201CTo\u201D; it takes pack, from and to."},
      {R"({"pack":4,"from":)" + from + "}", "edits_pack_step needs \u201Cto\u201D; it takes pack, from and to."},
      {R"({"pack":4,"to":)" + to + "}", "edits_pack_step needs \u201Cfrom\u201D; it takes pack, from and to."},
      {R"({"pack":4,"from":)" + from + R"(,"to":)" + to + R"(,"force":true})",
       "edits_pack_step has no argument \u201Cforce\u201D; it takes pack, from and to."},
  };
  for (const auto& [args, sentence] : refused) {
    const auto answer = testing::call_command(client.handler, "edits_pack_step", args);
    EXPECT_EQ(answer.text, dispatch::testing::error_json("BAD_ARGUMENTS", sentence)) << args;
    EXPECT_EQ(added_actors(), 2u) << args;
  }
  EXPECT_EQ((*client.state->project().lock())->manifest.rev, rev);
  // Given as it should be, the step takes back the second actor only.
  const auto stepped =
      testing::call_command(client.handler, "edits_pack_step", R"({"pack":4,"from":)" + from + R"(,"to":)" + to + "}");
  // The wire answers both outcomes as text, so the kind is checked apart from the refusals' error
  // text above. The step goes to the state before the second addition, which still holds the first
  // copy.
  EXPECT_EQ(stepped.kind, dispatch::testing::Answer::Kind::Resolve) << stepped.text;
  EXPECT_EQ(added_actors(), 1u);
}

// A step to what is no saved state of the pack is refused with one sentence
// that is true of it and never repeats what was asked for; a saved state of
// the pack gone or damaged in the store is named as the pack's. Nothing is
// staged in any case.
TEST_F(ScriptEdits, AStepToWhatIsNoSavedStateOfThePackSaysWhatItIs) {
  const Bytes npc5 = core::testing::dialogue_pack().bytes;
  use_disc(actor_add_builder().file("npc/5", npc5).file("sys/3", Bytes(2048, 3)).build());
  open_project();
  // Stages bytes directly, without an actor command, taking the edit lock for this one call.
  const auto stage = [&](const char* id, Bytes bytes) {
    auto staged = project::stage_project_file(app, app.lock_edits(), id, std::move(bytes), "editor");
    ASSERT_TRUE(staged.has_value()) << staged.error().message;
  };
  // npc/4 taken through two states of its own (a copy of an actor added,
  // then another); npc/5 and sys/3 staged too.
  std::optional<std::string> first;
  world::WorldCache cache;
  for (const std::uint32_t row : {60u, 70u}) {
    ActorAdd copy;
    copy.chunk = 2;
    copy.from = 2;
    copy.col = 64;
    copy.row = row;
    auto added = add_actor(app, cache, copy);
    ASSERT_TRUE(added.has_value()) << added.error().code << ": " << added.error().message;
    // Noted in this round, because the next addition makes another state the staged one. It serves
    // below as an earlier state that really belongs to the pack.
    if (row == 60) first = staged_pack_digest(app, "npc/4");
  }
  const std::optional<std::string> now = staged_pack_digest(app, "npc/4");
  ASSERT_TRUE(first && now);
  // One byte is added so that the staged file differs from the disc's npc/5. Staging the disc's
  // own bytes would leave nothing staged and so no digest to ask for.
  Bytes npc5_staged = npc5;
  npc5_staged.push_back(0);
  stage("npc/5", npc5_staged);
  stage("sys/3", Bytes(2048, 4));
  // Put straight into the object store without being staged as a file, so the digest does name an
  // object, but no file's.
  const std::string stray = *cp::put_blob((*app.project().lock())->objects(), core::Bytes{'s', 't', 'r', 'a', 'y'});

  const auto not_a_state = [](const std::string& why) {
    return CommandError{"PACK_STATE_UNKNOWN", "That is not a saved state of npc/4: " + why + "."};
  };
  const std::string not_a_digest = "a saved state is named by the 64 lower-case hex digits of its SHA-256";
  std::string upper = *first;
  std::ranges::transform(upper, upper.begin(), [](char c) { return static_cast<char>(std::toupper(c)); });
  struct Case {
    const char* what;
    std::string to;
    CommandError error;
  };
  // Ordered by how far each name gets: the first ones are not lower-case digests of 64 digits, the
  // next is one with no object behind it, then come objects of other files, and last an object
  // that belongs to no file and can't be read as a pack.
  const Case cases[] = {
      {"a path", "../../../../etc/passwd", not_a_state(not_a_digest)},
      {"a digest in upper case", upper, not_a_state(not_a_digest)},
      {"63 digits", first->substr(1), not_a_state(not_a_digest)},
      {"nothing", "", not_a_state(not_a_digest)},
      {"a digest that names nothing", std::string(64, 'a'),
       not_a_state("the project holds no object with that SHA-256")},
      {"another pack's state", *staged_pack_digest(app, "npc/5"),
       not_a_state("it holds bytes staged for npc/5")},
      {"a file that is no pack", *staged_pack_digest(app, "sys/3"),
       not_a_state("it holds bytes staged for sys/3")},
      {"bytes no file was staged as", stray, not_a_state("its bytes don't read as that pack")},
  };
  const std::uint64_t rev = manifest_rev();
  const Bytes pack_now = *app.read_file_overlay_first(*disc, "npc/4");
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // `now` is the pack's true state, so a refusal here is about the target and can't be
    // PACK_CHANGED.
    auto stepped = step_pack(app, 4, now, c.to);
    ASSERT_FALSE(stepped.has_value());
    EXPECT_EQ(stepped.error(), c.error);
    EXPECT_EQ(manifest_rev(), rev);
    EXPECT_EQ(*app.read_file_overlay_first(*disc, "npc/4"), pack_now);
  }

  // A pack the disc doesn't have is named as such, whatever the step says it held.
  for (const std::optional<std::string>& held : {std::optional<std::string>{}, now}) {
    EXPECT_EQ(step_pack(app, 99999, held, first).error(),
              (CommandError{"TABLE_UNKNOWN_ENTRY", "This disc has no npc/99999, so that step can't be taken."}));
  }
  EXPECT_EQ(manifest_rev(), rev);

  // The pack's own earlier state, damaged and then gone from the store.
  const std::filesystem::path object = *cp::blob_path((*app.project().lock())->objects_dir(), *first);
  // The good bytes are kept before the object is damaged, to put it back at the end.
  const Bytes whole = *core::project::read_blob((*app.project().lock())->objects(), *first);
  // Cut to 10 bytes, the object no longer matches the digest it is named by. As the project knows
  // that digest as a state of npc/4, the error speaks of damage, and after the removal of absence,
  // instead of an unknown state.
  std::filesystem::resize_file(object, 10);
  EXPECT_EQ(step_pack(app, 4, now, first).error(),
            core::to_command_error(core::CoreError::object_damaged("that saved state of npc/4", *first)));
  std::filesystem::remove(object);
  EXPECT_EQ(step_pack(app, 4, now, first).error(),
            core::to_command_error(core::CoreError::object_missing("that saved state of npc/4", *first)));
  EXPECT_EQ(manifest_rev(), rev);

  // Whole again, it is stepped to.
  ASSERT_TRUE(cp::put_blob((*app.project().lock())->objects(), whole).has_value());
  auto back = step_pack(app, 4, now, first);
  ASSERT_TRUE(back.has_value()) << back.error().code << ": " << back.error().message;
  EXPECT_EQ(staged_pack_digest(app, "npc/4"), first);
}

// Another file's edits since a step, by any hand, leave the step to be
// taken both ways: only the step's own file is checked.
TEST_F(ScriptEdits, AStepIsTakenWhateverOtherFilesChangedSince) {
  use_disc(actor_add_builder().file("sys/3", Bytes(2048, 3)).build());
  open_project();
  world::WorldCache cache;
  auto added = add_actor(app, cache, {.chunk = 2, .from = 2, .col = 64, .row = 60});
  ASSERT_TRUE(added.has_value()) << added.error().code << ": " << added.error().message;
  const Bytes with_copy = *app.read_file_overlay_first(*disc, "npc/4");
  // sys/3 is filled with 4, 5 and 6 and further down with 14, 15 and 16. None of these is the
  // disc's 3, so the file stays staged and changes before each step of npc/4.
  for (std::uint8_t round = 4; round < 7; ++round) {
    SCOPED_TRACE(round);
    auto other = project::stage_project_file(app, app.lock_edits(), "sys/3", Bytes(2048, round), "agent");
    ASSERT_TRUE(other.has_value()) << other.error().message;
    auto back = step_pack(app, 4, added->undo.after, added->undo.before);
    ASSERT_TRUE(back.has_value()) << back.error().code << ": " << back.error().message;
    EXPECT_EQ(app.overlay_lookup("npc/4"), nullptr) << "the copy taken back";
    other = project::stage_project_file(app, app.lock_edits(), "sys/3", Bytes(2048, round + 10), "editor");
    ASSERT_TRUE(other.has_value()) << other.error().message;
    // Goes forward after yet another edit of sys/3. A step that compared the project's revision
    // instead of the pack's own state would be refused here.
    auto again = step_pack(app, 4, added->undo.before, added->undo.after);
    ASSERT_TRUE(again.has_value()) << again.error().code << ": " << again.error().message;
    EXPECT_EQ(*app.read_file_overlay_first(*disc, "npc/4"), with_copy) << "and made again";
    EXPECT_EQ(*app.read_file_overlay_first(*disc, "sys/3"), Bytes(2048, static_cast<std::uint8_t>(round + 10)))
        << "the other file keeps its edit";
  }
}

// Actor edits of one pack from two threads at the same moment: each reads
// what the other staged, so both edits are in the pack afterwards.
TEST_F(ScriptEdits, ConcurrentActorEditsOfOnePackBothSurvive) {
  use_disc(actor_add_disc());
  open_project();
  world::WorldCache cache;
  const auto both = [](auto first, auto second) { core::testing::run_at_once(first, second); };
  const auto ok = [](const auto& r) {
    EXPECT_TRUE(r.has_value()) << r.error().code << ": " << r.error().message;
  };
  // A copy of slot 2 on a walkable cell of chunk 2.
  const auto copy_at = [](std::uint32_t col, std::uint32_t row) {
    ActorAdd a;
    a.chunk = 2;
    a.from = 2;
    a.col = col;
    a.row = row;
    return a;
  };
  // Each round ends with the disc's pack, so the first added copy is in slot 4 again in the next
  // one and the fixed slot numbers below hold.
  for (std::int32_t round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    // An added copy and a retail removal.
    both([&] { ok(add_actor(app, cache, copy_at(64, static_cast<std::uint32_t>(60 + round)))); },
         [&] { ok(remove_actors(app, 4, {2}, false)); });
    auto l = layers();
    EXPECT_EQ(l.added_actors.size(), 1u);
    EXPECT_EQ(l.removed_actors, (std::set<std::uint32_t>{2}));
    // Two added copies: three in all, on both rows.
    both([&] { ok(add_actor(app, cache, copy_at(70, 70))); }, [&] { ok(add_actor(app, cache, copy_at(70, 80))); });
    EXPECT_EQ(layers().added_actors.size(), 3u);
    // Deleting an added copy while the retail actor is put back.
    both([&] { ok(remove_added_actor(app, 4, 4)); }, [&] { ok(remove_actors(app, 4, {2}, true)); });
    // Slot 4 named an added copy whether or not actor 2 was back yet: taking a retail actor out
    // does not renumber the slots after it.
    l = layers();
    EXPECT_EQ(l.added_actors.size(), 2u);
    EXPECT_TRUE(l.removed_actors.empty());
    // Both remaining copies deleted at once: the disc's pack again.
    both([&] { ok(remove_added_actor(app, 4, 4)); }, [&] { ok(remove_added_actor(app, 4, 4)); });
    EXPECT_TRUE(project::list_manifest(app).empty());
  }
}

// A step back of an added actor while another edit of the same pack lands:
// whichever goes first, no edit is lost. The step either lands and the other
// edit is made on top of it, or finds the pack changed and stages nothing.
TEST_F(ScriptEdits, AStepBackBesideAnotherEditOfItsPackLosesNeither) {
  use_disc(actor_add_disc());
  open_project();
  world::WorldCache cache;
  for (std::int32_t round = 0; round < 3; ++round) {
    SCOPED_TRACE(round);
    auto added = add_actor(app, cache, {.chunk = 2, .from = 2, .col = 64, .row = 60});
    ASSERT_TRUE(added.has_value()) << added.error().code << ": " << added.error().message;
    // Both results begin as errors with an empty code, so a thread that failed to write its result
    // could not pass for a success.
    core::CommandResult<PackStepped> stepped = std::unexpected(CommandError{});
    core::CommandResult<ActorsRemoved> removed = std::unexpected(CommandError{});
    core::testing::run_at_once([&] { stepped = step_pack(app, 4, added->undo.after, added->undo.before); },
                               [&] { removed = remove_actors(app, 4, {2}, false); });
    // The removal names a slot, not a state of the pack, so it has to succeed whichever of the two
    // runs first.
    ASSERT_TRUE(removed.has_value()) << removed.error().code << ": " << removed.error().message;
    const auto l = layers();
    EXPECT_EQ(l.removed_actors, (std::set<std::uint32_t>{2})) << "the retail removal is kept";
    // Step first: the pack goes back to the disc's and the removal is made on that. Removal first:
    // the pack is no longer in the state the step starts from, so the step is refused and the copy
    // is still there to be deleted by hand.
    if (stepped) {
      EXPECT_TRUE(l.added_actors.empty()) << "the copy taken back";
    } else {
      EXPECT_EQ(stepped.error().code, "PACK_CHANGED");
      EXPECT_EQ(l.added_actors.size(), 1u) << "the copy stays: the step found the pack changed";
      auto gone = remove_added_actor(app, 4, 4);
      ASSERT_TRUE(gone.has_value()) << gone.error().message;
    }
    // Puts actor 2 back so that the next round starts from the disc's pack and its addition begins
    // from the same state.
    ASSERT_TRUE(remove_actors(app, 4, {2}, true).has_value());
    EXPECT_TRUE(project::list_manifest(app).empty());
  }
}

TEST_F(ScriptEdits, TheRosterShowsWhatTheProjectChanged) {
  use_disc(actor_add_disc());
  // With no pack given, the one serving the chunk is looked up, here npc/4 through the door to
  // chunk 2.
  auto before = build_chunk_roster(app, 2, {}, std::nullopt);
  ASSERT_TRUE(before.has_value()) << before.error().message;
  EXPECT_EQ(before->pack, 4u);
  EXPECT_EQ(before->retail_actors, 4u);
  EXPECT_EQ(before->actors.size(), 4u);
  EXPECT_EQ(before->room, 3u);
  // Only slot 2 can be copied: 0 and 1 are the party and 3 is the examine spot, the same sources
  // add_actor refuses.
  EXPECT_EQ(before->copyable, (std::vector<std::uint32_t>{2}));
  EXPECT_EQ(before->triggers, 0u) << "the door serves chunk 1, not 2";
  EXPECT_EQ(before->doors, std::nullopt);
  ASSERT_TRUE(before->budget.has_value());
  EXPECT_EQ(before->budget->characters, 3u);
  EXPECT_TRUE(before->removed.empty() && before->ladders.empty() && before->moved.empty());

  open_project();
  world::WorldCache cache;
  ASSERT_TRUE(add_actor(app, cache, {.chunk = 2, .from = 2, .col = 64, .row = 60}).has_value());
  ASSERT_TRUE(remove_actors(app, 4, {2}, false).has_value());
  // Asks for chunk 1, since the pack's trigger records are filed under it, and names the pack
  // outright.
  auto after = build_chunk_roster(app, 1, {}, 4);
  ASSERT_TRUE(after.has_value()) << after.error().message;
  // Four retail records and one copy. Actor 2 is out but keeps its row, and taking it out frees no
  // room either: the room falls from 3 to 2 for the copy and does not rise again.
  EXPECT_EQ(after->actors.size(), 5u);
  EXPECT_EQ(after->room, 2u);
  EXPECT_EQ(after->removed, (std::vector<std::uint32_t>{2}));
  EXPECT_EQ(after->triggers, 7u) << "a door in table 1 and six records in table 2";
  EXPECT_EQ(after->doors, 1u);
  EXPECT_EQ(after->budget->added, 1u);
  EXPECT_EQ(after->budget->taken_out, 1u);
  const std::string json = core::json::to_text(*after);
  // Pins the names and the order of the first fields in the JSON text.
  EXPECT_TRUE(json.starts_with(R"({"chunk":1,"pack":4,"packBytes":)")) << json;

  // No pack serves chunk 7: an empty roster.
  auto none = build_chunk_roster(app, 7, {}, std::nullopt);
  ASSERT_TRUE(none.has_value()) << none.error().message;
  EXPECT_EQ(none->pack, std::nullopt);
  // The cap is filled in even when no pack serves the chunk.
  EXPECT_EQ(none->cap_bytes, 0x31000u);
  // The disc has no npc/9. The roster reports that as a pack that did not parse, unlike the script
  // commands, which pass on the reader's own error.
  EXPECT_EQ(build_chunk_roster(app, 1, {}, 9).error(), (CommandError{"NPC_BAD", "npc/9 did not parse"}));
  // The id is not checked: a pack given is shown for any chunk.
  auto unchecked = build_chunk_roster(app, 524, {}, 4);
  ASSERT_TRUE(unchecked);
  EXPECT_EQ(unchecked->pack, 4u);
}

}  // namespace
}  // namespace tw::editor::commands
