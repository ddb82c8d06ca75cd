#include "editor/commands/houses/house.hpp"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <string>

#include "editor/commands/common/command_calls_testing.hpp"
#include "editor/commands/common/area_edits_testing.hpp"
#include "editor/commands/houses/house_catalogue.hpp"
#include "editor/commands/common/house_testing.hpp"
#include "editor/commands/models/render3d.hpp"
#include "editor/commands/startup.hpp"
#include "editor/dispatch/test_link.hpp"
#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/house/builder.hpp"
#include "tw-core/house/checks.hpp"
#include "tw-core/kit/stock.hpp"
#include "tw-core/house/presets.hpp"
#include "tw-core/testing/chunk_meshes.hpp"
#include "tw-core/testing/yard_props.hpp"

namespace tw::editor::commands {
namespace {

namespace house = core::house;
using core::CommandError;

using HouseCommandsTest = test::HouseDiscTest;
using test::cottage;

TEST_F(HouseCommandsTest, CheckWithoutADiscListsTheProblemsOnly) {
  app.set_disc(nullptr);
  const HouseCheck sound = house_design_check(app, cache, cottage());
  EXPECT_TRUE(sound.problems.empty());
  EXPECT_FALSE(sound.cost);
  EXPECT_TRUE(sound.inside.empty());
  EXPECT_EQ(load_style_page(app, cottage()).error(), (CommandError{"NO_DISC", "No disc is open."}));

  house::HouseDesign off = cottage();
  off.wings[0].at = {15, 2};
  const HouseCheck refused = house_design_check(app, cache, off);
  ASSERT_EQ(refused.problems.size(), 1u);
  EXPECT_EQ(refused.problems[0].code, "WING_OFF_PLAN");
  EXPECT_FALSE(refused.cost);
}

TEST_F(HouseCommandsTest, CheckBuildsAndPricesTheHouse) {
  const HouseCheck check = house_design_check(app, cache, cottage());
  ASSERT_TRUE(check.problems.empty()) << check.problems[0].message;
  ASSERT_TRUE(check.cost);
  EXPECT_GT(check.cost->polygons, 0u);
  EXPECT_EQ(check.cost->house, check.cost->polygons);
  EXPECT_EQ(check.cost->w, 12u);
  EXPECT_EQ(check.cost->h, 8u);
  EXPECT_EQ(check.cost->cells, 96u - 2u);
  EXPECT_EQ(check.cost->height, 160 + 64 + 32);

  // The same build through the core the save and the tools use.
  auto built = check_and_build_design(app, cache, cottage());
  ASSERT_TRUE(built) << built.error().message;
  EXPECT_EQ(built->budget, *check.cost);
  EXPECT_EQ(built->prefab.name, "Cottage");
}

TEST_F(HouseCommandsTest, YardPropsComeFromTheDiscOnce) {
  house::HouseDesign d = cottage();
  d.yard = house::Yard{{1, 1}, {5, 4}, true, {}, {house::Patch{{1, 1}, 2}}, {}};
  // The pine twice and an item that is no yard prop: one prefab loaded.
  d.yard->props = {house::YardProp{"pine", {4, 4}, 0}, house::YardProp{"pine", {5, 13}, 0},
                   house::YardProp{"sofa", {6, 4}, 0}};
  auto stock = load_yard_props(app, cache, d);
  ASSERT_TRUE(stock) << stock.error().message;
  ASSERT_EQ(stock->props.size(), 1u);
  EXPECT_TRUE(stock->props.contains("pine"));
  ASSERT_TRUE(stock->vram);
  // Served from the cache the second time, equal to the first.
  auto again = load_stock_props(app, cache, "pine");
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, stock->props.at("pine"));

  d.yard->props.pop_back();
  const HouseCheck check = house_design_check(app, cache, d);
  ASSERT_TRUE(check.problems.empty()) << check.problems[0].message;
  ASSERT_TRUE(check.cost);
  EXPECT_GT(check.cost->yard, 0u);
  EXPECT_EQ(check.cost->w, 20u);
  EXPECT_EQ(check.cost->h, 16u);

