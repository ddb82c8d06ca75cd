/*
 * Exercises the house inside commands against small discs and projects built in memory or in temp
 * folders. One layer of fixtures builds the disc: the village chunk 78, its pack npc/7 and the
 * three page chunks, varied by flags that are read when the disc is built. A second layer adds a
 * project with a saved design, a prefab and a kit run, so a test can follow one house through
 * place, commit and place again. That cycle carries state only through the returned scene and
 * files, so a test must feed both back before the next run can see them. Lock, spot, resident and
 * smoke tests skip the cycle and write a built inside straight into a scratch view.
 */
#include "editor/commands/houses/house_inside.hpp"
#include "editor/commands/houses/house_library.hpp"

#include <fmt/format.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <memory>
#include <span>

#include "editor/commands/common/command_calls_testing.hpp"
#include "editor/commands/world/doors.hpp"
#include "editor/commands/common/area_edits_testing.hpp"
#include "editor/commands/startup.hpp"
#include "editor/dispatch/test_link.hpp"
#include "tw-core/container/pack_tables.hpp"
#include "tw-core/edit/area/chunk_ops.hpp"
#include "tw-core/edit/door/table2.hpp"
#include "tw-core/edit/text/pack_edits.hpp"
#include "tw-core/fs/read_file.hpp"
#include "tw-core/house/reports.hpp"
#include "tw-core/kit/prefab_store.hpp"
#include "tw-core/kit/stock.hpp"
#include "tw-core/layout/registry.hpp"
#include "tw-core/script/printer.hpp"
#include "tw-core/kit/scene_store.hpp"
#include "tw-core/testing/boot_maps.hpp"
#include "tw-core/testing/chunk_meshes.hpp"
#include "tw-core/testing/chunks.hpp"
#include "tw-core/testing/interior_chunks.hpp"
#include "tw-core/testing/pack_builder.hpp"
#include "tw-core/testing/release_images.hpp"
#include "tw-core/testing/temp_dir.hpp"

