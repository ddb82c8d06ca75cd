#include "tw-core/house/inside/room_templates.hpp"

#include <deque>
#include <set>

#include <gtest/gtest.h>

#include "tw-core/house/inside/cells.hpp"
#include "tw-core/house/inside/routes.hpp"

namespace tw::core::house {
namespace {

// One storey of 4 x 2 modules with a south door on module [1, 0] and a
// doorless wall all across at half-module column 4: the west room (seed
// [0, 0]) holds the door, the east room (seed [4, 0]) is inside cells
// 12..23 by 0..11 at 1.5x.
HouseDesign two_rooms() {
  HouseDesign d;
  d.name = "H";
  d.storeys = 1;
  d.wings = {Wing{{0, 0}, 4, Axis::X, std::nullopt}};
  d.walls = {WallSet{0, {1, 0}, Side::South, WallKind::Door}};
  d.inside = Inside{};
  for (std::uint8_t z = 0; z < 4; ++z) d.inside->walls.push_back(InnerWall{0, {4, z}, Axis::Z, false});
  return d;
}

RoomTemplateResult apply(const HouseDesign& d, std::array<std::uint16_t, 2> key, std::string_view id,
                         std::span<const std::uint16_t> flags = {}) {
  const ModuleMap map = map_wing_modules(d);
  const RoomTemplate* t = find_room_template(id);
  EXPECT_NE(t, nullptr) << id;
  auto r = apply_room_template(d, map, 0, key, *t, furniture_footprint, flags);
  EXPECT_TRUE(r.has_value());
  return r ? *r : RoomTemplateResult{};
}

// Every piece standing in the room (its `at` cell there) inside it, off the other pieces and the
// places kept clear, with the room's free cells still in one piece.
void expect_fitted(const HouseDesign& d, const Inside& inside, std::array<std::uint16_t, 2> key) {
  HouseDesign after = d;
  after.inside = inside;
  const ModuleMap map = map_wing_modules(after);
  const int k = inside.scale / 50;
  std::set<InsideCell> room;
  for (const InsideRoom& r : inside_rooms(after, map)) {
    if (r.seed.x != key[0] || r.seed.z != key[1]) continue;
    for (const HalfModule& h : r.cells)
      for (int i = 0; i < k; ++i)
        for (int j = 0; j < k; ++j) room.insert({k * h.x + i, k * h.z + j});
  }
  std::set<InsideCell> clear;
  for (const KeepClear& p : keep_clear_places(after, design_outside_doors(after, map))) {
    for (int i = 0; i < k; ++i)
      for (int j = 0; j < k; ++j) clear.insert({k * p.cell.x + i, k * p.cell.z + j});
  }
  std::set<InsideCell> taken;
  for (const Furniture& piece : inside.furniture) {
    const auto size = furniture_footprint(piece.item);
    if (!size || !room.contains({piece.at[0], piece.at[1]})) continue;
    const int xe = (piece.rot & 1) ? size->rows : size->cols, ze = (piece.rot & 1) ? size->cols : size->rows;
    for (int i = 0; i < xe; ++i)
      for (int j = 0; j < ze; ++j) {
        const InsideCell c{piece.at[0] + i, piece.at[1] + j};
        EXPECT_TRUE(room.contains(c)) << piece.item;
        EXPECT_FALSE(clear.contains(c)) << piece.item;
        EXPECT_TRUE(taken.insert(c).second) << piece.item << " overlaps";
      }
  }
  std::set<InsideCell> free;
  for (const InsideCell& c : room)
    if (!taken.contains(c)) free.insert(c);
  ASSERT_FALSE(free.empty());
  std::set<InsideCell> seen{*free.begin()};
  std::deque<InsideCell> queue{*free.begin()};
  while (!queue.empty()) {
    const InsideCell at = queue.front();
    queue.pop_front();
    for (const InsideCell n : {InsideCell{at.col + 1, at.row}, InsideCell{at.col - 1, at.row},
                               InsideCell{at.col, at.row + 1}, InsideCell{at.col, at.row - 1}}) {
      if (free.contains(n) && seen.insert(n).second) queue.push_back(n);
    }
  }
  EXPECT_EQ(seen.size(), free.size());
}

TEST(RoomTemplates, ExamineLinesAndLookups) {
  struct Case {
    const char* item;
    const char* line;
  };
  const Case cases[] = {{"pot", "It's a pot."},
                        {"shelf", "It's an open shelf."},
                        {"apple", "It's an apple."},
                        {"Egg", "It's an egg."},
                        {"", "It's a ."}};
  for (const Case& c : cases) EXPECT_EQ(examine_line_for(c.item), c.line) << c.item;
  EXPECT_EQ(find_room_template("Kitchen"), nullptr);
  ASSERT_NE(find_room_template("kitchen"), nullptr);
  EXPECT_EQ(find_room_template("kitchen")->name, "Kitchen");
}

TEST(RoomTemplates, ABedroomFillsTheEastRoom) {
  HouseDesign d = two_rooms();
  d.inside->rooms = {RoomSet{0, {5, 1}, "Nook", "earth", "plaster", Tint{CoolTint{}}, true, std::nullopt}};
  // A piece of the west room stays; one centred in the east room goes.
  d.inside->furniture = {Furniture{0, "stool", {0, 6}, 0, std::nullopt, false},
                         Furniture{0, "stool", {20, 4}, 0, std::nullopt, false},
                         Furniture{0, "sofa", {20, 4}, 0, std::nullopt, false}};
  const auto r = apply(d, {4, 0}, "bedroom");
  EXPECT_TRUE(r.left.empty());
  ASSERT_EQ(r.inside.rooms.size(), 1u);
  EXPECT_EQ(r.inside.rooms[0], (RoomSet{0, {4, 0}, "Nook", "planks", "logs", Tint{WarmTint{}}, true, "bedroom"}));
  ASSERT_EQ(r.inside.furniture.size(), 5u);
  EXPECT_EQ(r.inside.furniture[0].at, (Cell{0, 6}));
  EXPECT_EQ(r.inside.furniture[1].item, "sofa");  // no footprint: it stays
  // Turned, its north and west sides to the walls (score 20 + 12 beats 16 + 15).
  EXPECT_EQ(r.inside.furniture[2],
            (Furniture{0, "bed-quilt", {12, 8}, 1, Action{RestAction{Side::South}}, false}));
  EXPECT_EQ(r.inside.furniture[3].item, "shelf");
  EXPECT_EQ(r.inside.furniture[4].item, "chest");
  EXPECT_FALSE(r.inside.furniture[4].action.has_value());
  HouseDesign fitted = d;
  fitted.inside = r.inside;
  expect_fitted(d, r.inside, {4, 0});

  // Twice: the first run's pieces go before the second places them again.
  const auto again = apply(fitted, {4, 0}, "bedroom");
  EXPECT_EQ(again.inside.furniture, fitted.inside->furniture);

  // An unnamed room takes the template's name.
  const auto west = apply(two_rooms(), {0, 0}, "hall");
  ASSERT_EQ(west.inside.rooms.size(), 1u);
  EXPECT_EQ(west.inside.rooms[0].name, "Hall");
  EXPECT_FALSE(west.inside.rooms[0].window_light);
  expect_fitted(two_rooms(), west.inside, {0, 0});
}

TEST(RoomTemplates, ChestsTakeFreeFlagsAndTheRestIsLeft) {
  HouseDesign d = two_rooms();
  d.inside->furniture = {Furniture{0, "chest", {0, 8}, 0, Action{ChestAction{1, 512}}, false}};
  const std::uint16_t flags[] = {512, 513};
  const auto store = apply(d, {4, 0}, "storeroom", flags);
  const auto crate = std::find_if(store.inside.furniture.begin(), store.inside.furniture.end(),
                                  [](const Furniture& f) { return f.item == "crate"; });
  ASSERT_NE(crate, store.inside.furniture.end());
  EXPECT_EQ(crate->action, (Action{ChestAction{1, 513}}));
  const auto none = apply(d, {4, 0}, "storeroom");
  for (const Furniture& f : none.inside.furniture) {
    if (f.item == "crate") EXPECT_EQ(f.action, (Action{ChestAction{1, 0}}));
  }

  // A kitchen's 94 cells can't fit the 64 of the room at 1x: what doesn't
  // fit is left, in template order, and the rest still fits.
  HouseDesign small = two_rooms();
  small.inside->scale = 100;
  const auto kitchen = apply(small, {4, 0}, "kitchen");
  EXPECT_FALSE(kitchen.left.empty());
  expect_fitted(small, kitchen.inside, {4, 0});
  const auto pot = std::find_if(kitchen.inside.furniture.begin(), kitchen.inside.furniture.end(),
                                [](const Furniture& f) { return f.item == "pot"; });
  if (pot != kitchen.inside.furniture.end()) EXPECT_EQ(pot->action, (Action{ExamineAction{"It's a pot."}}));

  // The west room keeps the front door and its landing clear.
  const auto shop = apply(two_rooms(), {0, 0}, "shop");
  expect_fitted(two_rooms(), shop.inside, {0, 0});
  for (const Furniture& f : shop.inside.furniture) {
    if (f.item == "table-long") EXPECT_EQ(f.action, (Action{ShopAction{0, "Welcome! Take a look."}}));
  }

  // No inside, or no room with that seed: nothing.
  const ModuleMap map = map_wing_modules(d);
  EXPECT_FALSE(apply_room_template(d, map, 0, {5, 0}, room_templates()[0], furniture_footprint, {}).has_value());
  EXPECT_FALSE(apply_room_template(d, map, 1, {4, 0}, room_templates()[0], furniture_footprint, {}).has_value());
  HouseDesign bare = d;
  bare.inside.reset();
  EXPECT_FALSE(apply_room_template(bare, map, 0, {4, 0}, room_templates()[0], furniture_footprint, {}).has_value());
}

}  // namespace
}  // namespace tw::core::house
