#pragma once
// One sentence that says why the Knight can't stand at a point of a chunk,
// from what the walk map found there.

#include <cstdint>
#include <string>

#include "tw-core/world/walk_map.hpp"

namespace tw::core::world {

std::string explain_box_reach(const WalkProbe& probe, std::int32_t x, std::int32_t z);

}  // namespace tw::core::world
