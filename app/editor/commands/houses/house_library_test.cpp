#include "editor/commands/houses/house_library.hpp"

#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <string>
#include <vector>

#include <fmt/format.h>
#include <nlohmann/json.hpp>

#include "editor/commands/common/command_calls_testing.hpp"
#include "editor/commands/common/area_edits_testing.hpp"
#include "editor/commands/houses/house.hpp"
#include "editor/commands/houses/house_cost.hpp"
#include "editor/commands/kit/kit_run.hpp"
#include "editor/commands/kit/kit_views.hpp"
#include "editor/commands/startup.hpp"
#include "editor/dispatch/test_link.hpp"
#include "editor/state/output_path.hpp"
#include "editor/shell/wire.hpp"
#include "tw-core/house/house_file.hpp"
#include "tw-core/kit/prefab_store.hpp"
#include "tw-core/kit/scene_store.hpp"
#include "tw-core/testing/at_once.hpp"
#include "tw-core/testing/chunk_meshes.hpp"
#include "tw-core/testing/file_bytes.hpp"
#include "tw-core/testing/yard_props.hpp"

namespace tw::editor::commands {
namespace {

namespace fs = std::filesystem;
namespace house = core::house;
namespace kit = core::kit;
using core::Bytes;

house::HouseDesign library_cottage(std::string name = "Cottage") {
  house::HouseDesign d;
  d.name = std::move(name);
  d.storeys = 1;
  d.wings = {house::Wing{{2, 2}, 3, house::Axis::X, {}}};
  d.walls = {house::WallSet{0, {3, 2}, house::Side::South, house::WallKind::Door}};
  return d;
}

std::string library_text(const house::HouseDesign& d) {
  std::string text;
  house::write_house_design_pretty(d, text, "  ");
  return text;
}

// Ground chunks 12 and 14 with walk layers to place houses in, and the village chunk 78
// whose page the log style is cut from.
class HouseLibraryTest : public edits::test::AreaEditsTest {
 protected:
  void SetUp() override {
    AreaEditsTest::SetUp();
    install_kit_run_hooks();
  }
  core::testing::DiscBuilder disc_builder() override {
    core::testing::DiscBuilder disc = AreaEditsTest::disc_builder();
    return edits::test::add_house_ground_chunks(disc);
  }
  // Pictures stand-ins: the library's writes, not the drawing, are tested.
  KitTools tools{.plan = [](const kit::Prefab&, std::uint32_t) -> std::optional<Bytes> { return Bytes{'p'}; },
                 .view = [](const kit::Prefab&, std::uint32_t) -> std::optional<Bytes> { return Bytes{'v'}; },
                 .cut_stock = {}};