namespace tw::editor::commands {
namespace {

using dispatch::testing::Answer;

// Runs commands through a handler with no disc set, for those that need only a design. The app
// lives behind the handler; tests here see just the text of its answers.
class HouseInsideCommands : public ::testing::Test {
 protected:
  void SetUp() override {
    // Both variables are set before the app is made, so whatever it looks up under the home or
    // data folder lands in this test's temp directory. The last argument 1 replaces a value that
    // is already there.
    setenv("HOME", temp.path().c_str(), 1);
    setenv("XDG_DATA_HOME", (temp.path() / "data").c_str(), 1);
    handler = make_command_handler(make_app({}));
  }
  // The answer's text; a refusal as "ERR " and its JSON.
  std::string call(const std::string& command, std::string args) {
    const Answer a = testing::call_command(handler, command, std::move(args));
    return (a.kind == Answer::Kind::Resolve ? "" : "ERR ") + a.text;
  }
  // Declared before the handler because members are destroyed in reverse order: the handler goes
  // first, while the folder its app was given still exists.
  core::testing::TempDir temp;
  shell::CommandHandler handler;
};

// The smallest design with an inside: one storey, one wing two modules long, a door on the south
// side of module (0, 0). It is raw JSON, so tests splice it unquoted into command arguments; the
// stamp test parses it by itself.
constexpr const char* kDesign =
    R"({"name":"H","storeys":1,"wings":[{"at":[0,0],"length":2,"along":"x"}],)"
    R"("walls":[{"storey":0,"at":[0,0],"side":"south","kind":"door"}],"inside":{"scale":150}})";

TEST_F(HouseInsideCommands, CatalogueAndTemplates) {
  EXPECT_EQ(call("house_inside_catalogue", "{}"), core::house::write_inside_catalogue_json());

  // The object is left open on purpose. Each call appends a tail that names the template and
  // brings the closing brace, so an argument string without a tail isn't valid JSON.
  const std::string args = std::string(R"({"design":)") + kDesign + R"(,"storey":0,"key":[0,0],"flags":[26])";
  const std::string bedroom = call("house_room_template", args + R"(,"template":"bedroom"})");
  // Searching backwards from position 0 can match only at the very start, so this asks whether the
  // answer begins with ERR and ignores the letters further in.
  ASSERT_EQ(bedroom.rfind("ERR", 0), std::string::npos) << bedroom;
  EXPECT_NE(bedroom.find(R"("item":"bed-quilt")"), std::string::npos) << bedroom;
  EXPECT_NE(bedroom.find(R"("left":)"), std::string::npos);

  const struct {
    const char* tail;
    const char* code;
    const char* message;
  } refusals[] = {
      {R"(,"template":"attic"})", "ROOM_TEMPLATE", "No template attic."},
      {R"(,"template":"bedroom"})", "ROOM_UNKNOWN", "That room isn't in the design any more."},
  };
  // The cases share the tail but not the room. The ROOM_UNKNOWN case swaps in key [9,9], which the
  // two-module wing doesn't reach, with a template that is known, so only the room can be refused.
  for (const auto& r : refusals) {
    const std::string a = std::string(r.code) == "ROOM_UNKNOWN"
                              ? std::string(R"({"design":)") + kDesign + R"(,"storey":0,"key":[9,9],"flags":[])" + r.tail
                              : args + r.tail;
    const std::string answer = call("house_room_template", a);
    EXPECT_NE(answer.find(r.code), std::string::npos) << answer;
    EXPECT_NE(answer.find(r.message), std::string::npos) << answer;
  }
}

namespace house = core::house;
using core::CommandError;

// A chunk whose texture page is a 4-bit page at (x, y) of `rows` rows with
// a CLUT block of rows 480 to 511, as the interior finishes are cut from.
core::Bytes interior_chunk(std::uint32_t id, std::uint16_t x, std::uint16_t y, std::uint16_t rows) {
  // The page goes into the model before encoding, so the result is a complete chunk file the disc
  // builder can take as it is. Apart from the page it is a blank chunk: that is why stock pieces
  // can't be cut from it.
  core::edit::ChunkModel model = core::edit::new_blank_chunk(id);
  core::testing::set_interior_page(model, x, y, rows);
  return core::edit::encode_chunk(model).value();
}

// The village chunk 78 the house itself is built from and, unless left
// out, the three interior chunks (no furniture stands on them).
class InsideBuildTest : public edits::test::AreaEditsTest {
 protected:
  // Builds from the flags as they stand at the moment of the call. A derived fixture therefore
  // sets them before the base SetUp, and a test that changes one and calls this again gets a
  // second, different disc while the fixture's own stays as it was.
  core::testing::DiscBuilder disc_builder() override {
    core::testing::ChunkMeshBuilder b(78);
    b.ground(b.group());
    core::edit::ChunkModel village = b.take();
    // Walled: no floor on the walk cells 14 to 19 by 10 to 16, where the
    // placed house stands, behind its front door.
    village.heights = walled ? core::testing::height_layer(-100, 14, 10, 20, 17, 0) : core::testing::height_layer(-100);
    core::testing::DiscBuilder disc;
    disc.chunk(78, core::edit::encode_chunk(village).value());
    // npc/7 serves the village.
    core::Bytes ovr2(core::container::kChunkPackTableOffset + 8, 0);
    // One table entry of two little-endian 16-bit numbers, the chunk and then the pack that serves
    // it. The buffer is zeroed and four bytes longer than the entry. Without the entry the house
    // would have no pack to hold its doors.
    core::store_u16le(ovr2.data() + core::container::kChunkPackTableOffset, 78);
    core::store_u16le(ovr2.data() + core::container::kChunkPackTableOffset + 2, 7);
    // Lonely: nobody a lock's director could copy.
    core::testing::PackSpec village_pack = core::testing::people_spec(78, lonely ? 0 : 3);
    // Smoky: three chimney smokes of the village's own.
    for (int i = 0; smoky && i < 3; ++i) village_pack.actors.push_back({.home = 78, .d = 0x0500, .program = 0, .ladder = 0});
    // The pack is built last because the lonely and smoky flags shape its spec first. npc/7 on
    // this disc is also what the door tests later compare against to find what the project added.
    disc.file("ovr/2", ovr2).file("npc/7", core::testing::build_npc_pack(village_pack).bytes);
    if (with_pages) {
      // The three pages sit at different places, as the pages test checks for chunk 324. Only that
      // chunk's height follows page_rows, which is enough to tell two discs apart by what was read
      // from them.
      disc.chunk(324, interior_chunk(324, 640, 0, page_rows)).chunk(327, interior_chunk(327, 832, 256, 256));
      disc.chunk(330, interior_chunk(330, 768, 0, 256));
    }
    return disc;
  }
  // The image file at dir/image.bin, written anew.
  std::filesystem::path written_disc(const core::testing::DiscBuilder& builder) {
    // The name is the same for each call, so a second call overwrites the first image at the same
    // path. The cache tests depend on that to put another image where a known one was.
    return builder.build().write(dir.path(), "image").bin;
  }
  bool with_pages = true;
  std::uint16_t page_rows = 256;  // of chunk 324's page
  bool walled = false;
  bool smoky = false;
  bool lonely = false;
};

class InsideBuildWithoutPagesTest : public InsideBuildTest {
 protected:
  void SetUp() override {
    with_pages = false;
    InsideBuildTest::SetUp();
  }
};

// `disc` as though its open had hashed it and found the checksum of `like`:
// to a cache, the image `like` is.
state::DiscHandle with_checksum_of(const state::DiscHandle& disc, const state::DiscHandle& like) {
  // Copies the open disc and changes the copy only, so the handle passed in keeps its own
  // fingerprint. The bytes still come from `disc`: if a load returns what `like` holds, it was
  // answered by a cache and not read.
  core::fs::OpenDisc same = *disc;
  same.fingerprint = like->fingerprint;
  return std::make_shared<const core::fs::OpenDisc>(std::move(same));
}

// The design most tests share: a wing of four modules, a front door on the south side of module
// (1, 0), a 6 by 4 yard and a stair from storey 0. `cellar` counts only with `inside`; without an
// inside the cellar is left out as well. Other tests repeat the door's module and side by hand, so
// moving it here means changing them too.
house::HouseDesign two_storeys(bool cellar, bool inside = true) {
  std::string json =
      R"({"name":"H","storeys":2,"wings":[{"at":[0,0],"length":4,"along":"x"}],)"
      R"("walls":[{"storey":0,"at":[1,0],"side":"south","kind":"door"}],"yard":{"at":[0,0],"size":[6,4]})";
  if (inside) {
    json += R"(,"inside":{"stairs":[{"storey":0,"at":[5,2],"rises":"east"})";
    if (cellar) {
      // This piece starts with the bracket that closes the stairs array opened above; the other
      // branch closes it alone. Exactly one of them must run or the JSON doesn't parse.
      json += R"(],"cellar":{"outline":[[4,0,1,1]],"hatch":{"at":[4,0],"side":"east"}})";
    } else {
      json += "]";
    }
    json += "}";
  }
  json += "}";
  auto design = house::parse_house_design_json(json);
  EXPECT_TRUE(design) << json;
  // A failed parse is recorded as a test failure and an empty design is returned, so the caller
  // goes on without dereferencing an error.
  return design ? *design : house::HouseDesign{};
}

// The interior chunks hold every piece of the furniture stock.
class InsideStockTest : public InsideBuildTest {
 protected:
  // Builds on the plain disc through a qualified call. The same qualified call in a test gives the
  // disc without the pieces, which is how the props test gets its bare disc.
  core::testing::DiscBuilder disc_builder() override {
    core::testing::DiscBuilder disc = InsideBuildTest::disc_builder();
    core::testing::add_interior_chunks(disc);
    return disc;
  }
};

// The expected ids are worked out from the stock catalogue with the same two conditions the shelf
// promises, category and footprint. The final comparison is of ordered lists, so a piece out of
// catalogue order fails as much as a missing one.
TEST_F(InsideStockTest, TheShelfCutsEveryInteriorsPieceFromItsRoomOrCell) {
  auto shelf = house_interiors(app, cache);
  ASSERT_TRUE(shelf) << shelf.error().code << ": " << shelf.error().message;
  std::vector<std::string> want, got;
  for (const core::kit::StockItem& item : core::kit::stock_catalogue()) {
    if (item.category == core::kit::kStockInteriors && house::furniture_footprint(item.id)) want.push_back(item.id);
  }
  // Pins the number as well, since both lists would agree if the catalogue lost a piece. Adding or
  // removing an Interiors piece with a footprint means changing this count.
  EXPECT_EQ(want.size(), 28u);
  for (const house::PropEntry& entry : *shelf) {
    got.push_back(entry.id);
    const auto size = house::furniture_footprint(entry.id);
    ASSERT_TRUE(size) << entry.id;
    EXPECT_EQ(std::pair(entry.w, entry.h), std::pair(std::uint32_t{size->cols}, std::uint32_t{size->rows})) << entry.id;
    EXPECT_GT(entry.polygons, 0u) << entry.id;
  }
  EXPECT_EQ(got, want);
}

// Preview areas follow a storey's place in the house, counted from the lowest, not its number.
// With a cellar, storey -1 gets 1328 and the ground floor 1329; without one the ground floor
// itself gets 1328.
TEST_F(InsideBuildTest, BuildsEveryStoreyAtThePreviewAreas) {
  for (const bool cellar : {true, false}) {
    const house::HouseDesign design = two_storeys(cellar);
    const house::StoreyAreas areas = house::placeholder_storey_areas(design);
    auto built = build_design_inside(app, cache, design, areas);
    ASSERT_TRUE(built) << built.error().code << " " << built.error().message;
    std::vector<std::pair<int, std::uint32_t>> got;
    for (const auto& s : built->storeys) got.emplace_back(s.storey, s.area);
    if (cellar) {
      EXPECT_EQ(got, (std::vector<std::pair<int, std::uint32_t>>{{-1, 1328}, {0, 1329}, {1, 1330}}));
    } else {
      EXPECT_EQ(got, (std::vector<std::pair<int, std::uint32_t>>{{0, 1328}, {1, 1329}}));
    }
  }
}

// Takes the page cache through its cases: same disc, another unhashed disc, the same hashed image,
// a forged checksum, and a new image at an old path. The steps build on what the cache holds from
// the step before, so their order matters.
TEST_F(InsideBuildTest, PagesAreTheDiscsAndKeptPerImage) {
  auto pages = load_interior_pages(app);
  ASSERT_TRUE(pages) << pages.error().message;
  ASSERT_EQ(pages->size(), 3u);
  const core::container::Tim& first = pages->at(324);
  // The rectangle counts 16-bit words of video memory while the width counts pixels. At 4 bits a
  // pixel one word holds four, so 64 words make the 256 pixels checked next.
  EXPECT_EQ(first.image, (core::container::TimRect{640, 0, 64, 256}));
  EXPECT_EQ(first.width, 256u);
  EXPECT_EQ(first.bpp, 4);
  EXPECT_TRUE(first.has_clut);
  EXPECT_EQ(first.clut_rect, (core::container::TimRect{0, 480, 256, 32}));
  // Each colour entry takes two bytes: 256 across and 32 rows down give 16384 bytes. Entry 2
  // therefore starts at byte 4, where the next two checks look.
  ASSERT_EQ(first.clut.size(), std::size_t{256} * 32 * 2);
  EXPECT_EQ(first.clut[4], 0x03);  // entry 2 is 0x8003, little-endian
  EXPECT_EQ(first.clut[5], 0x80);
  auto again = load_interior_pages(app);
  ASSERT_TRUE(again);
  EXPECT_EQ(*again, *pages);

  // Another disc opened from the same path, unhashed as this one was, has
  // pages of its own.
  page_rows = 128;
  const state::DiscHandle shorter = core::testing::open_built_disc(disc_builder().build());
  // Equal paths are the point of this step. A cache that knew discs by path alone would hand out
  // the 256-row page here, and the check after it wants 128 rows.
  ASSERT_EQ(shorter->image.path(), disc->image.path());
  app.set_disc(shorter);
  auto own = load_interior_pages(app);
  ASSERT_TRUE(own) << own.error().message;
  EXPECT_EQ(own->at(324).image, (core::container::TimRect{640, 0, 64, 128}));

  // Hashed opens of an image file: the same image opened again is served
  // what was read (a disc carrying its checksum over other bytes shows it);
  // another image put at the same path reads its own.
  page_rows = 256;
  const std::filesystem::path file = written_disc(disc_builder());
  const state::DiscHandle hashed = core::testing::open_disc_file(file, true);
  app.set_disc(hashed);
  EXPECT_EQ(load_interior_pages(app).value(), *pages);
  app.set_disc(core::testing::open_disc_file(file, true));
  EXPECT_EQ(load_interior_pages(app).value(), *pages);
  // The disc set here holds a 128-row page under the checksum of the 256-row image. Getting the
  // 256-row pages back shows that the checksum decided and nothing was read.
  app.set_disc(with_checksum_of(shorter, hashed));
  EXPECT_EQ(load_interior_pages(app).value(), *pages);
  page_rows = 128;
  // Written over the same file, now with 128 rows. The new open hashes the new bytes, so its
  // checksum differs from the kept one and the pages are read afresh.
  ASSERT_EQ(written_disc(disc_builder()), file);
  app.set_disc(core::testing::open_disc_file(file, true));
  EXPECT_EQ(load_interior_pages(app).value(), *own);
  // Only the disc read last is kept: the first image's checksum now reads.
  app.set_disc(with_checksum_of(shorter, hashed));
  // The same forged disc as before, but now the answer is its own 128-row page. The load just
  // above replaced the kept entry, so the first image's checksum finds nothing and the disc is
  // read.
  EXPECT_EQ(load_interior_pages(app).value(), *own);
}

// The props counterpart of the pages test, with one difference: the other disc has no such piece
// at all. A stale cache would show up as a successful load, so the checks accept an error or a
// different result, but not equal props.
TEST_F(InsideStockTest, PropsAreTheDiscsAndKeptPerImage) {
  const std::string piece = "bed-quilt";
  ASSERT_TRUE(house::furniture_footprint(piece));
  auto props = load_stock_props(app, cache, piece);
  ASSERT_TRUE(props) << props.error().code << ": " << props.error().message;
  EXPECT_FALSE(props->prims.empty());
  EXPECT_EQ(load_stock_props(app, cache, piece).value(), *props);

  // Another disc opened from the same path, without the interiors' pieces,
  // is cut from and has none of them.
  const state::DiscHandle bare = core::testing::open_built_disc(InsideBuildTest::disc_builder().build());
  ASSERT_EQ(bare->image.path(), disc->image.path());
  app.set_disc(bare);
  auto own = load_stock_props(app, cache, piece);
  // Passes when the load fails and also when it succeeds with something else. Only the first
  // disc's props coming back is a failure, because that would mean they were kept across discs.
  ASSERT_FALSE(own && *own == *props);

  // Hashed opens, as with the pages.
  const std::filesystem::path file = written_disc(disc_builder());
  const state::DiscHandle hashed = core::testing::open_disc_file(file, true);
  app.set_disc(hashed);
  EXPECT_EQ(load_stock_props(app, cache, piece).value(), *props);
  app.set_disc(with_checksum_of(bare, hashed));
  EXPECT_EQ(load_stock_props(app, cache, piece).value(), *props);
  ASSERT_EQ(written_disc(InsideBuildTest::disc_builder()), file);
  app.set_disc(core::testing::open_disc_file(file, true));
  auto rewritten = load_stock_props(app, cache, piece);
  EXPECT_FALSE(rewritten && *rewritten == *props);
}

// The missing textures pass through three layers: the load fails, the build returns that error
// unchanged, and the check turns it into a warning. Blocking at the last step would keep a user
// from saving a design just because of the disc that is open.
TEST_F(InsideBuildWithoutPagesTest, AMissingPageFailsTheBuildAndTheCheckWarnsWithoutBlockingTheSave) {
  auto pages = load_interior_pages(app);
  ASSERT_FALSE(pages);
  const house::HouseDesign design = two_storeys(false);
  auto built = build_design_inside(app, cache, design, house::placeholder_storey_areas(design));
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error(), pages.error());

