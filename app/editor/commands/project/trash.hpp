#pragma once
// project_trash: moves a project's folder to the desktop's trash.

#include <string>

#include "editor/dispatch/command_table.hpp"
#include "editor/state/app_state.hpp"
#include "tw-core/error/core_error.hpp"

namespace tw::editor::commands {

// Refuses a folder that isn't a project (no project.json of its own), a
// link, the project that is open now (PROJECT_OPEN) and a project another
// editor has open (PROJECT_LOCKED; its lock is held while the folder
// moves, so none opens it meanwhile); the trash's own
// refusals come back as TRASH_FAILED with the reason. Answers the name the
// folder has in the trash.
core::CommandResult<std::string> project_trash(dispatch::CallContext& ctx, state::AppState& app, std::string path);

void register_trash_commands(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
