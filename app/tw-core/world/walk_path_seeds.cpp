// Seeds for the walk-path target: a walk request and a walk path as the
// record layer writes them.

#include "fuzz_seeds.hpp"
#include "tw-core/json/record.hpp"
#include "tw-core/world/walk_path.hpp"

namespace world = tw::core::world;

TW_FUZZ_SEEDS(walk_path) {
  world::WalkRequest request;
  request.chunk = 12;
  request.pack = 3;
  request.slot = 1;
  request.x = -200;
  request.z = 300;
  request.dir = 1024;
  request.walk = 0x40;
  request.flags = {1, 7};
  world::WalkPath path;
  path.points = {{0, 0, 0}, {100, 0, -50}, {100, 10, 200}};
  path.waypoints.resize(2);
  path.loops = true;
  path.frames = 90;
  path.reach = 250;
  tw::fuzz_seeds::Seeds seeds;
  seeds.push_back(tw::fuzz_seeds::text_seed("request", tw::core::json::to_text(request)));
  seeds.push_back(tw::fuzz_seeds::text_seed("path", tw::core::json::to_text(path)));
  return seeds;
}
