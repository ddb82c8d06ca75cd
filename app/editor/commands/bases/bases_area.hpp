#pragma once
// Adds the bases area's commands to the command table (`register_base_fetch_commands`,
// `register_packs_commands`); register_all_commands calls it.

#include "editor/dispatch/command_table.hpp"

namespace tw::editor::commands {

void register_bases_area(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
