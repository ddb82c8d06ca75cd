/*
 * Drives whole kit edits of a chunk against a temporary project and checks what they leave in
 * three places: the staged chunk, the manifest, and the stored scene and base. The fixture
 * installs the kit hooks and writes one prefab, and small builders make the changes that
 * stage_chunk_kit merges into the stored scene. Most tests first store a good edit, then fail,
 * race, move pieces or write outside the kit, and compare bytes or the manifest afterwards. Tests
 * that take the edit lock themselves do so in an inner block, because the stage_chunk_kit
 * overloads called here take it on their own.
 */
#include "editor/commands/kit/kit_run.hpp"

#include <gtest/gtest.h>

#include <barrier>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "editor/commands/common/area_edits_testing.hpp"
#include "editor/commands/common/command_calls_testing.hpp"
#include "editor/commands/world/kit_seam.hpp"
#include "editor/commands/world/layers.hpp"
#include "tw-core/kit/plain_prefab_test.hpp"
#include "tw-core/kit/prefab_store.hpp"
#include "tw-core/kit/scene_store.hpp"
#include "tw-core/testing/file_bytes.hpp"

namespace tw::editor::commands {
namespace {

namespace fs = std::filesystem;
namespace kit = core::kit;
using core::Bytes;

// The prefab name has to match the post.json that SetUp writes, since the run looks the prefab up
// by it. Fields not set here, ground among them, keep their defaults, which matters where a base
// is compared with the stored placements.
core::edit::ScenePlacement post_at(std::string id, std::uint8_t col, std::uint8_t row) {
  core::edit::ScenePlacement p;
  p.id = std::move(id);
  p.prefab = "post";
  p.col = col;
  p.row = row;
  return p;
}

// Sets the placement list alone. The list replaces the stored one as a whole, so an empty vector
// clears the placements, while the parts left unset (heights, pieces, cuts) stay as the scene
// holds them.
kit::SceneOverrides placing(std::vector<core::edit::ScenePlacement> placements) {
  kit::SceneOverrides changes;
  changes.placements = std::move(placements);
  return changes;
}

// Unlike a placement list, heights merge cell by cell: writing cell 101 leaves a stored cell 100
// in place. The simultaneous edits rely on this.
kit::SceneOverrides height_at(std::uint32_t cell, std::int32_t value) {
  kit::SceneOverrides changes;
  changes.heights = {{cell, value}};
  return changes;
}

// Each test gets an open project with a "post" prefab and no kit scene. Tests share the
// process-wide interiors hook, so the fixture has to leave it empty.
class KitRunTest : public edits::test::AreaEditsTest {
 protected:
  // The order matters: project_folder() is used only once the project is open, and the prefab has
  // to be on disk before the first run places it.
  void SetUp() override {
    AreaEditsTest::SetUp();
    // chunk_has_kit_scene, chunk_layers_body and the project's restage_chunk_scene hook reach the
    // kit through what this installs.
    install_kit_run_hooks();
    open_project();
    const fs::path prefabs = kit::prefabs_folder(project_folder());
    fs::create_directories(prefabs);
    // The stream is a temporary, so the file is flushed and closed by the end of this statement,
    // before an edit can read it.
    std::ofstream(prefabs / "post.json") << kit::write_prefab_json(kit::place_test::plain_prefab(1, 1));
  }
  // The hook outlives the fixture, and a failed ASSERT can leave a test before it clears its own;
  // without this the next test would run with that lambda.
  void TearDown() override { set_kit_interiors_hook({}); }
  // Adds chunk 400 to the base fixture's disc, the interior whose piece moves are refused below.
  core::testing::DiscBuilder disc_builder() override {
    core::testing::DiscBuilder b = AreaEditsTest::disc_builder();
    b.chunk(400, core::testing::walk_layer_chunk(core::testing::height_layer(-100)));
    return b;
  }

