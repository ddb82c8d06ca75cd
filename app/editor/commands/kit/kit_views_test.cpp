/*
 * Checks the kit's queries and the change list against a built disc, first without a project and
 * then with scenes and files stored in one. Several tests save another chunk's bytes as a scene's
 * base or stage altered files, so the result shows which source was read. Refusals are checked by
 * error code, and the reasons shown to the user by their full text.
 */
#include "editor/commands/kit/kit_views.hpp"

#include <gtest/gtest.h>

#include <algorithm>

#include <string>
#include <vector>

#include <fmt/format.h>

#include "editor/commands/common/area_edits_testing.hpp"
#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/kit/scene_store.hpp"

namespace tw::editor::commands {
namespace {

namespace kit = core::kit;
namespace cedit = core::edit;

// Spelled out here and not taken from core::kit, so a change of wording there fails these tests
// until it is repeated here.
const std::string kSculptNotGrid =
    "Sculpting shapes overworld chunks (0–323), whose edges meet their neighbours'. A new area has the Ground tool.";
const std::string kLandNotGrid =
    "Land is painted on overworld chunks (0–323), whose edges meet their neighbours'. A new area has the Ground tool.";

class KitViewsTest : public edits::test::AreaEditsTest {
 protected:
  core::testing::DiscBuilder disc_builder() override {
    core::testing::DiscBuilder b = AreaEditsTest::disc_builder();
    // Chunk 400 lies past the grid chunks 0–323 yet is still a valid id, which lets the tests tell
    // "not on the grid" from "out of range".
    b.chunk(400, core::testing::walk_layer_chunk(core::testing::height_layer(-100)));
    return b;
  }
  // An ASSERT in a helper leaves the helper alone: the test is marked failed but runs on.
  void stage(const std::string& id, core::Bytes bytes) {
    // Held until the function returns, so staging happens under the lock.
    const state::EditLock edit = app.lock_edits();
    ASSERT_TRUE(project::stage_project_files(app, edit, {{id, std::move(bytes)}}, "editor"));
  }
};

TEST_F(KitViewsTest, SculptSaysWhereItWorks) {
  // Neither call nor fixture has a project open yet: 12 is asked to open one, while 400 gets the
  // grid reason, which takes precedence.
  auto views = kit_sculpt(app, {12, 400});
  ASSERT_TRUE(views) << views.error().message;
  ASSERT_EQ(views->size(), 2u);
  EXPECT_EQ((*views)[0].why, "Open or create a project to sculpt.");
  EXPECT_FALSE((*views)[0].editable);
  EXPECT_EQ((*views)[1].why, kSculptNotGrid);

  open_project();
  kit::Scene scene;
  scene.sculpt.emplace().points.assign(33 * 33, 0);
  // One non-zero point makes the stored map differ from a blank one, so the comparison below can't
  // pass on zeros alone.
  scene.sculpt->points[5] = 16;
  ASSERT_TRUE(kit::save_chunk_scene(project_folder(), 14, scene, disc_chunk(14)));
  views = kit_sculpt(app, {12, 400, 14});
  ASSERT_TRUE(views);
  EXPECT_TRUE((*views)[0].editable);
  EXPECT_EQ((*views)[0].points, std::nullopt);
  EXPECT_EQ((*views)[1].why, kSculptNotGrid);  // also with a project
  EXPECT_EQ((*views)[2].points, scene.sculpt->points);
  EXPECT_TRUE(kit_sculpt(app, {}).value().empty());

  // Chunk 12 is fine by itself; the bad id after it fails the whole call.
  auto refused = kit_sculpt(app, {12, 600});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "CHUNK_RANGE");
}

TEST_F(KitViewsTest, LandShowsTheChunkAsItWasBuilt) {
  auto views = kit_land(app, {12, 400});
  ASSERT_TRUE(views) << views.error().message;
  ASSERT_EQ(views->size(), 2u);
  const LandView& twelve = (*views)[0];
  EXPECT_EQ(twelve.why, "Open or create a project to paint land.");
  EXPECT_EQ(twelve.sea.size(), 32u * 32u);
  ASSERT_EQ(twelve.heights.size(), 16384u);
  EXPECT_EQ(twelve.heights[0], -100);
  EXPECT_EQ((*views)[1].why, kLandNotGrid);

  open_project();
  // With the project open the next reason shows, as chunk 12 has no sea and no stored map yet.
  EXPECT_EQ(kit_land(app, {12}).value()[0].why, "This chunk has no sea to paint land on.");
  // A stored land map keeps the chunk paintable, and the view reads the base.
  kit::Scene scene;
  // One tile for each of the 32 × 32 land tiles.
  scene.land.emplace().tiles.resize(1024);
  scene.land->tiles[3].material = 2;
  // Chunk 14's bytes are stored as chunk 12's base on purpose: if the view read chunk 12's own
  // file, heights[0] would still be -100.
  ASSERT_TRUE(kit::save_chunk_scene(project_folder(), 12, scene, disc_chunk(14)));
  const LandView stored = kit_land(app, {12}).value()[0];
  EXPECT_TRUE(stored.editable);
  EXPECT_EQ(stored.map, scene.land);
  EXPECT_EQ(stored.heights[0], -200);  // chunk 14's heights, kept as chunk 12's base

  auto refused = kit_land(app, {600});
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "CHUNK_RANGE");
}

