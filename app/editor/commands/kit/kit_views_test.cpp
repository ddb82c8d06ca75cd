#include "editor/commands/kit/kit_views.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "editor/commands/common/area_edits_testing.hpp"
#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/kit/scene_store.hpp"

namespace tw::editor::commands {
namespace {

namespace kit = core::kit;
namespace cedit = core::edit;

const std::string kSculptNotGrid =
    "Sculpting shapes overworld chunks (0–323), whose edges meet their neighbours'. A new area has the Ground tool.";
const std::string kLandNotGrid =
    "Land is painted on overworld chunks (0–323), whose edges meet their neighbours'. A new area has the Ground tool.";

class KitViewsTest : public edits::test::AreaEditsTest {
 protected:
  core::testing::DiscBuilder disc_builder() override {
    core::testing::DiscBuilder b = AreaEditsTest::disc_builder();
    b.chunk(400, core::testing::walk_layer_chunk(core::testing::height_layer(-100)));
    return b;
  }
  void stage(const std::string& id, core::Bytes bytes) {
    const state::EditLock edit = app.lock_edits();
    ASSERT_TRUE(project::stage_project_files(app, edit, {{id, std::move(bytes)}}, "editor"));
  }
};

TEST_F(KitViewsTest, SculptSaysWhereItWorks) {
  auto views = kit_sculpt(app, {12, 400});
  ASSERT_TRUE(views) << views.error().message;
  ASSERT_EQ(views->size(), 2u);
  EXPECT_EQ((*views)[0].why, "Open or create a project to sculpt.");
  EXPECT_FALSE((*views)[0].editable);
  EXPECT_EQ((*views)[1].why, kSculptNotGrid);

  open_project();
  kit::Scene scene;
  scene.sculpt.emplace().points.assign(33 * 33, 0);
  scene.sculpt->points[5] = 16;
  ASSERT_TRUE(kit::save_chunk_scene(project_folder(), 14, scene, disc_chunk(14)));
  views = kit_sculpt(app, {12, 400, 14});
  ASSERT_TRUE(views);
  EXPECT_TRUE((*views)[0].editable);
  EXPECT_EQ((*views)[0].points, std::nullopt);
  EXPECT_EQ((*views)[1].why, kSculptNotGrid);  // also with a project
  EXPECT_EQ((*views)[2].points, scene.sculpt->points);
  EXPECT_TRUE(kit_sculpt(app, {}).value().empty());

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
  EXPECT_EQ(kit_land(app, {12}).value()[0].why, "This chunk has no sea to paint land on.");
  // A stored land map keeps the chunk paintable, and the view reads the base.
  kit::Scene scene;
  scene.land.emplace().tiles.resize(1024);
  scene.land->tiles[3].material = 2;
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
  stage("chunk/1400", cedit::encode_chunk(cedit::new_blank_chunk(1400)).value());
  stage("chunk/1401", edits::test::room_chunk_bytes());  // textured
  EXPECT_TRUE(kit_ground(app, 1400).value().paintable);
  EXPECT_FALSE(kit_ground(app, 1401).value().paintable);
  auto refused = kit_ground(app, 3000);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "CHUNK_RANGE");
}

TEST_F(KitViewsTest, SwatchesArePngPictures) {
  auto png = kit_ground_swatches(app, cache);
  ASSERT_TRUE(png) << png.error().message;
  ASSERT_GT(png->size(), 8u);
  EXPECT_EQ((*png)[1], 'P');
  EXPECT_EQ((*png)[2], 'N');
  app.set_disc({});
  auto refused = kit_ground_swatches(app, cache);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "NO_DISC");
}

}  // namespace
}  // namespace tw::editor::commands
