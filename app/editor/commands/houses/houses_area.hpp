#pragma once
// Adds the houses area's commands to the command table (`register_house_inside_commands`,
// `register_house_commands`); register_all_commands calls it.

#include "editor/dispatch/command_table.hpp"

namespace tw::editor::commands {

void register_houses_area(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
