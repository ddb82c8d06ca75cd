/*
 * Tests text reads, saves, merges and pictures against a small built disc that holds one dialogue
 * pack and a font. Most tests call the command functions directly on the fixture's app state; the
 * last two also go through the command handler with JSON arguments, which covers argument reading
 * and reply kinds. The fixture starts with a disc and no project, so a test that stages must call
 * open_project first. The merge rule is tested without the fixture, since it works on plain maps.
 */
#include "editor/commands/text/text.hpp"

#include <gtest/gtest.h>

#include <algorithm>
#include <barrier>
#include <thread>

#include "editor/commands/common/command_calls_testing.hpp"
#include "editor/commands/scripts/edits.hpp"
#include "editor/commands/startup.hpp"
#include "editor/project/project_store.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/project/disc_ref.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/testing/font_tim.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/testing/pack_builder.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::commands {
namespace {

namespace cp = core::project;
using core::Bytes;
using core::CommandError;
using dispatch::testing::Answer;

// npc/3: the dialogue pack ("Hello there", "Yes", "Bye!" and the orphan
// "Old"); a speaker line, then says.
class TextCommands : public ::testing::Test {
 protected:
  // The built pack is kept in a member because its `text_at` offsets are the keys the tests use
  // for edits.
  void SetUp() override {
    project::install_project_hooks();
    pack = core::testing::dialogue_pack();
    disc = core::testing::open_built_disc(
        core::testing::DiscBuilder().file("npc/3", pack.bytes).file("sys/2", core::testing::font_tim()).build());
    app().set_disc(disc);
  }
  // The same AppState that commands sent through `handler` work on, so direct calls and handler
  // calls see each other's changes.
  state::AppState& app() { return *shared->states.find<state::AppState>(); }
  // ASSERT macros return from the function they stand in, so this has to be void, and a failure
  // here ends the helper rather than the test that called it.
  void open_project() {
    auto made = cp::create_project({dir.path(), "Text", cp::disc_ref_for(*disc), disc->image.path().string(), "test"});
    ASSERT_TRUE(made.has_value()) << made.error().message();
    *app().project().lock() = state::ProjectPtr(new cp::Project(std::move(*made)));
    // Has to come after the project is put in place: reload_overlay is given only the app and
    // finds the project there.
    ASSERT_TRUE(project::reload_overlay(app()));
  }
  // Uses EXPECT because the function returns a value; after a failure the test goes on with an
  // empty state. The streamed error is evaluated only when the check fails, so it isn't read from
  // a result that holds a value.
  TextState state_now() {
    auto s = text_state(app(), 3);
    EXPECT_TRUE(s.has_value()) << s.error().code << ": " << s.error().message;
    return s.value_or(TextState{});
  }
  // A whole layer saved from a read of the project's layer now.
  TextState stage(const TextEdits& edits, bool dry_run) {
    // With the current layer as base, `edits` becomes the whole new layer: a line it leaves out
    // goes back to retail. No line can clash, so the helper returns the state alone.
    auto s = edits_text_stage_run(app(), 3, edits, dry_run, layer_of(state_now()));
    EXPECT_TRUE(s.has_value()) << s.error().code << ": " << s.error().message;
    return s ? s->state : TextState{};
  }
  static TextEdits layer_of(const TextState& s) { return core::edit::text::text_layer(s.lines); }

