#pragma once
// One sentence that says why the Knight can't stand at a point of a chunk, or
// can't reach a trigger box there, from what the walk map found.

#include <cstdint>
#include <string>

#include "tw-core/world/walk_map.hpp"

namespace tw::core::world {

// The Knight's climb limit and the reach of a trigger box, as the sentences
// name them.
inline constexpr std::int32_t kClimbLimit = 32;
inline constexpr std::int32_t kBoxReach = 32;

// Outside, no ground, or the top of a wall (with its rise above the floor
// beside it when one was found). A floor cell is described as standable.
std::string explain_box_reach(const WalkProbe& probe, std::int32_t x, std::int32_t z);
// A trigger box no stand region reaches: how far walls keep the Knight, the
// nearest point he can stand on and where the box could go instead.
std::string explain_box_reach(const RegionsNear& near, std::int32_t x, std::int32_t z);

}  // namespace tw::core::world
