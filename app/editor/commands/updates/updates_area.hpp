#pragma once
// Adds the updates area's commands to the command table (`register_updates_commands`);
// register_all_commands calls it.

#include "editor/dispatch/command_table.hpp"

namespace tw::editor::commands {

void register_updates_area(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
