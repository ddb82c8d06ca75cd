#pragma once
// The plan geometry of a house's inside: the half-modules each storey
// covers, the inner walls between them, the rooms a storey falls into, the
// places furniture and residents must leave clear, and the story flags the
// chests use. Pure computation on the design.
//
// Half-modules are [hx, hz] (module [x, z] holds 2x..2x+1 by 2z..2z+1);
// inside cells are [col, row], k = scale / 50 of them along a half-module.

#include <cstdint>
#include <set>
#include <span>
#include <string>
#include <string_view>
#include <utility>
#include <vector>

#include "tw-core/house/design.hpp"
#include "tw-core/house/plan.hpp"

namespace tw::core::house {

// A half-module; ordered by x, then z.
using HalfModule = Module;

// The half-module one step toward a side.
HalfModule step_toward(HalfModule h, Side side);

// "The ground floor", "The upper floor", "The cellar" or "Floor {storey + 1}".
std::string storey_name(std::int8_t storey);

using StoreyCells = std::set<HalfModule>;
// Both orders of every wall it holds.
using WallEdges = std::set<std::pair<HalfModule, HalfModule>>;

// The half-modules a storey covers: the cellar's outline for a negative
// storey, otherwise the modules of the wings at least that tall.
StoreyCells storey_cells(const HouseDesign& design, const ModuleMap& map, std::int8_t storey);

// The two half-modules a wall parts: along x [hx, hz - 1] and [hx, hz];
// along z [hx - 1, hz] and [hx, hz].
std::pair<HalfModule, HalfModule> inner_wall_cells(const InnerWall& wall);

// The walls of `storey` whose two cells both lie in `cells`; the walking
// edges leave doorways out, the room edges keep them.
WallEdges walk_wall_edges(std::span<const InnerWall> walls, const StoreyCells& cells, std::int8_t storey);
WallEdges room_wall_edges(std::span<const InnerWall> walls, const StoreyCells& cells, std::int8_t storey);

// The door cells A, B and their landings C, D, in that order.
std::array<HalfModule, 4> front_door_cells(const OutsideDoor& door);

struct InsideRoom {
  bool named = false;
  std::size_t room_set = 0;  // index into the inside's rooms, when named
  std::vector<HalfModule> cells;  // by z, then x
  HalfModule seed;
  std::int8_t storey = 0;
  friend bool operator==(const InsideRoom&, const InsideRoom&) = default;
};

// Storey by storey in storey-list order, seeds in (z, x) order within one.
std::vector<InsideRoom> inside_rooms(const HouseDesign& design, const ModuleMap& map);

struct KeepClear {
  HalfModule cell;
  std::int8_t storey = 0;
  std::string_view name;  // "the front door", "a doorway", "the hatch's ladder", "the stairs"
  friend bool operator==(const KeepClear&, const KeepClear&) = default;
};

std::vector<KeepClear> keep_clear_places(const HouseDesign& design, std::span<const OutsideDoor> doors);

// The flags of every chest, ascending, once each.
std::set<std::uint16_t> used_chest_flags(std::span<const Furniture> furniture);

}  // namespace tw::core::house