  const HouseCheck check = house_design_check(app, cache, design);
  EXPECT_TRUE(check.inside.empty()) << core::json::to_text(check);
  ASSERT_FALSE(check.problems.empty()) << core::json::to_text(check);
  // A warning, not an error: the design is a plan and saves without the disc's textures.
  const house::HouseProblem warned{
      false, pages.error().code,
      "The disc lacks the textures of the inside finishes, so the inside can't be previewed (" +
          pages.error().message + ")",
      std::nullopt};
  // The expected warning starts with false, the error flag that the next line reads on each
  // problem. It must be the last entry, so a problem appended after it would break this check.
  EXPECT_EQ(check.problems.back(), warned);
  for (const auto& p : check.problems) EXPECT_FALSE(p.error) << p.code << " " << p.message;
  EXPECT_TRUE(check.cost);
  // And it saves, inside and all.
  open_project();
  // Neither drawing is made: both callbacks return nothing. The save has to succeed without them,
  // so the test shows that only the design decides.
  const KitTools tools{.plan = [](const core::kit::Prefab&, std::uint32_t) { return std::optional<core::Bytes>(); },
                       .view = [](const core::kit::Prefab&, std::uint32_t) { return std::optional<core::Bytes>(); },
                       .cut_stock = {}};
  // No id is passed, so the design is saved as a new one and its id has to be taken from the
  // result for the load below. The rebuild test further down passes \"h\" instead to write over a
  // design that exists.
  auto saved = save_house_design(app, cache, std::nullopt, design, tools);
  ASSERT_TRUE(saved) << saved.error().code << ": " << saved.error().message;
  auto kept = load_saved_house_design(project_folder(), saved->design.id);
  ASSERT_TRUE(kept) << kept.error().message;
  EXPECT_EQ(kept->inside, design.inside);

  // Without an inside the check neither builds nor complains.
  const HouseCheck plain = house_design_check(app, cache, two_storeys(false, false));
  EXPECT_TRUE(plain.inside.empty());
  EXPECT_TRUE(plain.problems.empty());
  EXPECT_TRUE(plain.cost);
}

TEST_F(InsideBuildTest, TheCheckListsEveryBuiltStorey) {
  const HouseCheck check = house_design_check(app, cache, two_storeys(true));
  for (const auto& p : check.problems) EXPECT_FALSE(p.error) << p.code << " " << p.message;
  ASSERT_EQ(check.inside.size(), 3u);
  for (std::size_t i = 0; i < 3; ++i) {
    // The list runs from the lowest storey up, so index 0 is the cellar, storey -1, index 1 the
    // ground floor and index 2 the upper floor.
    EXPECT_EQ(check.inside[i].storey, static_cast<int>(i) - 1);
    EXPECT_GT(check.inside[i].polygons, 0u);
    EXPECT_GT(check.inside[i].mesh, 0u);
    EXPECT_LE(check.inside[i].mesh, kHouseMeshBudget);
    // The budget is written out here and again in the JSON text below, besides the constant used
    // above. A change to the budget has to be made in both places.
    EXPECT_EQ(check.inside[i].mesh_budget, 174080u);
  }
  const std::string json = core::json::to_text(check);
  EXPECT_NE(json.find(R"("inside":[{"storey":-1,"polygons":)"), std::string::npos) << json;
  EXPECT_NE(json.find(R"("meshBudget":174080})"), std::string::npos) << json;
}

// Separates the two ways a piece can fail: no footprint, so it is skipped by the loading and
// reported by the storey builder, or a footprint but nothing to cut on this disc.
TEST_F(InsideBuildTest, FurnitureWithoutAFootprintIsNotLoadedAndStockIsLoadedOnce) {
  house::HouseDesign design = two_storeys(false);
  // "well" is a yard piece: no footprint, so the driver loads nothing for
  // it and the storey builder says it is missing.
  design.inside->furniture.push_back(house::Furniture{0, "well", {4, 4}, 0, std::nullopt, false});
  auto built = build_design_inside(app, cache, design, house::placeholder_storey_areas(design));
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().code, "FURNITURE_MISSING") << built.error().message;
  // An Interiors piece is loaded from its chunk, which holds no rooms here:
  // the load's error is the build's, however often the piece is used.
  for (int i = 0; i < 10; ++i) design.inside->furniture.push_back(house::Furniture{0, "chest", {4, 4}, 0, std::nullopt, false});
  // The well is still in the design, yet the error is now the chest's. Props are loaded before the
  // storeys are built, so a failed load is reported before the builder can miss the well.
  built = build_design_inside(app, cache, design, house::placeholder_storey_areas(design));
  ASSERT_FALSE(built);
  EXPECT_EQ(built.error().code, "STOCK_EMPTY") << built.error().message;

  auto shelf = house_interiors(app, cache);
  ASSERT_FALSE(shelf);
  EXPECT_EQ(shelf.error().code, "STOCK_EMPTY") << shelf.error().message;
}

// Over the command handler, as the House workbench calls them.
TEST_F(InsideBuildTest, PreviewCalls) {
  auto editor = make_app({});
  // The disc is set directly on the app state behind the handler. Commands called through the
  // handler then read this test's disc, though no command opened it.
  editor->states.find<state::AppState>()->set_disc(disc);
  auto handler = make_command_handler(editor);
  std::string design;
  house::write_house_design_json(two_storeys(false), design);
  std::string bare;
  house::write_house_design_json(two_storeys(false, false), bare);
  // The design goes in as an object, not as a quoted string, because it is already JSON text.
  // Calling by storey number lets the refusals below reuse the lambda with storeys the house
  // lacks.
  const auto call = [&](const std::string& d, int storey) {
    return testing::call_command(handler, "house_inside_preview",
                                 "{\"design\":" + d + ",\"storey\":" + std::to_string(storey) + "}");
  };
  const Answer mesh = call(design, 1);
  ASSERT_EQ(mesh.kind, Answer::Kind::ResolveBytes) << mesh.text;
  ASSERT_GE(mesh.bytes.size(), 4u);
  // The first four bytes are the mesh format's mark. Checking them, with the size tested
  // beforehand, shows that a mesh came back and not text sent as bytes.
  EXPECT_EQ(std::string(mesh.bytes.begin(), mesh.bytes.begin() + 4), "TW3D");
  const struct {
    const std::string* design;
    int storey;
    const char* code;
    const char* message;
  } refusals[] = {
      {&design, 5, "INSIDE_STOREY", "The house has no such storey."},
      {&design, -1, "INSIDE_STOREY", "The house has no such storey."},
      {&bare, 0, "INSIDE_NONE", "The design has no inside."},
  };
  // This house has storeys 0 and 1, so 5 lies above it and -1 is a cellar it doesn't have. The
  // third case has no inside at all and gets its own code, although storey 0 exists in the house.
  for (const auto& r : refusals) {
    const Answer a = call(*r.design, r.storey);
    EXPECT_NE(a.kind, Answer::Kind::ResolveBytes);
    EXPECT_NE(a.text.find(r.code), std::string::npos) << a.text;
    EXPECT_NE(a.text.find(r.message), std::string::npos) << a.text;
  }
  const Answer shelf = testing::call_command(handler, "house_interiors", "{}");
  EXPECT_NE(shelf.text.find("STOCK_EMPTY"), std::string::npos) << shelf.text;
}

TEST_F(InsideBuildTest, FinishSwatches) {
  // Every finish is cut from one of the three interior areas on this disc.
  for (const house::InsideFinish& f : house::inside_finishes()) {
    auto png = house_finish_preview(app, f.id);
    ASSERT_TRUE(png) << f.id << ": " << png.error().message;
    ASSERT_GE(png->size(), 8u);
    // A PNG file starts with the byte 0x89 and then these three letters, hence the offset of one.
    EXPECT_EQ(std::string(png->begin() + 1, png->begin() + 4), "PNG") << f.id;
#if defined(TW_PNGCHECK)
    // Built only where a checker program is configured. It reads the swatch from a file and its
    // exit code is the verdict, which covers the whole stream and not just the signature tested
    // above.
    const std::filesystem::path file = dir.path() / (f.id + ".png");
    std::ofstream(file, std::ios::binary).write(reinterpret_cast<const char*>(png->data()),
                                                static_cast<std::streamsize>(png->size()));
    const std::string command = std::string(TW_PNGCHECK) + " -q \"" + file.string() + "\"";
    EXPECT_EQ(std::system(command.c_str()), 0) << f.id;
#endif
  }
  EXPECT_EQ(house_finish_preview(app, "marble").error(), (CommandError{"ROOM_FINISH", "No finish marble."}));
  app.set_disc(nullptr);
  // Asked with a known finish, so the missing disc is the only thing that can be wrong. The
  // unknown finish was tried while a disc was still set, for the same reason.
  EXPECT_EQ(house_finish_preview(app, "planks").error(), (CommandError{"NO_DISC", "No disc is open."}));
}

TEST_F(InsideBuildWithoutPagesTest, AFinishWithoutItsAreaGivesTheReadError) {
  auto png = house_finish_preview(app, "planks");
  ASSERT_FALSE(png);
  // The expected error is made by reading the missing chunk here, so the test follows the reader's
  // wording and shows that the preview passes it on unchanged.
  EXPECT_EQ(png.error(), core::fs::read_disc_file(*disc, "chunk/324").error());
}

// Python's own hash of the bytes with the hash seed 0: SipHash-1-3 under
// the zero key, as a signed 64-bit number.
std::uint64_t python_bytes_hash(const core::Bytes& bytes) {
  std::string hex;
  for (const std::uint8_t b : bytes) hex += fmt::format("{:02x}", b);
  // The bytes travel as hex digits, so nothing in them needs quoting for the shell. The remainder
  // by 2^64 turns Python's signed result into the unsigned one compared with: -1, for example,
  // becomes 18446744073709551615.
  const std::string command =
      "PYTHONHASHSEED=0 python3 -c 'import sys; print(hash(bytes.fromhex(sys.argv[1])) % (1 << 64))' " + hex;
  std::unique_ptr<FILE, decltype(&pclose)> pipe(popen(command.c_str(), "r"), &pclose);
  // Without a pipe, or without a line of output below, the answer is 0. The stamp then doesn't
  // match and the test fails, so a machine that runs this needs python3.
  if (!pipe) return 0;
  char line[64] = {};
  if (!std::fgets(line, sizeof line, pipe.get())) return 0;
  return std::stoull(line);
}

