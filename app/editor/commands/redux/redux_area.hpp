#pragma once
// Adds the redux area's commands to the command table (`register_emu_commands`);
// register_all_commands calls it.

#include "editor/dispatch/command_table.hpp"

namespace tw::editor::commands {

void register_redux_area(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
