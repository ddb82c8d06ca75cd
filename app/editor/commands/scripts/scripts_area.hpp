#pragma once
// Adds the scripts area's commands to the command table (`register_chars_commands`,
// `register_edits_commands`, `register_events_commands`, `register_npc_commands`);
// register_all_commands calls it.

#include "editor/dispatch/command_table.hpp"

namespace tw::editor::commands {

void register_scripts_area(dispatch::CommandTable& table);

}  // namespace tw::editor::commands