  HouseSaved saved(const std::optional<std::string>& id, const house::HouseDesign& d) {
    auto reply = save_house_design(app, cache, id, d, tools);
    EXPECT_TRUE(reply) << reply.error().code << ": " << reply.error().message;
    return reply.value_or(HouseSaved{});
  }
  void place(std::uint32_t chunk, const std::string& prefab) {
    core::edit::ScenePlacement p;
    p.id = "h";
    p.prefab = prefab;
    p.col = 20;
    p.row = 20;
    kit::SceneOverrides changes;
    changes.placements = {p};
    auto staged = stage_chunk_kit(app, cache, chunk, changes);
    ASSERT_TRUE(staged) << staged.error().code << ": " << staged.error().message;
  }
  // A command handler as the pages reach it, on this disc and project; the
  // project moves over from `app`.
  testing::PageClient page_client() {
    open_project();
    return testing::page_client_from(app);
  }
  // Every file of the library's, the prefabs' and the scenes' folders.
  std::map<std::string, Bytes> library_files() {
    std::map<std::string, Bytes> files;
    for (const char* sub : {"houses", "prefabs", "scenes"}) {
      std::error_code ec;
      for (const auto& entry : fs::directory_iterator(project_folder() / sub, ec)) {
        files[std::string(sub) + "/" + entry.path().filename().string()] = core::testing::file_bytes(entry.path());
      }
    }
    return files;
  }
};

TEST_F(HouseLibraryTest, WithoutAProjectAndWithIdsThatNameNoFile) {
  EXPECT_TRUE(list_house_designs(app).empty());
  EXPECT_EQ(get_house_design(app, "a").error().code, "NO_PROJECT");
  EXPECT_EQ(save_house_design(app, cache, std::nullopt, library_cottage(), tools).error().code, "NO_PROJECT");

  open_project();
  // A design file outside the library that such an id would reach.
  std::ofstream(project_folder() / "outside.json") << library_text(library_cottage());
  for (const std::string& id : std::vector<std::string>{"../outside", "..\\outside", "c:outside", std::string("a\0b", 3), std::string()}) {
    SCOPED_TRACE(id);
    auto got = get_house_design(app, id);
    ASSERT_FALSE(got);
    EXPECT_EQ(got.error().code, "HOUSE_MISSING");
    auto save = save_house_design(app, cache, id, library_cottage(), tools);
    ASSERT_FALSE(save);
    EXPECT_EQ(save.error().code, "HOUSE_MISSING");
    // Delete refuses them as get does, removing nothing.
    auto deleted = delete_house_design(app, id);
    ASSERT_FALSE(deleted);
    EXPECT_EQ(deleted.error(), got.error());
  }
  EXPECT_TRUE(fs::exists(project_folder() / "outside.json"));
  EXPECT_FALSE(fs::exists(project_folder() / "houses"));
  EXPECT_FALSE(fs::exists(project_folder() / "prefabs"));
}

TEST_F(HouseLibraryTest, SaveGetListAndDelete) {
  open_project();
  const HouseSaved mine = saved("My House", library_cottage());
  EXPECT_EQ(mine.design.id, "my-house");
  EXPECT_EQ(mine.design.prefab, "house-my-house");
  EXPECT_EQ(mine.prefab.id, "house-my-house");
  EXPECT_TRUE(mine.rebuilt.empty());
  EXPECT_FALSE(mine.project);
  EXPECT_EQ(core::testing::file_text(project_folder() / "houses" / "my-house.json"), library_text(library_cottage()));
  auto got = get_house_design(app, "my-house");
  ASSERT_TRUE(got) << got.error().message;
  EXPECT_EQ(library_text(*got), library_text(library_cottage()));
  auto prefab = kit::load_prefab(kit::prefabs_folder(project_folder()), "house-my-house");
  ASSERT_TRUE(prefab) << prefab.error().message;
  EXPECT_EQ(prefab->design, "my-house");
  EXPECT_EQ(core::testing::file_text(project_folder() / "prefabs" / "house-my-house.thumb.png"), "v");

  // Fresh ids for new designs; an id given overwrites.
  EXPECT_EQ(saved(std::nullopt, library_cottage("New house")).design.id, "new-house");
  EXPECT_EQ(saved(std::nullopt, library_cottage("New house")).design.id, "new-house-1");
  house::HouseDesign wider = library_cottage("New house");
  wider.wings[0].length = 4;
  EXPECT_EQ(saved("new-house", wider).design.id, "new-house");
  EXPECT_EQ(library_text(*get_house_design(app, "new-house")), library_text(wider));

  // A design with an error writes nothing.
  house::HouseDesign off = library_cottage("Off");
  off.wings[0].at = {15, 2};
  EXPECT_EQ(save_house_design(app, cache, std::nullopt, off, tools).error().code, "HOUSE_DESIGN");
  EXPECT_FALSE(fs::exists(project_folder() / "houses" / "off.json"));

  // The list skips what isn't a design; the latest save comes first. Saves a
  // moment apart can share a file time, so the times are set apart here.
  const auto now = fs::file_time_type::clock::now();
  fs::last_write_time(project_folder() / "houses" / "my-house.json", now - std::chrono::seconds(3));
  fs::last_write_time(project_folder() / "houses" / "new-house-1.json", now - std::chrono::seconds(2));
  fs::last_write_time(project_folder() / "houses" / "new-house.json", now - std::chrono::seconds(1));
  std::ofstream(project_folder() / "houses" / "b.txt") << library_text(library_cottage());
  std::ofstream(project_folder() / "houses" / "c.json") << "{\"name\":1}";
  std::vector<std::string> ids;
  for (const HouseListItem& item : list_house_designs(app)) ids.push_back(item.id);
  ASSERT_EQ(ids.size(), 3u);
  EXPECT_EQ(ids.front(), "new-house");
  EXPECT_EQ(std::set<std::string>(ids.begin(), ids.end()),
            (std::set<std::string>{"my-house", "new-house", "new-house-1"}));

  // A file that can't be removed (here a folder that isn't empty in a
  // picture's place) fails the delete and puts back what was removed first.
  const fs::path picture = project_folder() / "prefabs" / "house-my-house.png";
  fs::remove(picture);
  fs::create_directories(picture / "in-the-way");
  auto stuck = delete_house_design(app, "my-house");
  ASSERT_FALSE(stuck);
  EXPECT_EQ(stuck.error().code, "IO");
  EXPECT_TRUE(stuck.error().message.starts_with("Design my-house was kept: " + picture.string() + " can't be removed ("))
      << stuck.error().message;
  EXPECT_EQ(core::testing::file_text(project_folder() / "prefabs" / "house-my-house.thumb.png"), "v");
  EXPECT_TRUE(fs::exists(project_folder() / "prefabs" / "house-my-house.json"));
  EXPECT_TRUE(get_house_design(app, "my-house"));
  fs::remove_all(picture);

  ASSERT_TRUE(delete_house_design(app, "my-house"));
  EXPECT_FALSE(fs::exists(project_folder() / "houses" / "my-house.json"));
  EXPECT_FALSE(fs::exists(project_folder() / "prefabs" / "house-my-house.json"));
  EXPECT_FALSE(fs::exists(project_folder() / "prefabs" / "house-my-house.thumb.png"));
  EXPECT_EQ(get_house_design(app, "my-house").error().code, "HOUSE_MISSING");
}

TEST_F(HouseLibraryTest, SavingRebuildsPlacedChunksOrChangesNothing) {
  open_project();
  saved("cottage", library_cottage());
  place(12, "house-cottage");
  place(14, "house-cottage");

  house::HouseDesign longer = library_cottage();
  longer.wings[0].length = 4;
  const Bytes twelve = staged("chunk/12");
  const HouseSaved rebuilt = saved("cottage", longer);
  EXPECT_EQ(rebuilt.rebuilt, (std::vector<std::uint32_t>{12, 14}));
  EXPECT_TRUE(rebuilt.project);
  EXPECT_EQ(rebuilt.design.placed, (std::vector<PlacedCount>{{12, 1}, {14, 1}}));
  EXPECT_NE(staged("chunk/12"), twelve);

  auto refused = delete_house_design(app, "cottage");
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error(),
            (core::CommandError{"HOUSE_PLACED", "It is placed in chunk 12, chunk 14. Remove it there first."}));

