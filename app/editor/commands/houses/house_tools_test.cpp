/*
 * Drives the agents' house tools as tools/call requests against a test disc and project, and
 * checks the JSON replies, the refusals, the files written and the events sent. The fixture turns
 * a reply into a parsed value, or a refusal into one line of text, so a test states just a tool
 * name and its arguments. Saving comes before placing: place_design works from the library item
 * that save_design leaves, and list_designs then counts the placements. Camera answers are
 * compared with house_camera_sight on the same design, and two plain tests cover the corner and id
 * helpers.
 */
#include "editor/commands/houses/house_tools.hpp"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

#include "editor/commands/common/house_testing.hpp"
#include "editor/commands/houses/house.hpp"
#include "editor/mcp/call.hpp"
#include "editor/mcp/state.hpp"
#include "tw-core/house/design.hpp"
#include "tw-core/house/presets.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/kit/prefab_store.hpp"
#include "tw-core/kit/scene_store.hpp"

namespace tw::editor::commands {
namespace {

namespace json = core::json;

// The agents' house tools over the house disc, through tools/call.
class HouseTools : public test::HouseDiscTest {
 protected:
  // The base fixture's SetUp runs first, because the states managed here are pointers to its app
  // and cache. Registering the tools comes last, before a test makes its first call.
  void SetUp() override {
    HouseDiscTest::SetUp();
    // The fixture owns the state; the agents' App only points at it.
    agent->states.manage(std::shared_ptr<state::AppState>(std::shared_ptr<state::AppState>(), &app));
    // An aliasing shared_ptr with an empty owner holds the address but counts no reference, so
    // dropping the agent doesn't delete the fixture's cache.
    agent->states.manage(std::shared_ptr<world::WorldCache>(std::shared_ptr<world::WorldCache>(), &cache));
    // Edits start switched on for each test. SaveDesignRefusesErrorsAndSavesIntoTheProject clears
    // the flag later to get the AGENT_EDITS_OFF refusal.
    agent->states.manage(std::make_shared<mcp::McpState>()).allow_edits = true;
    // Keeps an event as its name, one space and its payload, which is the form sent() matches by
    // prefix and the tests compare whole.
    agent->events = shell::EventSink([this](std::string_view e, std::string_view p) {
      std::lock_guard g(lock);
      events.emplace_back(std::string(e) + " " + std::string(p));
      return true;
    });
    register_house_tools();
  }
  // The reply's text; a refusal as "CODE: sentence".
  std::string tool(std::string_view name, std::string_view arguments) {
    // The arguments are spliced in as raw JSON text, so a test can leave a field out or give it a
    // value out of range. Text that isn't JSON at all fails the test and gives an empty reply.
    auto params = json::parse(R"({"name":")" + std::string(name) + R"(","arguments":)" + std::string(arguments) + "}");
    EXPECT_TRUE(params) << arguments;
    if (!params) return {};
    const json::Value result = *mcp::call_tool(*agent, "test", *params);
    // Success and refusal both carry their text in the first content entry; isError alone tells
    // them apart.
    const std::string text = *(*result.find("content")->as_array())[0].find("text")->as_string();
    if (!*result.find("isError")->as_bool()) return text;
    // A refusal arrives as "sentence (CODE)". The last " (" is taken because a sentence may hold
    // brackets of its own, as the unknown preset's does. For "No disc is open. (NO_DISC)" open is
    // 16 and the size 26, so the code is the 26 - 16 - 3 = 7 characters from 18 on.
    const auto open = text.rfind(" (");
    return text.substr(open + 2, text.size() - open - 3) + ": " + text.substr(0, open);
  }
  // For calls that should succeed. A refusal comes back from tool() as "CODE: sentence", which
  // isn't JSON, so it fails the test with its text shown and yields a null value.
  json::Value value(std::string_view name, std::string_view arguments) {
    const std::string text = tool(name, arguments);
    auto parsed = json::parse(text);
    EXPECT_TRUE(parsed) << text;
    return parsed ? *parsed : json::Value();
  }
  // Returns a copy taken under the lock, oldest first, so the caller can index it while the sink
  // goes on appending.
  std::vector<std::string> sent(std::string_view prefix) {
    std::lock_guard g(lock);
    std::vector<std::string> out;
    for (const std::string& e : events) {
      if (e.starts_with(prefix)) out.push_back(e);
    }
    return out;
  }

