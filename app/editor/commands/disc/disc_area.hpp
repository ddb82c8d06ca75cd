#pragma once
// Adds the disc area's commands to the command table (`register_disc_commands`,
// `register_bases_commands`, `register_files_commands`); register_all_commands calls it.

#include "editor/dispatch/command_table.hpp"

namespace tw::editor::commands {

void register_disc_area(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