  // Stages an edit that is expected to succeed. It uses EXPECT because a fatal assertion can't be
  // used in a function that returns a value; after a failure the test goes on with an empty reply.
  core::edit::ChunkEditReply staged_edit(std::uint32_t chunk, const kit::SceneOverrides& changes) {
    auto reply = stage_chunk_kit(app, cache, chunk, changes);
    // The streamed text is evaluated only when the expectation fails, so error() isn't reached on
    // a reply that holds a value.
    EXPECT_TRUE(reply) << reply.error().code << ": " << reply.error().message;
    return reply.value_or(core::edit::ChunkEditReply{});
  }
  // None means either that the chunk has no stored scene or that loading failed; only the second
  // also fails the test. Callers that dereference the result directly count on an earlier edit
  // having stored a scene.
  std::optional<kit::LoadedScene> scene_of(std::uint32_t chunk) {
    auto loaded = kit::load_chunk_scene(project_folder(), chunk);
    EXPECT_TRUE(loaded) << loaded.error().message;
    return loaded ? std::move(*loaded) : std::nullopt;
  }
  // Every file of the scenes folder with its bytes.
  std::map<std::string, Bytes> scene_files() {
    std::map<std::string, Bytes> files;
    std::error_code ec;
    // With the error code passed, a scenes folder that doesn't exist yields an empty map instead
    // of an exception, so "no scenes" and "no folder" compare equal.
    for (const auto& entry : fs::directory_iterator(kit::scenes_folder(project_folder()), ec)) {
      files[entry.path().filename().string()] = core::testing::file_bytes(entry.path());
    }
    return files;
  }
};

TEST_F(KitRunTest, TheFirstEditKeepsTheChunkAsItWasAndRebuildsTheSameBytes) {
  const Bytes before = current("chunk/12");
  EXPECT_FALSE(edits::chunk_has_kit_scene(app, 12));
  const core::edit::ChunkEditReply first = staged_edit(12, placing({post_at("a", 30, 40), post_at("b", 31, 40)}));
  ASSERT_EQ(first.placed.size(), 2u);
  EXPECT_TRUE(first.project);
  EXPECT_TRUE(edits::chunk_has_kit_scene(app, 12));

  const Bytes rebuilt = staged("chunk/12");
  // Guards the later comparison: if the placements changed no bytes, a rebuild giving the same
  // chunk would prove nothing.
  EXPECT_NE(rebuilt, before);
  auto stored = scene_of(12);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->base, before);
  EXPECT_EQ(stored->scene.placements.size(), 2u);
  // The stored digest is of the chunk as staged, not of the base. The next edit compares it with
  // the current chunk to tell whether something else staged the file since.
  EXPECT_EQ(stored->scene.staged, kit::staged_chunk_digest(rebuilt));

  // The same placements again: the chunk comes out byte for byte the same,
  // built from the kept base and not from the chunk the first edit staged.
  staged_edit(12, placing({post_at("a", 30, 40), post_at("b", 31, 40)}));
  EXPECT_EQ(staged("chunk/12"), rebuilt);
  EXPECT_EQ(scene_of(12)->base, before);