  // Members are destroyed in reverse order, so the directory declared first outlasts the app whose
  // project lives in it.
  core::testing::TempDir dir;
  core::testing::BuiltPack pack;
  state::DiscHandle disc;
  std::shared_ptr<dispatch::App> shared = make_app({});
  // Built from `shared`, so it must be declared after it.
  shell::CommandHandler handler = make_command_handler(shared);
};

// Compared as a whole error, so both the code and the message are pinned.
const CommandError kNoProjectToSave{"NO_PROJECT", "Open or create a project to save edits."};

// Walks the order of the refusals from the last to the first: project, then rebuild, then disc.
TEST_F(TextCommands, ChecksComeInOrderAndADryRunNeedsNoProject) {
  const auto& at = pack.text_at;
  const TextState fresh = state_now();
  EXPECT_TRUE(fresh.lines.empty());
  EXPECT_FALSE(fresh.staged);
  EXPECT_FALSE(fresh.project.has_value());
  // With no edits, the rebuilt pack has the size of the retail one.
  EXPECT_EQ(fresh.report.retail_bytes, fresh.report.file_bytes);

  // Without a project: the rebuild's refusals first, then NO_PROJECT; a dry
  // run of the same edits answers.
  EXPECT_EQ(edits_text_stage_run(app(), 3, {{at[1], "Y\tes"}}, false, {}).error().code, "TEXT_BAD_CHAR");
  // The same line with valid text gets past the rebuild, so the missing project is what stops it.
  EXPECT_EQ(edits_text_stage_run(app(), 3, {{at[1], "Yes!"}}, false, {}).error(), kNoProjectToSave);
  const TextState dry = stage({{at[1], "Yes!"}}, true);
  EXPECT_EQ(layer_of(dry), (TextEdits{{at[1], "Yes!"}}));
  EXPECT_FALSE(dry.staged);
  EXPECT_FALSE(dry.project.has_value());

  // From here on nothing can be read, so even an empty dry run is refused.
  app().take_disc();
  const CommandError no_disc{"NO_DISC", "No disc is open."};
  EXPECT_EQ(text_state(app(), 3).error(), no_disc);
  EXPECT_EQ(edits_text_stage_run(app(), 3, {{at[1], "Yes!"}}, false, {}).error(), no_disc);
  EXPECT_EQ(edits_text_stage_run(app(), 3, {}, true, {}).error(), no_disc);
}

TEST_F(TextCommands, StagedMarkupReadsBackAndRetailTextDropsThePack) {
  const auto& at = pack.text_at;
  open_project();
  // The first text outgrows "Yes" and is moved; the second is one character shorter than "Bye!"
  // and stays where it is. This gives one relocated and one in-place entry in the report.
  const TextEdits edits{{at[1], "{box:3}Yes, and a much longer answer than before"}, {at[2], "Bye"}};
  const TextState staged = stage(edits, false);
  EXPECT_EQ(layer_of(staged), edits);
  EXPECT_TRUE(staged.staged);
  ASSERT_TRUE(staged.project.has_value());
  EXPECT_EQ(staged.project->changed_files, 1u);
  ASSERT_EQ(staged.report.relocated.size(), 1u);
  // `off` is still the retail offset, so the caller's key stays valid after the line has moved.
  EXPECT_EQ(staged.report.relocated[0].off, at[1]);
  EXPECT_EQ(staged.report.in_place.size(), 1u);

  const TextState read = state_now();
  EXPECT_EQ(layer_of(read), edits);
  EXPECT_TRUE(read.staged);
  // A later read rebuilds the pack from the staged lines and must arrive at the same report as the
  // save did.
  EXPECT_EQ(read.report, staged.report);

  // A dry run leaves the staged pack as it was.
  const TextState dry = stage({{at[0], "Hi"}}, true);
  // Only at[0] is left in the priced layer: the helper's base names the two staged lines, so
  // leaving them out puts them back to retail.
  EXPECT_EQ(layer_of(dry), (TextEdits{{at[0], "Hi"}}));
  // Tells that the overlay holds the pack, not that the priced layer was staged.
  EXPECT_TRUE(dry.staged);
  EXPECT_EQ(layer_of(state_now()), edits);

  // Refusals stage nothing.
  const std::uint64_t rev = (*app().project().lock())->manifest.rev;
  EXPECT_EQ(edits_text_stage_run(app(), 3, {{at[1], "a\tb"}}, false, {}).error().code, "TEXT_BAD_CHAR");
  // One past the start of a line isn't the offset of any line.
  EXPECT_EQ(edits_text_stage_run(app(), 3, {{at[1] + 1, "x"}}, false, {}).error().code, "TEXT_UNKNOWN_LINE");
  // An unchanged revision shows that the refused saves didn't write to the project.
  EXPECT_EQ((*app().project().lock())->manifest.rev, rev);
  EXPECT_EQ(layer_of(state_now()), edits);

  // The whole layer empty: every line back to retail, the pack no longer staged.
  const TextState back = stage({}, false);
  EXPECT_TRUE(back.lines.empty());
  EXPECT_FALSE(back.staged);
  ASSERT_TRUE(back.project.has_value());
  EXPECT_EQ(back.project->changed_files, 0u);
  // With its last edit gone, the pack leaves the overlay instead of staying there as a copy of
  // retail.
  EXPECT_EQ(app().overlay_lookup("npc/3"), nullptr);
}

// A pack whose layout no longer matches retail refuses text edits and keeps its bytes.
TEST_F(TextCommands, APackReplacedWholeTakesNoTextEdits) {
  open_project();
  Bytes whole = pack.bytes;
  core::testing::poke_u32(whole, 8, pack.block_offsets[0] - 4);  // the blocks start elsewhere
  {
    // The inner block releases this lock before edits_text_stage_run below takes its own.
    const state::EditLock edit = app().lock_edits();
    ASSERT_TRUE(project::stage_project_file(app(), edit, "npc/3", whole, "import").has_value());
  }
  EXPECT_EQ(edits_text_stage_run(app(), 3, {{pack.text_at[1], "Yes!"}}, false, {}).error().code, "TEXT_LAYOUT_CHANGED");
  // A failed read becomes empty bytes here and shows up as a mismatch.
  EXPECT_EQ(app().read_file_overlay_first(*disc, "npc/3").value_or(Bytes{}), whole);
}

// Both commands rewrite the same pack, so whichever comes second has to build on what the first
// one staged. If either read the pack before taking the lock, it could put back old bytes and lose
// the other's edit.
TEST_F(TextCommands, ATextStageAndAScriptStageOfOnePackBothSurvive) {
  open_project();
  // Read once, so each round stages the original source plus one line and the lines of earlier
  // rounds don't pile up.
  const std::string dsl = script_source(app(), 3, 1).value().dsl;
  // Several rounds give the two threads a chance to run in either order. The text changes with the
  // round number, so a result left over from the round before can't pass.
  for (int round = 0; round < 4; ++round) {
    SCOPED_TRACE(round);
    const std::string markup = "Yes " + std::to_string(round);
    const std::string line = "say \"Round " + std::to_string(round) + "\"\n";
    const TextEdits read = layer_of(state_now());
    // Holds both threads until each has started, so that their calls overlap as far as possible.
    std::barrier start(2);
    // Each result is written by one thread and read only after both joins, so neither needs a
    // lock.
    core::CommandResult<TextStageReply> a;
    core::CommandResult<ScriptStaged> b;
    std::thread t0([&] {
      start.arrive_and_wait();
      a = edits_text_stage_run(app(), 3, {{pack.text_at[1], markup}}, false, read);
    });
    std::thread t1([&] {
      start.arrive_and_wait();
      b = script_stage(app(), 3, 1, dsl + line);
    });
    // Both joins come before the asserts: returning from the test with a thread still joinable
    // would end the whole program.
    t0.join();
    t1.join();
    ASSERT_TRUE(a.has_value()) << a.error().message;
    ASSERT_TRUE(b.has_value()) << b.error().message;
    EXPECT_EQ(layer_of(state_now()).at(pack.text_at[1]), markup);
    EXPECT_TRUE(script_source(app(), 3, 1).value().dsl.ends_with(line));
  }
}

// The save rule over a text layer: a line is the caller's change when its
// text in `edits` differs from `base`'s (or it is in one of them only).
TEST(TextLayerMerge, OnlyTheLinesTheCallerChangedAgainstItsBaseAreTaken) {
  // The first three maps are the inputs; `layer` and `clashes` are what the merge should give.
  struct Case {
    const char* what;
    TextEdits current, base, edits;
    bool undo;
    TextEdits layer;
    std::vector<std::uint32_t> clashes;
  };
  // The offsets are plain numbers, as no pack is involved. A clash needs current text that differs
  // from both the base and the caller's text: when the other writer saved "mine" too, the line has
  // moved on from "kept" but isn't reported.
  const Case cases[] = {
      // 8: the caller never saw the agent's line; 12: changed; 16: left out (back to retail); 20: new.
      {"changed, left out and new lines beside one the caller never saw",
       {{8, "agent"}, {12, "kept"}, {16, "gone?"}}, {{12, "kept"}, {16, "gone?"}}, {{12, "mine"}, {20, "new"}}, false,
       {{8, "agent"}, {12, "mine"}, {20, "new"}}, {}},
      {"a line sent as it was read keeps what the project has now", {{12, "theirs"}}, {{12, "kept"}},
       {{12, "kept"}}, false, {{12, "theirs"}}, {}},
      {"a line both changed: the save's text", {{12, "theirs"}}, {{12, "kept"}}, {{12, "mine"}}, false,
       {{12, "mine"}}, {12}},
      {"a line both changed: a step back leaves the other's", {{12, "theirs"}}, {{12, "kept"}}, {{12, "mine"}}, true,
       {{12, "theirs"}}, {12}},
      {"a line the other put back to retail", {}, {{12, "kept"}}, {{12, "mine"}}, false, {{12, "mine"}}, {12}},
      {"a line the other put back to retail, on a step back", {}, {{12, "kept"}}, {{12, "mine"}}, true, {}, {12}},
      {"a line the caller puts back to retail after the other's edit", {{12, "theirs"}, {16, "x"}}, {{12, "kept"}},
       {}, false, {{16, "x"}}, {12}},
      {"the same, on a step back", {{12, "theirs"}}, {{12, "kept"}}, {}, true, {{12, "theirs"}}, {12}},
      {"the other saved the caller's text", {{12, "mine"}}, {{12, "kept"}}, {{12, "mine"}}, false, {{12, "mine"}}, {}},
      {"a line the caller read as retail that the other changed", {{12, "theirs"}}, {}, {{12, "mine"}}, false,
       {{12, "mine"}}, {12}},
      {"a step back nobody else touched", {{12, "mine"}, {16, "x"}}, {{12, "mine"}}, {}, true, {{16, "x"}}, {}},
  };
  for (const Case& c : cases) {
    const TextLayerMerge m = merge_text_layer(c.current, c.base, c.edits, c.undo);
    EXPECT_EQ(m.layer, c.layer) << c.what;
    EXPECT_EQ(m.clashes, c.clashes) << c.what;
  }
}

TEST_F(TextCommands, AStageMadeFromAnOlderLayerKeepsLinesSavedSince) {
  open_project();
  const auto& at = pack.text_at;
  const TextEdits read = layer_of(state_now());  // empty: nothing saved yet
  stage({{at[2], "Farewell"}}, false);           // another writer, after the read
  // `read` is empty and the edits name at[1] alone, so the line at at[2] is in neither layer and
  // the merge leaves it as the other writer saved it.
  auto staged = edits_text_stage_run(app(), 3, {{at[1], "Aye"}}, false, read);
  ASSERT_TRUE(staged.has_value()) << staged.error().message;
  // The other writer touched a different line, so nothing clashes even though the base is out of
  // date.
  EXPECT_TRUE(staged->clashes.empty());
  EXPECT_EQ(layer_of(staged->state), (TextEdits{{at[1], "Aye"}, {at[2], "Farewell"}}));
  EXPECT_EQ(layer_of(state_now()), (TextEdits{{at[1], "Aye"}, {at[2], "Farewell"}}));
  // Leaving out a line the caller read puts it back to retail; the other stays.
  ASSERT_TRUE(edits_text_stage_run(app(), 3, {{at[2], "Farewell"}}, false, layer_of(state_now())).has_value());
  // The base named both lines and the edits only at[2], so at[1] was erased from the layer.
  EXPECT_EQ(layer_of(state_now()), (TextEdits{{at[2], "Farewell"}}));
}

TEST_F(TextCommands, DialogueListsThePackAsTheProjectHasIt) {
  auto retail = npc_dialogue(app(), 3);
  ASSERT_TRUE(retail.has_value()) << retail.error().message;
  // An offset that isn't listed gives an empty line, so the comparison fails rather than reading
  // past the end.
  const auto line_at = [](const std::vector<core::npc::DialogueLine>& lines, std::uint32_t off) {
    const auto it = std::ranges::find(lines, off, &core::npc::DialogueLine::offset);
    return it == lines.end() ? core::npc::DialogueLine{} : *it;
  };
  ASSERT_EQ(retail->size(), 3u);  // the orphan "Old" is shown by no program
  EXPECT_EQ(line_at(*retail, pack.text_at[1]).plain, "Yes");
  // The pack's first line is a speaker line, so its text is reported as the speaker of the line
  // that follows.
  EXPECT_EQ(line_at(*retail, pack.text_at[1]).speaker, std::optional<std::string>("Hello there"));

  open_project();
  const TextState moved = stage({{pack.text_at[1], "Yes{nl}indeed"}}, false);
  // The lookup below uses the first relocated entry, so the list must not be empty.
  ASSERT_EQ(moved.report.relocated.size(), 1u);
  auto edited = npc_dialogue(app(), 3);
  ASSERT_TRUE(edited.has_value()) << edited.error().message;
  // `at` is the line's new place, unlike `off`, its retail offset. The line break written as {nl}
  // comes out as "|" in the plain text.
  EXPECT_EQ(line_at(*edited, moved.report.relocated[0].at).plain, "Yes|indeed");  // where the programs read it now

  // The overlay copy is used even though it is too short to be a pack; there is no falling back to
  // the good one on the disc.
  testing::put_in_overlay(app(), "npc/3", Bytes(8, 0));
  EXPECT_EQ(npc_dialogue(app(), 3).error(), (CommandError{"NPC_BAD_HEADER", "npc/3 has no pack header"}));
  app().take_disc();
  EXPECT_EQ(npc_dialogue(app(), 3).error().code, "NO_DISC");
}

// The expected pictures come from the same drawing functions, so this covers how arguments reach
// them, which one is chosen and the reply's form, not the drawing itself.
TEST_F(TextCommands, FontPicturesComeAsPictureReplies) {
  namespace tb = core::textbox;
  const auto font = tb::parse_font_tim(core::testing::font_tim());
  ASSERT_TRUE(font.has_value());
  struct Case {
    const char* command;
    const char* args;
    Bytes want;
  };
  // The sizes are written as numbers, so a change to the sheet or screen constants shows up here.
  // The two box rows differ in `overlay`, which selects the transparent or the gradient drawing,
  // and the null speaker must arrive as no name.
  const Case cases[] = {
      {"text_glyphs", "{}", tb::picture_reply(192, 48, tb::glyph_sheet_rgba(*font))},
      {"text_box_frame", R"({"style":200,"speaker":"Sam","overlay":true})",
       tb::picture_reply(320, 240, tb::render_text_box_transparent(*font, 200, "Sam"))},
      {"text_box_frame", R"({"style":3,"speaker":null,"overlay":false})",
       tb::picture_reply(320, 240, tb::render_text_box_gradient(*font, 3, std::nullopt))},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    const Answer a = testing::call_command(handler, c.command, c.args);
    // Asserted before the bytes are compared, so a rejected call shows its error text.
    ASSERT_EQ(a.kind, Answer::Kind::ResolveBytes) << a.text;
    EXPECT_EQ(a.bytes, c.want);
  }

  // The project's copy is read first; one that is no font TIM is refused.
  testing::put_in_overlay(app(), "sys/2", Bytes(64, 0));
  const CommandError not_a_tim{"NOT_A_TIM", "sys/2 (SYS14) is not the font TIM"};
  EXPECT_EQ(text_glyphs(app()).error(), not_a_tim);
  EXPECT_EQ(text_box_frame(app(), 0, std::nullopt, false).error(), not_a_tim);
  app().take_disc();
  EXPECT_EQ(text_glyphs(app()).error().code, "NO_DISC");
}

// Covers how the handler reads the arguments, before the command's own code runs.
TEST_F(TextCommands, EditsArgumentIsAMapOfDecimalOffsetsToMarkup) {
  struct Case {
    const char* args;
    const char* error;  // the start of the refusal; null: the body ran
  };
  // Keys must be decimal numbers that fit 32 unsigned bits: 4294967296 is one more than the
  // largest, 4294967295. The values must be strings, so null doesn't work as a way to put a line
  // back to retail; leaving the line out does that.
  const Case cases[] = {
      {R"({"index":3,"edits":{"8":"x"},"dryRun":true,"base":{}})", nullptr},
      {R"({"index":3,"edits":{"8":"x"},"dryRun":true,"base":{"8":"y"},"undo":true})", nullptr},
      {R"({"index":3,"edits":[],"dryRun":true,"base":{}})", "{\"code\":\"BAD_ARGUMENTS\",\"message\":\"edits_text_stage's \u201Cedits"},
      {R"({"index":3,"edits":{"x":"a"},"dryRun":true,"base":{}})", "{\"code\":\"BAD_ARGUMENTS\",\"message\":\"edits_text_stage's \u201Cedits"},
      {R"({"index":3,"edits":{"-1":"a"},"dryRun":true,"base":{}})", "{\"code\":\"BAD_ARGUMENTS\",\"message\":\"edits_text_stage's \u201Cedits"},
      {R"({"index":3,"edits":{"4294967296":"a"},"dryRun":true,"base":{}})", "{\"code\":\"BAD_ARGUMENTS\",\"message\":\"edits_text_stage's \u201Cedits"},
      {R"({"index":3,"edits":{"1.5":"a"},"dryRun":true,"base":{}})", "{\"code\":\"BAD_ARGUMENTS\",\"message\":\"edits_text_stage's \u201Cedits"},
      {R"({"index":3,"edits":{"8":3},"dryRun":true,"base":{}})", "{\"code\":\"BAD_ARGUMENTS\",\"message\":\"edits_text_stage's \u201Cedits"},
      {R"({"index":3,"edits":{"8":null},"dryRun":true,"base":{}})", "{\"code\":\"BAD_ARGUMENTS\",\"message\":\"edits_text_stage's \u201Cedits"},
      {R"({"index":3,"edits":{},"dryRun":"yes","base":{}})", "{\"code\":\"BAD_ARGUMENTS\",\"message\":\"edits_text_stage's \u201CdryRun"},
      // A save names the layer it was made from.
      {R"({"index":3,"edits":{"8":"x"},"dryRun":false})", "{\"code\":\"BAD_ARGUMENTS\",\"message\":\"edits_text_stage needs \u201Cbase\u201D"},
      {R"({"index":3,"edits":{},"dryRun":true,"base":{"8":1}})", "{\"code\":\"BAD_ARGUMENTS\",\"message\":\"edits_text_stage's \u201Cbase"},
      {R"({"index":3,"edits":{},"dryRun":true,"base":{},"undo":1})", "{\"code\":\"BAD_ARGUMENTS\",\"message\":\"edits_text_stage's \u201Cundo"},
  };
  app().take_disc();  // a body that ran answers NO_DISC
  for (const Case& c : cases) {
    SCOPED_TRACE(c.args);
    // Bad arguments must be refused even with no disc open, which shows that they are read before
    // the body runs.
    const Answer a = testing::call_command(handler, "edits_text_stage", c.args);
    if (c.error == nullptr) {
      EXPECT_EQ(a.kind, Answer::Kind::Reject);
      // This error comes from the body, so reaching it proves that every argument was accepted,
      // with `undo` given or left out.
      EXPECT_NE(a.text.find("NO_DISC"), std::string::npos) << a.text;
    } else {
      // A value that doesn't read, or a name left out: BAD_ARGUMENTS naming it.
      EXPECT_EQ(a.kind, Answer::Kind::Reject);
      // Only the start is compared: it pins the code and the argument named, and leaves the rest
      // of the wording free.
      EXPECT_TRUE(a.text.starts_with(c.error)) << a.text;
    }
  }
}

}  // namespace
}  // namespace tw::editor::commands
