// House interiors: building the ground floor of a preset house whose first
// room is furnished from the kitchen template, as a share of one 1/60 s
// frame (goal: at most 0.5). Synthetic interior pages and one-quad props.

#include <algorithm>
#include <chrono>
#include <cstdio>

#include "run_timing.hpp"
#include "tw-core/house/inside/build_inside.hpp"
#include "tw-core/house/inside/cells.hpp"
#include "tw-core/house/inside/fixtures_test.hpp"
#include "tw-core/house/inside/room_templates.hpp"
#include "tw-core/house/presets.hpp"

namespace {

namespace house = tw::core::house;

const int kRounds = tw::bench::rounds(7);
const int kRepeats = tw::bench::sized(20, 1);

}  // namespace

int main() {
  house::HouseDesign design = house::build_house_presets().front().design;
  // Cut to one storey before the module map is made, since the map, the rooms and the build must
  // all describe the same house. After this only the interior changes, so the map stays valid.
  design.storeys = 1;
  design.inside = house::Inside{};
  const house::ModuleMap map = house::map_wing_modules(design);
  const auto rooms = house::inside_rooms(design, map);
  // The template is applied at the first room's seed cell, so there must be at least one room.
  if (rooms.empty()) {
    std::printf("the preset has no room\n");
    return 1;
  }
  const std::uint16_t flags[] = {0x1A, 0x1B};
  const auto furnished =
      house::apply_room_template(design, map, 0, {static_cast<std::uint16_t>(rooms[0].seed.x), static_cast<std::uint16_t>(rooms[0].seed.z)},
                                 *house::find_room_template("kitchen"), house::furniture_footprint, flags);
  if (!furnished) {
    std::printf("the kitchen template found no room\n");
    return 1;
  }
  design.inside = furnished->inside;
  house::InsideProps props;
  // Props are keyed by item and sized to its footprint, so the quads cover the cells the template
  // reserved. An item without a footprint gets no prop.
  for (const auto& piece : design.inside->furniture) {
    if (const auto size = house::furniture_footprint(piece.item)) {
      props.emplace(piece.item, house::inside_test::quad_prop(size->cols, size->rows, 128));
    }
  }
  const house::InsidePages pages = house::inside_test::interior_pages();
  const house::StoreyAreas areas = house::placeholder_storey_areas(design);

  double best = 1e9;
  std::size_t polygons = 0;
  for (int round = 0; round < kRounds; ++round) {
    // Only build_inside runs in the timed loop; the furnishing, props, pages and areas are ready
    // beforehand.
    const auto start = std::chrono::steady_clock::now();
    for (int r = 0; r < kRepeats; ++r) {
      const auto built = house::build_inside(design, map, areas, pages, props, {});
      // A failed build ends the run, so its short time never counts as the best.
      if (!built) {
        std::printf("build failed: %s\n", built.error().message.c_str());
        return 1;
      }
      // The design has one storey, so the front one is the ground floor.
      polygons = built->storeys.front().polygons;
    }
    best = std::min(best, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count() / kRepeats);
  }
  // Seconds for one build times 60 is the share of a frame: 5 ms gives 0.3, and the goal of 0.5 is
  // about 8.3 ms.
  const double frame = best * 60.0;
  std::printf("%zu pieces, %zu polygons\n", design.inside->furniture.size(), polygons);
  std::printf("storey build %.3f of a frame (goal: at most 0.5)\n", frame);
  tw::bench::judge_goal(frame <= 0.5, "storey build at most 0.5 of a frame");
  return 0;
}