TEST(InsideStamp, IsPythonsHashOfTheDesignAndThePlacement) {
  auto design = house::parse_house_design_json(kDesign);
  ASSERT_TRUE(design);
  std::string text;
  house::write_house_design_json(*design, text);
  core::kit::ScenePlacement placed{.id = "p1", .prefab = "house-h", .col = 7, .row = 200, .rot = 3, .lift = -2, .ground = std::nullopt};
  core::Bytes bytes(text.begin(), text.end());
  // The tail of the hashed bytes for this placement: the separator 0xFF, column 7, row 200,
  // rotation 3, then the lift. -2 as a 16-bit number is 0xFFFE, stored low byte first as 0xFE,
  // 0xFF.
  for (const std::uint8_t b : {0xFF, 7, 200, 3, 0xFE, 0xFF}) bytes.push_back(b);
  EXPECT_EQ(inside_stamp(*design, placed), python_bytes_hash(bytes));

  // Moving, turning, lifting and editing each change it.
  const std::uint64_t stamp = inside_stamp(*design, placed);
  auto moved = placed;
  moved.col = 8;
  auto turned = placed;
  turned.rot = 0;
  auto lifted = placed;
  // 254 is 0x00FE and shares its low byte with -2, which is 0xFFFE. The two lifts differ only in
  // the high byte, so a stamp that hashed one byte of the lift would be the same for both.
  lifted.lift = 254;
  auto edited = *design;
  edited.name = "H2";
  for (const std::uint64_t other : {inside_stamp(*design, moved), inside_stamp(*design, turned),
                                    inside_stamp(*design, lifted), inside_stamp(edited, placed)}) {
    EXPECT_NE(other, stamp);
  }
  EXPECT_EQ(inside_stamp(*design, placed), stamp);
}

// Each case gives the ids already taken and what the storeys should get. In the first, 1400 and
// 1402 are taken, so the two storeys get 1401 and 1403. A kept id is in `taken` as well, which
// must not stop its own storey from having it.
TEST(InsideAreas, StoreysTakeTheLowestFreeIdsAndKeepTheirOwn) {
  constexpr std::uint32_t F = 1400;
  struct Case {
    const char* what;
    std::vector<std::int8_t> storeys;
    house::StoreyAreas old;
    std::set<std::uint32_t> taken;
    house::StoreyAreas want;
    // Last in the struct so that most cases can leave it out and start at 1400. Only the case for
    // the last id sets it, to show that 2499 itself may still be given.
    std::uint32_t first = F;
  };
  const Case cases[] = {
      {"gaps are filled", {0, 1}, {}, {F, F + 2}, {{0, F + 1}, {1, F + 3}}},
      {"a new cellar keeps the floors", {-1, 0, 1}, {{0, F}, {1, F + 1}}, {F, F + 1}, {{-1, F + 2}, {0, F}, {1, F + 1}}},
      {"a lost floor frees nothing here", {0}, {{0, F + 5}, {1, F + 6}}, {F + 5, F + 6}, {{0, F + 5}}},
      {"the last id", {0}, {}, {}, {{0, kLastInsideArea}}, kLastInsideArea},
  };
  for (const Case& c : cases) {
    std::set<std::uint32_t> taken = c.taken;
    auto areas = take_storey_areas(c.storeys, c.old, taken, c.first);
    ASSERT_TRUE(areas) << c.what;
    EXPECT_EQ(*areas, c.want) << c.what;
    // The set is changed by the call: ids handed out must be in it afterwards, or the next house
    // of the same run could be given them again.
    for (const auto& [storey, area] : *areas) EXPECT_TRUE(taken.contains(area)) << c.what;
  }
  std::set<std::uint32_t> full;
  // The loop includes 2499, so the range has no free id left. One id short and the call would
  // succeed.
  for (std::uint32_t id = F; id <= kLastInsideArea; ++id) full.insert(id);
  const auto none = take_storey_areas({0}, {}, full, F);
  ASSERT_FALSE(none);
  EXPECT_EQ(none.error().code, "AREA_FULL");
  EXPECT_EQ(none.error().message, "Every new-area id is taken: the house has nowhere for its inside.");
}

TEST(InsideAreas, EveryScenesRecordsCountAndTheRunsSceneStandsForItsOwn) {
  core::testing::TempDir project;
  const auto scene_with = [](std::string id, std::uint32_t area) {
    core::kit::Scene scene;
    scene.placements.push_back(core::kit::ScenePlacement{.id = id, .prefab = "house-h", .col = 0, .row = 0, .rot = 0, .lift = 0, .ground = std::nullopt});
    // The record maps storey 0 to the area and carries a stamp of 1, which plays no part in
    // collecting ids.
    scene.insides[id] = core::kit::InsideRec{{{0, area}}, 1};
    return scene;
  };
  const core::Bytes base(256000, 0);
  ASSERT_TRUE(core::kit::save_chunk_scene(project.path(), 10, scene_with("a", 1400), base));
  ASSERT_TRUE(core::kit::save_chunk_scene(project.path(), 11, scene_with("b", 1401), base));
  // A lock made on its own, without an app. The function asks for the lock as proof that the
  // caller holds it, so the test needs a real one to pass.
  state::NamedMutex<state::EditSlot> slot{"edit lock"};
  const auto edit = slot.lock();
  // Chunk 11 is stored with area 1401 but passed with 1405. The result has 1405 and lacks 1401, so
  // the stored scene of the run's own chunk isn't counted; chunk 10's 1400 comes from its file.
  auto taken = recorded_inside_areas(edit, project.path(), 11, scene_with("c", 1405));
  ASSERT_TRUE(taken);
  EXPECT_EQ(*taken, (std::set<std::uint32_t>{1400, 1405}));

  // A stored scene that doesn't read can't be counted past.
  std::ofstream(core::kit::chunk_scene_paths(project.path(), 10).scene) << "{";
  EXPECT_FALSE(recorded_inside_areas(edit, project.path(), 11, {}));
}

// A project whose prefab house-h places the saved design h.
class PlaceInsideTest : public InsideBuildTest {
 protected:
  // The design is written before the prefab that names it, and the run comes last because it
  // copies the village from the disc the base SetUp made. The links are by id: placement p1 to
  // prefab house-h, and that prefab to design h.
  void SetUp() override {
    InsideBuildTest::SetUp();
    open_project();
    save_design(two_storeys(false));
    std::filesystem::create_directories(core::kit::prefabs_folder(project_folder()));
    prefab.name = "H";
    prefab.design = "h";
    prefab.heights.resize(1);  // the one cell of its area
    std::ofstream(core::kit::prefabs_folder(project_folder()) / "house-h.json") << core::kit::write_prefab_json(prefab);
    run.chunk = 78;
    run.bytes = disc_chunk(78);  // as the run leaves the village
    run.scene.placements.push_back(
        core::kit::ScenePlacement{.id = "p1", .prefab = "house-h", .col = 10, .row = 10, .rot = 0, .lift = 0, .ground = std::nullopt});
  }
  // Replaces the one design the prefab points to. Nothing else is told: the next place() notices
  // the edit because the stamp it computes differs from the one in the scene.
  void save_design(const house::HouseDesign& design) {
    std::filesystem::create_directories(project_folder() / "houses");
    std::string text;
    house::write_house_design_json(design, text);
    std::ofstream(project_folder() / "houses" / "h.json") << text;
  }
  void TearDown() override {
    // The hook is shared by the whole process. Left in place it would build insides in the kit
    // runs of later tests that don't expect them.
    set_kit_interiors_hook({});
    InsideBuildTest::TearDown();
  }
  // The kit run builds the insides of what it places, as the editor's does.
  void use_inside_hook() {
    set_kit_interiors_hook(&place_house_inside);
  }
  // Holds the edit lock for this one call and stages nothing: the files come back in the result. A
  // test that already holds the lock calls place_house_inside itself.
  core::CommandResult<KitInteriors> place() {
    auto edit = app.lock_edits();
    return place_house_inside(app, edit, cache, *disc, 78, run);
  }
  // Stages what a run wrote, as the kit run does.
  void commit(const KitInteriors& out) {
    auto edit = app.lock_edits();
    ASSERT_TRUE(project::stage_project_files(app, edit, out.files, "editor"));
  }
  // The doors the project adds to npc/7 once `out` is staged.
  std::vector<core::edit::door::DoorEdit> added_doors(const KitInteriors& out) {
    // Starts from the project's pack and takes the run's own if the run wrote one, which makes the
    // answer what the project would hold after a commit. Comparing with the disc's npc/7 leaves
    // just the added doors.
    core::Bytes pack = current("npc/7");
    const auto given = std::ranges::find(out.files, "npc/7", &project::FileBytes::id);
    if (given != out.files.end()) pack = given->bytes;
    auto doors = core::edit::door::diff_door_edits(core::fs::read_disc_file(*disc, "npc/7").value(), pack);
    if (!doors) return {};  // a pack the editor didn't write has none added
    return doors.value_or(std::vector<core::edit::door::DoorEdit>{});
  }
  // The first door `view`'s npc/7 adds, and the outer end of the house's
  // front door as it is built.
  std::pair<core::trigger::TriggerRecord, core::edit::DoorEnd> front_door_of(state::AppState& view) {
    auto doors = core::edit::door::diff_door_edits(core::fs::read_disc_file(*disc, "npc/7").value(),
                                                   view.read_file_overlay_first(*disc, "npc/7").value());
    EXPECT_TRUE(doors && !doors->empty());
    // If no door was added, the failure is recorded above and an empty record stands in, so
    // callers can still compare fields without reading past the end.
    const core::trigger::TriggerRecord first = doors && !doors->empty() ? doors->front().record : core::trigger::TriggerRecord{};
    return {first, house_door_in_chunk(78, two_storeys(false), prefab, run.scene.placements[0], house::Module{1, 0},
                                       house::Side::South)};
  }
  static std::vector<std::string> file_ids(const KitInteriors& out) {
    std::vector<std::string> ids;
    for (const auto& f : out.files) ids.push_back(f.id);
    return ids;
  }
  core::kit::ChunkRun run;
  core::kit::Prefab prefab;
};

