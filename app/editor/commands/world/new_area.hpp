#pragma once
// New areas: a free chunk id above the game's own chunks, staged with a copy of an existing
// chunk as the project has it (in that chunk's slot, the id's
// two low bits) or with flat walled ground. The area joins the game through
// a door link.

#include <cstdint>
#include <optional>
#include <vector>

#include "editor/dispatch/command_table.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/edit/area/edit_replies.hpp"
#include "tw-core/error/core_error.hpp"

namespace tw::editor::commands {

// The first id from `first` to 2499 that `used` (ascending) does not hold,
// in the source chunk's slot when one is given; none when there is no room.
std::optional<std::uint32_t> pick_new_area_id(std::uint32_t first, std::optional<std::uint32_t> source,
                                              const std::vector<std::uint32_t>& used);

// The first free id from the project's first new-area id to 2499 (in the
// source's slot when copying), staged under the edit lock that found it.
// NO_DISC, NO_PROJECT, CHUNK_RANGE for the source, AREA_FULL, and the read's,
// encoder's and staging's errors; a refusal stages nothing.
core::CommandResult<core::edit::NewAreaReply> edits_new_area_run(state::AppState& app,
                                                                 std::optional<std::uint32_t> from);

void register_new_area_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