  // Without a yard nothing is read.
  app.set_disc(nullptr);
  auto none = load_yard_props(app, cache, cottage());
  ASSERT_TRUE(none);
  EXPECT_TRUE(none->props.empty());
  EXPECT_FALSE(none->vram);
}

TEST_F(HouseCommandsTest, PagesComeFromTheDiscImageNotTheProject) {
  auto before = load_style_page(app, cottage());
  ASSERT_TRUE(before);
  // The project stages its own chunk 78 (a blank page of another slot's
  // palettes): the pages stay the disc's.
  testing::put_in_overlay(app, "chunk/78", core::edit::encode_chunk(core::edit::new_blank_chunk(1)).value());
  auto after = load_style_page(app, cottage());
  ASSERT_TRUE(after);
  EXPECT_EQ(after->village, before->village);
  EXPECT_EQ(after->style, before->style);
  EXPECT_TRUE(house_design_check(app, cache, cottage()).cost);
}

TEST_F(HouseCommandsTest, BuildFailuresBecomeProblems) {
  // The half-timber style's chunk isn't on this disc: the read's error is
  // one more problem, with no module and no cost.
  house::HouseDesign timber = cottage();
  timber.style = "timber-trisken";
  timber.colours = house::Colours{house::retail_paint("orange"), house::retail_paint("timber"),
                                  house::retail_paint("trisken")};
  const HouseCheck check = house_design_check(app, cache, timber);
  ASSERT_EQ(check.problems.size(), 1u);
  EXPECT_TRUE(check.problems[0].error);
  EXPECT_FALSE(check.problems[0].at);
  EXPECT_FALSE(check.cost);
  auto direct = load_style_page(app, timber);
  ASSERT_FALSE(direct);
  EXPECT_EQ(check.problems[0].code, direct.error().code);
  EXPECT_EQ(check.problems[0].message, direct.error().message);
}

TEST_F(HouseCommandsTest, PreviewGround) {
  // A footprint 12 cells wide and 8 deep stands on columns 58 to 69 and rows
  // 60 to 67; its ground is 9 by 8 squares, three modules beyond it.
  const auto ground = build_preview_ground(58, 60, 12, 8);
  ASSERT_EQ(ground.groups.size(), 8u);
  ASSERT_EQ(ground.vertices.size(), 10u * 9u);
  EXPECT_EQ(ground.vertices.front().x, -576);
  EXPECT_EQ(ground.vertices.front().z, -512);
  EXPECT_EQ(ground.vertices.back().x, 576);
  EXPECT_EQ(ground.vertices.back().z, 512);
  for (const auto& g : ground.groups) EXPECT_EQ(g.polygons.size(), 9u);
  EXPECT_EQ(ground.groups[0].polygons[0].colours[0], (core::edit::Rgb{84, 116, 70}));
  EXPECT_EQ(ground.groups[0].polygons[1].colours[0], (core::edit::Rgb{78, 108, 64}));
  EXPECT_EQ(ground.groups[0].polygons[0].flags(), 0x2802);
}

TEST_F(HouseCommandsTest, PreviewMeshOfABuiltHouse) {
  auto pages = load_style_page(app, cottage());
  ASSERT_TRUE(pages) << pages.error().message;
  auto stock = load_yard_props(app, cache, cottage());
  ASSERT_TRUE(stock) << stock.error().message;
  auto mesh = design_preview_job(cottage(), *pages, *stock);
  ASSERT_TRUE(mesh) << mesh.error().message;
  ASSERT_GE(mesh->size(), 4u);
  EXPECT_EQ(std::string(mesh->begin(), mesh->begin() + 4), "TW3D");
  // The cottage's 12 by 8 cells stand on columns 58 to 69, rows 60 to 67.
  auto built = check_and_build_design(app, cache, cottage());
  ASSERT_TRUE(built) << built.error().message;
  auto chunk = house_preview_chunk(built->prefab);
  ASSERT_TRUE(chunk) << chunk.error().message;
  EXPECT_EQ(chunk->vertices.front().x, 32 * 58 - 2432);
  EXPECT_EQ(chunk->vertices.front().z, 32 * 60 - 2432);

  // A design that doesn't build answers the build's own error.
  house::HouseDesign off = cottage();
  off.wings[0].at = {15, 2};
  EXPECT_EQ(design_preview_job(off, *pages, *stock).error(), check_and_build_design(app, cache, off).error());
}

TEST_F(HouseCommandsTest, CameraSceneOutsideIsCachedAndTraced) {
  // The cottage on columns 58 to 69 and rows 60 to 67, and 12 cells around it.
  auto scene = camera_sight_run(app, cache, cottage(), std::nullopt);
  ASSERT_TRUE(scene) << scene.error().code << ": " << scene.error().message;
  EXPECT_EQ((*scene)->bounds, (std::array<std::uint8_t, 4>{46, 48, 81, 79}));
  EXPECT_TRUE((*scene)->spans.empty());
  // The same design again finds the scene built before.
  auto again = camera_sight_run(app, cache, cottage(), std::nullopt);
  ASSERT_TRUE(again);
  EXPECT_EQ(again->get(), scene->get());
  const house::CameraSight sight = house::trace_camera_sight(**scene, {}, false, 0);
  EXPECT_GT(sight.cells, 0U);
  EXPECT_FALSE(sight.hidden.empty());
  ASSERT_EQ(sight.blockers.size(), 1U);
  EXPECT_EQ(sight.blockers[0].name, "the house");
}

TEST_F(HouseCommandsTest, ScratchChunkCentresTheHouse) {
  // The cottage's 12 by 8 cells stand on columns 58 to 69 and rows 60 to 67.
  auto scratch = house_scratch_chunk(app, cache, cottage(), 1328);
  ASSERT_TRUE(scratch) << scratch.error().code << ": " << scratch.error().message;
  EXPECT_EQ(scratch->col, 58);
  EXPECT_EQ(scratch->row, 60);
  const core::edit::ChunkModel ground = core::edit::new_flat_ground_chunk(1328);
  EXPECT_GT(scratch->chunk.vertices.size(), ground.vertices.size());
  EXPECT_EQ(scratch->house.prefab.name, "Cottage");
  EXPECT_TRUE(core::edit::encode_chunk(scratch->chunk));

  // A design with errors fails with the build's error; no disc comes first.
  house::HouseDesign off = cottage();
  off.wings[0].at = {15, 2};
  EXPECT_EQ(house_scratch_chunk(app, cache, off, 1328).error().code,
            check_and_build_design(app, cache, off).error().code);
  app.set_disc(nullptr);
  EXPECT_EQ(house_scratch_chunk(app, cache, off, 1328).error(), (CommandError{"NO_DISC", "No disc is open."}));
}

// Over the command handler, as the page calls them.
TEST_F(HouseCommandsTest, PageCalls) {
  auto editor = make_app({});
  state::AppState& page_state = *editor->states.find<state::AppState>();
  page_state.set_disc(disc);
  auto handler = make_command_handler(editor);
  auto call = [&](std::uint32_t, const char* command, std::string args) {
    return testing::call_command(handler, command, std::move(args));
  };
  using dispatch::testing::Answer;
  std::string design;
  house::write_house_design_json(cottage(), design);
  const Answer checked = call(1, "house_design_check", "{\"design\":" + design + "}");
  ASSERT_EQ(checked.kind, Answer::Kind::Resolve) << checked.text;
  EXPECT_NE(checked.text.find("\"cost\":{\"polygons\":"), std::string::npos) << checked.text;
  EXPECT_NE(checked.text.find("\"inside\":[]"), std::string::npos) << checked.text;

  const Answer previewed = call(2, "house_design_preview", "{\"design\":" + design + "}");
  ASSERT_EQ(previewed.kind, Answer::Kind::ResolveBytes) << previewed.text;
  ASSERT_GE(previewed.bytes.size(), 4u);
  EXPECT_EQ(std::string(previewed.bytes.begin(), previewed.bytes.begin() + 4), "TW3D");

  // A design that doesn't read is refused before the body runs.
  const Answer bad = call(3, "house_design_check", R"({"design":{"name":"H"}})");
  EXPECT_EQ(bad.kind, Answer::Kind::Reject);
  EXPECT_NE(bad.text.find("BAD_ARGUMENTS"), std::string::npos) << bad.text;
  EXPECT_NE(bad.text.find("design"), std::string::npos) << bad.text;
}

// The workbench's catalogues, pictures and room templates.
std::uint32_t png_u32(const core::Bytes& png, std::size_t at) {
  return std::uint32_t{png[at]} << 24 | std::uint32_t{png[at + 1]} << 16 | std::uint32_t{png[at + 2]} << 8 |
         std::uint32_t{png[at + 3]};
}

house::HouseDesign two_rooms() {
  house::HouseDesign d;
  d.name = "H";
  d.storeys = 1;
  d.wings = {house::Wing{{0, 0}, 4, house::Axis::X, std::nullopt}};
  d.walls = {house::WallSet{0, {1, 0}, house::Side::South, house::WallKind::Door}};
  d.inside = house::Inside{};
  for (std::uint8_t z = 0; z < 4; ++z) d.inside->walls.push_back(house::InnerWall{0, {4, z}, house::Axis::Z, false});
  return d;
}

TEST_F(HouseCommandsTest, WithoutADiscOnlyTheBuiltInListsAnswer) {
  app.set_disc(nullptr);
  const CommandError no_disc{"NO_DISC", "No disc is open."};
  EXPECT_EQ(house_styles(app).error(), no_disc);
  EXPECT_EQ(house_yard_props(app, cache).error(), no_disc);
  EXPECT_EQ(house_prop_preview(app, cache, "pine").error(), no_disc);
  EXPECT_EQ(house::build_house_presets().size(), 10u);
}

TEST_F(HouseCommandsTest, StylesAndYardPropsFailWholeOnAMissingChunk) {
  // Only the village chunk is on this disc: the second style's page and the
  // yard props cut from other chunks can't be read, and no partial list comes.
  auto styles = house_styles(app);
  ASSERT_FALSE(styles);
  auto direct = load_chunk_for_page(app, house::house_style_table()[1].chunk);
  ASSERT_FALSE(direct);
  EXPECT_EQ(styles.error(), direct.error());
  // The well, first of the yard props, stands nowhere in this village.
  EXPECT_EQ(house_yard_props(app, cache).error(),
            (CommandError{"PREFAB_EMPTY",
                          "The yard props are cut from the game's own chunks, and this disc has no well in chunk 78."}));
}

// A disc holding the source chunk of every yard prop, a box standing in
// each prop's cell; the hay cart's box reaches into the cells on either side.
class YardPropsDiscTest : public test::HouseDiscTest {
 protected:
  core::testing::DiscBuilder disc_builder() override {
    core::testing::DiscBuilder disc;
    core::testing::add_yard_prop_chunks(disc);
    return disc;
  }
};

TEST_F(YardPropsDiscTest, YardPropsListEveryPropWithItsSize) {
  auto props = house_yard_props(app, cache);
  ASSERT_TRUE(props) << props.error().code << ": " << props.error().message;
  ASSERT_EQ(props->size(), house::yard_prop_ids().size());
  for (std::size_t i = 0; i < props->size(); ++i) {
    const house::PropEntry& entry = (*props)[i];
    SCOPED_TRACE(entry.id);
    EXPECT_EQ(entry.id, house::yard_prop_ids()[i]) << "in the list's order";
    EXPECT_EQ(entry.name, core::kit::find_stock_item(entry.id)->name);
    auto prefab = load_stock_props(app, cache, entry.id);
    ASSERT_TRUE(prefab);
    EXPECT_EQ(entry.polygons, prefab->prims.size());
    EXPECT_GT(entry.polygons, 0u);
    EXPECT_EQ(entry.w, entry.id == "hay-cart" ? 3u : 1u);
    EXPECT_EQ(entry.h, 1u);
  }
  // The page's call answers the same list.
  auto editor = make_app({});
  editor->states.find<state::AppState>()->set_disc(disc);
  auto handler = make_command_handler(editor);
  const auto listed = testing::call_command(handler, "house_yard_props", "{}");
  ASSERT_EQ(listed.kind, dispatch::testing::Answer::Kind::Resolve) << listed.text;
  EXPECT_TRUE(listed.text.starts_with(R"([{"id":"well","name":"Well",)")) << listed.text.substr(0, 120);
}

// The same disc without the chunk the stone well is cut from.
class YardPropsMissingChunkTest : public test::HouseDiscTest {
 protected:
  void SetUp() override {
    HouseDiscTest::SetUp();
    core::testing::DiscBuilder builder;
    core::testing::add_yard_prop_chunks(builder, {280});
    disc = core::testing::open_built_disc(builder.build());
    app.set_disc(disc);
  }
};

TEST_F(YardPropsMissingChunkTest, YardPropsNameTheChunkThatCouldntBeRead) {
  auto props = house_yard_props(app, cache);
  ASSERT_FALSE(props);
  const auto direct = load_stock_props(app, cache, "stone-well");
  ASSERT_FALSE(direct);
  EXPECT_EQ(props.error().code, direct.error().code);
  EXPECT_EQ(props.error().message,
            "The yard props are cut from the game's own chunks, and this disc's chunk 280 couldn't be read.");
}

TEST_F(HouseCommandsTest, PropPreviewIsEightPixelsACell) {
  auto prefab = load_stock_props(app, cache, "pine");
  ASSERT_TRUE(prefab) << prefab.error().message;
  auto png = house_prop_preview(app, cache, "pine");
  ASSERT_TRUE(png) << png.error().message;
  ASSERT_GE(png->size(), 24u);
  EXPECT_EQ(png_u32(*png, 16), 8u * (prefab->area.c1 - prefab->area.c0 + 1));
  EXPECT_EQ(png_u32(*png, 20), 8u * (prefab->area.r1 - prefab->area.r0 + 1));
#ifdef TW_PNGCHECK
  const auto file = dir.path() / "pine.png";
  std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png->data()),
                                              static_cast<std::streamsize>(png->size()));
  EXPECT_EQ(std::system((std::string(TW_PNGCHECK) + " -q '" + file.string() + "'").c_str()), 0);
