// Seeds for the terrain-maps target: land, ground and sculpt maps as the
// record layer writes them, each behind its selector byte.

#include <string>

#include "fuzz_seeds.hpp"
#include "tw-core/edit/area/ground_map.hpp"
#include "tw-core/edit/area/land_map.hpp"
#include "tw-core/edit/area/sculpt.hpp"
#include "tw-core/json/record.hpp"

namespace edit = tw::core::edit;
namespace json = tw::core::json;

// Gives one seed for each branch of the target's switch on the first byte modulo 3: 0 land, 1
// ground, 2 sculpt.
TW_FUZZ_SEEDS(terrain_maps) {
  tw::fuzz_seeds::Seeds seeds;
  // Building the prefix with a count keeps the '\0' selector as a real byte; as a C string it
  // would be empty.
  auto add = [&](std::string name, char selector, const std::string& text) {
    seeds.push_back(tw::fuzz_seeds::text_seed(std::move(name), std::string(1, selector) + text));
  };
  edit::LandMap land;
  // 1024 is 32 × 32 tiles, indexed row * 32 + column; those not set below keep their defaults.
  land.tiles.resize(1024);
  for (int r = 5; r < 10; ++r)
    for (int c = 5; c < 10; ++c) land.tiles[static_cast<std::size_t>(r * 32 + c)] = {1, 0, 0, 0};
  land.tiles[7 * 32 + 7] = {3, 2, 2, 1};
  land.tiles[31 * 32 + 31] = {5, 0, 0, 0};
  land.zone = 3;
  land.docks = {{0, 7, 9, 0}, {1, 9, 7, 1}};
  add("land", '\0', json::to_text(land));
  edit::GroundMap ground;
  ground.tiles.resize(1024);
  ground.tiles[100] = {1, 1, 0};
  ground.tiles[101] = {3, 0, 2};
  ground.tiles[0] = {5, -1, 0};
  add("ground", '\1', json::to_text(ground));
  edit::SculptMap sculpt;
  // Needs the full 1089 points, or the map would stop at SCULPT_SIZE.
  sculpt.points.assign(edit::kSculptPoints, 0);
  sculpt.points[16 * 33 + 16] = 100;
  // The lowest rise that passes the range check.
  sculpt.points[0] = -2048;
  add("sculpt", '\2', json::to_text(sculpt));
  return seeds;
}
