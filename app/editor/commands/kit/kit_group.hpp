#pragma once
// New library prefabs from what stands on a chunk: a selection of its kit
// placements and baked pieces put together at their relative places and
// heights (kit_group_save), or a rectangle of walk cells as the chunk is now
// (kit_harvest). Both only add prefab files; the chunk is left as it is.

#include <cstdint>
#include <optional>
#include <string>
#include <utility>
#include <vector>

#include "editor/dispatch/command_table.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/edit/area/edit_replies.hpp"
#include "tw-core/error/core_error.hpp"
#include "tw-core/kit/prefab_store.hpp"

namespace tw::editor::world {
class WorldCache;
}

namespace tw::editor::commands {

// NO_DISC, CHUNK_RANGE, GROUP_NAME (blank, too long or with a character no
// name can hold), GROUP_EMPTY, NO_PROJECT, GROUP_PLACEMENT,
// UNBAKE_NEW_AREA, UNBAKE_INTERIOR, GROUP_PIECE and what the run, the
// prefab loads, the capture and the save answer.
core::CommandResult<core::kit::PrefabSummary> kit_group_save(state::AppState& app, world::WorldCache& cache,
                                                             std::uint32_t chunk,
                                                             const std::vector<std::string>& placements,
                                                             const std::vector<std::uint32_t>& pieces,
                                                             const std::string& name, const std::string& shelf);

struct HarvestOptions {
  bool skip_ground = true;  // leave out the polygons lying on the ground
  bool objects = false;     // the baked props centred in the rectangle
  std::optional<std::pair<std::int16_t, std::int16_t>> band;
};
// NO_DISC, HARVEST_NAME (too long, or with a character no name can hold),
// NO_PROJECT and what the read, the capture and the save answer.
core::CommandResult<core::kit::PrefabSummary> kit_harvest(state::AppState& app, world::WorldCache& cache,
                                                          std::uint32_t chunk, const core::edit::CellRect& rect,
                                                          const std::string& name, const HarvestOptions& options);

void register_kit_group_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