  // Taking every placement away empties the scene: both files go and the
  // chunk is rebuilt from the base alone.
  staged_edit(12, placing({}));
  EXPECT_FALSE(edits::chunk_has_kit_scene(app, 12));
  EXPECT_TRUE(scene_files().empty());
}

// Covers a failure at three stages: in the run, in the interiors after the run, and in the staging
// itself. The last one shows that the scene isn't stored ahead of a staging that fails.
TEST_F(KitRunTest, AFailedEditChangesNothing) {
  struct Case {
    std::string what;
    std::function<void()> break_it;
    std::string code;
  };
  const std::vector<Case> cases = {
      {"the interiors fail",
       [] {
         set_kit_interiors_hook([](auto&, auto&, auto&, auto&, std::uint32_t, const kit::ChunkRun&, auto)
                                    -> core::CommandResult<KitInteriors> {
           return std::unexpected(core::CommandError{"INSIDE_BAD", "The house has no door."});
         });
       },
       "INSIDE_BAD"},
      {"a prefab is missing", [] {}, "PREFAB_MISSING"},
      // Last: the project takes no more writes after it.
      {"the staging fails", [this] { block_project_writes(); }, "IO"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Each case on a chunk with an edit stored before it.
    staged_edit(13, placing({post_at("a", 20, 20)}));
    // The snapshots are taken after the good edit and before the break, so they hold a real scene
    // and chunk that a half-done edit would visibly alter.
    const std::string manifest = manifest_text();
    const Bytes chunk = staged("chunk/13");
    const auto scenes = scene_files();
    c.break_it();
    std::vector placements = {post_at("a", 20, 20), post_at("b", 60, 60)};
    // This case is broken through its input and not through break_it: "a" can still be placed, and
    // only "b" names a prefab with no file.
    if (c.code == "PREFAB_MISSING") placements.back().prefab = "gone";
    auto failed = stage_chunk_kit(app, cache, 13, placing(placements));
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, c.code) << failed.error().message;
    EXPECT_EQ(manifest_text(), manifest);
    EXPECT_EQ(staged("chunk/13"), chunk);
    EXPECT_EQ(scene_files(), scenes);
    // The next case begins with an edit that has to succeed, which a hook still answering
    // INSIDE_BAD would refuse.
    set_kit_interiors_hook({});
  }
}

TEST_F(KitRunTest, TheInteriorsFilesAreStagedWithTheChunk) {
  set_kit_interiors_hook([](auto&, auto&, auto&, auto&, std::uint32_t chunk, const kit::ChunkRun& run,
                            auto) -> core::CommandResult<KitInteriors> {
    KitInteriors inside;
    inside.files.push_back({"chunk/14", Bytes(256000, 7)});
    // The hook extends a copy of the run's scene. The scene it returns is stored in place of the
    // run's, so starting from an empty one would drop the placement.
    kit::Scene scene = run.scene;
    // The value depends on the chunk passed in: for chunk 12 it is 1400 + 12 = 1412, which the
    // stored scene is checked for below.
    scene.insides["a"].areas[0] = 1400 + chunk;
    inside.scene = scene;
    core::edit::InsideReport report;
    report.placement = "a";
    inside.insides.push_back(report);
    return inside;
  });
  const std::uint64_t rev = (*app.project().lock())->manifest.rev;
  const core::edit::ChunkEditReply reply = staged_edit(12, placing({post_at("a", 30, 40)}));
  EXPECT_EQ((*app.project().lock())->manifest.rev, rev + 1);  // one write for both files
  EXPECT_EQ(staged("chunk/14"), Bytes(256000, 7));
  ASSERT_EQ(reply.insides.size(), 1u);
  EXPECT_EQ(scene_of(12)->scene.insides.at("a").areas.at(0), 1412u);
}

// Each thread writes a cell of its own, so an edit built on a scene read before another's store
// would lose that height. Thread 2, for example, writes -12 to cell 102, and all six values have
// to be in the final scene.
TEST_F(KitRunTest, SimultaneousEditsOfOneChunkBothLandInOrder) {
  constexpr int kEdits = 6;
  std::barrier start(kEdits);
  std::vector<std::thread> threads;
  // Sized before the threads start, so each one assigns its own element and the vector never
  // reallocates under them.
  std::vector<core::CommandResult<core::edit::ChunkEditReply>> replies(kEdits);
  for (int i = 0; i < kEdits; ++i) {
    threads.emplace_back([&, i] {
      // Holds every thread until all six have arrived, which makes the edits overlap instead of
      // running one by one as the threads are created.
      start.arrive_and_wait();
      kit::SceneOverrides changes = height_at(static_cast<std::uint32_t>(100 + i), -10 - i);
      changes.placements = std::vector{post_at("p", 10, 10)};
      replies[i] = stage_chunk_kit(app, cache, 12, changes);
    });
  }
  for (std::thread& t : threads) t.join();
  for (const auto& reply : replies) EXPECT_TRUE(reply) << reply.error().code << " " << reply.error().message;
  auto stored = scene_of(12);
  ASSERT_TRUE(stored);
  for (int i = 0; i < kEdits; ++i) EXPECT_EQ(stored->scene.heights.at(100 + i), -10 - i);
  // The staged chunk is the last run's: the stored scene rebuilds it.
  EXPECT_EQ(stored->scene.staged, kit::staged_chunk_digest(staged("chunk/12")));
  const Bytes last = staged("chunk/12");
  // Changes with nothing set run the stored scene as it is, so equal bytes show that scene and
  // staged chunk belong to the same, last edit.
  staged_edit(12, {});
  EXPECT_EQ(staged("chunk/12"), last);
}

TEST_F(KitRunTest, AChunkAnotherEditorChangedIsNotRebuiltOver) {
  staged_edit(12, placing({post_at("a", 30, 40)}));
  // Another editor stages its own chunk bytes.
  Bytes theirs = disc_chunk(12);
  // Flipping every bit of one byte guarantees a difference from the disc's chunk whatever that
  // byte held.
  theirs[1000] ^= 0xFF;
  {
    // The block ends the lock before stage_chunk_kit below, which takes the edit lock itself.
    const state::EditLock edit = app.lock_edits();
    ASSERT_TRUE(project::stage_project_files(app, edit, {{"chunk/12", theirs}}, "editor"));
  }
  const auto scenes = scene_files();
  auto refused = stage_chunk_kit(app, cache, 12, placing({post_at("a", 31, 40)}));
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(), kit::chunk_changed_error(12));
  EXPECT_NE(refused.error().message.find("12"), std::string::npos);
  EXPECT_EQ(staged("chunk/12"), theirs);
  // The refused move of "a" from column 30 to 31 must not reach the scene either; otherwise the
  // scene would describe a chunk that was never staged.
  EXPECT_EQ(scene_files(), scenes);
}

