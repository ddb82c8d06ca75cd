#pragma once
// Adds the build area's commands to the command table (`register_build_commands`,
// `register_patcher_commands`); register_all_commands calls it.

#include "editor/dispatch/command_table.hpp"

namespace tw::editor::commands {

void register_build_area(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
