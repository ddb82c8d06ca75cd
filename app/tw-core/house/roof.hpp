#pragma once
// Roof planning: the sloping planes of every wing's roof, and the cover of
// every plan module by one face or two triangles cut from those planes, or
// the reason the roof can't close. Where a wing's end runs into a crossing
// wing of the same storeys, its roof runs on over the crossing wing's two
// modules there and the roofs meet in valleys. All arithmetic is integer:
// divisions truncate towards zero, eaves and chimney tops are 16-bit and
// wrap.

#include <array>
#include <cstddef>
#include <cstdint>
#include <map>
#include <vector>

#include "tw-core/error/edit_error.hpp"
#include "tw-core/house/design.hpp"
#include "tw-core/house/plan.hpp"

namespace tw::core::house {

// One sloping plane: 0 on its eave line `offset` (a world coordinate along
// `axis`: 0 x, 1 z), rising by the style's pitch per 128 units towards
// `sign`; `side` is where it slopes down to.
struct RoofPlane {
  std::size_t wing = 0;
  std::int32_t offset = 0;
  std::int8_t sign = 1;
  Side side = Side::South;
  std::uint8_t axis = 0;
  friend bool operator==(const RoofPlane&, const RoofPlane&) = default;
};

// (c - offset) * sign * pitch / 128 with c the point's x (axis 0) or z.
std::int32_t roof_plane_height(const RoofPlane& plane, std::int16_t pitch, std::int32_t x, std::int32_t z);

// Module corners: c0 (x, z), c1 (x+1, z), c2 (x, z+1), c3 (x+1, z+1), in
// units of 128; a grid order, not a winding.
struct RoofFace {
  RoofPlane plane;
  std::vector<std::uint8_t> corners;  // [0, 1, 2, 3], or a triangle
  friend bool operator==(const RoofFace&, const RoofFace&) = default;
};

// `heights` are c0..c3 above the eave; `eave` is above the ground.
struct ModuleRoof {
  std::vector<RoofFace> faces;
  std::array<std::int32_t, 4> heights{};
  std::int16_t eave = 0;
  friend bool operator==(const ModuleRoof&, const ModuleRoof&) = default;
};

// One entry for every module of the module map, in module order.
using RoofPlan = std::map<Module, ModuleRoof>;

struct ChimneyTop {
  Cell cell{};
  std::int16_t top = 0;
  friend bool operator==(const ChimneyTop&, const ChimneyTop&) = default;
};

// The wing's planes: low side, high side, then for a hip roof the start end
// and the far end plane when that end is open. An index past the design's
// wings has none.
std::vector<RoofPlane> wing_roof_planes(const HouseDesign& design, const ModuleMap& map, std::size_t wing,
                                        RoofShape shape);

// The roof over `map` (map_wing_modules of the same design), or STYLE
// "Unknown style “…”." or ROOF_JOIN naming the first module in module order
// that can't be covered or whose corners disagree with a neighbour's.
EditResult<RoofPlan> plan_roof(const HouseDesign& design, const ModuleMap& map);
// The same over the grid of the module map.
EditResult<RoofPlan> plan_roof(const HouseDesign& design, const ModuleGrid& grid);

// For each chimney on a house module, in the design's order: the module's
// eave + the style's pitch + 32. The errors of plan_roof.
EditResult<std::vector<ChimneyTop>> design_chimney_tops(const HouseDesign& design);

}  // namespace tw::core::house
