#pragma once
// Adds the play area's commands to the command table (`register_inproc_commands`);
// register_all_commands calls it.

#include "editor/dispatch/command_table.hpp"

namespace tw::editor::commands {

void register_play_area(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
