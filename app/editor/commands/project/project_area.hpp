#pragma once
// Adds the project area's commands to the command table (`register_trash_commands`);
// register_all_commands calls it.

#include "editor/dispatch/command_table.hpp"

namespace tw::editor::commands {

void register_project_area(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