// Follows one house through its life: placed, run again unchanged, moved, losing a floor, and
// removed. Each step takes the scene, and where doors must be replaced the files, from the step
// before.
TEST_F(PlaceInsideTest, WritesEachStoreyOnceKeepsItsIdsAndClearsWhatIsGone) {
  const std::uint32_t F = app.first_new_area_id();
  const auto a = std::to_string(F), b = std::to_string(F + 1);
  // The zone of the house's music, both storeys and the village's pack
  // with the doors.
  const std::vector<std::string> written = {"sys/9", "sys/10", "chunk/" + a, "chunk/" + b, "npc/7"};
  auto first = place();
  ASSERT_TRUE(first) << first.error().message;
  ASSERT_EQ(first->insides.size(), 1u);
  EXPECT_EQ(first->insides[0].areas, (std::vector<std::uint32_t>{F, F + 1}));
  EXPECT_EQ(first->insides[0].design, "h");
  EXPECT_EQ(first->insides[0].doors, 4u);  // the front door's pair and the stair's
  EXPECT_EQ(first->insides[0].problems, std::vector<std::string>{});
  EXPECT_EQ(file_ids(*first), written);
  EXPECT_EQ(added_doors(*first).size(), 4u);
  ASSERT_TRUE(first->scene);
  const core::kit::InsideRec rec = first->scene->insides.at("p1");
  EXPECT_EQ(rec.areas, (house::StoreyAreas{{0, F}, {1, F + 1}}));
  EXPECT_EQ(rec.key, inside_stamp(two_storeys(false), run.scene.placements[0]));
  // Nothing reached the project: the run stages what it is given.
  EXPECT_TRUE(staged("chunk/" + a).empty());

  // Unchanged: nothing written, no report, the scene left as it is.
  run.scene = *first->scene;
  auto again = place();
  ASSERT_TRUE(again);
  EXPECT_TRUE(again->insides.empty());
  EXPECT_TRUE(again->files.empty());
  EXPECT_FALSE(again->scene);

  // Moved one column: the same ids, written again, the old doors replaced.
  commit(*first);
  run.scene.placements[0].col = 11;
  auto moved = place();
  ASSERT_TRUE(moved);
  EXPECT_EQ(moved->scene->insides.at("p1").areas, rec.areas);
  EXPECT_NE(moved->scene->insides.at("p1").key, rec.key);
  EXPECT_EQ(moved->insides[0].doors, 4u);
  const std::vector<core::edit::door::DoorEdit> doors = added_doors(*moved);
  ASSERT_EQ(doors.size(), 4u);
  const core::edit::DoorEnd outside = house_door_in_chunk(78, two_storeys(false), prefab, run.scene.placements[0],
                                                          house::Module{1, 0}, house::Side::South);
  EXPECT_EQ(doors[0].chunk, 78);
  EXPECT_EQ(doors[0].record.x, outside.x);
  // A module is four cells of 32 units. The door is in module 1, whose middle is 4 + 2 = 6 cells
  // from the plot's corner; with the house in column 11 that gives 17 * 32 - 2048 = -1504.
  EXPECT_EQ(doors[0].record.x, (11 + 6) * 32 - 2048);  // one column on
  EXPECT_EQ(doors[0].record.to, F);
  // The house tune's word on the doors that lead in and on the stair's; none inside the front door.
  std::vector<std::uint16_t> words;
  for (const auto& d : doors) words.push_back(d.record.flags);
  // In order: into the house, out of it, and the stair's two ways. A word that names a tune is
  // 0x200 plus its number, here 1. The way out carries 0.
  EXPECT_EQ(words, (std::vector<std::uint16_t>{0x201, 0, 0x201, 0x201}));

  // The upper floor removed: its area goes back to the disc's bytes and the
  // stair's doors go; the ground floor is written again.
  commit(*moved);
  run.scene = *moved->scene;
  house::HouseDesign one = two_storeys(false);
  // The stair has to go along with the storey it led to, or the design would keep a stair with
  // nowhere to arrive.
  one.storeys = 1;
  one.inside->stairs.clear();
  save_design(one);
  auto lower = place();
  ASSERT_TRUE(lower) << lower.error().message;
  EXPECT_EQ(lower->scene->insides.at("p1").areas, (house::StoreyAreas{{0, F}}));
  EXPECT_EQ(lower->insides[0].doors, 2u);
  EXPECT_EQ(added_doors(*lower).size(), 2u);
  const auto ids = file_ids(*lower);
  ASSERT_FALSE(ids.empty());
  EXPECT_EQ(ids.front(), "npc/7");  // the stair's doors out first
  EXPECT_NE(std::ranges::find(ids, "chunk/" + b), ids.end());
  const auto upper = std::ranges::find(lower->files, "chunk/" + b, &project::FileBytes::id);
  ASSERT_NE(upper, lower->files.end());
  // Two results are right: the file is dropped from the project, or it is given the disc's own
  // bytes. Either way the area reads as it does on the disc.
  EXPECT_TRUE(upper->drop || upper->bytes == disc_chunk(F + 1));

  // The house gone from the scene: a removed report and every area cleared.
  commit(*lower);
  run.scene = *lower->scene;
  run.scene.placements.clear();
  auto gone = place();
  ASSERT_TRUE(gone);
  ASSERT_EQ(gone->insides.size(), 1u);
  EXPECT_TRUE(gone->insides[0].removed);
  EXPECT_EQ(gone->insides[0].design, "");
  // In a removed report the count is of doors taken out: the front door's pair, the only one left
  // after the stair went.
  EXPECT_EQ(gone->insides[0].doors, 2u);
  EXPECT_TRUE(gone->scene->insides.empty());
  EXPECT_EQ(file_ids(*gone), (std::vector<std::string>{"npc/7", "chunk/" + a}));
  EXPECT_TRUE(added_doors(*gone).empty());
}

// Chunk 79's scene records the first and third free ids, so the house gets the second and fourth.
// Then the same scene records the whole range, and the run fails instead of sharing an id.
TEST_F(PlaceInsideTest, IdsOtherScenesRecordAreTakenAndAFullRangeFails) {
  const std::uint32_t F = app.first_new_area_id();
  core::kit::Scene other;
  other.insides["q"] = core::kit::InsideRec{{{0, F}, {1, F + 2}}, 5};
  const core::Bytes base(256000, 0);
  ASSERT_TRUE(core::kit::save_chunk_scene(project_folder(), 79, other, base));
  auto placed = place();
  ASSERT_TRUE(placed) << placed.error().message;
  EXPECT_EQ(placed->insides.at(0).areas, (std::vector<std::uint32_t>{F + 1, F + 3}));

  std::map<std::string, core::kit::InsideRec> many;
  for (std::uint32_t id = F; id <= kLastInsideArea; ++id) many["q" + std::to_string(id)] = core::kit::InsideRec{{{0, id}}, 1};
  other.insides = many;
  ASSERT_TRUE(core::kit::save_chunk_scene(project_folder(), 79, other, base));
  auto full = place();
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().code, "AREA_FULL");
}

// An unreadable scene hides which ids it holds, so the first run, which needs two new ones, must
// fail. With no placements and no earlier insides there is nothing to number, and the same broken
// file does no harm.
TEST_F(PlaceInsideTest, ABrokenSceneElsewhereStopsOnlyARunThatNeedsNewIds) {
  std::filesystem::create_directories(core::kit::chunk_scene_paths(project_folder(), 79).scene.parent_path());
  std::ofstream(core::kit::chunk_scene_paths(project_folder(), 79).scene) << "{";
  EXPECT_FALSE(place());
  run.scene.placements.clear();
  auto bare = place();
  ASSERT_TRUE(bare) << bare.error().message;
  EXPECT_TRUE(bare->insides.empty());
}

// Goes through the kit run with the hook installed, where the chunk and the inside share one
// staging. The failure comes first, so the success after it also shows that nothing was left
// behind.
TEST_F(PlaceInsideTest, TheKitRunStagesTheInsideWithTheChunkOrNothingAtAll) {
  use_inside_hook();
  const std::uint32_t F = app.first_new_area_id();
  core::kit::SceneOverrides changes;
  changes.placements = run.scene.placements;

  // Every id taken: the run fails and stages nothing, not even the chunk.
  core::kit::Scene other;
  for (std::uint32_t id = F; id <= kLastInsideArea; ++id) {
    other.insides["q" + std::to_string(id)] = core::kit::InsideRec{{{0, id}}, 1};
  }
  const core::Bytes base(256000, 0);
  ASSERT_TRUE(core::kit::save_chunk_scene(project_folder(), 79, other, base));
  // Taken just before the failing run. Equal text afterwards means no file was staged, the village
  // chunk included.
  const std::string before = manifest_text();
  auto full = stage_chunk_kit(app, cache, 78, changes);
  ASSERT_FALSE(full);
  EXPECT_EQ(full.error().code, "AREA_FULL") << full.error().message;
  EXPECT_EQ(manifest_text(), before);
  EXPECT_FALSE(core::kit::chunk_scene_exists(project_folder(), 78));

  // Chunk 79's scene was the only thing holding the ids. With it gone the same call succeeds and
  // starts from the first new id.
  core::kit::remove_chunk_scene(project_folder(), 79);
  auto staged = stage_chunk_kit(app, cache, 78, changes);
  ASSERT_TRUE(staged) << staged.error().message;
  ASSERT_EQ(staged->insides.size(), 1u);
  EXPECT_EQ(staged->insides[0].areas, (std::vector<std::uint32_t>{F, F + 1}));
  const std::string manifest = manifest_text();
  for (const std::uint32_t area : {78u, F, F + 1}) {
    EXPECT_NE(manifest.find("chunk/" + std::to_string(area)), std::string::npos) << area;
  }
  auto scene = core::kit::load_chunk_scene(project_folder(), 78);
  ASSERT_TRUE(scene && *scene);
  EXPECT_EQ((*scene)->scene.insides.at("p1").areas, (house::StoreyAreas{{0, F}, {1, F + 1}}));
}

