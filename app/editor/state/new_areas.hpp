#pragma once
// The new areas that exist in the open project: chunk ids from 1328 on that
// the project stages a file for, and, on a mounted base, those below the
// project's first new-area id whose whole 125-sector slot lies inside the
// base's disc image.

#include <cstdint>
#include <vector>

#include "editor/state/app_state.hpp"

namespace tw::editor::state {

// Ascending, without repeats. Never fails: no disc, no base or no world
// archive only leaves out the base's areas.
std::vector<std::uint32_t> list_new_areas(AppState& state);

}  // namespace tw::editor::state