  struct Case {
    std::string what;
    std::function<void()> break_it;
    std::string code;
    std::string starts;
  };
  const std::vector<Case> cases = {
      {"the staging fails", [this] { block_project_writes(); }, "IO", ""},
      // Last: another editor staged chunk 14 since its scene's last run.
      {"the second chunk can't be rebuilt",
       [this] { testing::put_in_overlay(app, "chunk/14", current("chunk/13")); }, "SCENE_STALE",
       "Chunk 14 couldn't take the changed house, so nothing was updated: "},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    const auto files = library_files();
    const std::string manifest = manifest_text();
    const Bytes chunk12 = staged("chunk/12");
    c.break_it();
    const Bytes chunk14 = staged("chunk/14");
    auto failed = save_house_design(app, cache, "cottage", library_cottage(), tools);
    ASSERT_FALSE(failed);
    EXPECT_EQ(failed.error().code, c.code) << failed.error().message;
    EXPECT_TRUE(failed.error().message.starts_with(c.starts)) << failed.error().message;
    EXPECT_EQ(library_files(), files);
    EXPECT_EQ(manifest_text(), manifest);
    EXPECT_EQ(staged("chunk/12"), chunk12);
    EXPECT_EQ(staged("chunk/14"), chunk14);
  }
}

TEST_F(HouseLibraryTest, ExportThenImportGivesTheSameDesign) {
  // The export needs neither a project nor a disc.
  app.set_disc(nullptr);
  const fs::path file = dir.path() / "cottage.twhouse";
  auto checked = state::check_output_path(app, file.native(), {state::kOutputRefused});
  ASSERT_TRUE(checked) << checked.error().message;
  auto exported = export_house_file(library_cottage(), *checked);
  ASSERT_TRUE(exported) << exported.error().message;
  auto read = house::parse_house_file_json(core::testing::file_text(file));
  ASSERT_TRUE(read) << read.error().message;
  EXPECT_EQ(read->app, "Tarnwick 0.1.27");
#ifdef TW_XMLLINT
  const fs::path svg = dir.path() / "plan.svg";
  std::ofstream(svg) << read->plan;
  EXPECT_EQ(std::system((std::string(TW_XMLLINT) + " --noout '" + svg.string() + "'").c_str()), 0);
#endif

  app.set_disc(disc);
  open_project();
  saved(std::nullopt, library_cottage());
  auto imported = import_house_file(app, cache, file.string(), tools);
  ASSERT_TRUE(imported) << imported.error().message;
  EXPECT_EQ(imported->design.id, "cottage-1");
  EXPECT_EQ(library_text(*get_house_design(app, "cottage-1")), library_text(library_cottage()));

  // A file over 4 MB is refused unread; a missing one names the failure.
  const fs::path big = dir.path() / "big.twhouse";
  fs::resize_file((std::ofstream(big), big), kMaxHouseFileBytes + 1);
  auto refused = import_house_file(app, cache, big.string(), tools);
  ASSERT_FALSE(refused);
  EXPECT_EQ(refused.error().code, "TWHOUSE_BAD");
  EXPECT_EQ(import_house_file(app, cache, (dir.path() / "none.twhouse").string(), tools).error().code, "IO");
  EXPECT_EQ(list_house_designs(app).size(), 2u);
}

TEST_F(HouseLibraryTest, ImportNamesWhatIsNoFile) {
  open_project();
  saved("cottage", library_cottage());
  const fs::path fifo = dir.path() / "pipe.twhouse";
  ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
  fs::create_directory(dir.path() / "folder.twhouse");
  const std::pair<fs::path, std::string> unreadable[] = {
      {fifo, "it is not a regular file"},
      {"/dev/null", "it is not a regular file"},
      {dir.path() / "folder.twhouse", "it is a folder"},
  };
  for (const auto& [path, why] : unreadable) {
    auto refused = import_house_file(app, cache, path.string(), tools);
    ASSERT_FALSE(refused) << path;
    EXPECT_EQ(refused.error(),
              (core::CommandError{"IO", path.string() + " can't be read as a house file: " + why + "."}));
  }
  EXPECT_EQ(list_house_designs(app).size(), 1u);
}

TEST_F(HouseLibraryTest, PlaceCost) {
  open_project();
  saved("cottage", library_cottage());
  auto cost = kit_place_cost_run(app, cache, 12, "house-cottage", PlaceAt{20, 20, 1, 0});
  ASSERT_TRUE(cost) << cost.error().code << ": " << cost.error().message;
  EXPECT_TRUE(cost->fits) << cost->reason.value_or("");
  EXPECT_FALSE(cost->reason);
  auto prefab = kit::load_prefab(kit::prefabs_folder(project_folder()), "house-cottage");
  ASSERT_TRUE(prefab);
  EXPECT_EQ(cost->polygons, kit::prefab_summary("house-cottage", *prefab).polygons);
  EXPECT_EQ(cost->vertices, prefab->pool.size());
  EXPECT_GT(cost->mesh_after, cost->mesh_before);
  EXPECT_EQ(cost->mesh_budget, 174080u);
  const std::string manifest = manifest_text();

  // Past the chunk's far edge: a reply that it won't fit, nothing measured after.
  auto edge = kit_place_cost_run(app, cache, 12, "house-cottage", PlaceAt{250, 250, 0, 0});
  ASSERT_TRUE(edge) << edge.error().message;
  EXPECT_FALSE(edge->fits);
  EXPECT_TRUE(edge->reason);
  EXPECT_EQ(edge->palettes, 0u);
  EXPECT_EQ(edge->mesh_after, edge->mesh_before);
  EXPECT_EQ(edge->mesh_budget, 174080u);

  // A chunk the project changed is costed from its staged copy.
  place(12, "house-cottage");
  auto staged_cost = kit_place_cost_run(app, cache, 12, "house-cottage", PlaceAt{60, 60, 0, 0});
  ASSERT_TRUE(staged_cost) << staged_cost.error().message;
  EXPECT_EQ(staged_cost->mesh_before, cost->mesh_after);
  EXPECT_NE(manifest_text(), manifest);  // the placing above, not the costs, staged

  EXPECT_EQ(kit_place_cost_run(app, cache, 12, "gone", PlaceAt{}).error().code, "PREFAB_MISSING");
  EXPECT_EQ(kit_place_cost_run(app, cache, 99999, "house-cottage", PlaceAt{}).error().code, "CHUNK_RANGE");
  app.set_disc(nullptr);
  EXPECT_EQ(kit_place_cost_run(app, cache, 12, "house-cottage", PlaceAt{}).error().code, "NO_DISC");
}

// Over the command handler, as the page calls them.
TEST_F(HouseLibraryTest, PageCalls) {
  testing::PageClient client = page_client();
  const shell::CommandHandler& handler = client.handler;
  using dispatch::testing::Answer;
  auto call = [&](const char* command, std::string args) {
    return testing::call_command(handler, command, std::move(args));
  };
  std::string design;
  house::write_house_design_json(library_cottage(), design);
  // A null id saves a new design; one left out is refused, nothing saved.
  EXPECT_NE(call("house_design_save", "{\"design\":" + design + "}").text.find("needs \u201Cid\u201D"),
            std::string::npos);
  const Answer save = call("house_design_save", "{\"id\":null,\"design\":" + design + "}");
  ASSERT_EQ(save.kind, Answer::Kind::Resolve) << save.text;
  EXPECT_NE(save.text.find("{\"design\":{\"id\":\"cottage\",\"name\":\"Cottage\""), std::string::npos) << save.text;
  EXPECT_NE(save.text.find("\"rebuilt\":[],\"project\":null}"), std::string::npos) << save.text;
  const Answer list = call("house_designs", "{}");
  ASSERT_EQ(list.kind, Answer::Kind::Resolve) << list.text;
  EXPECT_NE(list.text.find("\"prefab\":\"house-cottage\",\"placed\":[]"), std::string::npos) << list.text;
  const Answer got = call("house_design_get", R"({"id":"cottage"})");
  ASSERT_EQ(got.kind, Answer::Kind::Resolve) << got.text;
  EXPECT_EQ(got.text, design);
  const fs::path file = dir.path() / "x.twhouse";
  const Answer exported = call("house_design_export", "{\"design\":" + design + ",\"path\":\"" + file.string() + "\"}");
  ASSERT_EQ(exported.kind, Answer::Kind::Resolve) << exported.text;
  const Answer imported = call("house_design_import", "{\"path\":\"" + file.string() + "\"}");
  ASSERT_EQ(imported.kind, Answer::Kind::Resolve) << imported.text;
  EXPECT_NE(imported.text.find("\"id\":\"cottage-1\""), std::string::npos) << imported.text;
  const Answer deleted = call("house_design_delete", R"({"id":"cottage"})");
  ASSERT_EQ(deleted.kind, Answer::Kind::Resolve) << deleted.text;
  EXPECT_EQ(deleted.text, "null");
}

// A saved house placed by the kit: the chunk's lines against the disc's
// name its new polygons, its texels and palettes and the placement, over
// the command handler as the page asks after a restart; a chunk the kit
// never touched has none.
// The village's page painted, so a house's walls carry texels and colours.
class PaintedVillageTest : public HouseLibraryTest {
 protected:
  core::testing::DiscBuilder disc_builder() override {
    return HouseLibraryTest::disc_builder().chunk(
        78, core::edit::encode_chunk(core::testing::painted_village_chunk()).value());
  }
};

TEST_F(PaintedVillageTest, APlacedHouseIsListedAgainstTheDisc) {
  open_project();
  EXPECT_EQ(world_chunk_changes(app, 12).value(), std::vector<ChunkChange>{});
  saved("cottage", library_cottage());
  EXPECT_EQ(world_chunk_changes(app, 12).value(), std::vector<ChunkChange>{}) << "saving a design changes no chunk";
  place(12, "house-cottage");

  testing::PageClient client = testing::page_client_from(app);
  auto changes = [&](std::uint32_t chunk) {
    const dispatch::testing::Answer got =
        testing::call_command(client.handler, "world_chunk_changes", fmt::format(R"({{"id":{}}})", chunk));
    EXPECT_EQ(got.kind, dispatch::testing::Answer::Kind::Resolve) << got.text;
    return nlohmann::json::parse(got.text);
  };
  const nlohmann::json lines = changes(12);
  std::vector<std::string> parts;
  for (const auto& line : lines) parts.push_back(line.at("part"));
  EXPECT_EQ(parts, (std::vector<std::string>{"geometry", "texels", "palettes", "placement"})) << lines.dump();
  const auto line = [&](const char* part) {
    for (const auto& l : lines)
      if (l.at("part") == part) return l;
    return nlohmann::json{};
  };
  EXPECT_THAT(line("geometry").at("label").get<std::string>(), ::testing::MatchesRegex("Geometry: [0-9,]+ polygons added"));
  EXPECT_THAT(line("geometry").at("target").get<std::string>(),
              ::testing::MatchesRegex("[0-9,]+ → [0-9,]+ polygons, saved in the project"));
  EXPECT_THAT(line("texels").at("label").get<std::string>(), ::testing::MatchesRegex("Texture page: [0-9,]+ texels changed"));
  EXPECT_THAT(line("palettes").at("label").get<std::string>(), ::testing::MatchesRegex("Palettes: [0-9]+ changed"));
  EXPECT_EQ(line("placement"),
            (nlohmann::json{{"part", "placement"}, {"label", "Cottage placed at cell 20, 20"}, {"target", "chunk 12"}, {"placement", "h"}}));
  // The other chunk of the disc holds nothing of it.
  EXPECT_EQ(changes(14), nlohmann::json::array());
}

// The workbench's draft through the command table: none at first, kept
// whole, never listed as a design, and taken away.
TEST_F(HouseLibraryTest, DraftKeptBesideTheLibrary) {
  testing::PageClient client = page_client();
  using dispatch::testing::Answer;
  auto call = [&](const char* command, std::string args) {
    return testing::call_command(client.handler, command, std::move(args));
  };
  EXPECT_EQ(call("house_draft_get", "{}").text, "null");
  const Answer put = call("house_draft_put", R"({"text":"{\"id\":null,\"history\":{}}"})");
  ASSERT_EQ(put.kind, Answer::Kind::Resolve) << put.text;
  EXPECT_EQ(call("house_draft_get", "{}").text, R"("{\"id\":null,\"history\":{}}")");
  EXPECT_TRUE(fs::exists(project_folder() / "houses" / "open-design.draft"));
  EXPECT_EQ(call("house_designs", "{}").text, "[]");
  ASSERT_EQ(call("house_draft_put", R"({"text":null})").kind, Answer::Kind::Resolve);
  EXPECT_EQ(call("house_draft_get", "{}").text, "null");
  EXPECT_FALSE(fs::exists(project_folder() / "houses" / "open-design.draft"));
  // Taking away a draft that isn't there is no failure.
  EXPECT_EQ(call("house_draft_put", R"({"text":null})").kind, Answer::Kind::Resolve);

  // A draft is kept while its text as a call sends it fits in one call: a
  // text of 8.5 MB whose escapes double it is refused, saying so; one of 16
  // MB that needs no escapes is kept.
  const std::string refusal = dispatch::testing::error_json(
      "HOUSE_DRAFT_LARGE", "The draft is too large to keep: its text as sent passes the 16 MiB a call may carry.");
  std::string quotes = R"({"text":")";
  for (int i = 0; i < 8'500'000; ++i) quotes += R"(\")";
  quotes += R"("})";
  EXPECT_GT(quotes.size(), shell::wire::kMaxCallMessage);
  EXPECT_EQ(call("house_draft_put", quotes).text, refusal);
  EXPECT_FALSE(fs::exists(project_folder() / "houses" / "open-design.draft"));
  const std::string plain = R"({"text":")" + std::string(16'000'001, 'a') + R"("})";
  EXPECT_LT(plain.size() + 64, shell::wire::kMaxCallMessage);
  ASSERT_EQ(call("house_draft_put", plain).kind, Answer::Kind::Resolve);
  EXPECT_EQ(fs::file_size(project_folder() / "houses" / "open-design.draft"), 16'000'001u);
  // The page server answers a call too large to arrive with the same words.
  EXPECT_EQ(dispatch::command_error_json(house_draft_too_large()), refusal);
}