TEST_F(KitViewsTest, GroundIsPaintedOnABlankNewArea) {
  // Not a new area: nothing is read.
  EXPECT_EQ(kit_ground(app, 100).value(), GroundView{});
  open_project();
  // No scene is stored for either chunk, so the view reads the staged files.
  stage("chunk/1400", cedit::encode_chunk(cedit::new_blank_chunk(1400)).value());
  stage("chunk/1401", edits::test::room_chunk_bytes());  // textured
  EXPECT_TRUE(kit_ground(app, 1400).value().paintable);
  EXPECT_FALSE(kit_ground(app, 1401).value().paintable);
  // Must be refused and not answered with the empty view that chunk 100 gets.
  auto refused = kit_ground(app, 3000);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "CHUNK_RANGE");
}

TEST_F(KitViewsTest, SwatchesArePngPictures) {
  auto png = kit_ground_swatches(app, cache);
  ASSERT_TRUE(png) << png.error().message;
  // A PNG signature is 8 bytes long, with the letters PNG from its second byte on, hence the
  // indexes below.
  ASSERT_GT(png->size(), 8u);
  EXPECT_EQ((*png)[1], 'P');
  EXPECT_EQ((*png)[2], 'N');
  app.set_disc({});
  auto refused = kit_ground_swatches(app, cache);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "NO_DISC");
}

// The lines of a chunk against the disc's: none for an untouched chunk, the
// differing bytes of a file that doesn't parse, and a scene's every part,
// each placement on its own line (also a new area's, which has no disc chunk).
TEST_F(KitViewsTest, ChunkChangesNameTheFileAndTheScene) {
  const auto labels = [&](std::uint32_t chunk) {
    auto got = world_chunk_changes(app, chunk);
    // EXPECT and not ASSERT, since ASSERT returns void and wouldn't compile in a lambda that
    // returns a vector. The value_or below lets a failed call end as an empty list.
    EXPECT_TRUE(got) << got.error().code << ": " << got.error().message;
    std::vector<std::string> out;
    for (const ChunkChange& c : got.value_or(std::vector<ChunkChange>{})) out.push_back(c.part + " | " + c.label + " | " + c.target);
    return out;
  };
  EXPECT_EQ(labels(12), std::vector<std::string>{});
  EXPECT_EQ(world_chunk_changes(app, 600).error().code, "CHUNK_RANGE");

  open_project();
  const core::Bytes retail = disc_chunk(12);
  // The staged file is all zeros and as long as the disc's, so the differing bytes are exactly the
  // disc's non-zero ones.
  const auto differing = static_cast<std::size_t>(std::ranges::count_if(retail, [](std::uint8_t b) { return b != 0; }));
  stage("chunk/12", core::Bytes(retail.size(), 0));
  EXPECT_EQ(labels(12), (std::vector<std::string>{fmt::format(
                            "file | Chunk file: {} bytes differ | 256,000 bytes long, saved in the project", differing)}));

  kit::Scene scene;
  // The numbers are column 3, row 4, one quarter turn and lift 8, which the label shows as "cell
  // 3, 4 · 90° · lifted 8".
  scene.placements = {{"p", "gone", 3, 4, 1, 8, std::nullopt}};
  // Piece 0 keeps its defaults and counts as moved; with the marks below the four split into 1
  // moved, 1 copied and 2 deleted.
  scene.pieces.resize(4);
  scene.pieces[1].copy = true;
  scene.pieces[2].remove = true;
  scene.pieces[3].remove = true;
  scene.cuts.resize(2);
  scene.ground.emplace().tiles.resize(1024);
  scene.sculpt.emplace().points.assign(33 * 33, 0);
  scene.sculpt->points[7] = -16;
  scene.land.emplace().tiles.resize(1024);
  // One tile is set by material and the next by level, so the expected 2 shows that either value
  // is enough.
  scene.land->tiles[3].material = 2;
  scene.land->tiles[4].level = 1;
  // Chunk 14's own file isn't staged, so no geometry or file line comes before the scene's.
  ASSERT_TRUE(kit::save_chunk_scene(project_folder(), 14, scene, disc_chunk(14)));
  // Hides the namespace alias of the same name, yet kit::Scene below still works, because lookup
  // before :: ignores variables.
  const std::string kit = "construction kit, saved in the project";
  EXPECT_EQ(labels(14), (std::vector<std::string>{
                            "placement | gone (missing) placed at cell 3, 4 · 90° · lifted 8 | chunk 14",
                            "pieces | Baked pieces: 1 moved, 1 copied, 2 deleted | " + kit,
                            "cuts | Cuts: 2 boxes | " + kit,
                            "ground | Ground painted | " + kit,
                            "sculpt | Ground sculpted: 1 point raised or lowered | " + kit,
                            "land | Land painted: 2 tiles | " + kit,
                        }));
  EXPECT_EQ(world_chunk_changes(app, 14).value()[0].placement, "p");

  // A new area: its scene alone.
  stage("chunk/1400", disc_chunk(14));
  kit::Scene area;
  // Turn and lift are 0, so the label ends after the cell.
  area.placements = {{"q", "gone", 0, 0, 0, 0, std::nullopt}};
  ASSERT_TRUE(kit::save_chunk_scene(project_folder(), 1400, area, disc_chunk(14)));
  EXPECT_EQ(labels(1400), (std::vector<std::string>{"placement | gone (missing) placed at cell 0, 0 | chunk 1400"}));

  // Comes last, since the calls above need the disc.
  app.set_disc(nullptr);
  EXPECT_EQ(world_chunk_changes(app, 12).error().code, "NO_DISC");
}

}  // namespace
}  // namespace tw::editor::commands
