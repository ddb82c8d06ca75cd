// The terrain maps' JSON form as the kit's scene and views keep it; the
// appliers' rules are tested beside them in tw-core/edit/area.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tw-core/edit/area/ground_map.hpp"
#include "tw-core/edit/area/kit_requests.hpp"
#include "tw-core/edit/area/sculpt.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/kit/json_tools_test.hpp"

namespace tw::core::kit {
namespace {

using edit::Dock;
using edit::GroundMap;
using edit::GroundTile;
using edit::LandMap;
using edit::LandTile;
using edit::SculptMap;

TEST(TerrainMaps, RoundTripsAndWrittenForms) {
  LandMap land;
  // The fields are material, level, ramp and drop. Only the middle tile has a drop other than 0,
  // and only that one gets a "drop" key in the text below; a ramp of 0 is still written.
  land.tiles = {{0, 100, 9, 0}, {2, -1, 1, 3}, {5, 7, 0, 0}};
  land.zone = 0;
  land.docks = {{1, 31, 0, 6}};
  GroundMap ground;
  ground.tiles = {{0, -1, 0}, {7, 7, 4}};
  SculptMap sculpt;
  // Includes both ends of the signed 16-bit range, so a narrower or unsigned reading would not
  // come back equal.
  sculpt.points = {-2048, 0, 2048, -32768, 32767};

  const std::string land_text = json::to_text(land);
  EXPECT_EQ(land_text,
            R"({"tiles":[{"material":0,"level":100,"ramp":9},{"material":2,"level":-1,"ramp":1,"drop":3},)"
            R"({"material":5,"level":7,"ramp":0}],"zone":0,"docks":[{"slot":1,"col":31,"row":0,"side":6}]})");
  EXPECT_EQ(json::from_text<LandMap>(land_text).value(), land);
  EXPECT_EQ(json::from_value<LandMap>(json::to_value(land)).value(), land);
  // Going through a json::Value sorts the keys by name, at the top level and inside each tile and
  // dock, while writing the struct directly keeps the order tiles, zone, docks. Both forms read
  // back to the same map.
  EXPECT_EQ(json::to_text(json::to_value(land)),
            R"({"docks":[{"col":31,"row":0,"side":6,"slot":1}],"tiles":[{"level":100,"material":0,"ramp":9},)"
            R"({"drop":3,"level":-1,"material":2,"ramp":1},{"level":7,"material":5,"ramp":0}],"zone":0})");
  tools::check_against_tools(land_text, json::to_text(json::to_value(land)));

  // An empty dock list leaves its key out altogether, so "zone" becomes the last member.
  land.docks.clear();
  EXPECT_TRUE(json::to_text(land).ends_with(R"(,"zone":0})"));

  const std::string ground_text = json::to_text(ground);
  EXPECT_EQ(ground_text, R"({"tiles":[{"material":0,"level":-1,"ramp":0},{"material":7,"level":7,"ramp":4}]})");
  EXPECT_EQ(json::from_text<GroundMap>(ground_text).value(), ground);
  EXPECT_EQ(json::from_value<GroundMap>(json::to_value(ground)).value(), ground);

  const std::string sculpt_text = json::to_text(sculpt);
  EXPECT_EQ(sculpt_text, R"({"points":[-2048,0,2048,-32768,32767]})");
  EXPECT_EQ(json::from_text<SculptMap>(sculpt_text).value(), sculpt);
  EXPECT_EQ(json::from_value<SculptMap>(json::to_value(sculpt)).value(), sculpt);
}

}  // namespace
}  // namespace tw::core::kit