#endif
  EXPECT_EQ(house_prop_preview(app, cache, "no-such-item").error().code, "STOCK_UNKNOWN");
}

TEST_F(HouseCommandsTest, RoomTemplates) {
  const house::HouseDesign d = two_rooms();
  // The template is looked up before the room.
  EXPECT_EQ(house_room_template(d, 0, {9, 9}, "attic", {}).error(),
            (CommandError{"ROOM_TEMPLATE", "No template attic."}));
  EXPECT_EQ(house_room_template(d, 0, {9, 9}, "bedroom", {}).error(),
            (CommandError{"ROOM_UNKNOWN", "That room isn't in the design any more."}));
  auto filled = house_room_template(d, 0, {4, 0}, "bedroom", {300});
  ASSERT_TRUE(filled) << filled.error().message;
  ASSERT_EQ(filled->inside.rooms.size(), 1u);
  EXPECT_EQ(filled->inside.rooms[0].template_id, "bedroom");
  EXPECT_FALSE(filled->inside.furniture.empty());
}

TEST_F(HouseCommandsTest, CataloguePageCalls) {
  auto editor = make_app({});
  editor->states.find<state::AppState>()->set_disc(disc);
  auto handler = make_command_handler(editor);
  using dispatch::testing::Answer;
  const Answer presets = testing::call_command(handler, "house_presets", "{}");
  ASSERT_EQ(presets.kind, Answer::Kind::Resolve) << presets.text;
  EXPECT_TRUE(presets.text.starts_with("[{\"id\":\"")) << presets.text;
  const Answer preview = testing::call_command(handler, "house_prop_preview", R"({"id":"pine"})");
  ASSERT_EQ(preview.kind, Answer::Kind::ResolveBytes) << preview.text;
  std::string design;
  house::write_house_design_json(two_rooms(), design);
  const Answer filled = testing::call_command(
      handler, "house_room_template",
      "{\"design\":" + design + R"(,"storey":0,"key":[4,0],"template":"bedroom","flags":[300]})");
  ASSERT_EQ(filled.kind, Answer::Kind::Resolve) << filled.text;
  EXPECT_TRUE(filled.text.starts_with("{\"inside\":{")) << filled.text;
  EXPECT_NE(filled.text.find("\"left\":["), std::string::npos) << filled.text;
  const Answer styles = testing::call_command(handler, "house_styles", "{}");
  EXPECT_EQ(styles.kind, Answer::Kind::Reject) << styles.text;
}

}  // namespace
}  // namespace tw::editor::commands
