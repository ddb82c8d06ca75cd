/*
 * Checks the storey lists and lookup tables, then the half-module geometry, on a small house built
 * in memory. The expected cells are written out by hand, so these cases also serve as worked
 * examples of how walls, doors and stairs map to half-modules. Order matters wherever a vector is
 * compared: room cells and places to keep clear must match one by one, while sets are compared by
 * content.
 */
#include "tw-core/house/inside/cells.hpp"

#include <gtest/gtest.h>

#include "tw-core/house/inside/storeys.hpp"

namespace tw::core::house {
namespace {

// One wing of length 2 gives two by two modules, so each storey covers half-modules 0..3 both
// ways. The cellar, when asked for, is the single module [0, 0] without a hatch.
HouseDesign two_storey(bool cellar) {
  HouseDesign d;
  d.name = "H";
  d.storeys = 2;
  d.wings = {Wing{{0, 0}, 2, Axis::X, std::nullopt}};
  d.inside = Inside{};
  if (cellar) d.inside->cellar = Cellar{{{0, 0, 1, 1}}, std::nullopt};
  return d;
}

TEST(InsideStoreys, ListsFootprintsAndMusic) {
  struct Case {
    std::uint8_t storeys;
    bool inside;
    bool cellar;
    std::vector<std::int8_t> list;
  };
  // The list doesn't need an inside to hold the floors above ground, and a house with no storeys
  // can still have its cellar.
  const Case cases[] = {
      {2, true, true, {-1, 0, 1}}, {2, true, false, {0, 1}}, {1, false, false, {0}}, {0, false, false, {}},
      {0, true, true, {-1}},
  };
  for (const Case& c : cases) {
    HouseDesign d = two_storey(c.cellar);
    d.storeys = c.storeys;
    if (!c.inside) d.inside.reset();
    EXPECT_EQ(inside_storey_list(d), c.list);
  }
  const StoreyAreas areas = placeholder_storey_areas(two_storey(true));
  // Placeholder areas are numbered on from 1328 in list order, so with a cellar the ground floor
  // gets 1329.
  EXPECT_EQ(areas, (StoreyAreas{{-1, 1328}, {0, 1329}, {1, 1330}}));

  EXPECT_EQ(furniture_footprint("bed-quilt"), (FurnitureFootprint{4, 5}));
  EXPECT_EQ(furniture_footprint("fireplace"), (FurnitureFootprint{8, 4}));
  EXPECT_EQ(furniture_footprint("crate"), (FurnitureFootprint{2, 4}));
  EXPECT_EQ(furniture_footprint("bench"), (FurnitureFootprint{3, 7}));
  EXPECT_FALSE(furniture_footprint("well").has_value());  // a yard prop
  EXPECT_FALSE(furniture_footprint("sofa").has_value());
  EXPECT_FALSE(furniture_footprint("").has_value());

  // Both ends of the range are tried, 1 and 60 with their neighbours 0 and 61, and the gap at 57
  // between 56 and 58.
  for (const int n : {0, 57, 61, 255}) EXPECT_FALSE(is_inside_music(static_cast<std::uint8_t>(n))) << n;
  for (const int n : {1, 56, 58, 60}) EXPECT_TRUE(is_inside_music(static_cast<std::uint8_t>(n))) << n;
}

TEST(InsideCells, StoreysCoverTheirWingsAndTheCellarItsOutline) {
  HouseDesign d = two_storey(true);
  d.wings.push_back(Wing{{2, 0}, 1, Axis::Z, std::uint8_t{1}});  // modules [2,0] [3,0]: one storey
  d.inside->cellar->outline = {{0, 0, 1, 1}, {0, 0, 1, 2}};   // overlapping: [0,0] and [0,1]
  const ModuleMap map = map_wing_modules(d);
  // Four half-modules a module: both wings make six modules on the ground floor, but the second
  // wing stops there, which leaves four upstairs.
  EXPECT_EQ(storey_cells(d, map, 0).size(), 4u * 6);
  EXPECT_EQ(storey_cells(d, map, 1).size(), 4u * 4);
  EXPECT_FALSE(storey_cells(d, map, 1).contains({4, 0}));
  EXPECT_TRUE(storey_cells(d, map, 0).contains({5, 1}));
  EXPECT_TRUE(storey_cells(d, map, 2).empty());
  // The two rectangles share module [0, 0], which counts once: two modules, eight half-modules.
  EXPECT_EQ(storey_cells(d, map, -1), (StoreyCells{{0, 0}, {0, 1}, {0, 2}, {0, 3}, {1, 0}, {1, 1}, {1, 2}, {1, 3}}));
  d.inside->cellar->outline.clear();
  EXPECT_TRUE(storey_cells(d, map, -1).empty());
  // With the inside gone altogether, each function must give an empty result instead of reading a
  // cellar that isn't there.
  d.inside.reset();
  EXPECT_TRUE(storey_cells(d, map, -1).empty());
  EXPECT_TRUE(inside_rooms(d, map).empty());
  EXPECT_TRUE(keep_clear_places(d, design_outside_doors(d, map)).empty());

  EXPECT_EQ(storey_name(0), "The ground floor");
  EXPECT_EQ(storey_name(1), "The upper floor");
  EXPECT_EQ(storey_name(-1), "The cellar");
  EXPECT_EQ(storey_name(2), "Floor 3");
}

TEST(InsideCells, WallsPartRoomsAndDoorwaysLetWalkersThrough) {
  HouseDesign d = two_storey(false);
  d.storeys = 1;  // half-modules 0..3 by 0..3
  d.inside->walls = {
      InnerWall{0, {2, 2}, Axis::Z, false},
      InnerWall{0, {2, 3}, Axis::Z, false},
      InnerWall{0, {2, 0}, Axis::Z, true},   // parts [1,0] from [2,0], a doorway
      InnerWall{0, {2, 1}, Axis::Z, false},  // parts [1,1] from [2,1]
      InnerWall{0, {9, 9}, Axis::Z, false},  // off the storey: no edge
      InnerWall{1, {2, 0}, Axis::Z, false},  // another storey
  };
  // [3, 1] is not the first cell of its room, so this shows that any cell in the room carries the
  // name.
  d.inside->rooms = {RoomSet{0, {3, 1}, "East", "planks", "logs", {}, false, std::nullopt}};
  const ModuleMap map = map_wing_modules(d);
  const StoreyCells cells = storey_cells(d, map, 0);
  const WallEdges walk = walk_wall_edges(d.inside->walls, cells, 0);
  const WallEdges room = room_wall_edges(d.inside->walls, cells, 0);
  // Three solid walls on this storey, each held both ways, make 6. The doorway is left out here
  // and brings the room edges to 8; the walls at [9, 9] and on storey 1 add to neither.
  EXPECT_EQ(walk.size(), 6u);
  EXPECT_TRUE(walk.contains({{2, 1}, {1, 1}}));
  EXPECT_FALSE(walk.contains({{2, 0}, {1, 0}}));
  EXPECT_EQ(room.size(), 8u);
  EXPECT_TRUE(room.contains({{2, 0}, {1, 0}}));

  const auto rooms = inside_rooms(d, map);
  // The four walls together close the line between x = 1 and x = 2 for z 0..3, doorway included,
  // so the floor falls into two rooms of eight cells.
  ASSERT_EQ(rooms.size(), 2u);
  EXPECT_EQ(rooms[0].cells,
            (std::vector<HalfModule>{{0, 0}, {1, 0}, {0, 1}, {1, 1}, {0, 2}, {1, 2}, {0, 3}, {1, 3}}));
  EXPECT_EQ(rooms[0].seed, (HalfModule{0, 0}));
  EXPECT_FALSE(rooms[0].named);
  EXPECT_EQ(rooms[1].seed, (HalfModule{2, 0}));
  EXPECT_TRUE(rooms[1].named);
  EXPECT_EQ(rooms[1].room_set, 0u);
}

TEST(InsideCells, KeepClearPlacesComeInTheirOrder) {
  HouseDesign d = two_storey(true);
  d.storeys = 1;
  // The hatch lies outside the one-module cellar and its places are still listed, because they
  // aren't tested against the outline.
  d.inside->cellar->hatch = Hatch{{5, 5}, Side::South};
  d.inside->walls = {InnerWall{0, {2, 1}, Axis::X, true}};
  d.inside->stairs = {Stair{0, {1, 1}, Side::North}};
  const std::vector<OutsideDoor> doors = {{{0, 0}, Side::South}, {{1, 0}, Side::North}};
  const auto places = keep_clear_places(d, doors);
  // The south door of [0, 0] gives A [0, 0], C [0, 1], B [1, 0], D [1, 1]. Repeats stay in: [1, 1]
  // is listed for the front door and again as the foot of the stairs, and [2, 0] for a front door
  // and a doorway.
  const std::vector<KeepClear> want = {
      {{0, 0}, 0, "the front door"}, {{0, 1}, 0, "the front door"}, {{1, 0}, 0, "the front door"},
      {{1, 1}, 0, "the front door"}, {{2, 1}, 0, "the front door"}, {{2, 0}, 0, "the front door"},
      {{3, 1}, 0, "the front door"}, {{3, 0}, 0, "the front door"}, {{2, 0}, 0, "a doorway"},
      {{2, 1}, 0, "a doorway"},      {{10, 10}, -1, "the hatch's ladder"}, {{11, 10}, -1, "the hatch's ladder"},
      {{10, 11}, -1, "the hatch's ladder"}, {{11, 11}, -1, "the hatch's ladder"}, {{1, 1}, 0, "the stairs"},
      {{1, 0}, 0, "the stairs"},     {{1, 3}, 1, "the stairs"},
  };
  EXPECT_EQ(places, want);

  // Front door cells for each side of module [1, 2].
  EXPECT_EQ(front_door_cells({{1, 2}, Side::North}), (std::array<HalfModule, 4>{{{2, 5}, {3, 5}, {2, 4}, {3, 4}}}));
  EXPECT_EQ(front_door_cells({{1, 2}, Side::East}), (std::array<HalfModule, 4>{{{3, 4}, {3, 5}, {2, 4}, {2, 5}}}));
  EXPECT_EQ(front_door_cells({{1, 2}, Side::South}), (std::array<HalfModule, 4>{{{2, 4}, {3, 4}, {2, 5}, {3, 5}}}));
  EXPECT_EQ(front_door_cells({{1, 2}, Side::West}), (std::array<HalfModule, 4>{{{2, 4}, {2, 5}, {3, 4}, {3, 5}}}));

  std::vector<Furniture> pieces(4);
  pieces[0].action = Action{ChestAction{1, 0x120}};
  pieces[1].action = Action{ChestAction{2, 0x041}};
  pieces[2].action = Action{ChestAction{3, 0x120}};
  pieces[3].action = Action{RestAction{}};
  // Two chests share 0x120, so it appears once, and the piece with a rest action adds no flag.
  EXPECT_EQ(used_chest_flags(pieces), (std::set<std::uint16_t>{0x041, 0x120}));
}

}  // namespace
}  // namespace tw::core::house