  std::shared_ptr<dispatch::App> agent = std::make_shared<dispatch::App>();
  // Guards events: with two threads placing at once the sink can run on either of them.
  std::mutex lock;
  std::vector<std::string> events;
};

namespace house = core::house;

// The cottage, and the same with its wing off the plan.
house::HouseDesign cottage_design() { return test::cottage(); }
// Made once during static initialization from the same design cottage_design() returns, so a test
// can send the text and compare against the struct.
const std::string kCottage = json::to_text(house::house_design_to_value(cottage_design()));
// Moving the first wing to {15, 2} is what brings the WING_OFF_PLAN error. The storey count is a
// parameter so that a caller can add a second error, as the save test does with 9.
std::string off_plan(std::string name, std::uint8_t storeys) {
  house::HouseDesign d = cottage_design();
  d.name = std::move(name);
  d.storeys = storeys;
  d.wings[0].at = {15, 2};
  return json::to_text(house::house_design_to_value(d));
}

// The rest is pasted in after the design and must bring its own leading comma, as in
// ,"camera":true; left empty, the design is the sole argument.
std::string design_args(std::string_view design, std::string_view rest = "") {
  return R"({"design":)" + std::string(design) + std::string(rest) + "}";
}

TEST_F(HouseTools, ListDesignsWithoutAProjectOrADisc) {
  const json::Value none = value("list_designs", "{}");
  EXPECT_EQ(json::to_text(*none.find("designs")), "[]");
  // ASSERT rather than EXPECT, since the next line reads entry 0. The count is taken from the
  // presets' own builder, so adding a preset doesn't break this test.
  ASSERT_EQ(none.find("presets")->as_array()->size(), house::build_house_presets().size());
  const json::Value& first = (*none.find("presets")->as_array())[0];
  for (const char* key : {"id", "name", "style", "plan"}) EXPECT_NE(first.find(key), nullptr) << key;

  // Styles depend on the disc: without one the list is empty and the call still succeeds.
  app.set_disc(nullptr);
  EXPECT_EQ(json::to_text(*value("list_designs", "{}").find("styles")), "[]");
}

TEST_F(HouseTools, ListDesignsNamesTheSavedOnes) {
  open_project();
  const json::Value saved = value("save_design", design_args(kCottage));
  ASSERT_NE(saved.find("id"), nullptr) << json::to_text(saved);
  // A file that isn't a design is left out.
  std::ofstream(project_folder() / "houses" / "broken.json") << "{";
  const json::Value listed = value("list_designs", "{}");
  const json::Array& designs = *listed.find("designs")->as_array();
  ASSERT_EQ(designs.size(), 1u) << json::to_text(listed);
  // The listed id has to be the one save_design answered, since get_design and place_design take
  // it back.
  EXPECT_EQ(*designs[0].find("id")->as_string(), *saved.find("id")->as_string());
  EXPECT_EQ(*designs[0].find("saved")->as_bool(), true);
  // Saving puts the design in the library but stands it in no chunk, so its list of placements is
  // present and empty.
  EXPECT_EQ(json::to_text(*designs[0].find("placed")), "[]");
}

TEST_F(HouseTools, GetDesignTakesASavedDesignOrAPreset) {
  const json::Value preset = value("get_design", R"({"preset":"cottage"})");
  ASSERT_NE(preset.find("design"), nullptr);
  EXPECT_NE(preset.find("design")->find("name"), nullptr);
  const json::Value* check = preset.find("check");
  ASSERT_NE(check, nullptr);
  // A preset is answered together with its check, and has to pass it without a problem, so an
  // agent can build on it as it is.
  EXPECT_EQ(json::to_text(*check->find("problems")), "[]");
  EXPECT_NE(check->find("cost")->as_object(), nullptr) << json::to_text(*check);

  struct Case {
    const char* args;
    const char* answer;
  };
  const Case refusals[] = {
      {"{}", "BAD_ARGUMENTS: Give a design's id or a preset."},
      {R"({"preset":"castle"})", "HOUSE_PRESET: No preset \u201Ccastle\u201D (list_designs names them)."},
      // A saved design wins over the preset; without a project there is none.
      {R"({"id":"mine","preset":"cottage"})", "NO_PROJECT"},
  };
  // Compared by prefix: the NO_PROJECT case gives just the code, so its sentence is free to
  // change, while the other two pin the whole sentence.
  for (const Case& c : refusals) EXPECT_TRUE(tool("get_design", c.args).starts_with(c.answer)) << c.args;
}

TEST_F(HouseTools, CheckDesignReportsProblemsCostAndInside) {
  const json::Value sound = value("check_design", design_args(kCottage));
  EXPECT_EQ(json::to_text(*sound.find("problems")), "[]");
  ASSERT_NE(sound.find("cost")->as_object(), nullptr) << json::to_text(sound);
  EXPECT_EQ(json::to_text(*sound.find("inside")), "[]");
  // The camera key is absent, not null or empty, when the call doesn't ask for the camera test.
  EXPECT_EQ(sound.find("camera"), nullptr);

  // A design with an error: no build, no cost, and no camera test either.
  const std::string off = off_plan("Off", 1);
  const json::Value refused = value("check_design", design_args(off, R"(,"camera":true)"));
  const json::Array& problems = *refused.find("problems")->as_array();
  ASSERT_FALSE(problems.empty());
  EXPECT_EQ(*problems[0].find("error")->as_bool(), true);
  EXPECT_EQ(*problems[0].find("code")->as_string(), "WING_OFF_PLAN");
  // Cost stays in the reply as null while inside stays as an empty list, so a reader finds both
  // keys whether or not the design could be built.
  EXPECT_TRUE(refused.find("cost")->is_null());
  EXPECT_EQ(json::to_text(*refused.find("inside")), "[]");
  EXPECT_EQ(refused.find("camera"), nullptr);

  // A design that doesn't read is the arguments' fault, naming the field.
  const std::string unread = tool("check_design", R"({"design":{"name":"X","storeys":1}})");
  EXPECT_TRUE(unread.starts_with("BAD_ARGUMENTS: ")) << unread;
  // The design given has a name and storeys but no wings, so the sentence must name wings as the
  // field that failed.
  EXPECT_NE(unread.find("wings"), std::string::npos) << unread;
  EXPECT_TRUE(tool("check_design", "{}").starts_with("BAD_ARGUMENTS: ")) << tool("check_design", "{}");
}

TEST_F(HouseTools, SaveDesignRefusesErrorsAndSavesIntoTheProject) {
  open_project();
  // Two errors: both messages, one space between them; nothing written.
  const std::string bad = off_plan("Bad", 9);
  const std::string refused = tool("save_design", design_args(bad));
  EXPECT_TRUE(refused.starts_with("HOUSE_DESIGN: The design has errors, so it wasn't saved: ")) << refused;
  EXPECT_FALSE(std::filesystem::exists(project_folder() / "houses" / "bad.json"));
  // A refused save must not announce a change either, or listeners would reload for nothing.
  EXPECT_TRUE(sent("houses://changed").empty());

  const json::Value saved = value("save_design", design_args(kCottage));
  ASSERT_NE(saved.find("id"), nullptr) << json::to_text(saved);
  const std::string id = *saved.find("id")->as_string();
  EXPECT_EQ(*saved.find("name")->as_string(), "Cottage");
  EXPECT_GT(*saved.find("polygons")->as_u64(), 0u);
  EXPECT_EQ(saved.find("cells")->as_array()->size(), 2u);
  EXPECT_EQ(json::to_text(*saved.find("rebuilt")), "[]");
  EXPECT_NE(saved.find("project")->as_object(), nullptr);
  EXPECT_TRUE(std::filesystem::exists(project_folder() / "houses" / (id + ".json")));
  // Compared as a whole list, so this proves one event and no more, with the id as its payload.
  EXPECT_EQ(sent("houses://changed"), (std::vector<std::string>{R"(houses://changed {"id":")" + id + R"("})"}));
  // Nothing staged: the design stands nowhere yet.
  EXPECT_TRUE(sent("tw://project-changed").empty());

  // The saved design comes back by id, whatever the preset says.
  const json::Value again = value("get_design", R"({"id":")" + id + R"(","preset":"castle"})");
  EXPECT_EQ(*again.find("design")->find("name")->as_string(), "Cottage");

  // With agent edits off the save is refused before it reads anything.
  agent->states.find<mcp::McpState>()->allow_edits = false;
  EXPECT_TRUE(tool("save_design", design_args(kCottage)).starts_with("AGENT_EDITS_OFF: "));
  // Still the one event from the first save: the refused call added none.
  EXPECT_EQ(sent("houses://changed").size(), 1u);
}

TEST_F(HouseTools, CheckDesignWithCameraTestsTheFieldCamera) {
  // No inside: the outside alone, hidden behind the house.
  const json::Value outside = value("check_design", design_args(kCottage, R"(,"camera":true)"));
  const json::Value* camera = outside.find("camera");
  ASSERT_NE(camera, nullptr) << json::to_text(outside);
  ASSERT_EQ(camera->as_array()->size(), 1u) << json::to_text(*camera);
  const json::Value& view = (*camera->as_array())[0];
  EXPECT_TRUE(view.find("storey")->is_null());
  // The counts must be above zero, or the comparison with the page's command further down could
  // pass on two empty answers.
  EXPECT_GT(*view.find("cells")->as_u64(), 0u);
  EXPECT_GT(*view.find("hidden")->as_u64(), 0u);
  EXPECT_LE(*view.find("hidden")->as_u64(), *view.find("cells")->as_u64());
  const json::Array& blockers = *view.find("blockers")->as_array();
  ASSERT_EQ(blockers.size(), 1u) << json::to_text(*camera);
  EXPECT_EQ(*blockers[0].find("name")->as_string(), "the house");
  // The house hides its own surroundings here, so the blocker is named "the house" and its piece
  // is null.
  EXPECT_TRUE(blockers[0].find("piece")->is_null());
  // The same as the page's command at the town camera's yaw.
  const house::CameraSight page = *house_camera_sight(app, cache, cottage_design(), std::nullopt, -512);
  EXPECT_EQ(*view.find("cells")->as_u64(), page.cells);
  // The tool answers with a count where the page's command gives the list of hidden cells, so the
  // list's size is compared.
  EXPECT_EQ(*view.find("hidden")->as_u64(), page.hidden.size());

}

// The house disc with the three interior areas whose pages insides are cut from.
class HouseToolsInside : public HouseTools {
 protected:
  // Adds to the disc HouseTools builds instead of replacing it, so what the inherited helpers rely
  // on is still there.
  core::testing::DiscBuilder disc_builder() override {
    core::testing::DiscBuilder disc = HouseTools::disc_builder();
    struct Page {
      std::uint32_t chunk;
      std::uint16_t x, y, rows;
    };
    // Each entry is a chunk number, the x and y of its page, and the page's rows. The three
    // rectangles differ, so the pages don't overlap.
    for (const Page& p : {Page{324, 640, 0, 512}, Page{327, 832, 256, 256}, Page{330, 768, 0, 256}}) {
      core::testing::ChunkMeshBuilder b(p.chunk);
      b.ground(b.group());
      core::edit::ChunkModel model = b.take();
      model.page.flags &= ~3u;  // 4 bits a texel
      model.page.image_rect = {p.x, p.y, 64, p.rows};
      // The rectangle is 64 units of 16 bits wide, so a row takes 128 bytes and the 512-row page
      // 65536. At 4 bits a texel each 0x11 byte is two texels of value 1.
      model.page.image.assign(std::size_t{128} * p.rows, 0x11);
      disc.chunk(p.chunk, core::edit::encode_chunk(model).value());
    }
    return disc;
  }
};

TEST_F(HouseToolsInside, CheckDesignWithCameraTestsEveryStorey) {
  // Two storeys over a cellar: the outside first, then the cellar, the
  // ground floor and the floor above, each as the page's command sees it.
  house::HouseDesign inside = cottage_design();
  // Two storeys give views 0 and 1, and the cellar adds -1. With the outside view that makes the
  // four entries expected below.
  inside.storeys = 2;
  inside.inside = house::Inside{};
  inside.inside->cellar = house::Cellar{{{2, 2, 1, 1}}, std::nullopt};
  // One stair starts in the cellar at -1 and one on the ground floor at 0, so each floor is joined
  // to the next.
  inside.inside->stairs = {house::Stair{-1, {4, 4}, house::Side::East}, house::Stair{0, {6, 4}, house::Side::East}};
  const std::string text = json::to_text(house::house_design_to_value(inside));
  const json::Value answer = value("check_design", design_args(text, R"(,"camera":true)"));
  ASSERT_NE(answer.find("camera"), nullptr) << json::to_text(answer);
  const json::Array& camera = *answer.find("camera")->as_array();
  const std::optional<std::int8_t> storeys[] = {std::nullopt, -1, 0, 1};
  // The sizes must agree before the loop, which uses one index for both lists.
  ASSERT_EQ(camera.size(), std::size(storeys)) << json::to_text(answer);
  for (std::size_t i = 0; i < camera.size(); ++i) {
    const std::optional<std::int8_t> storey = storeys[i];
    // The int8_t is promoted to int by to_string, so the cellar gives "-1" as text and not a
    // character. No storey is written as null.
    EXPECT_EQ(json::to_text(*camera[i].find("storey")), storey ? std::to_string(*storey) : "null");
    auto page = house_camera_sight(app, cache, inside, storey, kTownCameraYaw);
    ASSERT_TRUE(page) << page.error().message;
    EXPECT_EQ(*camera[i].find("cells")->as_u64(), page->cells) << i;
    EXPECT_EQ(*camera[i].find("hidden")->as_u64(), page->hidden.size()) << i;
    EXPECT_EQ(camera[i].find("blockers")->as_array()->size(), page->blockers.size()) << i;
  }
}

// Footprint bounds include both ends, so {10, 20, 13, 26} is 4 columns by 7 rows. Centred on cell
// 64 that gives column 64 - 4 / 2 = 62 and row 64 - 7 / 2 = 61. An odd turn swaps the sides to 7
// by 4, hence 61 and 62. Turn 5 counts as 1.
TEST(PlaceDesignCorner, CentresTheFootprintAndTurnsModuloFour) {
  struct Case {
    core::kit::CellRect footprint;
    std::optional<std::uint8_t> col, row, rot;
    PlaceCorner want;
  };
  const core::kit::CellRect four_by_seven{10, 20, 13, 26};
  const Case cases[] = {
      {four_by_seven, {}, {}, {}, {62, 61, 0}},
      {four_by_seven, {}, {}, 1, {61, 62, 1}},
      {four_by_seven, {}, {}, 5, {61, 62, 1}},
      {four_by_seven, {}, {}, 2, {62, 61, 2}},
      // Given corners go to the placing test unchanged, past 127 too.
      {four_by_seven, 200, {}, {}, {200, 61, 0}},
      {four_by_seven, {}, 3, 3, {61, 3, 3}},
      // One cell, the chunk's width, wider than it, and a last cell before the first.
      {{5, 5, 5, 5}, {}, {}, {}, {64, 64, 0}},
      {{0, 0, 128, 128}, {}, {}, {}, {0, 0, 0}},
      {{0, 0, 129, 254}, {}, {}, {}, {0, 0, 0}},
      {{1, 1, 0, 0}, {}, {}, {}, {64, 64, 0}},
  };
  // Footprints too wide to centre stop at 0: 130 columns would give 64 - 65 = -1. One with its
  // last cell before its first counts as no cells and lands on 64.
  for (const Case& c : cases) {
    EXPECT_EQ(place_design_corner(c.footprint, c.col, c.row, c.rot), c.want)
        << int(c.footprint.c0) << "," << int(c.footprint.c1) << " rot " << int(c.rot.value_or(0));
  }
}

// The id is made from a time, with a negative one taken as 0. When it is taken, numbers are tried
// from 2 upwards, so p-agent-7 and p-agent-7-2 lead to p-agent-7-3. A free plain id is used even
// if its -2 form exists.
TEST(PlaceDesignIds, ATakenIdGetsANumber) {
  const auto placed = [](std::vector<std::string> ids) {
    std::vector<core::edit::ScenePlacement> list;
    for (std::string& id : ids) list.push_back({.id = std::move(id), .prefab = "house-a"});
    return list;
  };
  EXPECT_EQ(fresh_placement_id({}, 1700000000123), "p-agent-1700000000123");
  EXPECT_EQ(fresh_placement_id({}, -5), "p-agent-0");
  EXPECT_EQ(fresh_placement_id(placed({"p-agent-7"}), 7), "p-agent-7-2");
  EXPECT_EQ(fresh_placement_id(placed({"p-agent-7", "p-agent-7-2", "p-1"}), 7), "p-agent-7-3");
  EXPECT_EQ(fresh_placement_id(placed({"p-agent-7-2"}), 7), "p-agent-7");
}

// Two agents placing in one chunk at once: each holds the edit lock from the
// scene's read to its staging, so both placements land, under two ids.
TEST_F(HouseTools, TwoPlacementsAtOnceBothLand) {
  open_project();
  const json::Value saved = value("save_design", design_args(kCottage));
  const std::string id = *saved.find("id")->as_string();
  std::string first, second;
  // Each thread writes a string of its own, and both are read after the joins, so the results need
  // no lock. The two corners lie far enough apart that both cottages fit.
  std::thread a([&] { first = tool("place_design", R"({"id":")" + id + R"(","chunk":78,"col":20,"row":30})"); });
  std::thread b([&] { second = tool("place_design", R"({"id":")" + id + R"(","chunk":78,"col":90,"row":80})"); });
  a.join();
  b.join();
  auto one = json::parse(first);
  auto two = json::parse(second);
  ASSERT_TRUE(one && one->find("placement")) << first;
  ASSERT_TRUE(two && two->find("placement")) << second;
  EXPECT_NE(*one->find("placement")->as_string(), *two->find("placement")->as_string());
  auto scene = core::kit::load_chunk_scene(project_folder(), 78);
  ASSERT_TRUE(scene && *scene);
  ASSERT_EQ((*scene)->scene.placements.size(), 2u);
  // A set, because either thread may win the lock and so the order of the two placements isn't
  // fixed.
  std::set<int> cols;
  for (const auto& p : (*scene)->scene.placements) cols.insert(p.col);
  EXPECT_EQ(cols, (std::set<int>{20, 90}));
}

TEST_F(HouseTools, PlaceDesignStandsASavedDesignInTheChunk) {
  open_project();
  // No design of that id was ever saved, and the refusal speaks of the missing library item,
  // telling the agent which tool to call first.
  EXPECT_EQ(tool("place_design", R"({"id":"cottage","chunk":78})"),
            "HOUSE_NOT_SAVED: Design \u201Ccottage\u201D has no library item yet: save_design it first.");
  const json::Value saved = value("save_design", design_args(kCottage));
  const std::string id = *saved.find("id")->as_string();
  // Left without its closing brace on purpose: each call below appends its further fields and the
  // brace, or the brace alone.
  const std::string place = R"({"id":")" + id + R"(","chunk":78)";

  // The cottage's 12 by 8 cells centred on cell 64, turned once: 8 by 12.
  const json::Value placed = value("place_design", place + R"(,"rot":5})");
  ASSERT_NE(placed.find("placement"), nullptr) << json::to_text(placed);
  EXPECT_EQ(*placed.find("chunk")->as_u64(), 78u);
  // Column 64 - 8 / 2 = 60 and row 64 - 12 / 2 = 58. The turn of 5 is answered as 1, the value
  // that was used.
  EXPECT_EQ(json::to_text(*placed.find("at")), R"({"col":60,"rot":1,"row":58})");
  EXPECT_EQ(*placed.find("polygons")->as_u64(), *saved.find("polygons")->as_u64());
  const json::Value& mesh = *placed.find("mesh");
  EXPECT_GT(*mesh.find("after")->as_u64(), *mesh.find("before")->as_u64());
  EXPECT_EQ(*mesh.find("budget")->as_u64(), 174080u);
  EXPECT_EQ(json::to_text(*placed.find("insides")), "[]");
  const std::string placement = *placed.find("placement")->as_string();
  EXPECT_TRUE(placement.starts_with("p-agent-")) << placement;
  ASSERT_NE(placed.find("project")->as_object(), nullptr);
  ASSERT_EQ(sent("tw://project-changed").size(), 1u);
  EXPECT_NE(sent("tw://project-changed")[0].find(R"("ids":["chunk/78"])"), std::string::npos)
      << sent("tw://project-changed")[0];

  // A second placement joins the first in the chunk's scene, under its own id.
  const json::Value again = value("place_design", place + R"(,"col":20,"row":30})");
  ASSERT_NE(again.find("placement"), nullptr) << json::to_text(again);
  EXPECT_EQ(json::to_text(*again.find("at")), R"({"col":20,"rot":0,"row":30})");
  EXPECT_NE(*again.find("placement")->as_string(), placement);
  auto scene = core::kit::load_chunk_scene(project_folder(), 78);
  ASSERT_TRUE(scene && *scene);
  ASSERT_EQ((*scene)->scene.placements.size(), 2u);
  // The earlier placement keeps its position and id, so a second one is appended and doesn't
  // replace it.
  EXPECT_EQ((*scene)->scene.placements[0].id, placement);
  EXPECT_EQ((*scene)->scene.placements[0].prefab, "house-" + id);
  EXPECT_EQ((*scene)->scene.placements[1].col, 20);
  // list_designs sees where it stands.
  const json::Value listed = value("list_designs", "{}");
  EXPECT_EQ(json::to_text(*(*listed.find("designs")->as_array())[0].find("placed")), R"([{"chunk":78,"count":2}])");

  // A footprint 10 columns wide at column 120 runs past the chunk's edge:
  // refused with the kit's reason, and nothing staged.
  const std::filesystem::path prefabs = core::kit::prefabs_folder(project_folder());
  auto wide = core::kit::load_prefab(prefabs, "house-" + id);
  ASSERT_TRUE(wide);
  // The last column is included, so c0 + 9 makes 10 columns. From column 120 they would cover 120
  // to 129, while the chunk ends at 127.
  wide->area.c1 = static_cast<std::uint8_t>(wide->area.c0 + 9);
  // Written straight into the library folder, without save_design, to get a footprint of the
  // wanted width. The stream is a temporary, so the file is closed before place_design reads it.
  std::ofstream(prefabs / "house-wide.json") << json::to_text(json::to_value(*wide));
  // Taken after the two good placements, whose events are already in the list, so the refusal is
  // judged by the difference.
  const std::size_t changes = sent("tw://project-changed").size();
  const std::string refused = tool("place_design", R"({"id":"wide","chunk":78,"col":120})");
  EXPECT_TRUE(refused.starts_with("HOUSE_DOESNT_FIT: Chunk 78 can't take it there: ")) << refused;
  // Longer than the fixed opening means the kit's own reason follows it, without pinning its
  // wording.
  EXPECT_GT(refused.size(), std::string_view("HOUSE_DOESNT_FIT: Chunk 78 can't take it there: ").size());
  EXPECT_EQ(sent("tw://project-changed").size(), changes);
  EXPECT_EQ((*core::kit::load_chunk_scene(project_folder(), 78))->scene.placements.size(), 2u);

  // A design whose library item is gone, and arguments that don't read.
  std::filesystem::remove(prefabs / ("house-" + id + ".json"));
  EXPECT_TRUE(tool("place_design", place + "}").starts_with("HOUSE_NOT_SAVED: ")) << tool("place_design", place + "}");
  EXPECT_TRUE(tool("place_design", R"({"id":"x"})").starts_with("BAD_ARGUMENTS: "));
  // 256 doesn't fit the 8-bit column, so it is refused as an argument. A value such as 200 would
  // be read and left to the placing test.
  EXPECT_TRUE(tool("place_design", R"({"id":"x","chunk":78,"col":256})").starts_with("BAD_ARGUMENTS: "));
}

}  // namespace
}  // namespace tw::editor::commands
