/*
 * Checks the JSON form of Scene against one fully filled sample and one empty scene. The first
 * test compares the written text exactly, parses it back by both the text route and the value
 * route, and then does the same for single nested records. The second pins the smallest output and
 * shows which fields empty() ignores.
 */
#include "tw-core/kit/scene.hpp"

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tw-core/json/record.hpp"
#include "tw-core/kit/json_tools_test.hpp"

namespace tw::core::kit {
namespace {

// Fills each part of the scene with edge values: negative and extreme numbers, empty maps, and
// optional parts both set and left out.
Scene full_scene() {
  Scene s;
  s.placements = {{"house-1", "stock-pine", 10, 20, 5, -64, std::int16_t{-200}}, {"b", "hut", 0, 255, 0, 0, {}}};
  // The keys are listed out of order so that the expected text can prove numeric ordering on
  // output: 0, 16383, 4294967295. The last one is the largest 32-bit unsigned value.
  s.heights = {{16383, -70000}, {0, 5}, {4294967295u, 1}};
  s.zones = {{7, 300}, {200, -1}};
  s.ground = GroundMap{{{1, 0, 0}, {5, -1, 2}}};
  s.cuts = {{{0, -128, 0}, {64, -96, 64}}};
  PieceMove move;
  move.piece = {"00ff00ff00ff00ff", 12, {-1, -2, -3}, {1, 2, 3}};
  move.dc = -3;
  move.copy = true;
  // The two pieces set different flags. The expected text writes "delete" even when false, but
  // "copy" and "hold" appear only on the piece where they are true.
  s.pieces = {move, {{"a", 0, {}, {}}, 0, 0, 0, true, false, true}};
  s.carried = {{3, 0x40, {1, -2, 3, 0xFFFF}, {4, 5, -6, 0}}};
  s.taken = {{3, 7, false}, {4, 1, true}};
  s.sculpt = SculptMap{{0, -2048}};
  s.land = LandMap{{{1, 2, 0, 1}}, 9, {}};
  s.insides = {{"house-1", {{{-1, 1400}, {0, 1401}, {1, 1402}}, 9007199254740991ull}}, {"b", {{}, 0}}};
  return s;
}

TEST(Scene, WrittenFormAndRoundTrips) {
  const Scene s = full_scene();
  const std::string text = write_scene_json(s);
  // The comparison is exact, so key order and left-out fields are part of the format. The second
  // placement has no "ground" key, and "letGo" is written only for the taken entry that sets it.
  EXPECT_EQ(text,
            R"({"placements":[{"id":"house-1","prefab":"stock-pine","col":10,"row":20,"rot":5,"lift":-64,"ground":-200},)"
            R"({"id":"b","prefab":"hut","col":0,"row":255,"rot":0,"lift":0}],)"
            R"("heights":{"0":5,"16383":-70000,"4294967295":1},"zones":{"7":300,"200":-1},)"
            R"("ground":{"tiles":[{"material":1,"level":0,"ramp":0},{"material":5,"level":-1,"ramp":2}]},)"
            R"("cuts":[{"min":[0,-128,0],"max":[64,-96,64]}],)"
            R"("pieces":[{"piece":{"hash":"00ff00ff00ff00ff","polygons":12,"min":[-1,-2,-3],"max":[1,2,3]},)"
            R"("dc":-3,"dr":0,"turns":0,"delete":false,"copy":true},)"
            R"({"piece":{"hash":"a","polygons":0,"min":[0,0,0],"max":[0,0,0]},"dc":0,"dr":0,"turns":0,"delete":true,"hold":true}],)"
            R"("carried":[{"pack":3,"at":64,"from":{"x":1,"h":-2,"z":3,"dir":65535},"to":{"x":4,"h":5,"z":-6,"dir":0}}],)"
            R"("taken":[{"pack":3,"slot":7},{"pack":4,"slot":1,"letGo":true}],"sculpt":{"points":[0,-2048]},)"
            R"("land":{"tiles":[{"material":1,"level":2,"ramp":0,"drop":1}],"zone":9},)"
            R"("insides":{"b":{"areas":{},"key":0},"house-1":{"areas":{"-1":1400,"0":1401,"1":1402},"key":9007199254740991}}})");
  EXPECT_EQ(parse_scene_json(text).value(), s);
  EXPECT_EQ(json::from_value<Scene>(json::to_value(s)).value(), s);
  // jq holds numbers as doubles, so the sample's key stays within 2^53.
  // The value form sorts every object's keys as texts ("-1" < "0", "16383" < "4294967295").
  const std::string sorted = json::to_text(json::to_value(s));
  EXPECT_TRUE(sorted.starts_with(R"({"carried":[{"at":64,"from":{"dir":65535,"h":-2,"x":1,"z":3},"pack":3,)")) << sorted;
  EXPECT_NE(sorted.find(R"("heights":{"0":5,"16383":-70000,"4294967295":1},"insides":{"b":{"areas":{},"key":0},)"
                        R"("house-1":{"areas":{"-1":1400,"0":1401,"1":1402},)"),
            std::string::npos);
  // Text order puts "200" before "7", whereas the directly written form above has 7 first.
  EXPECT_NE(sorted.find(R"("zones":{"200":-1,"7":300}})"), std::string::npos);
  tools::check_against_tools(text, sorted);
  // Every nested record stands on its own.
  EXPECT_EQ(json::from_text<Carried>(json::to_text(s.carried[0])).value(), s.carried[0]);
  EXPECT_EQ(json::from_text<InsideRec>(json::to_text(s.insides.at("house-1"))).value(), s.insides.at("house-1"));
  EXPECT_EQ(json::from_text<Cut>(json::to_text(s.cuts[0])).value(), s.cuts[0]);
}

TEST(Scene, EmptySceneIsThreeKeys) {
  const std::string empty = R"({"placements":[],"heights":{},"zones":{}})";
  EXPECT_EQ(write_scene_json(Scene{}), empty);
  const auto read = parse_scene_json(empty);
  ASSERT_TRUE(read.has_value());
  EXPECT_TRUE(read->empty());
  EXPECT_FALSE(full_scene().empty());
  // Heights, zones and a staged value together still count as empty, so empty() must not be read
  // as "nothing would be written".
  Scene marks_only;
  marks_only.heights[5] = 3;
  marks_only.zones[9] = 1;
  marks_only.staged = "0011223344556677";
  EXPECT_TRUE(marks_only.empty());
}

}  // namespace
}  // namespace tw::core::kit
