#pragma once
// The plan grid of a house design: which plan modules are house and which
// wing owns each, how the ends of each wing meet the rest of the plan, the
// plan's bounds, the ground-floor doors that lead outside and a one-line
// summary. Everything here is pure computation on a design and takes any
// design the reader accepts, checked or not: nothing fails.
//
// A module (x, z) covers x*128 .. x*128+128 by z*128 .. z*128+128 in the
// house's frame. Modules outside the 16 by 16 plan (-1, 16 and beyond) occur
// as neighbours and are ordinary keys. Module arithmetic is signed 16-bit and
// wraps.

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>
#include <map>
#include <string>
#include <vector>

#include "tw-core/house/design.hpp"

namespace tw::core::house {

// Ordered by x, then z, both signed.
struct Module {
  std::int16_t x = 0;
  std::int16_t z = 0;
  friend auto operator<=>(const Module&, const Module&) = default;
};

// The module across `side`: north +z, east +x, south -z, west -x.
Module module_across(Module m, Side side);
// The module of a design cell [x, z].
inline Module cell_module(const Cell& c) { return Module{c[0], c[1]}; }

// Module -> index of the wing (in the design's `wings`) that covers it; a
// module two wings share belongs to the earlier one.
using ModuleMap = std::map<Module, std::size_t>;

// The smaller of the design's storeys and the wing's own, when it has one.
std::uint8_t effective_storeys(const HouseDesign& design, const Wing& wing);

// The wing's modules, 2 deep across and `length` along: row by row in
// increasing z, each row in increasing x. A length of 0 covers nothing.
std::vector<Module> wing_modules(const Wing& wing);
ModuleMap map_wing_modules(const HouseDesign& design);

// How an end of a wing meets the plan; the numbers are the kinds' own.
enum class EndJoin : std::uint8_t {
  Open = 0,       // nothing beyond
  Joins = 1,      // one crossing wing of the same storeys
  Continues = 2,  // one aligned wing, same cross coordinate and storeys
  Abuts = 3,      // one crossing or aligned wing of other storeys
  Bad = 4,        // anything else
};

// `other` is the wing met, for Joins, Continues and Abuts.
struct WingEnd {
  EndJoin kind = EndJoin::Open;
  std::size_t other = 0;
  friend bool operator==(const WingEnd&, const WingEnd&) = default;
};

// End 0 (at the wing's `at`: west along x, south along z) first. An index
// past the design's wings gives two open ends.
std::array<WingEnd, 2> wing_end_joins(const HouseDesign& design, const ModuleMap& map, std::size_t wing);

// Smallest x and z, and largest plus one, over the wing modules and the
// modules across the extras' sides. An empty plan gives
// (32767, 32767, -32768, -32768): minimum above end.
struct PlanBounds {
  std::int16_t min_x = 0;
  std::int16_t min_z = 0;
  std::int16_t end_x = 0;
  std::int16_t end_z = 0;
  friend bool operator==(const PlanBounds&, const PlanBounds&) = default;
};
PlanBounds design_plan_bounds(const HouseDesign& design);

// A ground-floor door of a house module whose side faces no house module.
struct OutsideDoor {
  Module module;
  Side side = Side::North;
  friend bool operator==(const OutsideDoor&, const OutsideDoor&) = default;
};
// In the order of the design's walls; the first is the way in.
std::vector<OutsideDoor> design_outside_doors(const HouseDesign& design, const ModuleMap& map);

// "Empty", or "{L · |T · }{w} × {d} · {n} storey(s)", as "L · 5 × 4 · 2 storeys".
std::string summarise_plan(const HouseDesign& design);

}  // namespace tw::core::house
