/*
 * Lays a design's wings out on plan modules and answers questions about the result: which wing
 * owns a module, how a wing's ends meet its neighbours, which ground doors lead outside, the
 * plan's bounds and a one-line summary. A ModuleGrid is built first, from the design or from a
 * ModuleMap, and the bounds and the summary read it directly. End joins and outside doors are
 * templates over an owner lookup, so their map and grid overloads follow the same rules. Where
 * wings overlap in a design, the earlier one owns the module.
 */
#include "tw-core/house/plan.hpp"

#include <algorithm>
#include <limits>

#include <fmt/format.h>

namespace tw::core::house {
namespace {

// Module coordinates are 16-bit and wrap; the sum is taken wide and cut back.
std::int16_t add16(int a, int b) { return static_cast<std::int16_t>(static_cast<std::uint16_t>(a + b)); }

// The cross coordinate (at.z along x, at.x along z) and the start (the other).
int cross_of(const Wing& w) { return w.along == Axis::X ? w.at[1] : w.at[0]; }

}  // namespace

// North is towards larger z and east towards larger x. A step past the end of the 16-bit range
// wraps, so 32767 + 1 becomes -32768.
Module module_across(Module m, Side side) {
  switch (side) {
    case Side::North: return {m.x, add16(m.z, 1)};
    case Side::East: return {add16(m.x, 1), m.z};
    case Side::South: return {m.x, add16(m.z, -1)};
    case Side::West: return {add16(m.x, -1), m.z};
  }
  return m;
}

// A wing may lower the design's storey count but not raise it: with a design of 2, a wing set to 3
// still has 2 and a wing set to 1 has 1. A wing without a count takes the design's.
std::uint8_t effective_storeys(const HouseDesign& design, const Wing& wing) {
  return wing.storeys ? std::min(design.storeys, *wing.storeys) : design.storeys;
}

std::vector<Module> wing_modules(const Wing& wing) {
  // A wing is always two modules across, except that a length of 0 makes both extents 0 and gives
  // no modules. Along x from (3, 5) with length 3, the list runs (3, 5), (4, 5), (5, 5) and then
  // the same for z 6.
  const int w = wing.along == Axis::X ? wing.length : (wing.length == 0 ? 0 : 2);
  const int d = wing.along == Axis::X ? (wing.length == 0 ? 0 : 2) : wing.length;
  std::vector<Module> out;
  out.reserve(static_cast<std::size_t>(w) * static_cast<std::size_t>(d));
  for (int dz = 0; dz < d; ++dz)
    for (int dx = 0; dx < w; ++dx) out.push_back({add16(wing.at[0], dx), add16(wing.at[1], dz)});
  return out;
}

ModuleGrid::ModuleGrid(const HouseDesign& design) {
  // Cells and lengths are bytes, so no wing module wraps: every one lies in
  // 0 .. 509 on both axes.
  int min_x = std::numeric_limits<int>::max(), min_z = min_x;
  int end_x = std::numeric_limits<int>::min(), end_z = end_x;
  for (const Wing& w : design.wings) {
    // A wing of no length owns nothing, so its cell must not stretch the bounds.
    if (w.length == 0) continue;
    const int x_extent = w.along == Axis::X ? w.length : 2;
    const int z_extent = w.along == Axis::X ? 2 : w.length;
    min_x = std::min<int>(min_x, w.at[0]);
    min_z = std::min<int>(min_z, w.at[1]);
    end_x = std::max<int>(end_x, w.at[0] + x_extent);
    end_z = std::max<int>(end_z, w.at[1] + z_extent);
  }
  // No wing had a module, so the grid keeps its default, empty state.
  if (end_x == std::numeric_limits<int>::min()) return;
  min_x_ = min_x;
  min_z_ = min_z;
  width_ = static_cast<unsigned>(end_x - min_x);
  depth_ = static_cast<unsigned>(end_z - min_z);
  // A cell holds the owning wing's index plus 1, so that 0 can mean free.
  owners_.assign(static_cast<std::size_t>(width_) * depth_, 0);
  for (std::size_t i = 0; i < design.wings.size(); ++i) {
    const Wing& w = design.wings[i];
    // A wing of no length has to get 0 for both extents. It was left out of the bounds, so its
    // offsets below may have wrapped to huge values, and only the loops not running keeps them
    // from being used.
    const unsigned x_extent = w.along == Axis::X ? w.length : (w.length == 0 ? 0 : 2);
    const unsigned z_extent = w.along == Axis::X ? (w.length == 0 ? 0 : 2) : w.length;
    const unsigned x0 = static_cast<unsigned>(w.at[0] - min_x_), z0 = static_cast<unsigned>(w.at[1] - min_z_);
    for (unsigned dx = 0; dx < x_extent; ++dx) {
      // Cells are stored column by column: all z of one x lie next to each other.
      std::uint32_t* column = owners_.data() + static_cast<std::size_t>(x0 + dx) * depth_ + z0;
      for (unsigned dz = 0; dz < z_extent; ++dz) {
        // The first wing to reach a module keeps it, and the count goes up only then. Wings of 8
        // and 6 modules overlapping in 4 give a size of 10, not 14.
        if (column[dz] != 0) continue;
        column[dz] = static_cast<std::uint32_t>(i + 1);
        ++size_;
      }
    }
  }
}

ModuleGrid::ModuleGrid(const ModuleMap& map) {
  if (map.empty()) return;
  int min_z = std::numeric_limits<int>::max(), max_z = std::numeric_limits<int>::min();
  bool narrow = true;
  for (const auto& [m, wing] : map) {
    min_z = std::min<int>(min_z, m.z);
    max_z = std::max<int>(max_z, m.z);
    // The index is stored plus 1 in 32 bits, so the largest 32-bit value can't be held in a cell.
    narrow = narrow && wing < std::numeric_limits<std::uint32_t>::max();
  }
  // The first and last keys give the x range, which relies on the map being ordered by x before z.
  // The z range has no such shortcut and needs the loop above.
  min_x_ = map.begin()->first.x;
  min_z_ = min_z;
  width_ = static_cast<unsigned>(map.rbegin()->first.x + 1 - min_x_);
  depth_ = static_cast<unsigned>(max_z + 1 - min_z);
  size_ = map.size();
  // A grid only while it stays within a few times the plan's largest size.
  if (!narrow || static_cast<std::size_t>(width_) * depth_ > (std::size_t{1} << 20)) {
    // In this case the grid only points at the caller's map, which must then outlive it.
    map_ = &map;
    return;
  }
  owners_.assign(static_cast<std::size_t>(width_) * depth_, 0);
  for (const auto& [m, wing] : map) {
    owners_[static_cast<std::size_t>(m.x - min_x_) * depth_ + static_cast<std::size_t>(m.z - min_z_)] =
        static_cast<std::uint32_t>(wing + 1);
  }
}

ModuleMap map_wing_modules(const HouseDesign& design) {
  ModuleMap map;
  // The end of the map is only a hint for the insertion: a wrong one costs time but not
  // correctness.
  ModuleGrid(design).for_each([&](Module m, std::size_t wing) { map.emplace_hint(map.end(), m, wing); });
  return map;
}

namespace {

// `owner(m)` is the wing owning module m, or ModuleGrid::kNone.
template <class Owner>
std::array<WingEnd, 2> end_joins(const HouseDesign& design, const Owner& owner, std::size_t wing) {
  // The wing's index and the owners refer to the same list of wings, so the lookup must come from
  // this design. An index past the end returns both ends at their defaults.
  std::array<WingEnd, 2> ends{};
  if (wing >= design.wings.size()) return ends;
  const Wing& w = design.wings[wing];
  const int ax = w.at[0], az = w.at[1];
  // For each end, the two modules just outside it. A wing along x at (3, 5) with length 4 looks at
  // (2, 5) and (2, 6) before its start, and at (7, 5) and (7, 6) past its far end.
  std::array<std::array<Module, 2>, 2> beyond;
  if (w.along == Axis::X) {
    beyond[0] = {Module{add16(ax, -1), add16(az, 0)}, Module{add16(ax, -1), add16(az, 1)}};
    beyond[1] = {Module{add16(ax, w.length), add16(az, 0)}, Module{add16(ax, w.length), add16(az, 1)}};
  } else {
    beyond[0] = {Module{add16(ax, 0), add16(az, -1)}, Module{add16(ax, 1), add16(az, -1)}};
    beyond[1] = {Module{add16(ax, 0), add16(az, w.length)}, Module{add16(ax, 1), add16(az, w.length)}};
  }
  constexpr std::size_t kNone = ModuleGrid::kNone;
  const std::uint8_t storeys = effective_storeys(design, w);
  for (std::size_t e = 0; e < 2; ++e) {
    const std::size_t a = owner(beyond[e][0]);
    const std::size_t b = owner(beyond[e][1]);
    if (a == kNone && b == kNone) {
      ends[e] = {EndJoin::Open, 0};
      continue;
    }
    // An end has to meet one other wing across its full width. Half covered, shared by two wings
    // or facing the wing itself, it is bad.
    if (a == kNone || b == kNone || a != b || a == wing) {
      ends[e] = {EndJoin::Bad, 0};
      continue;
    }
    const std::size_t j = a;
    const Wing& o = design.wings[j];
    const bool crossing = o.along != w.along;
    const bool aligned = !crossing && cross_of(o) == cross_of(w);
    EndJoin kind = EndJoin::Bad;
    // Equal storeys let a crossing wing join and one in the same line continue. With different
    // storeys, either of them only abuts.
    if (effective_storeys(design, o) == storeys)
      kind = crossing ? EndJoin::Joins : (aligned ? EndJoin::Continues : EndJoin::Bad);
    else
      kind = (crossing || aligned) ? EndJoin::Abuts : EndJoin::Bad;
    // The index is 0 for open and bad ends, which is also a real wing's index, so the kind has to
    // be read first.
    ends[e] = {kind, kind == EndJoin::Bad ? 0 : j};
  }
  return ends;
}

template <class Owner>
std::vector<OutsideDoor> outside_doors(const HouseDesign& design, const Owner& owner) {
  std::vector<OutsideDoor> doors;
  for (const WallSet& s : design.walls) {
    // Only ground-storey doors can count. Of those, a door is kept when its own module belongs to
    // a wing and the one across the side doesn't, which drops doors between rooms of the house.
    if (s.storey != 0 || s.kind != WallKind::Door) continue;
    const Module m = cell_module(s.at);
    if (owner(m) != ModuleGrid::kNone && owner(module_across(m, s.side)) == ModuleGrid::kNone)
      doors.push_back({m, s.side});
  }
  return doors;
}

auto map_owner(const ModuleMap& map) {
  // The map is captured by reference, so the lookup is valid only while the map lives.
  return [&map](Module m) {
    const auto it = map.find(m);
    return it == map.end() ? ModuleGrid::kNone : it->second;
  };
}

auto grid_owner(const ModuleGrid& grid) {
  return [&grid](Module m) { return grid.owner(m); };
}

}  // namespace

std::array<WingEnd, 2> wing_end_joins(const HouseDesign& design, const ModuleMap& map, std::size_t wing) {
  return end_joins(design, map_owner(map), wing);
}

std::array<WingEnd, 2> wing_end_joins(const HouseDesign& design, const ModuleGrid& grid, std::size_t wing) {
  return end_joins(design, grid_owner(grid), wing);
}

PlanBounds design_plan_bounds(const HouseDesign& design) {
  const ModuleGrid grid(design);
  // With neither modules nor extras, the result is this inside-out box, its minimum above its
  // maximum.
  PlanBounds b{std::numeric_limits<std::int16_t>::max(), std::numeric_limits<std::int16_t>::max(),
               std::numeric_limits<std::int16_t>::min(), std::numeric_limits<std::int16_t>::min()};
  if (grid.empty() && design.extras.empty()) return b;
  int min_x = std::numeric_limits<int>::max(), min_z = min_x;
  int max_x = std::numeric_limits<int>::min(), max_z = max_x;
  if (!grid.empty()) {
    min_x = grid.min_x();
    min_z = grid.min_z();
    // The grid's ends are exclusive. They are brought back to the last module here so that extras
    // compare on equal terms, and the return adds the 1 again.
    max_x = grid.end_x() - 1;
    max_z = grid.end_z() - 1;
  }
  for (const Extra& e : design.extras) {
    // An extra takes up the module outside the side it stands on. On the west side of module x 0
    // it moves the minimum to -1.
    const Module m = module_across(cell_module(e.at), e.side);
    min_x = std::min<int>(min_x, m.x);
    min_z = std::min<int>(min_z, m.z);
    max_x = std::max<int>(max_x, m.x);
    max_z = std::max<int>(max_z, m.z);
  }
  return {static_cast<std::int16_t>(min_x), static_cast<std::int16_t>(min_z), add16(max_x, 1), add16(max_z, 1)};
}

std::vector<OutsideDoor> design_outside_doors(const HouseDesign& design, const ModuleMap& map) {
  return outside_doors(design, map_owner(map));
}

std::vector<OutsideDoor> design_outside_doors(const HouseDesign& design, const ModuleGrid& grid) {
  return outside_doors(design, grid_owner(grid));
}

std::string summarise_plan(const HouseDesign& design) {
  const ModuleGrid grid(design);
  if (grid.empty()) return "Empty";
  const int min_x = grid.min_x(), min_z = grid.min_z();
  const int max_x = grid.end_x() - 1, max_z = grid.end_z() - 1;
  const int w = max_x + 1 - min_x;
  const int d = max_z + 1 - min_z;

  std::string prefix;
  if (design.wings.size() == 2) {
    // Only a join or an abutment counts as meeting, since a wing that continues another forms a
    // straight bar.
    bool meets = false;
    for (std::size_t i = 0; i < 2; ++i)
      for (const WingEnd& e : wing_end_joins(design, grid, i))
        meets = meets || e.kind == EndJoin::Joins || e.kind == EndJoin::Abuts;
    // The area as the 16-bit number it was always kept in: a plan too large
    // for it wraps, and a negative area is never "more than the map".
    const auto area = static_cast<std::int16_t>(static_cast<std::uint16_t>(w * d));
    if (meets && static_cast<long>(grid.size()) < area) {
      const std::array<Module, 4> corners = {
          Module{static_cast<std::int16_t>(min_x), static_cast<std::int16_t>(min_z)},
          Module{static_cast<std::int16_t>(max_x), static_cast<std::int16_t>(min_z)},
          Module{static_cast<std::int16_t>(min_x), static_cast<std::int16_t>(max_z)},
          Module{static_cast<std::int16_t>(max_x), static_cast<std::int16_t>(max_z)}};
      // The corners of the bounding box tell the shapes apart. A 4-long wing along x at (0, 0)
      // with a 3-long one along z at (0, 2) lacks only corner (3, 4), an L. With the second at (1,
      // 2), corner (0, 4) is missing too, a T.
      const auto missing = std::ranges::count_if(corners, [&](const Module& m) { return !grid.contains(m); });
      prefix = missing == 1 ? "L · " : "T · ";
    }
  }
  const std::string storeys =
      design.storeys == 1 ? std::string("1 storey") : fmt::format("{} storeys", design.storeys);
  return fmt::format("{}{} × {} · {}", prefix, w, d, storeys);
}

}  // namespace tw::core::house