TEST_F(PlaceInsideTest, TheKitCommandWritesTheStoreysAsNewAreasInItsOneStaging) {
  const std::uint32_t F = app.first_new_area_id();
  // The client is a separate editor made from this app, with a state of its own. What the command
  // stages is therefore looked up in the client's state and not in the fixture's.
  const testing::PageClient client = testing::page_client_from(app);
  const auto a = testing::call_command(
      client.handler, "edits_chunk_kit",
      R"({"chunk":78,"placements":[{"id":"p1","prefab":"house-h","col":10,"row":10,"rot":0}],"heights":[],"zones":[]})");
  ASSERT_EQ(a.kind, dispatch::testing::Answer::Kind::Resolve) << a.text;
  // The doubled braces are literal ones for the formatter; the single pairs take the two area ids.
  // The text stops after the door count, so fields that follow it may change freely.
  EXPECT_NE(a.text.find(fmt::format(R"("insides":[{{"placement":"p1","design":"h","areas":[{},{}],"doors":4,)", F,
                                    F + 1)),
            std::string::npos)
      << a.text;
  EXPECT_NE(a.text.find(R"("problems":[])"), std::string::npos) << a.text;
  // One staging: the village, its pack with the doors, the zone and both storeys.
  for (const std::string& id : {std::string("chunk/78"), std::string("npc/7"), std::string("sys/9"),
                                "chunk/" + std::to_string(F), "chunk/" + std::to_string(F + 1)}) {
    EXPECT_TRUE(client.state->overlay_lookup(id)) << id;
  }
  auto scene = core::kit::load_chunk_scene(project_folder(), 78);
  ASSERT_TRUE(scene && *scene);
  EXPECT_EQ((*scene)->scene.insides.at("p1").areas, (house::StoreyAreas{{0, F}, {1, F + 1}}));

  // Run again unchanged: the inside is left alone.
  const auto again = testing::call_command(client.handler, "edits_chunk_pieces", R"({"chunk":78,"pieces":[]})");
  ASSERT_EQ(again.kind, dispatch::testing::Answer::Kind::Resolve) << again.text;
  EXPECT_NE(again.text.find(R"("insides":[])"), std::string::npos) << again.text;
}

TEST(InsideMusic, AnInsideTunePlaysElseTheHouseTune) {
  const struct {
    std::optional<std::uint8_t> music;
    std::uint16_t want;
  } cases[] = {{std::nullopt, 1}, {57, 1}, {0, 1}, {61, 1}, {60, 60}, {12, 12}};
  // 57 and 61 are refused on either side of 60, which plays, so the allowed tunes aren't one plain
  // upper limit. No choice and 0 both give the house tune.
  for (const auto& c : cases) {
    house::HouseDesign design = two_storeys(false);
    design.inside->music = c.music;
    EXPECT_EQ(inside_music(design), c.want) << (c.music ? int{*c.music} : -1);
  }
}

TEST(HouseDoorInChunk, TheSideOfTheModuleTurnedAndPlaced) {
  house::HouseDesign design = two_storeys(false);  // a 6 x 4 plot at (0, 0)
  core::kit::Prefab prefab;
  // The corners are inclusive: 0 to 23 is 24 cells and 0 to 15 is 16, the 6 by 4 plot at four
  // cells a module. Turning needs these sizes, so they have to agree with the design's yard.
  prefab.area = {0, 0, 23, 15};  // W 24, H 16
  const core::kit::ScenePlacement at{.id = "p", .prefab = "h", .col = 10, .row = 20, .rot = 0, .lift = 0, .ground = std::nullopt};
  const auto end = [&](house::Side side, std::uint8_t rot) {
    core::kit::ScenePlacement p = at;
    p.rot = rot;
    return house_door_in_chunk(78, design, prefab, p, house::Module{0, 0}, side);
  };
  // The door point lies half a cell, 16 units, outside the side. North of module 0 it is 4 * 32 +
  // 16 = 144 units along z and 2 cells along x; at column 10, row 20 that gives (-1664, -1264).
  // Turned once, x becomes 16 * 32 - 144 = 368 units from the corner, so -1360. Facings go up by 2
  // a side and wrap at 8.
  const struct {
    house::Side side;
    std::uint8_t rot;
    core::edit::DoorEnd want;
  } cases[] = {
      // ((col + 2) · 32 − 2048, (row + 4.5) · 32 − 2048)
      {house::Side::North, 0, {78, (10 + 2) * 32 - 2048, (20 * 32 + 144) - 2048, 0}},
      {house::Side::East, 0, {78, (10 * 32 + 144) - 2048, (20 + 2) * 32 - 2048, 2}},
      {house::Side::South, 0, {78, (10 + 2) * 32 - 2048, (20 * 32 - 16) - 2048, 4}},
      {house::Side::West, 0, {78, (10 * 32 - 16) - 2048, (20 + 2) * 32 - 2048, 6}},
      // Turned once: (H − z, x), facing 0 − 2 → 6.
      {house::Side::North, 1, {78, (10 * 32 + (16 * 32 - 144)) - 2048, (20 + 2) * 32 - 2048, 6}},
      {house::Side::North, 2, {78, (10 + 22) * 32 - 2048, (20 * 32 + (16 * 32 - 144)) - 2048, 4}},
  };
  for (const auto& c : cases) {
    EXPECT_EQ(end(c.side, c.rot), c.want) << static_cast<int>(c.side) << " rot " << int{c.rot};
  }
}

// The two-storey house, its front door locked on flag 0x30 when `locked`,
// built into areas 1400 and 1401 (then changed by `change`) and written in a
// scratch view of the project.
struct HouseWrite {
  core::edit::InsideReport report;
  // Holds what was written; the app the test started from is left unchanged. It stays null when
  // the build fails, so tests assert it before reading from it.
  std::unique_ptr<state::AppState> view;
};
// The inside is built from the app and then changed, and only after that is the view captured and
// written to. `change` can thus add spots, residents or remove doors that the design doesn't have,
// without furniture on the disc.
HouseWrite write_test_house(state::AppState& app, world::WorldCache& cache, const core::kit::ScenePlacement& placed,
                            const core::kit::Prefab& prefab, bool locked,
                            const std::function<void(house::BuiltInside&)>& change = {}) {
  house::HouseDesign design = two_storeys(false);
  if (locked) {
    design.inside->locks.push_back(
        house::Lock{house::LockedDoor{house::FrontDoor{{1, 0}, house::Side::South}}, 0x30, std::nullopt});
  }
  const house::StoreyAreas areas{{0, 1400}, {1, 1401}};
  HouseWrite out;
  auto built = build_design_inside(app, cache, design, areas);
  EXPECT_TRUE(built) << built.error().message;
  if (!built) return out;
  if (change) change(*built);
  out.view = app.capture_game_view({});
  const auto edit = out.view->lock_edits();
  // A cache of its own keeps what is read through the scratch view apart from the one the build
  // used.
  world::WorldCache view_cache;
  auto written = write_inside_areas(*out.view, edit, view_cache, 78, placed, prefab, design, areas, *built, out.report);
  EXPECT_TRUE(written) << written.error().message;
  return out;
}
HouseWrite write_locked_house(state::AppState& app, world::WorldCache& cache, const core::kit::ScenePlacement& placed,
                              const core::kit::Prefab& prefab,
                              const std::function<void(house::BuiltInside&)>& change = {}) {
  return write_test_house(app, cache, placed, prefab, true, change);
}

// The ground-floor cell the front door leads into.
std::pair<std::uint8_t, std::uint8_t> cell_inside_front_door(const house::BuiltInside& built) {
  // Relies on the front door being the first in the list; std::get throws if another kind of door
  // is there. Tests that remove the front door don't call this.
  const auto& front = std::get<house::InsideFrontDoor>(built.doors.at(0).value);
  const core::world::WalkPoint in = door_arrival(DoorPlace::from(front.inside));
  // Chunk coordinates start at -2048 and a cell is 32 units, the reverse of the sum used for
  // placing doors: -1504 gives (544) / 32 = cell 17.
  return {static_cast<std::uint8_t>((in.x + 2048) / 32), static_cast<std::uint8_t>((in.z + 2048) / 32)};
}

// Four spots go in and three are made. The two chests differ only in their last number, and one of
// them is refused and becomes the single problem. The bed is made, but with a note, because this
// disc's table doesn't name area 1400.
TEST_F(PlaceInsideTest, SpotsStandInTheirAreasAndABedWithoutAnAreaEntryWakesOutside) {
  // Beside the front door's way in, on the ground floor.
  const auto spots = [](house::BuiltInside& built) {
    const auto [col, row] = cell_inside_front_door(built);
    built.spots = {
        {"pot", house::Action{house::ExamineAction{"It's a pot."}}, 1400, 0, col, row},
        {"bed-quilt", house::Action{house::RestAction{house::Side::South}}, 1400, 2048, col, row},
        {"chest", house::Action{house::ChestAction{5, 0x1A}}, 1400, 0, col, row},
        {"chest", house::Action{house::ChestAction{5, 0}}, 1400, 0, col, row},
    };
  };
  const HouseWrite w = write_test_house(app, cache, run.scene.placements[0], prefab, false, spots);
  ASSERT_TRUE(w.view);
  const core::edit::InsideReport& report = w.report;
  state::AppState* view = w.view.get();
  EXPECT_EQ(report.doors, 4u);
  EXPECT_EQ(report.spots, 3u);
  ASSERT_EQ(report.problems.size(), 1u);
  EXPECT_EQ(report.problems[0].rfind("The chest: ", 0), 0u) << report.problems[0];
  ASSERT_EQ(report.notes.size(), 1u);
  EXPECT_EQ(report.notes[0].rfind("The bed-quilt wakes the Knight outside the front door:", 0), 0u) << report.notes[0];
  // Every storey plays the zone of the house tune, and nothing reached the project.
  auto storey = core::edit::parse_chunk(view->read_file_overlay_first(*disc, "chunk/1400").value());
  ASSERT_TRUE(storey);
  EXPECT_TRUE(std::ranges::all_of(storey->zones, [&](std::uint8_t z) { return z == storey->zones.front(); }));
  // The zones were read through the view. The project itself must have neither the storey nor the
  // changed pack.
  EXPECT_TRUE(staged("chunk/1400").empty());
  EXPECT_TRUE(staged("npc/7").empty());
}

