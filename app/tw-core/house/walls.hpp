#pragma once
// The outside walls of a house, its roof faces and the gable ends under
// them, emitted into the house mesh one plan module and one side at a time.

#include <cstdint>
#include <map>
#include <tuple>
#include <vector>

#include "tw-core/error/edit_error.hpp"
#include "tw-core/house/design.hpp"
#include "tw-core/house/mesh.hpp"
#include "tw-core/house/plan.hpp"
#include "tw-core/house/roof.hpp"

namespace tw::core::house {

// (x, z, storey, side) of a wall -> its setting; the design's later
// settings replace earlier ones.
using WallSettings = std::map<std::tuple<std::int16_t, std::int16_t, std::uint8_t, Side>, WallKind>;
WallSettings wall_setting_map(const HouseDesign& design);

// What the wall and roof builders look up while they run.
struct HouseFrame {
  const HouseDesign* design = nullptr;
  const ModuleGrid* grid = nullptr;
  const RoofPlan* roof = nullptr;
  const WallSettings* settings = nullptr;
  HousePaints paints;
  std::vector<std::uint8_t> wing_storeys;  // effective storeys by wing

  // The module's effective storeys, 0 for a module that isn't house.
  std::uint8_t storeys(Module m) const;
};
HouseFrame make_house_frame(const HouseDesign& design, const ModuleGrid& grid, const RoofPlan& roof,
                            const WallSettings& settings, const HousePaints& paints);

// Whether the wall of `side` at `storey` runs straight on into the module
// next to `m` in `direction`.
bool wall_continues(const HouseFrame& frame, Module m, Side direction, Side side, std::uint8_t storey);

// Every storey's outside wall of one side of `m`; each doorway built is
// appended to `doors`.
EditResult<void> build_side_walls(HouseMesh& mesh, const HouseFrame& frame, Module m, Side side,
                                  std::vector<OutsideDoor>& doors);

// The faces of one module's roof.
EditResult<void> build_roof_faces(HouseMesh& mesh, const HouseFrame& frame, Module m, const ModuleRoof& roof);
// The gable triangles of one module's roof edges over outside walls;
// ROOF_JOIN where an edge stands above the eave at both ends.
EditResult<void> build_gable_ends(HouseMesh& mesh, const HouseFrame& frame, Module m, const ModuleRoof& roof);

// (u, v) of a roof corner (px, pz) of module `m` on plane `plane`.
TexelUv roof_uv(std::int32_t px, std::int32_t pz, Module m, const RoofPlane& plane, std::uint16_t w,
                std::uint8_t v_scale);

}  // namespace tw::core::house
