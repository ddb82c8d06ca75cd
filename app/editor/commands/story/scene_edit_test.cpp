// Moving, re-cueing and deleting the scenes a project added: refusals that
// stage nothing, the spot on the floor, and two edits of one pack at the same
// moment both kept.

#include <gtest/gtest.h>

#include <barrier>
#include <thread>

#include "editor/commands/story/scene.hpp"
#include "editor/project/project_store.hpp"
#include "tw-core/bytes/bytes.hpp"
#include "tw-core/container/pack_tables.hpp"
#include "tw-core/edit/scene/project_scenes.hpp"
#include "tw-core/edit/scene/scene_fixture_test.hpp"
#include "tw-core/project/disc_ref.hpp"
#include "tw-core/project/project.hpp"
#include "tw-core/testing/at_once.hpp"
#include "tw-core/testing/boot_maps.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/testing/opened_disc.hpp"
#include "tw-core/testing/release_images.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::commands {
namespace {

namespace cp = core::project;
namespace es = core::edit::scene;
using core::Bytes;
using core::CommandError;

// npc/5 holds the scene pack (ten actors of chunk 12; the project's copy
// gets directors at slots 10 and 11) and serves chunk 12; chunk 13 has no
// pack. Both chunks are floor at -100, chunk 12 with no floor in the cells of
// column 100, rows 100 to 101.
class SceneEdits : public ::testing::Test {
 protected:
  // Both chunks get the same floor, so chunk 13 differs from 12 only in having no pack in the
  // ovr/2 table.
  void SetUp() override {
    core::testing::place_tables_by_builtin_layouts();
    project::install_project_hooks();
    retail = es::test::scene_retail();
    auto heights = core::testing::height_layer(-100);
    // The layer is indexed row * 128 + column, so these are entries 12900 and 13028, and 0xFFFF
    // marks a cell without floor.
    heights[100 * 128 + 100] = heights[101 * 128 + 100] = 0xFFFF;
    disc = core::testing::open_built_disc(core::testing::DiscBuilder()
                                              .file("npc/5", retail)
                                              .file("ovr/2", core::testing::ovr2_with_chunk_packs({{12, 5}}))
                                              .chunk(12, core::testing::walk_layer_chunk(heights))
                                              .chunk(13, core::testing::walk_layer_chunk(core::testing::height_layer(-100)))
                                              .build());
    app.set_disc(disc);
  }
  // Puts a project into the app and stages npc/5 with two directors. The second is built on top of
  // the first one's bytes, which is why they land at slots 10 and 11, right after the ten retail
  // actors. An ASSERT that fails in here ends only this helper, not the calling test.
  void open_project_with_two_scenes() {
    auto made = cp::create_project({dir.path(), "Scenes", cp::disc_ref_for(*disc), disc->image.path().string(), "test"});
    ASSERT_TRUE(made.has_value()) << made.error().message();
    *app.project().lock() = state::ProjectPtr(new cp::Project(std::move(*made)));
    ASSERT_TRUE(project::reload_overlay(app));
    const Bytes one = es::test::with_director(retail, retail, {.x = 64, .z = 80, .cue = 0x30, .number = 9});
    const Bytes two = es::test::with_director(retail, one, {.x = -64, .z = 80, .number = 10});
    ASSERT_FALSE(two.empty());
    // Staging needs the edit lock as proof. It is let go when the helper returns, before a test
    // calls a command that takes the same lock itself.
    const state::EditLock edit = app.lock_edits();
    ASSERT_TRUE(project::stage_project_file(app, edit, "npc/5", two, "test").has_value());
  }
  // Reads the list through the command under test. A failed read is reported here and then shows
  // as an empty list.
  std::vector<es::ProjectScene> scenes() {
    auto listed = scene_project_list_body(app, 5);
    EXPECT_TRUE(listed.has_value()) << listed.error().message;
    return listed.value_or(std::vector<es::ProjectScene>{});
  }
  // The staged bytes of npc/5, or the disc's own while nothing is staged. Tests compare them
  // before and after a refusal.
  Bytes project_pack() { return app.read_file_overlay_first(*disc, "npc/5").value_or(Bytes{}); }