// Earlier builds stored a kit edit's scene before staging its chunk; one
// stopped between the two left a scene ahead of the staged chunk, and every
// later kit edit of it was refused. Opening such a project rebuilds the
// chunk from the scene, so the kit's work stays and editing goes on, while
// a chunk another editor staged after its scene is still refused.
TEST_F(KitRunTest, AProjectLeftWedgedByAnEarlierBuildIsRepairedOnOpen) {
  // Points the data and config folders into the test's own directory before a second application
  // state is made, so opening the project there doesn't touch the user's folders.
  setenv("XDG_DATA_HOME", (dir.path() / "data").c_str(), 1);
  setenv("XDG_CONFIG_HOME", (dir.path() / "config").c_str(), 1);
  staged_edit(12, placing({post_at("a", 30, 40)}));
  staged_edit(14, placing({post_at("c", 30, 40)}));
  // Chunk 12: the next edit's scene stored the old way, its chunk never staged.
  {
    const state::EditLock edit = app.lock_edits();
    // The run and the commit's preparation only compute. Saving the scene below is the sole write,
    // which leaves a scene with two placements beside a staged chunk with one.
    auto run = run_chunk_scene(app, edit, cache, *disc, 12, placing({post_at("a", 30, 40), post_at("b", 32, 40)}));
    ASSERT_TRUE(run) << run.error().message;
    auto commit = prepare_chunk_commit(app, edit, cache, *disc, std::move(*run));
    ASSERT_TRUE(commit) << commit.error().message;
    ASSERT_TRUE(kit::save_chunk_scene(project_folder(), 12, commit->scene, commit->base));
  }
  // Chunk 14: another editor staged its own bytes after the scene.
  Bytes theirs = disc_chunk(14);
  theirs[1000] ^= 0xFF;
  {
    const state::EditLock edit = app.lock_edits();
    ASSERT_TRUE(project::stage_project_files(app, edit, {{"chunk/14", theirs}}, "editor"));
  }
  // Both chunks give the same refusal at this point, though for opposite reasons: 12 has a scene
  // newer than its chunk, 14 a chunk newer than its scene. Opening the project has to tell them
  // apart.
  for (const std::uint32_t chunk : {12u, 14u}) {
    auto refused = stage_chunk_kit(app, cache, chunk, placing({post_at("z", 10, 10)}));
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, "SCENE_STALE");
  }

  // The client has an application state of its own, so the checks after the opening go through
  // reopened; app still holds what it knew before the repair.
  testing::PageClient client = testing::page_client_from(app);
  const auto opened = testing::call_command(client.handler, "project_open",
                                            R"({"path":)" + dispatch::testing::json_quoted(project_folder().string()) + "}");
  ASSERT_EQ(opened.kind, dispatch::testing::Answer::Kind::Resolve) << opened.text;
  state::AppState& reopened = *client.state;

  // The scene's placements, both of them, are in the staged chunk.
  auto stored = kit::load_chunk_scene(project_folder(), 12);
  // Two levels are checked: that the load succeeded, and that it found a scene.
  ASSERT_TRUE(stored && *stored);
  EXPECT_EQ((*stored)->scene.placements.size(), 2u);
  const core::SharedBytes twelve = reopened.overlay_lookup("chunk/12");
  ASSERT_TRUE(twelve);
  EXPECT_FALSE(kit::chunk_changed_since_run((*stored)->scene, *twelve));
  // An ordinary edit is the real proof of the repair, since it would still be refused if digest
  // and staged chunk disagreed.
  auto next = stage_chunk_kit(reopened, cache, 12, placing({post_at("a", 30, 40), post_at("b", 33, 40)}));
  EXPECT_TRUE(next) << next.error().code << ": " << next.error().message;
  // The other editor's chunk stays as it staged it.
  const core::SharedBytes fourteen = reopened.overlay_lookup("chunk/14");
  ASSERT_TRUE(fourteen);
  EXPECT_EQ(*fourteen, theirs);
  auto still = stage_chunk_kit(reopened, cache, 14, placing({post_at("z", 10, 10)}));
  ASSERT_FALSE(still);
  EXPECT_EQ(still.error().code, "SCENE_STALE");
}

