/*
 * Pins the JSON text of the house reports byte for byte. Problems, costs and trigger moves are
 * checked in two forms: the text written directly keeps a fixed key order, while the same data
 * built as a JSON value and printed with json::to_text comes out with its keys in alphabetical
 * order. The other tests hold the palette count, the order and cross-references of the inside
 * catalogue, and its full reply against a file on disk.
 */
#include "tw-core/house/reports.hpp"

#include <gtest/gtest.h>

#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "tw-core/json/record.hpp"

namespace tw::core::house {
namespace {

TEST(HouseReports, ProblemsKeepAtAsNullAndTheirKeyOrders) {
  const std::vector<HouseProblem> problems = {
      {true, "PLOT_OFF_PLAN", "The plot runs off the plan.", Cell{14, 2}},
      {false, "WALLS_STALE", "2 wall settings left out.", std::nullopt},
  };
  EXPECT_EQ(write_house_problems_json(problems),
            R"([{"error":true,"code":"PLOT_OFF_PLAN","message":"The plot runs off the plan.","at":[14,2]},)"
            R"({"error":false,"code":"WALLS_STALE","message":"2 wall settings left out.","at":null}])");
  EXPECT_EQ(json::to_text(house_problems_to_value(problems)),
            R"([{"at":[14,2],"code":"PLOT_OFF_PLAN","error":true,"message":"The plot runs off the plan."},)"
            R"({"at":null,"code":"WALLS_STALE","error":false,"message":"2 wall settings left out."}])");
}

TEST(HouseReports, BudgetTenKeysOrNull) {
  // The ten initialisers follow the key order of the written text, and no value occurs twice, so
  // two swapped fields would change the expected string.
  const HouseBudget cost{412, 380, 32, 530, 9, 1, 64, 40, 36, -310};
  EXPECT_EQ(write_house_cost_json(cost),
            R"({"polygons":412,"house":380,"yard":32,"vertices":530,"tiles":9,"palettes":1,"cells":64,"w":40,"h":36,"height":-310})");
  EXPECT_EQ(json::to_text(house_cost_to_value(cost)),
            R"({"cells":64,"h":36,"height":-310,"house":380,"palettes":1,"polygons":412,"tiles":9,"vertices":530,"w":40,"yard":32})");
  EXPECT_EQ(write_house_cost_json(std::nullopt), "null");
  EXPECT_TRUE(house_cost_to_value(std::nullopt).is_null());
}

TEST(HouseReports, CustomPaletteCount) {
  Colours c = default_house_colours();
  EXPECT_EQ(custom_palette_count(c), 0u);
  // A paint counts once for being custom, whatever the number of its colours: sixteen here, then
  // none and one below, which take the count from 0 to 1 and on to 3.
  c.trim = custom_paint(std::vector<std::uint16_t>(16, 1));
  EXPECT_EQ(custom_palette_count(c), 1u);
  c.roof = custom_paint({});
  c.walls = custom_paint({3});
  EXPECT_EQ(custom_palette_count(c), 3u);
}

TEST(InsideCatalogue, FinishesAndTemplatesInTheirOrder) {
  std::vector<std::string> finish_ids;
  for (const auto& f : inside_finishes()) finish_ids.push_back(f.id);
  EXPECT_EQ(finish_ids, (std::vector<std::string>{"logs", "logs-beam", "panels-dark", "planks", "rug-green",
                                                  "rug-red", "earth", "plaster", "planks-dark", "carpet-yellow",
                                                  "carpet-green", "carpet-purple"}));
  std::vector<std::string> template_ids;
  for (const auto& t : room_templates()) template_ids.push_back(t.id);
  EXPECT_EQ(template_ids, (std::vector<std::string>{"kitchen", "bedroom", "shop", "inn-room", "hall", "storeroom",
                                                    "cellar-store"}));
  // Every template names a floor finish as its floor and a wall finish as its walls.
  for (const auto& t : room_templates()) {
    const InsideFinish* floor = find_inside_finish(t.floor);
    const InsideFinish* walls = find_inside_finish(t.walls);
    // ASSERT leaves the test on a null result, since both pointers are dereferenced just below.
    ASSERT_NE(floor, nullptr) << t.id;
    ASSERT_NE(walls, nullptr) << t.id;
    EXPECT_EQ(floor->surface, FinishSurface::Floor) << t.id;
    EXPECT_EQ(walls->surface, FinishSurface::Wall) << t.id;
    for (const auto& [item, action] : t.furniture) {
      EXPECT_TRUE(action.empty() || action == "rest" || action == "chest" || action == "examine" || action == "shop")
          << t.id << " " << item;
    }
  }
  EXPECT_EQ(find_inside_finish("marble"), nullptr);
  EXPECT_EQ(find_room_template("hall")->name, "Hall");
}

TEST(InsideCatalogue, ReplyText) {
  // The whole reply, every finish and template field by field, against the
  // text kept beside the tests (compact, no line feed at the end).
  std::ifstream in(std::string(TW_HOUSE_TESTDATA) + "/inside_catalogue.json", std::ios::binary);
  // Without this stop an unopened file would be compared as an empty text.
  ASSERT_TRUE(in);
  // The extra brackets round the first iterator keep this from being read as a function
  // declaration.
  const std::string golden((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  const std::string text = write_inside_catalogue_json();
  EXPECT_EQ(text, golden);
  EXPECT_TRUE(json::parse(text));
}

TEST(TriggerMoves, KeyOrders) {
  // 0x1B12 is 6930 in decimal, the form "at" is written in. The two z values differ, so mixing up
  // z and retailZ would show.
  const TriggerMove moved{0x1B12, 40, -96, 40, -64};
  EXPECT_EQ(json::to_text(moved), R"({"at":6930,"x":40,"z":-96,"retailX":40,"retailZ":-64})");
  EXPECT_EQ(json::to_text(json::to_value(moved)), R"({"at":6930,"retailX":40,"retailZ":-64,"x":40,"z":-96})");
}

}  // namespace
}  // namespace tw::core::house
