#pragma once
// The new areas that exist in the open project: chunk ids from 1328 on that
// the project stages a file for, and, on a mounted base, those below the
// project's first new-area id whose whole 125-sector slot lies inside the
// base's disc image.

#include <cstdint>
#include <optional>
#include <vector>

#include "editor/state/app_state.hpp"

namespace tw::editor::state {

// Ascending, without repeats. Never fails: no disc, no base or no world
// archive only leaves out the base's areas.
std::vector<std::uint32_t> list_new_areas(AppState& state);

// Where a search for a free new-area id stands: the next id to try, the last
// id of the range, and whether the search has passed it.
struct AreaSlotSearch {
  std::uint32_t next = 0;
  std::uint32_t last = 2499;
  bool exhausted = false;

  static AreaSlotSearch from(std::uint32_t first_new_area) { return {first_new_area, 2499, false}; }
};

// The next id of the range in the base chunk's slot (the same id modulo 4)
// that `used` does not hold, or none once the range is used up. Resumable:
// the next call continues after the id found.
std::optional<std::uint32_t> first_free_area_in_slot(AreaSlotSearch& search, std::uint32_t base_chunk,
                                                     const std::vector<std::uint32_t>& used);

}  // namespace tw::editor::state