TEST_F(KitRunTest, RefusalsBeforeAnythingIsRead) {
  struct Case {
    std::string what;
    std::uint32_t chunk;
    kit::SceneOverrides changes;
    std::string code;
  };
  kit::SceneOverrides moves;
  // One default entry is enough: the refusal comes from the list not being empty on this kind of
  // chunk, before the entry is looked at against any model.
  moves.pieces = std::vector<core::edit::PieceMove>(1);
  kit::SceneOverrides cuts;
  cuts.cuts = std::vector<core::edit::Cut>(1);
  const std::vector<Case> cases = {
      {"piece moves of an interior", 400, moves, "UNBAKE_INTERIOR"},
      {"cuts of a new area", 1400, cuts, "UNBAKE_NEW_AREA"},
      {"a chunk past the world", 900, {}, "CHUNK_RANGE"},
  };
  const std::string manifest = manifest_text();
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    auto refused = stage_chunk_kit(app, cache, c.chunk, c.changes);
    ASSERT_FALSE(refused);
    EXPECT_EQ(refused.error().code, c.code);
  }
  EXPECT_EQ(manifest_text(), manifest);
  // Empty lists of both clear nothing and are accepted.
  kit::SceneOverrides empty = placing({post_at("a", 30, 40)});
  // emplace() sets the optional to an empty list, which differs from leaving it unset: the edit
  // does name pieces and cuts, but asks for none.
  empty.pieces.emplace();
  empty.cuts.emplace();
  staged_edit(12, empty);
}

