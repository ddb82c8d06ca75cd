#include "tw-core/house/plan.hpp"

#include <algorithm>
#include <limits>
#include <set>

#include <fmt/format.h>

namespace tw::core::house {
namespace {

// Module coordinates are 16-bit and wrap; the sum is taken wide and cut back.
std::int16_t add16(int a, int b) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(a + b)); }

// The cross coordinate (at.z along x, at.x along z) and the start (the other).
int cross_of(const Wing& w) { return w.along == Axis::X ? w.at[1] : w.at[0]; }

}  // namespace

Module module_across(Module m, Side side) {
  switch (side) {
    case Side::North: return {m.x, add16(m.z, 1)};
    case Side::East: return {add16(m.x, 1), m.z};
    case Side::South: return {m.x, add16(m.z, -1)};
    case Side::West: return {add16(m.x, -1), m.z};
  }
  return m;
}

std::uint8_t effective_storeys(const HouseDesign& design, const Wing& wing) {
  return wing.storeys ? std::min(design.storeys, *wing.storeys) : design.storeys;
}

std::vector<Module> wing_modules(const Wing& wing) {
  const int w = wing.along == Axis::X ? wing.length : (wing.length == 0 ? 0 : 2);
  const int d = wing.along == Axis::X ? (wing.length == 0 ? 0 : 2) : wing.length;
  std::vector<Module> out;
  out.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(d));
  for (int dz = 0; dz < d; ++dz)
    for (int dx = 0; dx < w; ++dx) out.push_back({add16(wing.at[0], dx), add16(wing.at[1], dz)});
  return out;
}

ModuleMap map_wing_modules(const HouseDesign& design) {
  ModuleMap map;
  for (std::size_t i = 0; i < design.wings.size(); ++i)
    for (const Module& m : wing_modules(design.wings[i])) map.try_emplace(m, i);
  return map;
}

std::array<WingEnd, 2> wing_end_joins(const HouseDesign& design, const ModuleMap& map, std::size_t wing) {
  std::array<WingEnd, 2> ends{};
  if (wing >= design.wings.size()) return ends;
  const Wing& w = design.wings[wing];
  const int ax = w.at[0], az = w.at[1];
  std::array<std::array<Module, 2>, 2> beyond;
  if (w.along == Axis::X) {
    beyond[0] = {Module{add16(ax, -1), add16(az, 0)}, Module{add16(ax, -1), add16(az, 1)}};
    beyond[1] = {Module{add16(ax, w.length), add16(az, 0)}, Module{add16(ax, w.length), add16(az, 1)}};
  } else {
    beyond[0] = {Module{add16(ax, 0), add16(az, -1)}, Module{add16(ax, 1), add16(az, -1)}};
    beyond[1] = {Module{add16(ax, 0), add16(az, w.length)}, Module{add16(ax, 1), add16(az, w.length)}};
  }
  const std::uint8_t storeys = effective_storeys(design, w);
  for (std::size_t e = 0; e < 2; ++e) {
    const auto a = map.find(beyond[e][0]);
    const auto b = map.find(beyond[e][1]);
    if (a == map.end() && b == map.end()) {
      ends[e] = {EndJoin::Open, 0};
      continue;
    }
    if (a == map.end() || b == map.end() || a->second != b->second || a->second == wing) {
      ends[e] = {EndJoin::Bad, 0};
      continue;
    }
    const std::size_t j = a->second;
    const Wing& o = design.wings[j];
    const bool crossing = o.along != w.along;
    const bool aligned = !crossing && cross_of(o) == cross_of(w);
    EndJoin kind = EndJoin::Bad;
    if (effective_storeys(design, o) == storeys)
      kind = crossing ? EndJoin::Joins : (aligned ? EndJoin::Continues : EndJoin::Bad);
    else
      kind = (crossing || aligned) ? EndJoin::Abuts : EndJoin::Bad;
    ends[e] = {kind, kind == EndJoin::Bad ? 0 : j};
  }
  return ends;
}

PlanBounds design_plan_bounds(const HouseDesign& design) {
  std::set<Module> modules;
  for (const auto& [m, wing] : map_wing_modules(design)) modules.insert(m);
  for (const Extra& e : design.extras) modules.insert(module_across(cell_module(e.at), e.side));
  PlanBounds b{std::numeric_limits<std::int16_t>::max(), std::numeric_limits<std::int16_t>::max(),
               std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::min()};
  if (modules.empty()) return b;
  int min_x = std::numeric_limits<int>::max(), min_z = min_x;
  int max_x = std::numeric_limits<int>::min(), max_z = max_x;
  for (const Module& m : modules) {
    min_x = std::min<int>(min_x, m.x);
    min_z = std::min<int>(min_z, m.z);
    max_x = std::max<int>(max_x, m.x);
    max_z = std::max<int>(max_z, m.z);
  }
  return {static_cast<std::int16_t>(min_x), static_cast<std::int16_t>(min_z), add16(max_x, 1), add16(max_z, 1)};
}

std::vector<OutsideDoor> design_outside_doors(const HouseDesign& design, const ModuleMap& map) {
  std::vector<OutsideDoor> doors;
  for (const WallSet& s : design.walls) {
    if (s.storey != 0 || s.kind != WallKind::Door) continue;
    const Module m = cell_module(s.at);
    if (map.contains(m) && !map.contains(module_across(m, s.side))) doors.push_back({m, s.side});
  }
  return doors;
}

std::string summarise_plan(const HouseDesign& design) {
  const ModuleMap map = map_wing_modules(design);
  if (map.empty()) return "Empty";
  int min_x = std::numeric_limits<int>::max(), min_z = min_x;
  int max_x = std::numeric_limits<int>::min(), max_z = max_x;
  for (const auto& [m, wing] : map) {
    min_x = std::min<int>(min_x, m.x);
    min_z = std::min<int>(min_z, m.z);
    max_x = std::max<int>(max_x, m.x);
    max_z = std::max<int>(max_z, m.z);
  }
  const int w = max_x + 1 - min_x;
  const int d = max_z + 1 - min_z;

  std::string prefix;
  if (design.wings.size() == 2) {
    bool meets = false;
    for (std::size_t i = 0; i < 2; ++i)
      for (const WingEnd& e : wing_end_joins(design, map, i))
        meets = meets || e.kind == EndJoin::Joins || e.kind == EndJoin::Abuts;
    // The area as the 16-bit number it was always kept in: a plan too large
    // for it wraps, and a negative area is never "more than the map".
    const auto area = static_cast<std::int16_t>(static_cast<std::uint16_t>(w * d));
    if (meets && static_cast<long>(map.size()) < area) {
      const std::array<Module, 4> corners = {
          Module{static_cast<std::int16_t>(min_x), static_cast<std::int16_t>(min_z)},
          Module{static_cast<std::int16_t>(max_x), static_cast<std::int16_t>(min_z)},
          Module{static_cast<std::int16_t>(min_x), static_cast<std::int16_t>(max_z)},
          Module{static_cast<std::int16_t>(max_x), static_cast<std::int16_t>(max_z)}};
      const auto missing = std::ranges::count_if(corners, [&](const Module& m) { return !map.contains(m); });
      prefix = missing == 1 ? "L · " : "T · ";
    }
  }
  const std::string storeys =
      design.storeys == 1 ? std::string("1 storey") : fmt::format("{} storeys", design.storeys);
  return fmt::format("{}{} × {} · {}", prefix, w, d, storeys);
}

}  // namespace tw::core::house
