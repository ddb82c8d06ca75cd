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

// The same owners as a flat grid over the modules' bounds, looked up without
// a search. Built from a design it holds what map_wing_modules would; built
// from a map it holds that map's entries (a map spread too wide for a grid
// is looked up in place, so it has to outlive the grid).
class ModuleGrid {
 public:
  static constexpr std::size_t kNone = static_cast<std::size_t>(-1);

  explicit ModuleGrid(const HouseDesign& design);
  explicit ModuleGrid(const ModuleMap& map);

  // The owning wing, or kNone.
  std::size_t owner(Module m) const {
    if (map_) {
      const auto it = map_->find(m);
      return it == map_->end() ? kNone : it->second;
    }
    const unsigned dx = static_cast<unsigned>(m.x - min_x_), dz = static_cast<unsigned>(m.z - min_z_);
    if (dx >= width_ || dz >= depth_) return kNone;
    return static_cast<std::size_t>(owners_[dx * depth_ + dz]) - 1;
  }
  bool contains(Module m) const { return owner(m) != kNone; }
  std::size_t size() const { return size_; }
  bool empty() const { return size_ == 0; }

  // The smallest x and z of the modules, and the largest plus one; only
  // when not empty.
  int min_x() const { return min_x_; }
  int min_z() const { return min_z_; }
  int end_x() const { return min_x_ + static_cast<int>(width_); }
  int end_z() const { return min_z_ + static_cast<int>(depth_); }

  // f(module, owner) for every module, in module order.
  template <class F>
  void for_each(F&& f) const {
    if (map_) {
      for (const auto& [m, wing] : *map_) f(m, wing);
      return;
    }
    for (unsigned dx = 0; dx < width_; ++dx) {
      const std::uint32_t* column = owners_.data() + static_cast<std::size_t>(dx) * depth_;
      for (unsigned dz = 0; dz < depth_; ++dz) {
        if (column[dz] == 0) continue;
        f(Module{static_cast<std::int16_t>(min_x_ + static_cast<int>(dx)),
                 static_cast<std::int16_t>(min_z_ + static_cast<int>(dz))},
          static_cast<std::size_t>(column[dz]) - 1);
      }
    }
  }

 private:
  int min_x_ = 0;
  int min_z_ = 0;
  unsigned width_ = 0;
  unsigned depth_ = 0;
  std::size_t size_ = 0;
  std::vector<std::uint32_t> owners_;  // owner + 1, 0 for none; column by column in x
  const ModuleMap* map_ = nullptr;
};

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
std::array<WingEnd, 2> wing_end_joins(const HouseDesign& design, const ModuleGrid& grid, std::size_t wing);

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
std::vector<OutsideDoor> design_outside_doors(const HouseDesign& design, const ModuleGrid& grid);

// "Empty", or "{L · |T · }{w} × {d} · {n} storey(s)", as "L · 5 × 4 · 2 storeys".
std::string summarise_plan(const HouseDesign& design);

}  // namespace tw::core::house
