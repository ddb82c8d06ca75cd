#pragma once
// The residents of a built storey: each is tested once more against the
// walls, wall margin and stairs the storey was actually built with, and
// those that stand on floor, walk a clear route and whose walk program fits
// become the records the areas' writing turns into actors.

#include <cstdint>
#include <string>
#include <vector>

#include "tw-core/house/design.hpp"
#include "tw-core/house/inside/grid.hpp"
#include "tw-core/house/reports.hpp"
#include "tw-core/world/walk_map.hpp"

namespace tw::core::house {

struct PlacedResident {
  std::string name;  // its label
  std::string line;
  std::vector<std::uint16_t> walk;
  std::size_t index = 0;  // in the inside's residents
  std::uint32_t area = 0;
  std::int16_t x = 0;  // chunk coordinates: the centre of its walk cell
  std::int16_t z = 0;
  std::int16_t height = 0;  // the floor under it
  std::uint16_t angle = 0;  // 512 × (facing & 7)
  std::uint16_t pack = 0;
  std::uint16_t slot = 0;
  friend bool operator==(const PlacedResident&, const PlacedResident&) = default;
};

// The storey's residents in list order: a record for each that passes, a
// RESIDENT_OFF_FLOOR or RESIDENT_ROUTE_BLOCKED problem for each that
// doesn't; one whose program is too long is left out silently (the checks
// report it).
void place_storey_residents(const Inside& inside, const InsideGrid& grid, std::int8_t storey, std::uint32_t area,
                            const world::WalkMap& map, std::vector<PlacedResident>& out,
                            std::vector<HouseProblem>& problems);

}  // namespace tw::core::house