// The quick log house through the command table: a fresh id for each build,
// the builder's limits in order, nothing written by a refusal.
TEST_F(HouseLibraryTest, OverlappingLibraryEditsAllLand) {
  open_project();
  saved("cottage", library_cottage());
  saved("barn", library_cottage("Barn"));
  saved("shed", library_cottage("Shed"));
  core::edit::ScenePlacement a;
  a.id = "a";
  a.prefab = "house-cottage";
  a.col = 20;
  a.row = 20;
  core::edit::ScenePlacement b = a;
  b.id = "b";
  b.prefab = "house-barn";
  b.col = 60;
  kit::SceneOverrides both;
  both.placements = {a, b};
  ASSERT_TRUE(stage_chunk_kit(app, cache, 12, both));
  const std::uint64_t rev = (*app.project().lock())->manifest.rev;

  // Two designs placed in one chunk, saved at once: each rebuild keeps the other's.
  house::HouseDesign cottage = library_cottage();
  cottage.wings[0].length = 4;
  house::HouseDesign barn = library_cottage("Barn");
  barn.wings[0].length = 5;
  std::vector<std::uint32_t> rebuilt_cottage;
  std::vector<std::uint32_t> rebuilt_barn;
  core::testing::run_at_once([&] { rebuilt_cottage = saved("cottage", cottage).rebuilt; },
                             [&] { rebuilt_barn = saved("barn", barn).rebuilt; });
  EXPECT_EQ(rebuilt_cottage, (std::vector<std::uint32_t>{12}));
  EXPECT_EQ(rebuilt_barn, (std::vector<std::uint32_t>{12}));
  EXPECT_EQ((*app.project().lock())->manifest.rev, rev + 2);  // one staging each
  EXPECT_EQ(library_text(*get_house_design(app, "cottage")), library_text(cottage));
  EXPECT_EQ(library_text(*get_house_design(app, "barn")), library_text(barn));
  // The staged chunk is what both new prefabs build: saving both again changes nothing.
  const auto files = library_files();
  const Bytes twelve = staged("chunk/12");
  saved("cottage", cottage);
  saved("barn", barn);
  EXPECT_EQ(staged("chunk/12"), twelve);
  EXPECT_EQ(library_files(), files);

  // A delete and a save at once.
  core::CommandResult<void> deleted;
  core::testing::run_at_once([&] { deleted = delete_house_design(app, "shed"); },
                             [&] { saved("cottage", library_cottage()); });
  EXPECT_TRUE(deleted) << deleted.error().message;
  EXPECT_EQ(get_house_design(app, "shed").error().code, "HOUSE_MISSING");
  EXPECT_FALSE(fs::exists(kit::prefabs_folder(project_folder()) / "house-shed.json"));
  EXPECT_EQ(library_text(*get_house_design(app, "cottage")), library_text(library_cottage()));

  // Two kit houses built at once take two ids.
  const kit::HouseSpec spec{kit::Roof::Blue, 2, std::nullopt, true, std::nullopt};
  core::CommandResult<kit::PrefabSummary> first;
  core::CommandResult<kit::PrefabSummary> second;
  core::testing::run_at_once([&] { first = kit_build_house_run(app, spec, tools); },
                             [&] { second = kit_build_house_run(app, spec, tools); });
  ASSERT_TRUE(first) << first.error().message;
  ASSERT_TRUE(second) << second.error().message;
  EXPECT_NE(first->id, second->id);
  for (const std::string& id : {first->id, second->id}) {
    EXPECT_TRUE(kit::load_prefab(kit::prefabs_folder(project_folder()), id)) << id;
  }
}