TEST_F(KitRunTest, PieceMovesRebuildTheChunkAndKeepThePlacements) {
  staged_edit(13, placing({post_at("a", 20, 20)}));
  const Bytes base = disc_chunk(13);
  auto model = core::edit::parse_chunk(base);
  ASSERT_TRUE(model);
  // The pieces are worked out from the disc's chunk, which is also the scene's base, and not from
  // the staged chunk with the post in it; the record removed below therefore matches what the run
  // sees.
  const auto shared = kit::cached_chunk_pieces(13, base, *model, {});
  ASSERT_FALSE(shared->records.empty());
  const Bytes placed_only = staged("chunk/13");

  core::edit::PieceMove gone;
  gone.piece = shared->records[0];
  gone.remove = true;
  kit::SceneOverrides changes;
  // Only the moves are named, so the run takes the placements from the stored scene; that is how
  // the post survives an edit that doesn't mention it.
  changes.pieces = std::vector{gone};
  const std::uint64_t rev = (*app.project().lock())->manifest.rev;
  const core::edit::ChunkEditReply reply = staged_edit(13, changes);
  EXPECT_EQ((*app.project().lock())->manifest.rev, rev + 1);
  ASSERT_TRUE(reply.pieces);
  EXPECT_EQ(reply.pieces->deleted, 1u);
  EXPECT_EQ(reply.pieces->lost, 0u);
  EXPECT_TRUE(reply.pieces->packs.empty());  // the test disc's chunk has no serving pack
  EXPECT_GT(reply.pieces->rebaked.deleted_polygons, 0u);
  EXPECT_EQ(reply.placed.size(), 1u);  // the stored placement is placed again
  EXPECT_NE(staged("chunk/13"), placed_only);
  auto stored = scene_of(13);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->scene.pieces, std::vector{gone});
  EXPECT_EQ(stored->scene.placements.size(), 1u);
  EXPECT_EQ(stored->base, base);

  // The revert finds no pack the scene carries or takes actors from.
  const auto hooks = project::project_area_hooks();
  // Checked before the call because invoking an empty hook would end the test with an exception
  // instead of a plain failure.
  ASSERT_TRUE(hooks.restage_chunk_scene);
  {
    const state::EditLock edit = app.lock_edits();
    auto packs = hooks.restage_chunk_scene(app, edit, *disc, 13);
    ASSERT_TRUE(packs) << packs.error().message;
    EXPECT_TRUE(packs->empty());
  }

  // An empty list takes the moves back out: the chunk is the placements' alone.
  changes.pieces.emplace();
  // The emptied list replaces the stored removal. The run starts from the base again, so the
  // removed piece returns without an undo step and the bytes equal those from before the move.
  const core::edit::ChunkEditReply back = staged_edit(13, changes);
  EXPECT_FALSE(back.pieces);
  EXPECT_EQ(staged("chunk/13"), placed_only);
}

TEST_F(KitRunTest, PaintedCellsOfAChunkWithASceneGoThroughItsScene) {
  staged_edit(12, placing({post_at("a", 30, 40)}));
  const std::vector<core::edit::CellWrite> heights = {{200, -64}};
  const std::vector<core::edit::CellWrite> zones = {{201, 9}};
  // Painting goes through the layer command, not the kit's own edit. Had it staged the chunk
  // directly, the scene's digest would no longer match and the next kit edit would be refused.
  auto painted = edits::chunk_layers_body(app, cache, 12, heights, zones);
  ASSERT_TRUE(painted) << painted.error().message;
  auto stored = scene_of(12);
  ASSERT_TRUE(stored);
  EXPECT_EQ(stored->scene.heights.at(200), -64);
  EXPECT_EQ(stored->scene.zones.at(201), 9);
  EXPECT_EQ(stored->scene.placements.size(), 1u);
  // The paint is kept: a later kit edit builds on it and isn't refused.
  staged_edit(12, placing({post_at("a", 31, 40)}));
  EXPECT_EQ(scene_of(12)->scene.heights.at(200), -64);
}