  // Declared before `app` so that it is destroyed after it: the project's folder outlives the app
  // that holds the project.
  core::testing::TempDir dir;
  Bytes retail;
  state::DiscHandle disc;
  state::AppState app;
  world::WorldCache cache;
};

// Without a project slot 10 doesn't exist either, so the first two answers also pin that the
// project is asked for before the slot.
TEST_F(SceneEdits, RefusalsStageNothing) {
  const CommandError no_project{"NO_PROJECT", "Open or create a project to save edits."};
  EXPECT_EQ(scene_retrigger_body(app, cache, 5, 10, 0, 0, 0).error(), no_project);
  EXPECT_EQ(scene_delete_body(app, 5, 10).error(), no_project);
  open_project_with_two_scenes();
  const Bytes before = project_pack();
  struct Case {
    std::uint32_t slot;
    std::int16_t x, z;
    CommandError error;
  };
  // Slot 12 is one past the two added directors and slot 3 is one of the retail actors. 2048 and
  // -2049 each lie one step outside the range. The texts are compared exactly: the range is
  // written with a typographic minus sign, the coordinates with a plain hyphen.
  for (const Case& c : {
           Case{12, 0, 0, {"SCENE_NOT_ADDED", "npc/5 has no actor 12."}},
           Case{10, 2048, 0, {"SCENE_OUTSIDE", "(2048, 0) is outside the chunk (−2048…2047)."}},
           Case{10, 0, -2049, {"SCENE_OUTSIDE", "(0, -2049) is outside the chunk (−2048…2047)."}},
           Case{3, 0, 0, {"SCENE_NOT_ADDED", "Actor 3 isn't a scene the project added."}},
       }) {
    SCOPED_TRACE(c.slot);
    EXPECT_EQ(scene_retrigger_body(app, cache, 5, c.slot, c.x, c.z, 0).error(), c.error);
  }
  // Cell 100, 100 has no floor: the walk map's explanation and the advice.
  const auto blocked = scene_retrigger_body(app, cache, 5, 10, 100 * 32 - 2048 + 16, 100 * 32 - 2048 + 16, 0);
  ASSERT_FALSE(blocked.has_value());
  EXPECT_EQ(blocked.error().code, "SCENE_NOT_WALKABLE");
  EXPECT_TRUE(blocked.error().message.ends_with(" Put the scene's spot on the floor.")) << blocked.error().message;
  EXPECT_EQ(scene_delete_body(app, 5, 2).error(),
            (CommandError{"SCENE_NOT_ADDED", "Actor 2 isn't a scene the project added."}));
  // Not only the list but each byte of the staged pack must be as it was.
  EXPECT_EQ(project_pack(), before);
}

// A request whose program is made for the same spot. `flags` stays empty, so the serving pack is
// chosen with no story flag given.
NewSceneRequest new_scene(std::uint32_t chunk, std::int16_t x, std::int16_t z, std::uint16_t cue = 0) {
  return {.chunk = chunk, .x = x, .z = z, .tree = es::start_scene_program(12, x, z, 0), .cue = cue};
}

TEST_F(SceneEdits, CreatedOnTheFloorOfTheServedPackOrRefused) {
  EXPECT_EQ(scene_create_body(app, cache, new_scene(12, 0, 0)).error(),
            (CommandError{"NO_PROJECT", "Open or create a project to save edits."}));
  open_project_with_two_scenes();
  const Bytes before = project_pack();
  // 524 is the first number after the retail chunks and lies in the gap before 1328. Chunk 13 has
  // a good floor at (0, 0), so only the lack of a pack can refuse it.
  const std::pair<NewSceneRequest, CommandError> refused[] = {
      {new_scene(524, 0, 0), {"CHUNK_RANGE", "chunk/524 is out of range (0–523, new areas 1328–2499)"}},
      {new_scene(12, 2048, 0), {"SCENE_OUTSIDE", "(2048, 0) is outside the chunk (−2048…2047)."}},
      {new_scene(13, 0, 0),
       {"SCENE_NO_PACK", "Chunk 13 has no NPC pack yet. Link it to the game with a door first."}},
  };
  for (const auto& [req, error] : refused) {
    SCOPED_TRACE(error.code);
    EXPECT_EQ(scene_create_body(app, cache, req).error(), error);
  }
  const auto blocked = scene_create_body(app, cache, new_scene(12, 100 * 32 - 2048 + 16, 100 * 32 - 2048 + 16));
  ASSERT_FALSE(blocked.has_value());
  EXPECT_EQ(blocked.error().code, "SCENE_NOT_WALKABLE");
  EXPECT_EQ(project_pack(), before);

  // A new director after the two there, on the floor height of its cell.
  auto made = scene_create_body(app, cache, new_scene(12, -2048, 96, 0x52));
  ASSERT_TRUE(made.has_value()) << made.error().code << ": " << made.error().message;
  EXPECT_EQ(made->pack, 5u);
  EXPECT_EQ(made->slot, 12u);
  ASSERT_TRUE(made->project.has_value());
  // The values are slot, number, chunk, x, z and cue. The new scene takes number 11, one more than
  // the highest number there.
  EXPECT_EQ(scenes(), (std::vector<es::ProjectScene>{
                          {10, 9, 12, 64, 80, 0x30}, {11, 10, 12, -64, 80, 0}, {12, 11, 12, -2048, 96, 0x52}}));
  auto layers = core::edit::text::diff_pack_edits(retail, project_pack());
  ASSERT_TRUE(layers.has_value()) << layers.error().message;
  ASSERT_EQ(layers->added_actors.size(), 3u);
  // The request carries no height: -100 can only have come from the walk map.
  EXPECT_EQ(layers->added_actors[2].h, -100);
}

// A move keeps the scene's slot and number and leaves its neighbour alone; a deletion doesn't.
TEST_F(SceneEdits, MovedRecuedAndDeleted) {
  open_project_with_two_scenes();
  ASSERT_EQ(scenes(), (std::vector<es::ProjectScene>{{10, 9, 12, 64, 80, 0x30}, {11, 10, 12, -64, 80, 0}}));
  auto moved = scene_retrigger_body(app, cache, 5, 10, -2048, 300, 0x41);
  ASSERT_TRUE(moved.has_value()) << moved.error().code << ": " << moved.error().message;
  EXPECT_EQ(moved->pack, 5u);
  EXPECT_EQ(moved->slot, 10u);
  ASSERT_TRUE(moved->project.has_value());
  EXPECT_EQ(scenes(), (std::vector<es::ProjectScene>{{10, 9, 12, -2048, 300, 0x41}, {11, 10, 12, -64, 80, 0}}));
  auto gone = scene_delete_body(app, 5, 10);
  ASSERT_TRUE(gone.has_value()) << gone.error().code << ": " << gone.error().message;
  EXPECT_EQ(gone->slot, 10u);
  // The remaining scene was slot 11, number 10. Both close up after the deletion, so a slot read
  // before a delete may name another scene afterwards.
  EXPECT_EQ(scenes(), (std::vector<es::ProjectScene>{{10, 9, 12, -64, 80, 0}}));
}

// Two edits of one pack from two threads at the same moment: each reads what
// the other staged, so both are in the pack afterwards.
TEST_F(SceneEdits, ConcurrentEditsOfOnePackBothSurvive) {
  open_project_with_two_scenes();
  const auto both = [](auto first, auto second) { core::testing::run_at_once(first, second); };
  // Each round writes new positions, 200 and -200 in the second for example, so an edit that got
  // lost would show as the values of the round before.
  for (std::int16_t round = 1; round <= 3; ++round) {
    SCOPED_TRACE(round);
    core::CommandResult<SceneEdited> a, b;
    both([&] { a = scene_retrigger_body(app, cache, 5, 10, static_cast<std::int16_t>(100 * round), 0, round); },
         [&] { b = scene_retrigger_body(app, cache, 5, 11, static_cast<std::int16_t>(-100 * round), 0, 0); });
    ASSERT_TRUE(a.has_value()) << a.error().message;
    ASSERT_TRUE(b.has_value()) << b.error().message;
    EXPECT_EQ(scenes(), (std::vector<es::ProjectScene>{{10, 9, 12, static_cast<std::int16_t>(100 * round), 0,
                                                        static_cast<std::uint16_t>(round)},
                                                       {11, 10, 12, static_cast<std::int16_t>(-100 * round), 0, 0}}));
  }
  core::CommandResult<SceneEdited> a, b;
  both([&] { a = scene_create_body(app, cache, new_scene(12, 500, 500)); },
       [&] { b = scene_create_body(app, cache, new_scene(12, -500, 500, 7)); });
  ASSERT_TRUE(a.has_value()) << a.error().message;
  ASSERT_TRUE(b.has_value()) << b.error().message;
  // Either thread may get the lock first, so which scene gets slot 12 and which 13 is open. The
  // scenes are therefore found by position and cue below.
  EXPECT_NE(a->slot, b->slot);
  const auto added = scenes();
  ASSERT_EQ(added.size(), 4u);
  EXPECT_EQ(std::ranges::count_if(added, [](const es::ProjectScene& s) { return s.x == 500 && s.cue == 0; }), 1);
  EXPECT_EQ(std::ranges::count_if(added, [](const es::ProjectScene& s) { return s.x == -500 && s.cue == 7; }), 1);
  // The higher slot goes first: deleting 12 would move the scene at 13 down to 12, and the second
  // call would find no actor 13.
  ASSERT_TRUE(scene_delete_body(app, 5, 13).has_value());
  ASSERT_TRUE(scene_delete_body(app, 5, 12).has_value());

  // Deleting slot 11 doesn't shift slot 10, so the outcome is the same whichever edit runs first.
  both([&] { a = scene_delete_body(app, 5, 11); }, [&] { b = scene_retrigger_body(app, cache, 5, 10, 7, 9, 0); });
  ASSERT_TRUE(a.has_value()) << a.error().message;
  ASSERT_TRUE(b.has_value()) << b.error().message;
  EXPECT_EQ(scenes(), (std::vector<es::ProjectScene>{{10, 9, 12, 7, 9, 0}}));
}

}  // namespace
}  // namespace tw::editor::commands