TEST_F(HouseLibraryTest, KitBuildHouse) {
  testing::PageClient client = page_client();
  const shell::CommandHandler& handler = client.handler;
  state::AppState& page_state = *client.state;
  using dispatch::testing::Answer;
  auto build = [&](std::string spec) { return testing::call_command(handler, "kit_build_house", "{\"spec\":" + spec + "}"); };
  const std::string red = R"({"roof":"red","length":3,"door":1,"windows":true,"chimney":0})";
  const Answer first = build(red);
  ASSERT_EQ(first.kind, Answer::Kind::Resolve) << first.text;
  EXPECT_NE(first.text.find(R"x({"id":"log-house-3-2-red","name":"Log house 3×2 (red)","sourceChunk":78,"w":12,"h":8,)x"),
            std::string::npos)
      << first.text;
  EXPECT_NE(first.text.find(R"("category":"Buildings")"), std::string::npos) << first.text;
  const Answer second = build(red);
  ASSERT_EQ(second.kind, Answer::Kind::Resolve) << second.text;
  EXPECT_NE(second.text.find(R"("id":"log-house-3-2-red-1")"), std::string::npos) << second.text;
  const fs::path prefabs = kit::prefabs_folder(project_folder());
  auto stored = kit::load_prefab(prefabs, "log-house-3-2-red");
  ASSERT_TRUE(stored) << stored.error().message;
  EXPECT_EQ(stored->category, "Buildings");
  EXPECT_TRUE(fs::exists(prefabs / "log-house-3-2-red.png"));

  const auto files = library_files();
  struct Refusal {
    const char* spec;
    const char* code;
  };
  const Refusal refusals[] = {
      {R"({"roof":"blue","length":0,"door":5,"windows":false,"chimney":null})", "HOUSE_SIZE"},
      {R"({"roof":"blue","length":9,"door":null,"windows":false,"chimney":null})", "HOUSE_SIZE"},
      {R"({"roof":"orange","length":3,"door":3,"windows":true,"chimney":null})", "HOUSE_MODULE"},
      {R"({"roof":"orange","length":2,"door":null,"windows":true,"chimney":2})", "HOUSE_MODULE"},
  };
  for (const Refusal& r : refusals) {
    const Answer refused = build(r.spec);
    ASSERT_EQ(refused.kind, Answer::Kind::Reject) << refused.text;
    EXPECT_NE(refused.text.find(std::string("\"") + r.code + "\""), std::string::npos) << refused.text;
  }
  EXPECT_EQ(library_files(), files);

  const kit::HouseSpec spec{kit::Roof::Blue, 2, std::nullopt, true, std::nullopt};
  page_state.set_disc(nullptr);
  EXPECT_EQ(kit_build_house_run(page_state, spec, tools).error().code, "NO_DISC");
  EXPECT_EQ(kit_build_house_run(app, spec, tools).error().code, "NO_PROJECT");
}

}  // namespace
}  // namespace tw::editor::commands