// A kit write with a base lands only while the chunk's stored placements,
// piece moves and cuts it writes are as the base holds them; another hand's
// change of another chunk, or of a part it doesn't write, never blocks it.
TEST_F(KitRunTest, AKitWriteWithABaseLandsOnlyOverThatBase) {
  using core::edit::ChunkKitBase;
  const std::vector<core::edit::ScenePlacement> mine = {post_at("a", 30, 40)};
  const std::vector<core::edit::ScenePlacement> theirs = {post_at("a", 30, 40), post_at("t", 50, 50)};
  const std::vector<core::edit::ScenePlacement> next = {post_at("a", 31, 40)};
  core::edit::ScenePlacement grounded = post_at("a", 30, 40);
  // Same id, prefab and cell as the stored placement, differing in ground alone, so it shows that
  // the comparison covers more than the position.
  grounded.ground = 3;
  kit::SceneOverrides with_pieces = placing(next);
  // Engaged but empty: the edit now writes the pieces part, so a base that names pieces is
  // compared as well. With plain placing(next) the same base is ignored.
  with_pieces.pieces = std::vector<core::edit::PieceMove>{};
  struct Case {
    std::string what;
    std::function<void()> other;  // another hand's edit after chunk 12 holds `mine`
    std::uint32_t chunk;
    kit::SceneOverrides changes;
    ChunkKitBase base;
    bool written;
  };
  const std::vector<Case> cases = {
      {"the same placements as its base", [] {}, 12, placing(next), {.placements = mine}, true},
      {"another hand placed on the chunk", [&] { staged_edit(12, placing(theirs)); }, 12, placing(next),
       {.placements = mine}, false},
      {"another hand placed on another chunk", [&] { staged_edit(14, placing(theirs)); }, 12, placing(next),
       {.placements = mine}, true},
      {"another hand painted heights on the chunk", [&] { staged_edit(12, height_at(5, -80)); }, 12, placing(next),
       {.placements = mine}, true},
      {"nothing stored, the base no placements", [] {}, 13, placing(next), {.placements = std::vector<core::edit::ScenePlacement>{}},
       true},
      {"nothing stored, a base with placements", [] {}, 13, placing(next), {.placements = mine}, false},
      {"a base placement with another ground", [] {}, 12, placing(next), {.placements = std::vector{grounded}}, false},
      {"no piece moves stored, the base none", [] {}, 12, with_pieces,
       {.placements = mine, .pieces = std::vector<core::edit::PieceMove>{}}, true},
      {"a base of piece moves the chunk doesn't hold", [] {}, 12, with_pieces,
       {.placements = mine, .pieces = std::vector<core::edit::PieceMove>{core::edit::PieceMove{}}}, false},
      {"a base of a part it doesn't write", [] {}, 12, placing(next),
       {.placements = mine, .pieces = std::vector<core::edit::PieceMove>{core::edit::PieceMove{}}}, true},
      {"no base: written as it comes", [&] { staged_edit(12, placing(theirs)); }, 12, placing(next), {}, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    // Puts the three chunks back to a known state, as a written case leaves chunk 12 with "a" at
    // column 31, which would no longer match a base of column 30. Heights painted by an earlier
    // case may stay, since they aren't compared.
    staged_edit(12, placing(mine));
    staged_edit(13, placing({}));
    staged_edit(14, placing({}));
    c.other();
    // Taken after the other hand's edit, so the comparison below covers the refused write alone.
    const std::string manifest = manifest_text();
    const std::map<std::string, Bytes> scenes = scene_files();
    auto reply = stage_chunk_kit(app, cache, c.chunk, c.changes, c.base);
    if (c.written) {
      ASSERT_TRUE(reply) << reply.error().code << ": " << reply.error().message;
      // The new list has one placement, so in the case without a base the other hand's two become
      // one: the write replaces the list and doesn't merge it.
      EXPECT_EQ(scene_of(c.chunk)->scene.placements.size(), next.size());
      continue;
    }
    ASSERT_FALSE(reply);
    EXPECT_EQ(reply.error().code, "KIT_CHANGED");
    EXPECT_EQ(reply.error().message,
              "Chunk " + std::to_string(c.chunk) +
                  "'s buildings and pieces have changed since that edit, so it can't be taken back or made again "
                  "without losing the later change.");
    EXPECT_EQ(manifest_text(), manifest);  // nothing staged
    EXPECT_EQ(scene_files(), scenes);
  }
}

}  // namespace
}  // namespace tw::editor::commands
