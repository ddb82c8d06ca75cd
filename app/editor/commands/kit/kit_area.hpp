#pragma once
// Adds the kit area's commands to the command table (`register_kit_commands`,
// `register_kit_run_commands`); register_all_commands calls it.

#include "editor/dispatch/command_table.hpp"

namespace tw::editor::commands {

void register_kit_area(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