// The base names area 1400 in its area pack table (with npc/7): a game
// that rests or saves in it comes back to the house.
class PlaceInsideAreaTableTest : public PlaceInsideTest {
 protected:
  core::testing::DiscBuilder disc_builder() override {
    core::testing::DiscBuilder disc = PlaceInsideTest::disc_builder();
    core::testing::with_boot_map(disc, area_table());
    return disc;
  }
  // The layout is registered before the base SetUp, so it is known by the time the fixture's disc
  // is in use. It is worked out from a disc built here just for that, with the same table as the
  // real one.
  void SetUp() override {
    core::testing::place_tables_by_builtin_layouts();
    core::layout::register_exe_layout(core::testing::boot_map_layout(disc_builder().build(), area_table()));
    PlaceInsideTest::SetUp();
  }
  static core::testing::BootMapSpec area_table() {
    core::testing::BootMapSpec spec;
    // One entry: area 1400, the ground floor of the house the write helper builds, with pack 7.
    spec.named = {{1400, 7}};
    return spec;
  }
};

TEST_F(PlaceInsideAreaTableTest, ABedInAnAreaTheTableNamesWakesInFrontOfItselfWithoutANote) {
  const auto bed = [](house::BuiltInside& built) {
    const auto [col, row] = cell_inside_front_door(built);
    built.spots = {{"bed-quilt", house::Action{house::RestAction{house::Side::South}}, 1400, 0, col, row}};
  };
  const HouseWrite w = write_test_house(app, cache, run.scene.placements[0], prefab, false, bed);
  ASSERT_TRUE(w.view);
  const core::edit::InsideReport& report = w.report;
  EXPECT_EQ(report.spots, 1u);
  EXPECT_EQ(report.problems, std::vector<std::string>{});
  EXPECT_EQ(report.notes, std::vector<std::string>{});
  // The bed's rest brings the Knight back inside, in its own area.
  auto layers = core::edit::text::diff_pack_edits(core::fs::read_disc_file(*disc, "npc/7").value(),
                                                  w.view->read_file_overlay_first(*disc, "npc/7").value());
  ASSERT_TRUE(layers) << layers.error().message;
  // A bed is an added actor marked as a spot. It is found by that mark, since other actors could
  // have been added to the pack as well.
  const auto spot = std::ranges::find(layers->added_actors, true, &core::npc::AddedActor::spot);
  ASSERT_NE(spot, layers->added_actors.end());
  EXPECT_EQ(spot->chunk, 1400);
  ASSERT_TRUE(spot->program);
  const std::string source = core::script::print_program_source(*spot->program, std::nullopt, {});
  // The space after the number ends it, so a longer id that begins with 1400 wouldn't match.
  EXPECT_NE(source.find("inn chunk/1400 "), std::string::npos) << source;
}

// The village here has floor all round the doorway, so the lock's hiding place can't be found. The
// house is still written with its four doors, and each thing that failed has one problem. Of the
// two residents only the one from npc/7 can be made.
TEST_F(PlaceInsideTest, ALockInFrontOfOpenGroundLeavesTheDoorUnlockedAndResidentsMoveIn) {
  const auto people = [](house::BuiltInside& built) {
    const auto& front = std::get<house::InsideFrontDoor>(built.doors.at(0).value);
    const core::world::WalkPoint in = door_arrival(DoorPlace::from(front.inside));
    built.residents = {
        {"Hob", "Hello.", {}, 0, 1400, in.x, in.z, 0, 0, 7, 2},
        {"", "Hi.", {}, 1, 1400, in.x, in.z, 0, 1536, 9, 0},  // npc/9 isn't on the disc
    };
  };
  const HouseWrite w = write_locked_house(app, cache, run.scene.placements[0], prefab, people);
  EXPECT_EQ(w.report.doors, 4u);
  EXPECT_EQ(w.report.locks, 0u);
  EXPECT_EQ(w.report.residents, 1u);
  ASSERT_EQ(w.report.problems.size(), 2u) << ::testing::PrintToString(w.report.problems);
  EXPECT_EQ(w.report.problems[0],
            "The lock: the Knight can walk all round the doorway, so there's nowhere to keep its way in from him. The "
            "door is left unlocked.");
  EXPECT_EQ(w.report.problems[1].rfind("Resident 2: ", 0), 0u) << w.report.problems[1];
  // The door leads in from its own point.
  ASSERT_TRUE(w.view);
  const auto [door, outside] = front_door_of(*w.view);
  // An unlocked door's trigger stays at the outer end of the doorway. A shifted one without its
  // lock actor would be a door the Knight couldn't enter.
  EXPECT_EQ(door.x, outside.x);
  EXPECT_EQ(door.z, outside.z);
}

class PlaceInsideWalledTest : public PlaceInsideTest {
 protected:
  void SetUp() override {
    // Set before the base SetUp, which builds the disc; afterwards it would change nothing.
    walled = true;
    PlaceInsideTest::SetUp();
  }
};

// The counterpart of the open-ground case: with no floor behind the door, the trigger can move
// back out of reach and the lock actor takes over. Both have to happen together.
TEST_F(PlaceInsideWalledTest, ALockBackedByAWallHidesItsTriggerAndStandsALockActor) {
  const HouseWrite w = write_locked_house(app, cache, run.scene.placements[0], prefab);
  EXPECT_EQ(w.report.problems, std::vector<std::string>{});
  EXPECT_EQ(w.report.doors, 4u);
  EXPECT_EQ(w.report.locks, 1u);
  ASSERT_TRUE(w.view);
  const auto [door, outside] = front_door_of(*w.view);
  // Facing 4 is −z: behind the door is +z, the first of 48 … 112 units with no floor within 32.
  const std::int16_t z = door.z;
  EXPECT_EQ(door.x, outside.x);
  // The shift goes in steps of 16 units. The outer point is z = 10 * 32 - 16 - 2048 = -1744, so
  // the trigger may lie from -1696 to -1632, cell rows 11 to 13, well inside the part without
  // floor.
  EXPECT_TRUE(z - outside.z >= 48 && z - outside.z <= 112 && (z - outside.z) % 16 == 0) << z;
  // A rebuild takes the lock actor out again with the house's other actors.
  auto edit = w.view->lock_edits();
  auto dropped = drop_area_door_locks(*w.view, edit, *disc, 1400);
  ASSERT_TRUE(dropped) << dropped.error().message;
  // Exactly one actor is found by the ground floor's area 1400, so the mark written with the lock
  // is the one a later removal looks for.
  EXPECT_EQ(*dropped, 1u);
}

class PlaceInsideLonelyTest : public PlaceInsideTest {
 protected:
  void SetUp() override {
    // Walled as well as lonely: the hiding place exists, so the missing actor is the only reason
    // the lock can fail. With open ground the other message would come first.
    walled = true;
    lonely = true;
    PlaceInsideTest::SetUp();
  }
};

TEST_F(PlaceInsideLonelyTest, ALockWithoutItsActorLeavesTheDoorUnlockedAtItsOwnPoint) {
  const HouseWrite w = write_locked_house(app, cache, run.scene.placements[0], prefab);
  EXPECT_EQ(w.report.locks, 0u);
  EXPECT_EQ(w.report.doors, 4u);
  ASSERT_EQ(w.report.problems.size(), 1u) << ::testing::PrintToString(w.report.problems);
  EXPECT_EQ(w.report.problems[0],
            "The lock: This pack has no actor a locked door's director can copy. The door is left unlocked.");
  ASSERT_TRUE(w.view);
  // The trigger must be back at the outer point, although a hidden one was available. It shows
  // that a failed actor doesn't leave the trigger moved.
  const auto [door, outside] = front_door_of(*w.view);
  EXPECT_EQ(door.x, outside.x);
  EXPECT_EQ(door.z, outside.z);
}

TEST_F(PlaceInsideWalledTest, ARemovedHouseTakesItsLockActorWithItsDoors) {
  house::HouseDesign design = two_storeys(false);
  design.inside->locks.push_back(house::Lock{house::LockedDoor{house::FrontDoor{{1, 0}, house::Side::South}}, 0x30, 0x41});
  save_design(design);
  auto placed = place();
  ASSERT_TRUE(placed) << placed.error().message;
  ASSERT_EQ(placed->insides.size(), 1u);
  EXPECT_EQ(placed->insides[0].locks, 1u);
  EXPECT_EQ(placed->insides[0].problems, std::vector<std::string>{});
  commit(*placed);
  ASSERT_FALSE(staged("npc/7").empty());

  run.scene = *placed->scene;
  run.scene.placements.clear();
  auto gone = place();
  ASSERT_TRUE(gone) << gone.error().message;
  ASSERT_EQ(gone->insides.size(), 1u);
  // The report counts four doors and the lock actor goes with them. The comparison with the disc
  // below would catch an actor left behind, which this count wouldn't.
  EXPECT_EQ(gone->insides[0].doors, 4u);
  commit(*gone);
  // The village's pack is the disc's again: doors and the lock actor gone.
  EXPECT_EQ(current("npc/7"), core::fs::read_disc_file(*disc, "npc/7").value());
}

