#pragma once
// The shell of one storey of a house's inside, everything drawn before the
// furniture: a floor quad per half-module in its room's floor finish, wall
// faces where a room ends (three bands outside, two inside) with doorways,
// dark panels and black tops, stairs that start or arrive on the storey, and
// the ladder under the cellar hatch. Builder units, heights upward.

#include <array>
#include <cstdint>
#include <map>
#include <span>
#include <vector>

#include "tw-core/container/tim.hpp"
#include "tw-core/error/edit_error.hpp"
#include "tw-core/house/design.hpp"
#include "tw-core/house/inside/cells.hpp"
#include "tw-core/house/inside/finishes.hpp"
#include "tw-core/house/inside/grid.hpp"
#include "tw-core/house/inside/lighting.hpp"
#include "tw-core/house/mesh.hpp"
#include "tw-core/house/plan.hpp"
#include "tw-core/house/reports.hpp"

namespace tw::core::house {

// Interior area (chunk) id -> its texture-page image.
using InsidePages = std::map<std::uint32_t, container::Tim>;

// The pages with the mesh's page source of each, made once for a build.
class FinishPages {
 public:
  explicit FinishPages(const InsidePages& pages);
  // The finish's rectangle and the page it is cut from; INSIDE_FINISH when
  // its page is missing or doesn't hold it.
  struct Located {
    FinishRect rect;
    const PageSource* page = nullptr;
  };
  EditResult<Located> locate(const InsideFinish& finish) const;
  const PageSource& any() const { return sources_.begin()->second; }
  bool empty() const { return sources_.empty(); }

 private:
  const InsidePages* pages_;
  std::map<std::uint32_t, PageSource> sources_;
};

inline constexpr Rgb kDarkPanel{14, 10, 8};
inline constexpr Rgb kBlackTop{0, 0, 0};

// Everything one storey's shell is drawn from.
struct StoreyShell {
  const HouseDesign* design = nullptr;
  InsideGrid grid;
  std::int8_t storey = 0;
  const StoreyCells* cells = nullptr;
  std::span<const OutsideDoor> doors;   // the design's front doors
  std::span<const InsideRoom> rooms;    // the storey's, in list order
  std::span<const LightPoint> windows;  // the storey's
  std::span<const InsideLamp> lamps;    // the storey's
};

// ROOM_FINISH "No finish {}." for a room's floor id, then its walls id, that
// names no finish; INSIDE_FINISH, or the tile cut's error.
EditResult<void> add_storey_shell(HouseMesh& mesh, const StoreyShell& shell, const FinishPages& pages);

// The five cuts of a stair's four steps along its length from the low end
// (`sign` +1 growing, -1 shrinking), rounded and held to 16 bits.
std::array<std::int16_t, 5> stair_cuts(std::int32_t low, std::int32_t length, std::int32_t sign);

// The ladder's colour for the tint of the cellar room under the hatch; none
// (an unnamed room, or none at all) gives dim wood.
Rgb ladder_colour(const Tint* tint);

}  // namespace tw::core::house
