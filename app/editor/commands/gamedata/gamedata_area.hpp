#pragma once
// Adds the gamedata area's commands to the command table (`register_gamedata_commands`,
// `register_saves_commands`, `register_walk_commands`, `register_start_commands`);
// register_all_commands calls it.

#include "editor/dispatch/command_table.hpp"

namespace tw::editor::commands {

void register_gamedata_area(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