TEST_F(PlaceInsideTest, ACommitBeforeItInTheStagingHoldsItsIdsAndTheMusicIsOnTheDoors) {
  const std::uint32_t F = app.first_new_area_id();
  house::HouseDesign design = two_storeys(false);
  design.inside->music = 12;
  save_design(design);
  // Another chunk's run of the same save, prepared first: its scene takes F and F + 1.
  ChunkCommit before;
  before.chunk = 79;
  before.scene.insides["q"] = core::kit::InsideRec{{{0, F}, {1, F + 1}}, 7};
  // The lock is taken here and held to the end, so the call goes straight to place_house_inside,
  // which also allows the earlier commits to be passed.
  auto edit = app.lock_edits();
  auto placed = place_house_inside(app, edit, cache, *disc, 78, run, std::span(&before, 1));
  ASSERT_TRUE(placed) << placed.error().message;
  ASSERT_EQ(placed->insides.size(), 1u);
  // The other commit isn't stored anywhere yet; its scene exists only in the argument. Without it
  // both houses would be given the first two ids.
  EXPECT_EQ(placed->insides[0].areas, (std::vector<std::uint32_t>{F + 2, F + 3}));
  std::vector<std::uint16_t> words;
  for (const auto& d : added_doors(*placed)) words.push_back(d.record.flags);
  // The same pattern as for the house tune, with 12 as the low part: 0x200 + 12 = 0x20C. The way
  // out still carries 0.
  EXPECT_EQ(words, (std::vector<std::uint16_t>{0x20C, 0, 0x20C, 0x20C}));
}

TEST_F(PlaceInsideTest, AZoneRecordThatCantBeHadGivesZoneOneAndTheHouseTunesWord) {
  house::HouseDesign design = two_storeys(false);
  design.inside->music = 12;
  save_design(design);
  testing::put_in_overlay(app, "sys/9", core::Bytes(16, 0));  // no zone table in it
  auto placed = place();
  ASSERT_TRUE(placed) << placed.error().message;
  ASSERT_EQ(placed->insides.size(), 1u);
  // The failed zone is a problem in the report and not a failed run: the doors and the storeys are
  // still written, with the fallbacks checked below.
  EXPECT_EQ(placed->insides[0].problems, std::vector<std::string>{"The zone table's file has no ghost.npc header."});
  EXPECT_EQ(placed->insides[0].doors, 4u);
  std::vector<std::uint16_t> words;
  for (const auto& d : added_doors(*placed)) words.push_back(d.record.flags);
  // The design asks for tune 12, but the doors carry 1. Doors and zone fall back together, so the
  // music doesn't differ between the way in and the room.
  EXPECT_EQ(words, (std::vector<std::uint16_t>{0x201, 0, 0x201, 0x201}));
  const auto storey = std::ranges::find(placed->files, "chunk/" + std::to_string(app.first_new_area_id()),
                                        &project::FileBytes::id);
  ASSERT_NE(storey, placed->files.end());
  auto model = core::edit::parse_chunk(storey->bytes);
  ASSERT_TRUE(model);
  EXPECT_TRUE(std::ranges::all_of(model->zones, [](std::uint8_t z) { return z == 1; }));
  EXPECT_EQ(std::ranges::find(placed->files, "sys/9", &project::FileBytes::id), placed->files.end());
}

// Taking out the front door also takes away the place outside where a bed could wake the Knight.
// The bed then falls back to its own side and leaves no note, unlike the bed in the test with a
// front door.
TEST_F(PlaceInsideTest, WithoutAFrontDoorNothingLeadsInAndABedWakesBesideItself) {
  const auto doorless = [](house::BuiltInside& built) {
    std::erase_if(built.doors, [](const house::InsideDoor& d) { return std::holds_alternative<house::InsideFrontDoor>(d.value); });
    built.spots = {{"bed-quilt", house::Action{house::RestAction{house::Side::South}}, 1400, 2048, 60, 60}};
  };
  const HouseWrite w = write_locked_house(app, cache, run.scene.placements[0], prefab, doorless);
  EXPECT_NE(std::ranges::find(w.report.problems, "The design has no front door, so nothing leads inside."),
            w.report.problems.end())
      << ::testing::PrintToString(w.report.problems);
  EXPECT_EQ(w.report.notes, std::vector<std::string>{});
  EXPECT_EQ(w.report.doors, 0u);  // the stair's storeys have no pack to hold its doors
}

class PlaceInsideSmokyTest : public PlaceInsideTest {
 protected:
  void SetUp() override {
    smoky = true;
    PlaceInsideTest::SetUp();
  }
};

TEST_F(PlaceInsideSmokyTest, ALitHearthSmokesAboveItsChimneyAndAFourthSmokeIsNoted) {
  // The three smokes are the ones the smoky flag put in the pack. This count is what makes the
  // note appear further down.
  EXPECT_EQ(chunk_smoke_count(app, disc, 78), std::optional<std::uint32_t>(3));
  // The hearth only decides the smoke: the built inside is the bare house's.
  house::HouseDesign design = two_storeys(false);
  design.chimneys = {{1, 0}};
  design.inside->furniture.push_back(house::Furniture{0, "hearth", {0, 0}, 0, std::nullopt, true});
  const house::StoreyAreas areas{{0, 1400}, {1, 1401}};
  // Built from the design without the hearth, because this disc has no furniture to cut and the
  // build would fail. The write gets the design with the hearth, which is where the smoke is
  // decided.
  auto built = build_design_inside(app, cache, two_storeys(false), areas);
  ASSERT_TRUE(built) << built.error().message;
  auto view = app.capture_game_view({});
  const auto edit = view->lock_edits();
  world::WorldCache view_cache;
  core::kit::ScenePlacement placed = run.scene.placements[0];
  // The same height as the village's floor, which the fixture lays at -100.
  placed.ground = -100;
  core::edit::InsideReport report;
  auto written = write_inside_areas(*view, edit, view_cache, 78, placed, prefab, design, areas, *built, report);
  ASSERT_TRUE(written) << written.error().message;
  EXPECT_EQ(report.smoke, 1u);
  // The smoke is written in spite of the three others. Being possibly unseen is a note, not a
  // problem.
  EXPECT_EQ(report.problems, std::vector<std::string>{});
  EXPECT_EQ(report.notes,
            std::vector<std::string>{"Chunk 78 has 3 chimneys of its own smoking: the game draws 3 columns of smoke at "
                                     "once, the chunk's first, so this house's smoke may not show while they're in "
                                     "view."});
  EXPECT_EQ(smoking_chimneys(design), (std::vector<house::Cell>{{1, 0}}));
}

TEST(SmokingChimneys, TheNearestChimneyOverEachLitFireOnce) {
  house::HouseDesign design = two_storeys(false);
  // The order matters: (1, 0) and (0, 1) are equally far from a fire in module (0, 0), and the
  // earlier one is taken. (3, 3) comes first in the list but is too far, so distance is weighed
  // before order.
  design.chimneys = {{3, 3}, {1, 0}, {0, 1}};
  const auto fire = [](const char* item, std::uint8_t x, std::uint8_t z, bool lit) {
    return house::Furniture{0, item, {x, z}, 0, std::nullopt, lit};
  };
  const struct {
    const char* what;
    std::vector<house::Furniture> furniture;
    std::vector<house::Cell> want;
  } cases[] = {
      {"unlit", {fire("hearth", 0, 0, false)}, {}},
      // Module (0, 0) at scale 150: (1, 0) and (0, 1) tie, the first listed wins.
      {"two lit hearths under one chimney", {fire("hearth", 0, 0, true), fire("fireplace", 1, 1, true)}, {{1, 0}}},
      {"no chimney within a module", {fire("hearth-arched", 40, 40, true)}, {}},
      {"not a fire", {fire("chest", 0, 0, true)}, {}},
  };
  // Fires are given in floor cells and chimneys in modules. Cells (0, 0) and (1, 1) both fall in
  // module (0, 0), so two lit fires give one chimney. The fire at (40, 40) has none within a
  // module and gives nothing.
  for (const auto& c : cases) {
    design.inside->furniture = c.furniture;
    EXPECT_EQ(smoking_chimneys(design), c.want) << c.what;
  }
}

TEST_F(PlaceInsideTest, SavingAPlacedDesignRebuildsItsInsideFromTheNewDesign) {
  use_inside_hook();
  const std::uint32_t F = app.first_new_area_id();
  core::kit::SceneOverrides changes;
  changes.placements = run.scene.placements;
  // The house has to be staged first, so that the project's scene for chunk 78 records it. Saving
  // the design looks for such chunks in order to rebuild them.
  ASSERT_TRUE(stage_chunk_kit(app, cache, 78, changes));

  house::HouseDesign one = two_storeys(false);
  one.storeys = 1;
  one.inside->stairs.clear();
  const KitTools tools{.plan = [](const core::kit::Prefab&, std::uint32_t) { return std::optional<core::Bytes>(); },
                       .view = [](const core::kit::Prefab&, std::uint32_t) { return std::optional<core::Bytes>(); },
                       .cut_stock = {}};
  auto saved = save_house_design(app, cache, "h", one, tools);
  ASSERT_TRUE(saved) << saved.error().code << ": " << saved.error().message;
  EXPECT_EQ(saved->rebuilt, (std::vector<std::uint32_t>{78}));
  auto scene = core::kit::load_chunk_scene(project_folder(), 78);
  ASSERT_TRUE(scene && *scene);
  EXPECT_EQ((*scene)->scene.insides.at("p1").areas, (house::StoreyAreas{{0, F}}));
  // The stamp is that of the edited design at the unchanged placement, so the next run finds the
  // inside up to date.
  EXPECT_EQ((*scene)->scene.insides.at("p1").key, inside_stamp(one, run.scene.placements[0]));
}

class PlaceInsideWithoutPagesTest : public PlaceInsideTest {
 protected:
  void SetUp() override {
    with_pages = false;
    PlaceInsideTest::SetUp();
  }
};

TEST_F(PlaceInsideWithoutPagesTest, AFailingInsideLeavesNoStampAndBuildsAgainNextRun) {
  // The second pass gets the scene the first returned. Were a record left in it, the second run
  // would find nothing to do and its report list would be empty, and the house would stay without
  // an inside even after the cause was gone.
  for (int attempt = 0; attempt < 2; ++attempt) {
    auto placed = place();
    ASSERT_TRUE(placed) << placed.error().message;
    ASSERT_EQ(placed->insides.size(), 1u);
    EXPECT_EQ(placed->insides[0].problems.size(), 1u);
    EXPECT_TRUE(placed->files.empty());
    ASSERT_TRUE(placed->scene);
    EXPECT_TRUE(placed->scene->insides.empty());
    run.scene = *placed->scene;
  }
}

}  // namespace
}  // namespace tw::editor::commands
