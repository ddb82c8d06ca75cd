/*
 * Turns a storey's residents into placed records by probing the finished walk map. A resident's
 * own cell is tested first, then the cells of each leg of the route, and last the walk program is
 * made; the first failure ends the work on that resident. Records and problems are appended to the
 * caller's lists, so storeys can be handled one after another.
 */
#include "tw-core/house/inside/residents.hpp"

#include <fmt/format.h>

#include "tw-core/house/inside/inside_checks.hpp"
#include "tw-core/house/inside/routes.hpp"

namespace tw::core::house {
namespace {

// Probes the centre of a walk cell: column 0 lies at -2032, and each further cell adds 32.
// Anything the probe reports other than Floor counts as not standable.
std::optional<std::int16_t> floor_at(const world::WalkMap& map, std::int32_t col, std::int32_t row) {
  const auto probe = world::probe_walk_cell(map, 32 * col - 2032, 32 * row - 2032);
  if (const auto* floor = std::get_if<world::probe::Floor>(&probe)) return floor->height;
  return std::nullopt;
}

}  // namespace

void place_storey_residents(const Inside& inside, const InsideGrid& grid, std::int8_t storey, std::uint32_t area,
                            const world::WalkMap& map, std::vector<PlacedResident>& out,
                            std::vector<HouseProblem>& problems) {
  for (std::size_t i = 0; i < inside.residents.size(); ++i) {
    const Resident& r = inside.residents[i];
    if (r.storey != storey) continue;
    const std::string label = resident_label(r, i + 1);
    const InsideCell cell{grid.cell_col(r.at[0]), grid.cell_row(r.at[1])};
    // Problems are reported by module, which is two half-modules of k cells: at 14 with k 3 gives
    // 14 / 3 = 4, then 4 / 2 = 2.
    const Cell module{static_cast<std::uint8_t>(r.at[0] / grid.k / 2), static_cast<std::uint8_t>(r.at[1] / grid.k / 2)};
    const auto height = floor_at(map, cell.col, cell.row);
    if (!height) {
      problems.push_back({true, "RESIDENT_OFF_FLOOR",
                          fmt::format("{} stands where the built room has a wall or stairs: move them onto the floor.",
                                      label),
                          module});
      continue;
    }
    bool blocked = false;
    // Each leg starts where the last one ended, so `from` moves on only after a leg is found
    // clear.
    InsideCell from = cell;
    for (const Cell& stop : r.route) {
      const InsideCell to{grid.cell_col(stop[0]), grid.cell_row(stop[1])};
      for (const InsideCell& c : step_path(from, to)) {
        if (!floor_at(map, c.col, c.row)) {
          blocked = true;
          break;
        }
      }
      if (blocked) break;
      from = to;
    }
    if (blocked) {
      problems.push_back({true, "RESIDENT_ROUTE_BLOCKED",
                          fmt::format("{}'s route crosses a wall or stairs in the built room: add a stop to walk round it.",
                                      label),
                          module});
      continue;
    }
    // The program is built from the resident's design position and stops, not from the map cells
    // probed above.
    auto walk = resident_walk_program(inside_cell(r.at), r.route);
    if (!walk) continue;
    // `i` is the index in the full residents list, not among this storey's, so it still finds the
    // resident after others were skipped. The mask wraps the facing into 0..7, so 9 counts as 1
    // and gives 512.
    out.push_back(PlacedResident{label, r.line, std::move(*walk), i, area,
                                 static_cast<std::int16_t>(32 * cell.col - 2032),
                                 static_cast<std::int16_t>(32 * cell.row - 2032), *height,
                                 static_cast<std::uint16_t>(512 * (r.facing & 7)), r.pack, r.slot});
  }
}

}  // namespace tw::core::house
