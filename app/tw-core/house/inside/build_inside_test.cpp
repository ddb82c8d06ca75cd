/*
 * Builds small cottages in memory through build_inside and checks the errors, then the storeys,
 * door records, spots and residents that come back. Each test alters one plain house; the module
 * map is derived from it except in the last test, which hands in its own. Failed builds are
 * compared as code and message together, so the wording is pinned as well as the cause.
 */
#include "tw-core/house/inside/build_inside.hpp"

#include <gtest/gtest.h>

#include "tw-core/house/inside/fixtures_test.hpp"

namespace tw::core::house {
namespace {

using inside_test::interior_pages;
using inside_test::quad_prop;

// A house of `storeys` storeys on one wing of two modules (0, 0) and (0, 1).
HouseDesign house(std::uint8_t storeys, bool cellar) {
  HouseDesign d;
  d.name = "Cottage";
  d.storeys = storeys;
  d.wings = {Wing{{0, 0}, 1, Axis::X, std::nullopt}};
  d.walls = {WallSet{0, {0, 0}, Side::South, WallKind::Door}};
  d.inside = Inside{};
  // k = 100 / 50 = 2 inside cells a half-module, so a module is four cells wide. The coordinates
  // expected in the tests rest on this scale.
  d.inside->scale = 100;
  if (cellar) d.inside->cellar = Cellar{{{0, 0, 1, 2}}, Hatch{{0, 0}, Side::North}};
  return d;
}

EditResult<BuiltInside> build(const HouseDesign& d, const StoreyAreas& areas, const InsidePages& pages = interior_pages(),
                              const InsideProps& props = {}) {
  return build_inside(d, map_wing_modules(d), areas, pages, props, {});
}

std::string failure(const EditResult<BuiltInside>& r) {
  return r ? std::string("built") : r.error().code + ": " + r.error().message;
}

TEST(BuildInside, Failures) {
  HouseDesign none = house(1, false);
  none.inside.reset();
  // The pages are empty here too, so this also pins the order: a design with no inside is reported
  // before the lack of pages.
  EXPECT_EQ(failure(build(none, {{0, 1328}}, {})), "INSIDE_NONE: The design has no inside.");
  EXPECT_EQ(failure(build(house(1, false), {{0, 1328}}, {})), "INSIDE_PAGES: No interior pages to cut finishes from.");
  EXPECT_EQ(failure(build(house(2, true), {{0, 1328}, {1, 1329}})),
            "INSIDE_AREAS: The cellar has no area to build into.");
  // With no storeys the list to build is empty, yet the ground floor's area is still asked for;
  // once it is given, the build succeeds with no storeys.
  EXPECT_EQ(failure(build(house(0, false), {})), "INSIDE_AREAS: The ground floor has no area to build into.");
  const auto empty = build(house(0, false), {{0, 1328}});
  ASSERT_TRUE(empty) << failure(empty);
  EXPECT_TRUE(empty->storeys.empty());

  HouseDesign top = house(1, false);
  // The stair leads to storey 1, which this house doesn't build, but its top end still needs an
  // area.
  top.inside->stairs = {Stair{0, {0, 1}, Side::North}};
  EXPECT_EQ(failure(build(top, {{0, 1328}})), "INSIDE_AREAS: The upper floor has no area to build into.");

  HouseDesign bad = house(1, false);
  bad.inside->rooms = {RoomSet{0, {0, 0}, "", "velvet", "logs", Tint{}, false, std::nullopt}};
  EXPECT_EQ(failure(build(bad, {{0, 1328}})), "ROOM_FINISH: No finish velvet.");
  // Clearing the rooms takes the velvet error away, so the stool, absent from the empty props, is
  // the one cause left.
  bad.inside->rooms.clear();
  bad.inside->furniture = {Furniture{0, "stool", {1, 1}, 0, std::nullopt, false}};
  EXPECT_EQ(failure(build(bad, {{0, 1328}})), "FURNITURE_MISSING: The stool isn't loaded from the disc.");
}

TEST(BuildInside, StoreysDoorsSpotsAndResidents) {
  HouseDesign d = house(2, true);
  d.inside->stairs = {Stair{1, {1, 1}, Side::North}, Stair{0, {0, 1}, Side::North}, Stair{-1, {1, 0}, Side::North}};
  // The second pot stands on storey 5, which isn't built: it is left out without failing the
  // build, as is the resident on storey 4.
  d.inside->furniture = {Furniture{0, "pot", {2, 5}, 0, Action{ExamineAction{"It's a pot."}}, false},
                         Furniture{5, "pot", {2, 5}, 0, std::nullopt, false}};
  d.inside->residents = {Resident{0, {1, 6}, 2, 7, 3, "Hob", "Hello.", {{2, 7}}},
                         Resident{4, {1, 1}, 0, 7, 3, "", "", {}}};
  InsideProps props;
  props.emplace("pot", quad_prop(1, 1, 128));
  // Storey 2 has an area though it isn't built, because the stair on storey 1 ends there.
  const StoreyAreas areas{{-1, 1328}, {0, 1329}, {1, 1330}, {2, 1331}};
  const auto built = build(d, areas, interior_pages(), props);
  ASSERT_TRUE(built) << failure(built);

  ASSERT_EQ(built->storeys.size(), 3u);
  EXPECT_EQ(built->storeys[0].storey, -1);
  EXPECT_EQ(built->storeys[0].area, 1328u);
  EXPECT_EQ(built->storeys[2].storey, 1);
  for (const BuiltStorey& s : built->storeys) {
    EXPECT_GT(s.polygons, 0u);
    EXPECT_GT(s.tiles, 0u);
    EXPECT_EQ(s.chunk.heights.size(), 16384u);
  }
  ASSERT_EQ(built->storeys[1].pieces.size(), 1u);
  EXPECT_EQ(built->storeys[1].pieces[0].index, 0u);

  // Front door, hatch, then stairs 0, 1, -1.
  ASSERT_EQ(built->doors.size(), 5u);
  const auto* front = std::get_if<InsideFrontDoor>(&built->doors[0].value);
  ASSERT_TRUE(front);
  // 1 and 3 are the first columns of the door's two half-modules and 2 is their width, so 16 times
  // the sum is their shared edge at 32 units a column: 96 - 2048 = -1952.
  EXPECT_EQ(front->inside, (edit::DoorEnd{1329, 16 * (1 + 3 + 2) - 2048, 32 * 1 - 2032, 0}));
  const auto* hatch = std::get_if<InsideHatchLink>(&built->doors[1].value);
  ASSERT_TRUE(hatch);
  EXPECT_EQ(hatch->cellar, (edit::DoorEnd{1328, 96 - 2048, 96 - 2048, 4}));
  std::vector<int> order;
  for (std::size_t i = 2; i < 5; ++i) order.push_back(std::get<InsideStairLink>(built->doors[i].value).storey);
  // Given as 1, 0, -1, the stairs come back in neither the design's order nor rising order.
  EXPECT_EQ(order, (std::vector<int>{0, 1, -1}));
  const auto& link = std::get<InsideStairLink>(built->doors[2].value);
  // Half-module [0, 1] starts at 32 and 96, and its middle is 32 further on: 64 and 128. The top
  // end is one half-module north, at 64 and 192.
  EXPECT_EQ(link.bottom, (edit::DoorEnd{1329, 32 + 32 - 2048, 96 + 32 - 2048, 4}));
  EXPECT_EQ(link.top, (edit::DoorEnd{1330, 32 + 32 - 2048, 160 + 32 - 2048, 0}));

  ASSERT_EQ(built->spots.size(), 1u);
  EXPECT_EQ(built->spots[0].area, 1329u);
  ASSERT_EQ(built->residents.size(), 1u) << (built->problems.empty() ? "" : built->problems[0].message);
  EXPECT_EQ(built->residents[0].name, "Hob");
  EXPECT_EQ(built->residents[0].angle, 1024);
  EXPECT_FALSE(built->residents[0].walk.empty());
}

TEST(BuildInside, FrontDoorPoint) {
  // One module (3, 4) alone: k = 2, origin (6, 8).
  HouseDesign d = house(1, false);
  d.walls = {WallSet{0, {3, 4}, Side::North, WallKind::Door}};
  const ModuleMap map{{{3, 4}, 0}};
  const auto built = build_inside(d, map, {{0, 1328}}, interior_pages(), {}, {});
  ASSERT_TRUE(built) << failure(built);
  ASSERT_EQ(built->doors.size(), 1u);
  // Less the origin, the door's cells are [0, 1] and [1, 1]: x is their shared edge, 96 - 2048,
  // and z the middle of row 4, 4 * 32 + 16 - 2048 = -1904.
  EXPECT_EQ(std::get<InsideFrontDoor>(built->doors[0].value).inside, (edit::DoorEnd{1328, -1952, -1904, 4}));
}

}  // namespace
}  // namespace tw::core::house
